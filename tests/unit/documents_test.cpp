// The documents that list the settings and the keyboard layouts, written from the tables: README's
// settings table from kSettings and its layouts table from the rows of KeySets, the sample
// dist/VELTO.INI and the fuzz dictionary from both. Each test prints how the file differs from
// what the tables give; VELTO_WRITE_DOCS=1 writes the files instead:
//   VELTO_WRITE_DOCS=1 ctest --test-dir build/linux -R Documents
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "app/KeyboardLook.h"
#include "app/Settings.h"
#include "keyboard/Accents.h"
#include "keyboard/KeyTables.h"

namespace {

using Lines = std::vector<std::string>;

std::string PathOf(const char* relative) { return std::string(VELTO_SOURCE_DIR) + "/" + relative; }

// The file's lines without their ends; the file's line end is CR LF when its first line has one.
Lines LinesOf(const char* relative) {
  std::ifstream in(PathOf(relative), std::ios::binary);
  EXPECT_TRUE(in) << "cannot read " << relative;
  Lines lines;
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

// The lines that differ, "-" for those of the file, "+" for those the tables give, with the
// line numbers of the file (a longest common run of lines keeps the rest out).
std::string Diff(const Lines& file, const Lines& want) {
  const std::size_t n = file.size(), m = want.size();
  std::vector<std::vector<int>> common(n + 1, std::vector<int>(m + 1, 0));
  for (std::size_t i = n; i-- > 0;)
    for (std::size_t j = m; j-- > 0;)
      common[i][j] = file[i] == want[j] ? common[i + 1][j + 1] + 1 : std::max(common[i + 1][j], common[i][j + 1]);
  std::ostringstream out;
  std::size_t i = 0, j = 0;
  while (i < n || j < m) {
    if (i < n && j < m && file[i] == want[j]) {
      ++i;
      ++j;
    } else if (j < m && (i == n || common[i][j + 1] >= common[i + 1][j])) {
      out << "line " << i + 1 << " + " << want[j] << "\n";
      ++j;
    } else {
      out << "line " << i + 1 << " - " << file[i] << "\n";
      ++i;
    }
  }
  return out.str();
}

// Compares the file with what the tables give, or writes it with VELTO_WRITE_DOCS set.
void ExpectWritten(const char* relative, const Lines& want, const char* lineEnd) {
  if (std::getenv("VELTO_WRITE_DOCS") != nullptr) {
    std::ofstream out(PathOf(relative), std::ios::binary);
    for (const std::string& line : want) out << line << lineEnd;
    ASSERT_TRUE(out) << "cannot write " << relative;
    return;
  }
  const Lines file = LinesOf(relative);
  EXPECT_TRUE(file == want) << relative << " is not what kSettings (app/Settings.h) and KeySets "
                            << "(keyboard/KeyTables.h) give; change the rows there and write it with\n"
                            << "  VELTO_WRITE_DOCS=1 ctest --test-dir build/linux -R Documents\n"
                            << Diff(file, want);
}

// ---- The words ----

// The values of the Keyboard layout setting, in the order of the key sets.
std::vector<std::string_view> LayoutNames() {
  std::vector<std::string_view> names;
  for (const keyboard::TKeySet& set : keyboard::KeySets)
    if (!set.SettingName.empty()) names.push_back(set.SettingName);
  return names;
}

// "`a`, `b` or `c`".
std::string Listed(const std::vector<std::string_view>& names) {
  std::string out;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) out += i + 1 == names.size() ? " or " : ", ";
    out += "`" + std::string(names[i]) + "`";
  }
  return out;
}

// A row's meaning with {layouts} standing for the layout names and then where to read of them.
std::string MeaningOf(const TSettingRow& row, const std::string& seeLayouts) {
  std::string text = row.Meaning;
  const std::size_t at = text.find("{layouts}");
  if (at != std::string::npos) text.replace(at, 9, Listed(LayoutNames()) + " (" + seeLayouts + ")");
  return text;
}

// The meaning as README's table says it: Markdown, the layouts linked.
std::string ReadmeMeaning(const TSettingRow& row) {
  return MeaningOf(row, "see [Keyboard layouts](#keyboard-layouts)");
}

