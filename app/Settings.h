// Every setting of VELTO.INI in one table: its key, where its value goes (which gives its type),
// its default as the file would write it, the rule applied to what was read, and what it means.
// The reader walks the table in its order; the tests and the fuzz targets take the keys and
// defaults from it, and the documents that list the settings are written from it. A new setting
// is a member of TSettings, its row, its use, its rule in the fuzz model and its reading in the
// tests' FormReadings (docs/architecture.md, "Settings as data").
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "keyboard/Keyboard.h"
#include "app/KeyDelivery.h"
#include "app/KeyboardLook.h"
#include "app/KeyboardSize.h"

namespace gui {
class TIniFile;
}

struct TSettings;

// What unfolds the keyboard: only the ball (koTap), or also a text caret shown in the navigation
// program's inner window, whose going then folds it again (koCaret).
enum class TKeyboardOpens : std::uint8_t { koTap, koCaret };

// Each member takes its default from its row.
std::string SettingDefault(std::string TSettings::*field);
std::int32_t SettingDefault(std::int32_t TSettings::*field);
bool SettingDefault(bool TSettings::*field);
TKeyboardLook SettingDefault(TKeyboardLook TSettings::*field);
keyboard::TKbMode SettingDefault(keyboard::TKbMode TSettings::*field);
keyboard::TKeyGaps SettingDefault(keyboard::TKeyGaps TSettings::*field);
TKeyboardKeys SettingDefault(TKeyboardKeys TSettings::*field);
TKeyboardScale SettingDefault(TKeyboardScale TSettings::*field);
TKeyCodes SettingDefault(TKeyCodes TSettings::*field);
TKeyboardOpens SettingDefault(TKeyboardOpens TSettings::*field);

// The key set of a Keyboard layout value, in any case; an unknown one is the us typewriter.
keyboard::TKbMode KeyboardLayoutOf(std::string_view value);
// What a Keyboard gaps value asks for, in any case; anything but "nearest" lets taps through.
keyboard::TKeyGaps KeyboardGapsOf(std::string_view value);
// What a Key codes value asks for, in any case; anything but "virtual" sends the characters' codes.
TKeyCodes KeyCodesOf(std::string_view value);
// A Keyboard opens value, in any case: "caret", or else the ball alone; and its name.
TKeyboardOpens KeyboardOpensOf(std::string_view value);
const char* KeyboardOpensName(TKeyboardOpens opens);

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
  TKeyboardKeys Keys = SettingDefault(&TSettings::Keys);
  TKeyboardScale Scale = SettingDefault(&TSettings::Scale);
  TKeyCodes KeyCodes = SettingDefault(&TSettings::KeyCodes);
  TKeyboardOpens Opens = SettingDefault(&TSettings::Opens);
  bool KeyBeep = SettingDefault(&TSettings::KeyBeep);
  friend bool operator==(const TSettings&, const TSettings&) = default;
};

// Where a value goes; its type is the type read: a text, a number (decimal, or hexadecimal after
// "$" or "0x"), a switch (a number, 0 is off), a keyboard look by name (any other name is the
// standard look), a keyboard layout by name (any other name is us), what the keyboard's gaps do
// by name (any other name lets taps through), the keys by name (any other name is standard), a
// scale ("auto" or a percentage from 100 to 300; anything else is 100), what key messages carry
// by name (any other name is the character's code) or what opens the keyboard by name (any other
// name is tap).
using TSettingField =
    std::variant<std::string TSettings::*, std::int32_t TSettings::*, bool TSettings::*, TKeyboardLook TSettings::*,
                 keyboard::TKbMode TSettings::*, keyboard::TKeyGaps TSettings::*, TKeyboardKeys TSettings::*,
                 TKeyboardScale TSettings::*, TKeyCodes TSettings::*, TKeyboardOpens TSettings::*>;

enum class TSettingRule : std::uint8_t {
  srAsRead,
  srAtLeast,  // a number below Bound counts as Bound
  srNegativeFaults,  // a negative number raises "Range check error" and ends the reading there
};

