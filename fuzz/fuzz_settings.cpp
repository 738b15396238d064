// Arbitrary bytes as VELTO.INI.
//
// The bytes go through the simulated profile reader directly and through GetPrivateProfileStringA,
// and then the whole program starts on them and is closed before it attaches. Every value must be
// what the reading rules give, checked against a plain second reading of those rules kept here, or
// its default; the only box allowed is "Range check error", and only for a negative
// "Window search update". Nothing may crash or hit undefined behaviour on the way.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "FuzzSupport.h"
#include "Profile.h"

namespace {

using velto_fuzz::Quoted;

// ---- A second reading of the profile rules, line by line ----

// The C white-space characters and Ctrl-Z (line ends never reach here).
bool Blank(char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\x1A'; }

std::string_view Trimmed(std::string_view s) {
  std::size_t b = 0, e = s.size();
  while (b < e && Blank(s[b])) ++b;
  while (e > b && Blank(s[e - 1])) --e;
  return s.substr(b, e - b);
}

char Up(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (Up(a[i]) != Up(b[i])) return false;
  return true;
}

// Lines end at CR LF, LF or a lone CR; a final line without an end counts too.
std::vector<std::string_view> Lines(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\r' && text[i] != '\n') continue;
    lines.push_back(text.substr(start, i - start));
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    start = i + 1;
  }
  lines.push_back(text.substr(start));
  return lines;
}

std::optional<std::string> ExpectedValue(std::string_view file, std::string_view section, std::string_view key) {
  constexpr std::string_view kBom = "\xEF\xBB\xBF";
  if (file.substr(0, kBom.size()) == kBom) file.remove_prefix(kBom.size());
  bool inside = false;
  for (std::string_view raw : Lines(file)) {
    std::string_view line = Trimmed(raw);
    if (!line.empty() && line[0] == '[') {
      std::string_view name = line.substr(1);
      std::size_t close = name.rfind(']');
      if (close == std::string_view::npos) continue;  // no section header at all
      if (inside) return std::nullopt;  // the first section of the name is the only one read
      inside = SameName(Trimmed(name.substr(0, close)), section);
      continue;
    }
    if (!inside) continue;
    std::size_t eq = line.find('=');
    if (eq == std::string_view::npos || !SameName(Trimmed(line.substr(0, eq)), key)) continue;
    std::string_view value = Trimmed(line.substr(eq + 1));
    if (value.size() >= 2 && (value[0] == '"' || value[0] == '\'') && value.back() == value[0])
      value = value.substr(1, value.size() - 2);
    return std::string(value.substr(0, value.find('\0')));
  }
  return std::nullopt;
}

// ---- The settings rules over that reading ----

constexpr std::size_t kBufferSize = 2048;

std::string ExpectedText(std::string_view file, std::string_view key, const std::string& def) {
  std::string v = ExpectedValue(file, "GARMIN", key).value_or(def);
  if (v.size() > kBufferSize - 1) v.resize(kBufferSize - 1);
  return v;
}

// An optional sign, then decimal digits or "$" and hexadecimal digits, in 32-bit signed range.
std::optional<std::int32_t> ParseNumber(std::string_view t) {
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

std::int32_t ExpectedInteger(std::string_view file, std::string_view key, std::int32_t def) {
  std::string t = ExpectedText(file, key, "");
  if (t.size() > 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X')) t = "$" + t.substr(2);
  return ParseNumber(t).value_or(def);
}

struct Key {
  const char* Name;
  const char* Default;
};
constexpr std::array<Key, 13> kKeys{{
    {"Path", "D:\\Garmin\\GarminMobilePC"},
    {"Command", "Que.exe"},
    {"Main Garmin Window", "QUE_SUBAPP_WND_CLASS"},
    {"Sub Garmin Window", "CDP_FIELD_WND"},
    {"Window top", ""},
    {"Window left", ""},
    {"Window height", ""},
    {"Window width", ""},
    {"Remove welcome screen", ""},
    {"Window search update", ""},
    {"Key repeat delay", ""},
    {"Key repeat interval", ""},
    {"Activate on tap", ""},
}};

// Whether the second reading can say what the file holds: a file in UTF-16, or in UTF-8 with
// anything beyond ASCII, is read through a code-page conversion it does not repeat.
bool Predictable(std::string_view file) {
  if (file.substr(0, 2) == "\xFF\xFE" || file.substr(0, 2) == "\xFE\xFF") return false;
  if (file.substr(0, 3) != "\xEF\xBB\xBF") return true;
  for (char c : file.substr(3))
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}

// The reader itself and the profile call, against the second reading, for every key and a few
// spellings of the same key.
void CheckProfileReader(std::string_view file) {
  velto_fuzz::Scratch().Write("VELTO.INI", file);
  sim::SimDesktop desk;
  desk.SetCurrentDirectory(velto_fuzz::Scratch().Path());
  for (const Key& key : kKeys) {
    std::string upper = key.Name;
    for (char& c : upper) c = Up(c);
    for (const std::string& spelling : {std::string(key.Name), upper, " " + std::string(key.Name) + "\t"}) {
      auto got = sim::FindProfileValue(file, "garmin", spelling);
      auto want = ExpectedValue(file, "GARMIN", Trimmed(spelling));
      VELTO_CHECK(got == want, std::string("profile value of ") + Quoted(spelling) + ": got " +
                                   (got ? Quoted(*got) : "none") + ", want " + (want ? Quoted(*want) : "none"));
    }
    for (std::uint32_t size : {1u, 2u, 16u, static_cast<std::uint32_t>(kBufferSize)}) {
      std::vector<char> buffer(size + 8, '\x7F');
      os::DWORD n = desk.GetPrivateProfileStringA("GARMIN", key.Name, "dflt", buffer.data(), size, ".\\VELTO.INI");
      std::string want = ExpectedValue(file, "GARMIN", key.Name).value_or("dflt");
      if (want.size() > size - 1) want.resize(size - 1);
      VELTO_CHECK(n == want.size() && std::string(buffer.data(), n) == want && buffer[n] == '\0',
                  std::string("GetPrivateProfileStringA of ") + key.Name + " into " + std::to_string(size) +
                      " bytes: got " + Quoted(std::string_view(buffer.data(), n)) + ", want " + Quoted(want));
      VELTO_CHECK(buffer[size] == '\x7F', "GetPrivateProfileStringA wrote past its buffer");
    }
  }
}

// The program reads the file at start; looked at before the start-up timer, then closed.
void CheckProgramStart(std::string_view file, bool predicted = true) {
  velto_fuzz::Scratch().Write("VELTO.INI", file);
  sim::SimDesktop desk;
  desk.SetCurrentDirectory(velto_fuzz::Scratch().Path());
  desk.SetTimeLimit(60'000);
  bool looked = false;
  desk.At(10, [&] {
    looked = true;
    if (!predicted) {
      desk.RequestClose(desk.OwnWindow("TfrmVelto"));
      return;
    }
    const std::int32_t update = ExpectedInteger(file, "Window search update", 100);
    const velto_test::LoadedSettings want{
        .Path = ExpectedText(file, "Path", kKeys[0].Default),
        .Command = ExpectedText(file, "Command", kKeys[1].Default),
        .MainClass = ExpectedText(file, "Main Garmin Window", kKeys[2].Default),
        .SubClass = ExpectedText(file, "Sub Garmin Window", kKeys[3].Default),
        .Top = ExpectedInteger(file, "Window top", 0),
        .Left = ExpectedInteger(file, "Window left", 0),
        .Height = ExpectedInteger(file, "Window height", 450),
        .Width = ExpectedInteger(file, "Window width", 800),
        .RemoveWelcome = ExpectedInteger(file, "Remove welcome screen", 1) != 0,
        .Interval = static_cast<os::UINT>(update < 0 ? 100 : update),
        .RepeatDelay = std::max(ExpectedInteger(file, "Key repeat delay", 0), 0),
        .RepeatInterval = std::max(ExpectedInteger(file, "Key repeat interval", 50), 20),
        .ActivateOnTap = ExpectedInteger(file, "Activate on tap", 1) != 0};
    const velto_test::LoadedSettings got = velto_test::SettingsOfTheForm();
    if (got != want) {
      std::ostringstream why;
      why << "settings read\n       got  " << got << "\n       want " << want;
      VELTO_CHECK(false, why.str());
    }
    VELTO_CHECK(!frmVelto->timCheckWinPos->Enabled(), "tracking enabled before attachment");
    desk.RequestClose(desk.OwnWindow("TfrmVelto"));
  });
  velto_fuzz::ProgramRun run = velto_fuzz::RunProgram(desk);

  VELTO_CHECK(looked, "the program ended before its settings could be looked at");
  VELTO_CHECK(run.ExitCode == 0, "exit code " + std::to_string(run.ExitCode));
  VELTO_CHECK(run.Destroys == 1, "FormDestroy ran " + std::to_string(run.Destroys) + " times");
  VELTO_CHECK(!desk.Expired(), "the desktop expired: " + desk.ExpiredWhy());
  VELTO_CHECK(desk.Launches().empty(), "launched before the start-up timer");
  if (!predicted) return;
  const bool negative = ExpectedInteger(file, "Window search update", 100) < 0;
  std::string boxes;
  for (const auto& b : desk.Boxes()) boxes += Quoted(b.Text) + " ";
  VELTO_CHECK(desk.Boxes().size() == (negative ? 1u : 0u) &&
                  (!negative || desk.Boxes()[0].Text == "Range check error"),
              "boxes shown: " + boxes);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view file(reinterpret_cast<const char*>(data), size);
  if (Predictable(file)) {
    CheckProfileReader(file);
    CheckProgramStart(file);
  } else {
    // Its values are not predicted; the program must still start and end cleanly on it.
    CheckProgramStart(file, false);
  }
  return 0;
}
