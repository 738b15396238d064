// Arbitrary bytes as a settings file, through the profile reader and the integer parser alone: no
// desktop, no program, so that this runs at the speed of the parsing.
//
// Every lookup must find what the second reading of the profile rules finds (ProfileModel.h): every
// setting of the program's table in "GARMIN" under a few spellings, and every section and key the
// file itself names, in sections of their own and in others. Every value must parse as an integer exactly when the
// second reading of the number rules says so, to the same number. Nothing may crash or hit
// undefined behaviour on the way, also for files whose conversion the second reading does not
// repeat.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/FuzzSupport.h"
#include "sim/Profile.h"
#include "fuzz/ProfileModel.h"
#include "rtl/Rtl.h"

namespace {

using velto_fuzz::ProfileTable;
using velto_fuzz::Quoted;

// The file names a few; more lookups would find nothing new, at the cost of one reading each.
constexpr std::size_t kMostSections = 4;
constexpr std::size_t kMostKeys = 8;

void CheckLookup(std::string_view file, const ProfileTable& table, std::string_view section, std::string_view key) {
  const std::optional<std::string> got = sim::FindProfileValue(file, section, key);
  const std::optional<std::string> want = table.Value(section, key);
  VELTO_CHECK(got == want, "value of " + Quoted(key) + " in " + Quoted(section) + ": got " +
                               (got ? Quoted(*got) : "none") + ", want " + (want ? Quoted(*want) : "none"));
}

void CheckNumber(std::string text) {
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) text.replace(0, 2, "$");
  std::int32_t got = 0;
  const bool parsed = rtl::TryStrToInt(text, got);
  const std::optional<std::int32_t> want = velto_fuzz::ParseNumber(text);
  VELTO_CHECK(parsed == want.has_value() && (!parsed || got == *want),
              "integer " + Quoted(text) + ": got " + (parsed ? std::to_string(got) : "none") + ", want " +
                  (want ? std::to_string(*want) : "none"));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view file(reinterpret_cast<const char*>(data), size);
  if (!velto_fuzz::Predictable(file)) {
    for (const TSettingRow& row : kSettings) (void)sim::FindProfileValue(file, "GARMIN", row.Key);
    return 0;
  }
  const ProfileTable table(file);

  for (const TSettingRow& row : kSettings) {
    const std::string name = row.Key;
    for (const std::string& spelling : {name, velto_fuzz::Upper(name), " " + name + "\t"})
      CheckLookup(file, table, "garmin", spelling);
  }

  // What the file itself names, found where it is and looked for where it is not.
  std::vector<std::string> sections{"GARMIN", "no such section"}, keys;
  for (const ProfileTable::Section& s : table.Sections()) {
    if (sections.size() < kMostSections + 2) sections.push_back(s.Name);
    for (const ProfileTable::Entry& e : s.Entries) {
      if (keys.size() < kMostKeys) keys.push_back(e.Key);
      CheckNumber(e.Value);
    }
  }
  for (const std::string& section : sections)
    for (const std::string& key : keys) CheckLookup(file, table, section, key);
  return 0;
}