// Meaning is what README.md's settings table and the comments of dist/VELTO.INI say of the
// setting (the test Documents writes both from the rows): words of a table cell, with values
// and keys as code in backticks; {layouts} stands for the names of the keyboard layouts.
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
                "working folder in which the navigation application is started"},
    TSettingRow{"Command", &TSettings::Command, "Que.exe", TSettingRule::srAsRead, 0,
                "the navigation program, started in `Path` unless its windows are there already"},
    TSettingRow{"Main Garmin Window", &TSettings::MainClass, "QUE_SUBAPP_WND_CLASS", TSettingRule::srAsRead, 0,
                "window class of the navigation main window, which the overlay follows"},
    TSettingRow{"Sub Garmin Window", &TSettings::SubClass, "CDP_FIELD_WND", TSettingRule::srAsRead, 0,
                "window class of the navigation inner window, which gets the typed keys"},
    TSettingRow{"Window top", &TSettings::Top, "0", TSettingRule::srAsRead, 0,
                "screen y, in pixels, to which both navigation windows are moved"},
    TSettingRow{"Window left", &TSettings::Left, "0", TSettingRule::srAsRead, 0,
                "screen x, in pixels, to which both navigation windows are moved"},
    TSettingRow{"Window height", &TSettings::Height, "450", TSettingRule::srAsRead, 0,
                "height, in pixels, given to both navigation windows"},
    TSettingRow{"Window width", &TSettings::Width, "800", TSettingRule::srAsRead, 0,
                "width, in pixels, given to both navigation windows"},
    TSettingRow{"Remove welcome screen", &TSettings::RemoveWelcome, "1", TSettingRule::srAsRead, 0,
                "`1`: send Escape once after attaching, to close the welcome screen; `0` (or `$0`, `0x0`): do not"},
    TSettingRow{"Key repeat delay", &TSettings::RepeatDelay, "0", TSettingRule::srAtLeast, 0,
                "milliseconds a finger must stay on Backspace before it repeats (then it sends one Backspace "
                "every `Key repeat interval` while held, and nothing on release); `0` (or a negative value, or "
                "one that is no number): Backspace never repeats and sends one key on release. For a touch "
                "screen we recommend `500`"},
    // Shorter repeat intervals would only flood the navigation window.
    TSettingRow{"Key repeat interval", &TSettings::RepeatInterval, "50", TSettingRule::srAtLeast, 20,
                "milliseconds between two repeats of a held Backspace after the first; below `20` counts as `20`"},
    TSettingRow{"Activate on tap", &TSettings::ActivateOnTap, "1", TSettingRule::srAsRead, 0,
                "`1`: a tap on the ball or on a key makes the overlay the foreground window until the next "
                "check hands it back to the navigation windows; `0`: the overlay never takes the foreground, "
                "so the navigation window keeps its input while you type (no flicker of its activation). For "
                "a touch screen we recommend `0`"},
    TSettingRow{"Window wait", &TSettings::WindowWait, "0", TSettingRule::srAtLeast, 0,
                "milliseconds to wait for the navigation windows at start, measured as elapsed time; "
                "meanwhile the overlay paints and answers taps, and closing it ends the wait (the navigation "
                "application is then ended as at any close). `0` (or a negative value): 1000 waits of a "
                "millisecond, about a second, answering taps and paints as well. On car PCs with slow storage, whose "
                "navigation application needs several seconds to show its windows, we recommend `30000`"},
    TSettingRow{"Keyboard look", &TSettings::KeyboardLook, "standard", TSettingRule::srAsRead, 0,
                "`night`: dark keys, dimmed light captions and a dimmed ball, so little is bright over a dark "
                "map; `sunlight`: opaque light keys with black captions ringed in white, the most contrast "
                "over any map; `standard` (or any other value): the usual half-transparent keys"},
    TSettingRow{"Keyboard layout", &TSettings::Layout, "us", TSettingRule::srAsRead, 0,
                "the letters on the keyboard: {layouts}, in any case; any other value gives `us`"},
    // A negative number is as good as 0: a typing mistake must not keep the program from starting.
    TSettingRow{"Accent delay", &TSettings::AccentDelay, "0", TSettingRule::srAsRead, 0,
                "milliseconds a finger must stay on a letter before its accented forms show in a row above it; "
                "`0` (or a negative value, or one that is no number): no long presses, "
                "a letter types as it always did. For a touch screen we recommend `500`"},
    TSettingRow{"Keyboard gaps", &TSettings::Gaps, "through", TSettingRule::srAsRead, 0,
                "what a tap between keys does: `through` goes through to the navigation program beneath, as "
                "always; `nearest` (in any case) presses the key nearest to the tap, and the navigation program "
                "gets nothing of it, so a slightly missed key never taps a list entry or button under the "
                "keyboard; any other value gives `through`"},
    TSettingRow{"Keyboard keys", &TSettings::Keys, "standard", TSettingRule::srAsRead, 0,
                "`large`: a car set of four rows of at most ten keys (75 by 62 pixels on the usual 800 by 450 "
                "navigation window), the letters of the layout on one page (`de` QWERTZ, `fr` AZERTY, every "
                "other QWERTY), the digits and signs on another, `123` and `ABC` to turn the page; the layout's "
                "other letters come by a long press. `standard` (or any other value): the typewriter of the "
                "layout"},
    TSettingRow{"Keyboard scale", &TSettings::Scale, "100", TSettingRule::srAsRead, 0,
                "how much larger the captions, the key edges and the ball are drawn: a percentage from `100` to "
                "`300`, or `auto` for the density of the navigation window's monitor (DPI / 96: 144 DPI gives "
                "150 %); `100` (or any other value): as many pixels as at 96 DPI. The keys follow the navigation "
                "window at any scale"},
    TSettingRow{"Key codes", &TSettings::KeyCodes, "character", TSettingRule::srAsRead, 0,
                "what the key-down and key-up of a typed key carry: `character` gives them the character's "
                "code, as always (so `.` arrives as the Delete key, which an edit control acts on); `virtual` "
                "(in any case) gives them the code and scan code of the key that types the character in the "
                "navigation program's keyboard layout, as a real keyboard would, with no Shift around a capital, "
                "only the character where no key types it, and nothing for Shift and Caps; any other value "
                "gives `character`"},
    TSettingRow{"Keyboard opens", &TSettings::Opens, "tap", TSettingRule::srAsRead, 0,
                "`caret` (in any case): besides the ball, a text caret shown in the navigation inner window (or "
                "in a window inside it) unfolds the keyboard within 300 ms, and the caret's going folds it "
                "again; never while a key is held or typed keys are still on their way. Folded by the ball or "
                "Enter while the caret shows, it stays folded until the caret goes and comes back. Watched at "
                "each check of the navigation window, so not with `Window search update=0`. `tap` (or any other "
                "value): only the ball unfolds it"},
    TSettingRow{"Key beep", &TSettings::KeyBeep, "0", TSettingRule::srAsRead, 0,
                "`1` (any number but `0`): each tap on a key, Shift and Caps included, first plays the system's "
                "default sound"},
    TSettingRow{"Window search update", &TSettings::Interval, "100", TSettingRule::srNegativeFaults, 0,
                "milliseconds between two checks of the navigation window's place and of the foreground; `0` "
                "turns tracking and foreground keeping off; a negative value shows \"Range check error\" and "
                "keeps `100`"},
};

// Reads every row's value from the file into settings, in the table's order. False when a row's
// rule faulted: the reading stopped there, that row and those after it keep their defaults.
bool ReadSettings(const gui::TIniFile& ini, TSettings& settings);

// The row whose key this is (as the table writes it), or null.
const TSettingRow* FindSetting(std::string_view key);
