// Settings files as editors save them: in UTF-8 with or without a byte-order mark, in UTF-16, or in
// the system's ANSI code page. Letters beyond ASCII reach the launch and the window lookups as
// written.
#include <gtest/gtest.h>

#include <string>

#include "os/Unicode.h"
#include "tests/unit/OverlayFixture.h"

namespace velto_test {
namespace {

std::string Utf16File(const std::string& text, bool bigEndian) {
  std::string bytes = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
  for (const char16_t unit : os::Utf16Of(text)) {
    const char low = static_cast<char>(unit & 0xFF), high = static_cast<char>(unit >> 8);
    bytes += bigEndian ? high : low;
    bytes += bigEndian ? low : high;
  }
  return bytes;
}

std::string Lines(const std::string& path, const std::string& subClass) {
  return GarminIni({"Path=" + path, "Sub Garmin Window=" + subClass, "Window top=7"});
}

// What the program made of the file: the folder it launched in, the inner window's class it
// looked for, and whether it found that window.
struct Outcome {
  std::string Directory;
  std::string SubClass;
  std::int32_t Top = 0;
  bool Attached = false;
  friend bool operator==(const Outcome&, const Outcome&) = default;
};

std::ostream& operator<<(std::ostream& os, const Outcome& o) {
  return os << "Directory=" << o.Directory << " SubClass=" << o.SubClass << " Top=" << o.Top
            << " Attached=" << o.Attached;
}

Outcome StartWith(const std::string& bytes, os::UINT codePage, const std::string& navSubClass) {
  OverlayRun run;
  run.desk.SetAnsiCodePage(codePage);
  run.dir.Write("VELTO.INI", bytes);
  sim::NavProgram nav;
  nav.SubClass = navSubClass;
  run.RegisterNav(nav);
  Outcome o;
  run.desk.At(2000, [&] {
    o.SubClass = frmVelto->SubWndClass();
    o.Top = frmVelto->WinTop();
    o.Attached = frmVelto->timCheckWinPos->Enabled();
    run.desk.RequestClose(run.Overlay());
  });
  EXPECT_EQ(run.Run(), 0);
  if (!run.desk.Launches().empty()) o.Directory = run.desk.Launches().front().Directory;
  return o;
}

TEST(SettingsEncoding, LettersBeyondAsciiReadAsWrittenInEveryEncoding) {
  const std::string muller = "D:\\Navigation\\Müller";
  const std::string lodz = "D:\\Navigation\\Łódź";
  const std::string japanese = "D:\\ナビ\\地図";
  const std::string sharpS = "CDP_FIELD_WND_Straße";
  const std::string ascii = "CDP_FIELD_WND";
  // The same letters in the ANSI code pages: Western (1252) and Central European (1250).
  const std::string mullerIn1252 = "D:\\Navigation\\M\xFCller";
  const std::string sharpSIn1252 = std::string("CDP_FIELD_WND_Stra\xDF") + "e";
  const std::string lodzIn1250 = std::string("D:\\Navigation\\\xA3\xF3") + "d\x9F";
  struct Row {
    const char* Name;
    std::string Bytes;
    os::UINT CodePage;
    std::string Path, SubClass;  // as they should reach the system
  } rows[] = {
      {"ASCII, as always", Lines("D:\\Nav", ascii), 1252, "D:\\Nav", ascii},
      {"UTF-8 with a mark", "\xEF\xBB\xBF" + Lines(muller, sharpS), 1252, muller, sharpS},
      {"UTF-8 without a mark", Lines(muller, sharpS), 1252, muller, sharpS},
      {"UTF-8 with a mark, nothing beyond ASCII", "\xEF\xBB\xBF" + Lines("D:\\Nav", ascii), 1252, "D:\\Nav", ascii},
      {"UTF-8 outside the ANSI code page", Lines(japanese, ascii), 1252, japanese, ascii},
      {"UTF-16 little-endian", Utf16File(Lines(muller, sharpS), false), 1252, muller, sharpS},
      {"UTF-16 big-endian", Utf16File(Lines(lodz, sharpS), true), 1252, lodz, sharpS},
      {"UTF-16, Japanese", Utf16File(Lines(japanese, "地図_WND"), false), 1252, japanese, "地図_WND"},
      {"ANSI, Western", Lines(mullerIn1252, sharpSIn1252), 1252, muller, sharpS},
      {"ANSI, Central European", Lines(lodzIn1250, ascii), 1250, lodz, ascii},
      // The same bytes are other letters where the system's code page is another.
      {"those bytes in the Western page", Lines(lodzIn1250, ascii), 1252, "D:\\Navigation\\£ódŸ", ascii},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.Name);
    const Outcome want{r.Path, r.SubClass, 7, true};
    EXPECT_EQ(StartWith(r.Bytes, r.CodePage, r.SubClass), want);
  }
}

// The profile API reads 2047 characters of a value; a file read in the program keeps to that, and
// cuts no character in two.
TEST(SettingsEncoding, ALongValueKeeps2047Characters) {
  struct Row {
    const char* Name;
    std::string Letter;  // one character
    std::size_t Units;  // its UTF-16 units
  } rows[] = {{"two UTF-8 bytes", "é", 1}, {"three", "地", 1}, {"four, a surrogate pair", "😀", 2}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.Name);
    std::string path;
    for (int i = 0; i < 3000; ++i) path += r.Letter;
    std::string want;
    for (std::size_t units = 0; units + r.Units <= 2047; units += r.Units) want += r.Letter;
    const std::string got = StartWith(Lines(path, "CDP_FIELD_WND"), 1252, "CDP_FIELD_WND").Directory;
    EXPECT_TRUE(got == want) << got.size() << " bytes, not " << want.size();
  }
}

}  // namespace
}  // namespace velto_test
