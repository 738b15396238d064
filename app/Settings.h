// Every setting of VELTO.INI in one table: its key, where its value goes (which gives its type),
// its default as the file would write it, the rule applied to what was read, and what it means.
// The reader walks the table in its order; the tests, the fuzz targets and the documentation
// checks take the keys and defaults from it. A new setting is a member of TSettings, its row, and
// its use.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "keyboard/Keyboard.h"
#include "app/KeyboardLook.h"

namespace gui {
class TIniFile;
}

struct TSettings;

// Each member takes its default from its row.
std::string SettingDefault(std::string TSettings::*field);
std::int32_t SettingDefault(std::int32_t TSettings::*field);
bool SettingDefault(bool TSettings::*field);
TKeyboardLook SettingDefault(TKeyboardLook TSettings::*field);
keyboard::TKbMode SettingDefault(keyboard::TKbMode TSettings::*field);
keyboard::TKeyGaps SettingDefault(keyboard::TKeyGaps TSettings::*field);

// The key set of a Keyboard layout value, in any case; an unknown one is the us typewriter.
keyboard::TKbMode KeyboardLayoutOf(std::string_view value);
// What a Keyboard gaps value asks for, in any case; anything but "nearest" lets taps through.
keyboard::TKeyGaps KeyboardGapsOf(std::string_view value);

// The settings as the program takes them, after the rules.
struct TSettings {
  std::string Path = SettingDefault(&TSettings::Path);
  std::string Command = SettingDefault(&TSettings::Command);
  std::string MainClass = SettingDefault(&TSettings::MainClass);
  std::string SubClass = SettingDefault(&TSettings::SubClass);
  std::int32_t Top = SettingDefault(&TSettings::Top);
  std::int32_t Left = SettingDefault(&TSettings::Left);
  std::int32_t Height = SettingDefault(&TSettings::Height);
  std::int32_t Width = SettingDefault(&TSettings::Width);
  bool RemoveWelcome = SettingDefault(&TSettings::RemoveWelcome);
  std::int32_t Interval = SettingDefault(&TSettings::Interval);  // ms; 0: no tracking
  std::int32_t RepeatDelay = SettingDefault(&TSettings::RepeatDelay);
  std::int32_t RepeatInterval = SettingDefault(&TSettings::RepeatInterval);
  bool ActivateOnTap = SettingDefault(&TSettings::ActivateOnTap);
  std::int32_t WindowWait = SettingDefault(&TSettings::WindowWait);
  TKeyboardLook KeyboardLook = SettingDefault(&TSettings::KeyboardLook);
  keyboard::TKbMode Layout = SettingDefault(&TSettings::Layout);
  std::int32_t AccentDelay = SettingDefault(&TSettings::AccentDelay);  // ms; 0 or less: no long presses
  keyboard::TKeyGaps Gaps = SettingDefault(&TSettings::Gaps);
  friend bool operator==(const TSettings&, const TSettings&) = default;
};

// Where a value goes; its type is the type read: a text, a number (decimal, or hexadecimal after
// "$" or "0x"), a switch (a number, 0 is off), a keyboard look by name (any other name is the
// standard look), a keyboard layout by name (any other name is us) or what the keyboard's gaps do
// by name (any other name lets taps through).
using TSettingField =
    std::variant<std::string TSettings::*, std::int32_t TSettings::*, bool TSettings::*, TKeyboardLook TSettings::*,
                 keyboard::TKbMode TSettings::*, keyboard::TKeyGaps TSettings::*>;

enum class TSettingRule : std::uint8_t {
  srAsRead,
  srAtLeast,  // a number below Bound counts as Bound
  srNegativeFaults,  // a negative number raises "Range check error" and ends the reading there
};

struct TSettingRow {
  const char* Key;
  TSettingField Field;
  const char* Default;
  TSettingRule Rule;
  std::int32_t Bound;
  const char* Meaning;
};

inline constexpr const char* kSettingsSection = "GARMIN";

// In reading order. The search update comes last: a fault there leaves everything before it in
// force.
inline constexpr std::array kSettings{
    TSettingRow{"Path", &TSettings::Path, "D:\\Garmin\\GarminMobilePC", TSettingRule::srAsRead, 0,
                "working folder of the navigation application"},
    TSettingRow{"Command", &TSettings::Command, "Que.exe", TSettingRule::srAsRead, 0, "the program to start"},
    TSettingRow{"Main Garmin Window", &TSettings::MainClass, "QUE_SUBAPP_WND_CLASS", TSettingRule::srAsRead, 0,
                "window class of the navigation main window"},
    TSettingRow{"Sub Garmin Window", &TSettings::SubClass, "CDP_FIELD_WND", TSettingRule::srAsRead, 0,
                "window class of the navigation inner window, which gets the keys"},
    TSettingRow{"Window top", &TSettings::Top, "0", TSettingRule::srAsRead, 0, "screen top of the navigation windows"},
    TSettingRow{"Window left", &TSettings::Left, "0", TSettingRule::srAsRead, 0,
                "screen left of the navigation windows"},
    TSettingRow{"Window height", &TSettings::Height, "450", TSettingRule::srAsRead, 0,
                "height of the navigation windows"},
    TSettingRow{"Window width", &TSettings::Width, "800", TSettingRule::srAsRead, 0, "width of the navigation windows"},
    TSettingRow{"Remove welcome screen", &TSettings::RemoveWelcome, "1", TSettingRule::srAsRead, 0,
                "send Escape after attaching"},
    TSettingRow{"Key repeat delay", &TSettings::RepeatDelay, "0", TSettingRule::srAtLeast, 0,
                "ms a finger stays on Backspace before it repeats; 0: no repeat"},
    // Shorter repeat intervals would only flood the navigation window.
    TSettingRow{"Key repeat interval", &TSettings::RepeatInterval, "50", TSettingRule::srAtLeast, 20,
                "ms between two repeats of a held Backspace"},
    TSettingRow{"Activate on tap", &TSettings::ActivateOnTap, "1", TSettingRule::srAsRead, 0,
                "a tap makes the overlay the foreground window"},
    TSettingRow{"Window wait", &TSettings::WindowWait, "0", TSettingRule::srAtLeast, 0,
                "ms to wait for the navigation windows at start; 0: 1000 waits of a millisecond"},
    TSettingRow{"Keyboard look", &TSettings::KeyboardLook, "standard", TSettingRule::srAsRead, 0,
                "standard, night or sunlight"},
    TSettingRow{"Keyboard layout", &TSettings::Layout, "us", TSettingRule::srAsRead, 0,
                "the letters on the keyboard: us, de, fr, es, sv or da"},
    // A negative number is as good as 0: a typing mistake must not keep the program from starting.
    TSettingRow{"Accent delay", &TSettings::AccentDelay, "0", TSettingRule::srAsRead, 0,
                "ms a finger stays on a letter before its accented forms show; 0 or less: none"},
    TSettingRow{"Keyboard gaps", &TSettings::Gaps, "through", TSettingRule::srAsRead, 0,
                "a tap between keys: through to the navigation program, or nearest (the nearest key)"},
    TSettingRow{"Window search update", &TSettings::Interval, "100", TSettingRule::srNegativeFaults, 0,
                "ms between two checks of the navigation window; 0: no tracking"},
};

// Reads every row's value from the file into settings, in the table's order. False when a row's
// rule faulted: the reading stopped there, that row and those after it keep their defaults.
bool ReadSettings(const gui::TIniFile& ini, TSettings& settings);

// The row whose key this is (as the table writes it), or null.
const TSettingRow* FindSetting(std::string_view key);
