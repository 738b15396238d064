/*
 * Turns the size settings from text into values and applies them: layout and key choice give a key
 * set, scale and monitor density give one percentage, which Scaled applies to single lengths.
 * Nothing here keeps state.
 */
#include "app/KeyboardSize.h"

#include <algorithm>
#include <string>

#include "rtl/Rtl.h"

using namespace keyboard;

TKeyboardKeys KeyboardKeysOf(std::string_view value) {
  return rtl::SameText(value, kKeyboardKeysNames[1]) ? TKeyboardKeys::kkLarge : TKeyboardKeys::kkStandard;
}

const char* KeyboardKeysName(TKeyboardKeys keys) { return kKeyboardKeysNames[static_cast<std::size_t>(keys)]; }

TKbMode KeySetFor(TKbMode layout, TKeyboardKeys keys) {
  if (keys == TKeyboardKeys::kkStandard) return layout;
  switch (layout) {
    case kbmGerman: return kbmLargeGerman;
    case kbmFrench: return kbmLargeFrench;
    default: return kbmLarge;
  }
}

// A range test: the car sets must stay contiguous in TKbMode, from kbmLarge to
// kbmLargeFrenchDigits.
bool IsLargeKeySet(TKbMode mode) { return mode >= kbmLarge && mode <= kbmLargeFrenchDigits; }

std::int32_t LongPressDelayFor(TKeyboardKeys keys, std::int32_t accentDelay) {
  // A car set has no keys for the layout's other letters: the long press is their only way.
  if (keys == TKeyboardKeys::kkLarge && accentDelay <= 0) return 500;
  return accentDelay;
}

TKeyboardScale KeyboardScaleOf(std::string_view value) {
  if (rtl::SameText(value, "auto")) return {true, 100};
  const std::int32_t percent = rtl::StrToIntDef(value, 0);
  // Text that is no number has become 0 and fails here too.
  if (percent < kMinScale || percent > kMaxScale) return {};
  return {false, percent};
}

std::string KeyboardScaleText(TKeyboardScale scale) { return scale.Auto ? "auto" : std::to_string(scale.Percent); }

std::int32_t ScaleOfDpi(std::uint32_t dpi) {
  if (dpi == 0) return kMinScale;
  // Adding 48, half of 96, rounds the division: 110 DPI gives 11048 / 96 = 115, where truncation
  // alone would give 114.
  const std::uint64_t percent = (std::uint64_t{dpi} * 100 + 48) / 96;
  return static_cast<std::int32_t>(std::clamp<std::uint64_t>(percent, kMinScale, kMaxScale));
}

std::int32_t ScaleFor(TKeyboardScale scale, std::uint32_t dpi) { return scale.Auto ? ScaleOfDpi(dpi) : scale.Percent; }

std::int32_t Scaled(std::int32_t pixels, std::int32_t percent) {
  const std::int64_t p = std::int64_t{pixels} * percent;
  // Negative lengths round by magnitude, mirroring positive ones: -19 at 150 % gives -(2900 / 100)
  // = -29.
  return static_cast<std::int32_t>(p >= 0 ? (p + 50) / 100 : -((-p + 50) / 100));
}
