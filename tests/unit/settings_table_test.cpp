// The settings table against what is written about it elsewhere: every key is in the README's
// table with its default, in the sample VELTO.INI with its default, and in the fuzz dictionary;
// and the table itself has one row per key, with defaults its own rules read back unchanged.
#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <variant>
#include <vector>

#include "rtl/Rtl.h"
#include "app/Settings.h"

namespace {

std::vector<std::string> LinesOf(const std::string& relative) {
  std::ifstream in(std::string(VELTO_SOURCE_DIR) + "/" + relative, std::ios::binary);
  EXPECT_TRUE(in) << "cannot read " << relative;
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

bool Contains(const std::string& s, const std::string& part) { return s.find(part) != std::string::npos; }

struct Document {
  const char* File;
  const char* Wants;  // what a line must hold for a row, for the failure
  std::function<bool(const std::string& line, const TSettingRow& row)> Holds;
};

TEST(SettingsTable, EveryKeyIsWrittenWhereUsersAndTheFuzzerFindIt) {
  const Document documents[] = {
      {"README.md", "a table line with `key` and `default`",
       [](const std::string& line, const TSettingRow& row) {
         return line.starts_with("|") && Contains(line, std::string("`") + row.Key + "`") &&
                Contains(line, std::string("`") + row.Default + "`");
       }},
      {"dist/VELTO.INI", "the line key=default",
       [](const std::string& line, const TSettingRow& row) {
         return line == std::string(row.Key) + "=" + row.Default;
       }},
      {"fuzz/fuzz_settings.dict", "the word \"key=\"",
       [](const std::string& line, const TSettingRow& row) { return line == "\"" + std::string(row.Key) + "=\""; }},
  };
  for (const Document& doc : documents) {
    const std::vector<std::string> lines = LinesOf(doc.File);
    for (const TSettingRow& row : kSettings) {
      bool found = false;
      for (const std::string& line : lines) found = found || doc.Holds(line, row);
      EXPECT_TRUE(found) << doc.File << " lacks " << doc.Wants << " for " << row.Key << " (default " << row.Default
                         << ")";
    }
  }
}

TEST(SettingsTable, KeysAreDistinctAsTheFileCompareThemAndDefaultsAreValuesOfTheirType) {
  std::set<std::string> seen;
  for (const TSettingRow& row : kSettings) {
    std::string upper = row.Key;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_TRUE(seen.insert(upper).second) << "two rows for " << row.Key;
    EXPECT_STRNE(row.Meaning, "") << row.Key;
    const bool number = std::holds_alternative<std::int32_t TSettings::*>(row.Field) ||
                        std::holds_alternative<bool TSettings::*>(row.Field);
    std::int32_t value = 0;
    if (number) {
      EXPECT_TRUE(rtl::TryStrToInt(row.Default, value)) << row.Key << " defaults to " << row.Default;
    }
    if (std::holds_alternative<TKeyboardLook TSettings::*>(row.Field)) {
      EXPECT_STREQ(KeyboardLookName(KeyboardLookOf(row.Default)), row.Default) << row.Key;
    }
  }
}

}  // namespace