// The same as a comment of VELTO.INI says it: plain text, a sentence, the layouts sent to the
// README.
std::string IniMeaning(const TSettingRow& row) {
  const std::string text = MeaningOf(row, "README.md, \"Keyboard layouts\", shows each");
  std::string plain;
  for (char c : text)
    if (c != '`') plain += c;
  // A sentence starts with a capital, but for a value as the file writes it.
  if (text[0] != '`' && plain[0] >= 'a' && plain[0] <= 'z') plain[0] = static_cast<char>(plain[0] - 'a' + 'A');
  return plain + ".";
}

// The words of text in comment lines of at most 79 characters.
void AddComment(Lines& lines, const std::string& text) {
  std::istringstream words(text);
  std::string line = ";";
  for (std::string word; words >> word;) {
    if (line.size() > 1 && line.size() + 1 + word.size() > 79) {
      lines.push_back(line);
      line = ";";
    }
    line += " " + word;
  }
  lines.push_back(line);
}

const TSettingRow& LayoutRow() {
  for (const TSettingRow& row : kSettings)
    if (std::holds_alternative<keyboard::TKbMode TSettings::*>(row.Field)) return row;
  std::abort();
}

// What a long press adds to a layout's keys: every form of keyboard/Accents.h, but those that a
// key of the layout types already (named, as the README's list of forms stands beside it).
std::string LongPressForms(const keyboard::TKeySet& set) {
  std::vector<char16_t> onKeys;
  for (const keyboard::TKeyRow& row : set.Rows)
    for (const keyboard::TKeyDesc& key : row.Keys)
      for (const keyboard::TKeyFace* face : {&key.Plain, &key.Shifted})
        onKeys.push_back(static_cast<char16_t>(face->Lower));
  std::string onTheKeys;
  for (const char16_t letter : std::u16string(u"abcdefghijklmnopqrstuvwxyz"))
    for (const keyboard::TAccentForm& form : keyboard::AccentFormsOf(letter))
      if (std::find(onKeys.begin(), onKeys.end(), form.LowerChar) != onKeys.end())
        onTheKeys += (onTheKeys.empty() ? "" : " ") + std::string(form.Lower);
  return onTheKeys.empty() ? "every [form](#accents)" : "every [form](#accents) but " + onTheKeys + ", which have keys";
}

// ---- The documents ----

// README.md with the lines between each begin mark and the next end mark given by the tables.
Lines Readme() {
  constexpr std::string_view kEnd = "<!-- end of the written table -->";
  Lines settings{"| Key | Default | Meaning |", "|---|---|---|"};
  for (const TSettingRow& row : kSettings)
    settings.push_back(std::string("| `") + row.Key + "` | `" + row.Default + "` | " + ReadmeMeaning(row) + " |");
  Lines layouts{"| Value | On its keys | By a long press | Keyboard under Wine |", "|---|---|---|---|"};
  for (const keyboard::TKeySet& set : keyboard::KeySets) {
    if (set.SettingName.empty()) continue;
    const std::string name(set.SettingName);
    layouts.push_back("| `" + name + "`" + (name == LayoutRow().Default ? " (default)" : "") + " | " +
                      std::string(set.ReadmeLine) + " | " + LongPressForms(set) + " | ![" + name + "](docs/keyboard-" +
                      name + ".png) |");
  }
  const struct {
    std::string_view Begin;
    const Lines& Table;
  } tables[] = {
      {"<!-- written from kSettings (app/Settings.h) by the test Documents -->", settings},
      {"<!-- written from KeySets (keyboard/KeyTables.h) by the test Documents -->", layouts},
  };
  const Lines file = LinesOf("README.md");
  Lines out;
  for (std::size_t i = 0; i < file.size(); ++i) {
    out.push_back(file[i]);
    for (const auto& table : tables)
      if (file[i] == table.Begin) {
        out.insert(out.end(), table.Table.begin(), table.Table.end());
        while (i + 1 < file.size() && file[i + 1] != kEnd) ++i;
      }
  }
  for (const auto& table : tables)
    EXPECT_NE(std::find(file.begin(), file.end(), table.Begin), file.end()) << "README.md lacks " << table.Begin;
  return out;
}

