// The settings table itself: one row per key as the file compares keys, defaults that their own
// rules read back unchanged, and every row read back where the form hands its value on. The
// documents written from it are checked in documents_test.cpp.
#include <gtest/gtest.h>

#include <cctype>
#include <set>
#include <string>
#include <variant>

#include "rtl/Rtl.h"
#include "app/Settings.h"
#include "tests/support/ProgramRun.h"

namespace {

TEST(SettingsTable, KeysAreDistinctAsTheFileCompareThemAndDefaultsAreValuesOfTheirType) {
  std::set<std::string> seen;
  for (const TSettingRow& row : kSettings) {
    std::string upper = row.Key;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_TRUE(seen.insert(upper).second) << "two rows for " << row.Key;
    EXPECT_STRNE(row.Meaning, "") << row.Key;
    // The meaning is a cell of README's table.
    EXPECT_EQ(std::string(row.Meaning).find('|'), std::string::npos) << row.Key;
    const bool number = std::holds_alternative<std::int32_t TSettings::*>(row.Field) ||
                        std::holds_alternative<bool TSettings::*>(row.Field);
    std::int32_t value = 0;
    if (number) {
      EXPECT_TRUE(rtl::TryStrToInt(row.Default, value)) << row.Key << " defaults to " << row.Default;
    }
    if (std::holds_alternative<TKeyboardLook TSettings::*>(row.Field)) {
      EXPECT_STREQ(KeyboardLookName(KeyboardLookOf(row.Default)), row.Default) << row.Key;
      for (const char* look : kKeyboardLookNames)
        EXPECT_NE(std::string(row.Meaning).find(std::string("`") + look + "`"), std::string::npos)
            << row.Key << "'s meaning does not say what " << look << " looks like";
    }
    if (std::holds_alternative<keyboard::TKbMode TSettings::*>(row.Field)) {
      EXPECT_NE(std::string(row.Meaning).find("{layouts}"), std::string::npos) << row.Key;
    }
  }
}

// SettingsOfTheForm reads every setting back from where the form hands it on, once: a row added
// without its reading would be compared as the form read it, never as it was used.
TEST(SettingsTable, EveryRowIsReadBackFromWhereTheFormHandsIt) {
  for (const TSettingRow& row : kSettings) {
    int readings = 0;
    for (const velto_test::FormReading& reading : velto_test::FormReadings()) readings += reading.Field == row.Field;
    EXPECT_EQ(readings, 1) << row.Key << ": its reading in FormReadings (tests/support/ProgramRun.h)";
  }
  EXPECT_EQ(velto_test::FormReadings().size(), kSettings.size());
}

}  // namespace
