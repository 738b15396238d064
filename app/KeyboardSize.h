// How large the overlay draws its keyboard, chosen by two settings: "Keyboard keys", the
// typewriter (standard) or a car set of fewer, larger keys (large), and "Keyboard scale", how
// much larger than the described pixels the captions, the key edges and the ball are drawn
// (100 %, a percentage, or the navigation window's monitor density). The key rectangles follow
// the navigation window whatever the scale.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "keyboard/Keyboard.h"

enum class TKeyboardKeys : std::uint8_t { kkStandard, kkLarge };

// The name of each value, at its index.
inline constexpr std::array<const char*, 2> kKeyboardKeysNames{"standard", "large"};

// The value a setting names, in any case; any other is standard.
TKeyboardKeys KeyboardKeysOf(std::string_view value);
const char* KeyboardKeysName(TKeyboardKeys keys);

// The key set the keyboard carries for a layout (a key set a Keyboard layout value chooses):
// that set itself with standard keys; with large ones the car set of its letters, German for
// de, French for fr, QWERTY for every other.
keyboard::TKbMode KeySetFor(keyboard::TKbMode layout, TKeyboardKeys keys);
// Whether a key set is one of the car sets (either page).
bool IsLargeKeySet(keyboard::TKbMode mode);

// The long-press delay for the layout's other letters, in milliseconds: the car sets have it on,
// at accentDelay or at 500 where that is 0 or less; the typewriters at accentDelay as it is (0 or
// less: off).
std::int32_t LongPressDelayFor(TKeyboardKeys keys, std::int32_t accentDelay);

// "Keyboard scale": Auto follows the monitor's density, else Percent (100 to 300).
struct TKeyboardScale {
  bool Auto = false;
  std::int32_t Percent = 100;
  friend bool operator==(const TKeyboardScale&, const TKeyboardScale&) = default;
};

inline constexpr std::int32_t kMinScale = 100;
inline constexpr std::int32_t kMaxScale = 300;

// "auto" in any case, or a percentage from 100 to 300 as a settings number; anything else is 100.
TKeyboardScale KeyboardScaleOf(std::string_view value);
// As the settings file writes it: "auto" or the percentage.
std::string KeyboardScaleText(TKeyboardScale scale);

// The percentage a density gives, DPI / 96 rounded to the nearest percent, kept within 100 to
// 300: 96 gives 100, 120 gives 125, 144 gives 150, 192 gives 200. No density (0) gives 100.
std::int32_t ScaleOfDpi(std::uint32_t dpi);
// The scale in force: the percentage set, or with Auto that of the density.
std::int32_t ScaleFor(TKeyboardScale scale, std::uint32_t dpi);
// A length of the described overlay at a scale, rounded to the nearest pixel, halves up: 19 at
// 150 % is 29, 31 is 47, 32 is 48, 2 is 3.
std::int32_t Scaled(std::int32_t pixels, std::int32_t percent);