// The sample settings file: every key at its default, after its meaning.
Lines VeltoIni() {
  Lines lines{
      "; Settings of velto, the on-screen keyboard over Garmin Mobile PC.",
      ";",
      "; velto reads this file once at start, from its working directory (not from the",
      "; folder of velto.exe), and never writes it. Every key is optional: a key that",
      "; is missing takes the default shown here. A key present with an empty value is",
      "; empty, not the default. Lines that start with ';' are comments; a comment",
      "; cannot follow a value on the same line. Numbers are decimal, or hexadecimal",
      "; after '$' or '0x'; a value that is no number gives the default.",
      "; Save it as UTF-8 (Notepad's default), UTF-16 or ANSI: letters beyond",
      "; ASCII in a path or a class name read as written.",
      "",
      std::string("[") + kSettingsSection + "]",
  };
  for (const TSettingRow& row : kSettings) {
    AddComment(lines, IniMeaning(row));
    lines.push_back(std::string(row.Key) + "=" + row.Default);
  }
  return lines;
}

// The words libFuzzer puts into the settings files it makes.
Lines FuzzDictionary() {
  std::string lower = kSettingsSection;
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  Lines lines{"# Words of VELTO.INI, for libFuzzer's -dict.", std::string("\"[") + kSettingsSection + "]\"",
              "\"[" + lower + "]\""};
  for (const TSettingRow& row : kSettings) lines.push_back(std::string("\"") + row.Key + "=\"");
  for (const char* look : kKeyboardLookNames) lines.push_back(std::string("\"") + look + "\"");
  for (std::string_view name : LayoutNames()) lines.push_back("\"" + std::string(name) + "\"");
  for (const char* gaps : {"through", "nearest"}) lines.push_back(std::string("\"") + gaps + "\"");
  for (const char* keys : kKeyboardKeysNames) {
    const std::string line = std::string("\"") + keys + "\"";
    if (std::find(lines.begin(), lines.end(), line) == lines.end()) lines.push_back(line);  // "standard" is a look too
  }
  lines.push_back("\"" + KeyboardScaleText({true, 100}) + "\"");
  for (TKeyboardOpens opens : {TKeyboardOpens::koTap, TKeyboardOpens::koCaret})
    lines.push_back(std::string("\"") + KeyboardOpensName(opens) + "\"");
  for (const char* word :
       {R"("0x")", R"("0X")", R"("$")", R"("-")", R"("\x0d\x0a")", R"("\x0d")", R"("\xef\xbb\xbf")", R"("2147483647")",
        R"("2147483648")", R"("-2147483648")", R"("$7FFFFFFF")", R"("$80000000")", R"("\"")"})
    lines.push_back(word);
  return lines;
}

TEST(Documents, ReadmeTablesAreWrittenFromTheSettingsAndTheKeySets) { ExpectWritten("README.md", Readme(), "\n"); }

TEST(Documents, TheSampleSettingsFileIsWrittenFromTheSettingsTable) {
  const Lines ini = VeltoIni();
  // The sample stays ASCII, so that Windows' profile API reads it as it reads any such file.
  for (const std::string& line : ini)
    for (char c : line) EXPECT_TRUE(c >= 0x20 && c < 0x7F) << line;
  ExpectWritten("dist/VELTO.INI", ini, "\r\n");
}

TEST(Documents, TheFuzzDictionaryIsWrittenFromTheSettingsTable) {
  ExpectWritten("fuzz/fuzz_settings.dict", FuzzDictionary(), "\n");
}

// The pictures the layouts table shows are kept beside the README (test_velto_layouts makes them).
TEST(Documents, EveryLayoutHasItsPicture) {
  for (std::string_view name : LayoutNames())
    EXPECT_TRUE(std::filesystem::exists(PathOf(("docs/keyboard-" + std::string(name) + ".png").c_str())))
        << "docs/keyboard-" << name << ".png: copy it from the folder of tests/e2e/test_velto_layouts.py's run";
}

}  // namespace
