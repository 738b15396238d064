/*
 * Turns the settings table into values, both as defaults and as read from the ini file.
 * SettingDefault finds the row of a member and parses its default text; ReadSettings walks the
 * rows and stores what the file gives through each row's member pointer. Both use the same parsers
 * for named values, so a default means what the same text in the file would mean. The member
 * initializers of TSettings call SettingDefault, so a fresh TSettings already holds the table's
 * defaults before any reading.
 */
#include "app/Settings.h"

#include <algorithm>
#include <cstdlib>

#include "desktop/IniFiles.h"
#include "keyboard/KeyTables.h"
#include "rtl/Rtl.h"

namespace {

// Finds a row by comparing member pointers, not keys. get_if gives null for a row whose field has
// another type, so only members of type T are compared.
template <class T>
const TSettingRow& RowOf(T TSettings::*field) {
  for (const TSettingRow& row : kSettings) {
    const auto* f = std::get_if<T TSettings::*>(&row.Field);
    if (f != nullptr && *f == field) return row;
  }
  // A member without a row is a fault of the build, met by every run at once.
  std::abort();
}

// Text that is no number counts as 0, which for a switch means off.
std::int32_t NumberOf(const char* text) { return rtl::StrToIntDef(text, 0); }

}  // namespace

std::string SettingDefault(std::string TSettings::*field) { return RowOf(field).Default; }
std::int32_t SettingDefault(std::int32_t TSettings::*field) { return NumberOf(RowOf(field).Default); }
bool SettingDefault(bool TSettings::*field) { return NumberOf(RowOf(field).Default) != 0; }
TKeyboardLook SettingDefault(TKeyboardLook TSettings::*field) { return KeyboardLookOf(RowOf(field).Default); }
keyboard::TKbMode SettingDefault(keyboard::TKbMode TSettings::*field) { return KeyboardLayoutOf(RowOf(field).Default); }
TKeyboardKeys SettingDefault(TKeyboardKeys TSettings::*field) { return KeyboardKeysOf(RowOf(field).Default); }
TKeyboardScale SettingDefault(TKeyboardScale TSettings::*field) { return KeyboardScaleOf(RowOf(field).Default); }
TKeyboardOpens SettingDefault(TKeyboardOpens TSettings::*field) { return KeyboardOpensOf(RowOf(field).Default); }

TKeyboardOpens KeyboardOpensOf(std::string_view value) {
  return rtl::SameText(value, "caret") ? TKeyboardOpens::koCaret : TKeyboardOpens::koTap;
}

const char* KeyboardOpensName(TKeyboardOpens opens) { return opens == TKeyboardOpens::koCaret ? "caret" : "tap"; }

keyboard::TKeyGaps SettingDefault(keyboard::TKeyGaps TSettings::*field) { return KeyboardGapsOf(RowOf(field).Default); }

TKeyCodes SettingDefault(TKeyCodes TSettings::*field) { return KeyCodesOf(RowOf(field).Default); }

TKeyCodes KeyCodesOf(std::string_view value) { return rtl::SameText(value, "virtual") ? kcVirtual : kcCharacter; }

keyboard::TKeyGaps KeyboardGapsOf(std::string_view value) {
  constexpr std::string_view nearest = "nearest";
  // Equal lengths are checked first, so the loop below can index both texts with one counter.
  if (value.size() != nearest.size()) return keyboard::kgThrough;
  // The cast matters: std::tolower is undefined for a negative char, which a byte above 127 can be
  // where char is signed.
  for (std::size_t i = 0; i < value.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(value[i])) != nearest[i]) return keyboard::kgThrough;
  return keyboard::kgNearest;
}

keyboard::TKbMode KeyboardLayoutOf(std::string_view value) {
  // Sets without a setting name are skipped, so no value can select them; of the others the first
  // match wins.
  for (const keyboard::TKeySet& set : keyboard::KeySets)
    if (!set.SettingName.empty() && rtl::SameText(value, set.SettingName)) return set.Mode;
  return keyboard::kbmAlphaNumeric;
}

// Values are stored as they are read, so after a fault the earlier rows have already changed the
// caller's settings and the rest hold what they held on entry.
bool ReadSettings(const gui::TIniFile& ini, TSettings& settings) {
  for (const TSettingRow& row : kSettings) {
    // A return inside the lambda leaves only that visit, so this flag carries the fault out to the
    // loop.
    bool faulted = false;
    std::visit(
        [&](auto field) {
          using T = std::remove_cvref_t<decltype(settings.*field)>;
          // The branch is chosen at compile time from the member's type. Numbers take the last
          // one, so a new field type needs its own branch before it.
          if constexpr (std::is_same_v<T, std::string>) {
            settings.*field = ini.ReadString(kSettingsSection, row.Key, row.Default);
          } else if constexpr (std::is_same_v<T, bool>) {
            settings.*field = ini.ReadBool(kSettingsSection, row.Key, NumberOf(row.Default) != 0);
          } else if constexpr (std::is_same_v<T, TKeyboardLook>) {
            settings.*field = KeyboardLookOf(ini.ReadString(kSettingsSection, row.Key, row.Default));
          } else if constexpr (std::is_same_v<T, keyboard::TKbMode>) {
            settings.*field = KeyboardLayoutOf(ini.ReadString(kSettingsSection, row.Key, row.Default));
          } else if constexpr (std::is_same_v<T, keyboard::TKeyGaps>) {
            settings.*field = KeyboardGapsOf(ini.ReadString(kSettingsSection, row.Key, row.Default));
          } else if constexpr (std::is_same_v<T, TKeyboardKeys>) {
            settings.*field = KeyboardKeysOf(ini.ReadString(kSettingsSection, row.Key, row.Default));
          } else if constexpr (std::is_same_v<T, TKeyboardScale>) {
            settings.*field = KeyboardScaleOf(ini.ReadString(kSettingsSection, row.Key, row.Default));
          } else if constexpr (std::is_same_v<T, TKeyCodes>) {
            settings.*field = KeyCodesOf(ini.ReadString(kSettingsSection, row.Key, row.Default));
          } else if constexpr (std::is_same_v<T, TKeyboardOpens>) {
            settings.*field = KeyboardOpensOf(ini.ReadString(kSettingsSection, row.Key, row.Default));
          } else {
            const std::int32_t v = ini.ReadInteger(kSettingsSection, row.Key, NumberOf(row.Default));
            // Zero passes: only values below it fault, and the member is left unwritten then.
            if (row.Rule == TSettingRule::srNegativeFaults && v < 0) {
              faulted = true;
              return;
            }
            // With a bound of 20, a read 5 is stored as 20 and 70 stays 70; under the other rules
            // Bound is ignored.
            settings.*field = row.Rule == TSettingRule::srAtLeast ? std::max(v, row.Bound) : v;
          }
        },
        row.Field);
    if (faulted) return false;
  }
  return true;
}

// Unlike the named values, the key must match in case. The pointer leads into the constant table,
// so it stays valid and the caller frees nothing.
const TSettingRow* FindSetting(std::string_view key) {
  for (const TSettingRow& row : kSettings)
    if (key == row.Key) return &row;
  return nullptr;
}
