// A second reading of the profile rules and of the settings rules over them, kept apart from the
// reader under test: the file is read once into a table of sections and keys, which then answers
// every lookup. The settings targets check the simulated profile reader, the integer parser and
// the program's values against it.
#pragma once

#include <algorithm>
#include <cstdlib>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/Settings.h"
#include "keyboard/KeyTables.h"

namespace velto_fuzz {

// The C white-space characters and Ctrl-Z (line ends never reach here).
inline bool Blank(char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\x1A'; }

inline std::string_view Trimmed(std::string_view s) {
  std::size_t b = 0, e = s.size();
  while (b < e && Blank(s[b])) ++b;
  while (e > b && Blank(s[e - 1])) --e;
  return s.substr(b, e - b);
}

inline char Up(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

inline std::string Upper(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = Up(c);
  return out;
}

// The file as sections of keys, each section and each key as first met: a later section of a name
// already seen is never searched, nor a later key of a name its section has.
class ProfileTable {
 public:
  struct Entry {
    std::string Key;  // as written, trimmed
    std::string Value;
  };
  struct Section {
    std::string Name;  // as written, trimmed
    std::vector<Entry> Entries;
  };

  explicit ProfileTable(std::string_view file) {
    constexpr std::string_view kBom = "\xEF\xBB\xBF";
    if (file.substr(0, kBom.size()) == kBom) file.remove_prefix(kBom.size());
    Section* current = nullptr;  // null: before any section, or in one already seen
    // Lines end at CR LF, LF or a lone CR; a final line without an end counts too.
    std::size_t start = 0;
    for (std::size_t i = 0; i <= file.size(); ++i) {
      if (i < file.size() && file[i] != '\r' && file[i] != '\n') continue;
      const std::string_view line = Trimmed(file.substr(start, i - start));
      if (i < file.size() && file[i] == '\r' && i + 1 < file.size() && file[i + 1] == '\n') ++i;
      start = i + 1;
      if (!line.empty() && line[0] == '[') {
        const std::string_view name = line.substr(1);
        const std::size_t close = name.rfind(']');
        if (close == std::string_view::npos) continue;  // no section header at all
        const std::string_view trimmed = Trimmed(name.substr(0, close));
        current = Find(trimmed) != nullptr ? nullptr : &sections_.emplace_back(Section{std::string(trimmed), {}});
        continue;
      }
      if (current == nullptr) continue;
      const std::size_t eq = line.find('=');
      if (eq == std::string_view::npos) continue;
      const std::string_view key = Trimmed(line.substr(0, eq));
      if (FindIn(*current, key) != nullptr) continue;
      std::string_view value = Trimmed(line.substr(eq + 1));
      if (value.size() >= 2 && (value[0] == '"' || value[0] == '\'') && value.back() == value[0])
        value = value.substr(1, value.size() - 2);
      current->Entries.push_back({std::string(key), std::string(value.substr(0, value.find('\0')))});
    }
  }

  const std::vector<Section>& Sections() const { return sections_; }

  // What a lookup of key in section finds; both are taken without their outer blanks.
  std::optional<std::string> Value(std::string_view section, std::string_view key) const {
    const Section* s = Find(Trimmed(section));
    if (s == nullptr) return std::nullopt;
    const Entry* e = FindIn(*s, Trimmed(key));
    if (e == nullptr) return std::nullopt;
    return e->Value;
  }

 private:
  static bool SameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
      if (Up(a[i]) != Up(b[i])) return false;
    return true;
  }
  const Section* Find(std::string_view name) const {
    for (const Section& s : sections_)
      if (SameName(s.Name, name)) return &s;
    return nullptr;
  }
  static const Entry* FindIn(const Section& s, std::string_view key) {
    for (const Entry& e : s.Entries)
      if (SameName(e.Key, key)) return &e;
    return nullptr;
  }
  std::vector<Section> sections_;
};

// Whether the second reading can say what the file holds: a file in UTF-16, or in UTF-8 with
// anything beyond ASCII, is read through a code-page conversion it does not repeat.
inline bool Predictable(std::string_view file) {
  if (file.substr(0, 2) == "\xFF\xFE" || file.substr(0, 2) == "\xFE\xFF") return false;
  if (file.substr(0, 3) != "\xEF\xBB\xBF") return true;
  for (char c : file.substr(3))
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}

// Whether the program's values are the profile call's: a file of ASCII only, after a UTF-8 mark
// if it has one. The program decodes any other file on its own (as UTF-8, UTF-16 or in the ANSI
// code page, into UTF-8), which this reading does not repeat.
inline bool AsciiAfterMark(std::string_view file) {
  if (file.substr(0, 3) == "\xEF\xBB\xBF") file.remove_prefix(3);
  for (char c : file)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}

// ---- The settings rules over that reading ----

constexpr std::size_t kBufferSize = 2048;

// An optional sign, then decimal digits or "$" and hexadecimal digits, in 32-bit signed range.
inline std::optional<std::int32_t> ParseNumber(std::string_view t) {
  bool negative = false;
  if (!t.empty() && (t[0] == '+' || t[0] == '-')) {
    negative = t[0] == '-';
    t.remove_prefix(1);
  }
  int base = 10;
  if (!t.empty() && t[0] == '$') {
    base = 16;
    t.remove_prefix(1);
  }
  if (t.empty()) return std::nullopt;
  std::int64_t magnitude = 0;
  for (char c : t) {
    int d = c >= '0' && c <= '9' ? c - '0' : base == 16 && Up(c) >= 'A' && Up(c) <= 'F' ? Up(c) - 'A' + 10 : -1;
    if (d < 0) return std::nullopt;
    magnitude = magnitude * base + d;
    if (magnitude > (std::int64_t{1} << 31)) return std::nullopt;
  }
  std::int64_t v = negative ? -magnitude : magnitude;
  if (v < INT32_MIN || v > INT32_MAX) return std::nullopt;
  return static_cast<std::int32_t>(v);
}

// What the program must hold after reading the file, and whether the reading faulted on a
// negative "Window search update" (it then keeps that setting's default).
struct ExpectedSettings {
  TSettings Values;
  bool RangeFault = false;
};

// The keys and defaults are the program's table's, the layout names its key sets'; the rules over
// them are written out here again, on their own. A row without its rule here fails the unit test
// Settings.EveryKeyIsReadFromItsOwnName, which holds the program's reading to this one.
inline ExpectedSettings ExpectSettings(const ProfileTable& table) {
  auto row = [](const char* key) -> const TSettingRow& {
    const TSettingRow* r = FindSetting(key);
    if (r == nullptr) std::abort();  // a key the table has not: the model is out of date
    return *r;
  };
  auto text = [&](const char* key) {
    std::string v = table.Value("GARMIN", key).value_or(row(key).Default);
    if (v.size() > kBufferSize - 1) v.resize(kBufferSize - 1);
    return v;
  };
  auto integer = [&](const char* key) {
    auto parse = [](std::string t) {
      if (t.size() > 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X')) t = "$" + t.substr(2);
      return ParseNumber(t);
    };
    const std::int32_t def = parse(row(key).Default).value();
    const std::optional<std::string> v = table.Value("GARMIN", key);
    return v ? parse(v->substr(0, kBufferSize - 1)).value_or(def) : def;
  };
  ExpectedSettings want;
  TSettings& s = want.Values;
  s.Path = text("Path");
  s.Command = text("Command");
  s.MainClass = text("Main Garmin Window");
  s.SubClass = text("Sub Garmin Window");
  s.Top = integer("Window top");
  s.Left = integer("Window left");
  s.Height = integer("Window height");
  s.Width = integer("Window width");
  s.RemoveWelcome = integer("Remove welcome screen") != 0;
  s.RepeatDelay = std::max(integer("Key repeat delay"), 0);
  s.RepeatInterval = std::max(integer("Key repeat interval"), 20);
  s.ActivateOnTap = integer("Activate on tap") != 0;
  s.WindowWait = std::max(integer("Window wait"), 0);
  const std::string look = Upper(text("Keyboard look"));
  s.KeyboardLook = look == "NIGHT"      ? TKeyboardLook::klNight
                   : look == "SUNLIGHT" ? TKeyboardLook::klSunlight
                                        : TKeyboardLook::klStandard;
  const std::string layout = Upper(text("Keyboard layout"));
  s.Layout = keyboard::kbmAlphaNumeric;
  for (const keyboard::TKeySet& set : keyboard::KeySets)
    if (!set.SettingName.empty() && layout == Upper(set.SettingName)) s.Layout = set.Mode;
  s.AccentDelay = integer("Accent delay");
  s.Gaps = Upper(text("Keyboard gaps")) == "NEAREST" ? keyboard::kgNearest : keyboard::kgThrough;
  s.Keys = Upper(text("Keyboard keys")) == "LARGE" ? TKeyboardKeys::kkLarge : TKeyboardKeys::kkStandard;
  const std::string scale = text("Keyboard scale");
  if (Upper(scale) == "AUTO") {
    s.Scale = {true, 100};
  } else {
    const std::optional<std::int32_t> percent = ParseNumber(scale);
    s.Scale = percent && *percent >= 100 && *percent <= 300 ? TKeyboardScale{false, *percent} : TKeyboardScale{};
  }
  s.KeyCodes = Upper(text("Key codes")) == "VIRTUAL" ? kcVirtual : kcCharacter;
  s.Opens = Upper(text("Keyboard opens")) == "CARET" ? TKeyboardOpens::koCaret : TKeyboardOpens::koTap;
  s.KeyBeep = integer("Key beep") != 0;
  const std::int32_t searchUpdate = integer("Window search update");
  want.RangeFault = searchUpdate < 0;
  if (!want.RangeFault) s.Interval = searchUpdate;
  return want;
}

}  // namespace velto_fuzz
