// Settings files as editors save them: in UTF-8 with or without a byte-order mark, in UTF-16, or in
// the system's ANSI code page. Letters beyond ASCII reach the launch and the window lookups as
// written.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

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
  std::vector<std::string> Boxes;
  friend bool operator==(const Outcome&, const Outcome&) = default;
};

std::ostream& operator<<(std::ostream& os, const Outcome& o) {
  os << "Directory=" << o.Directory << " SubClass=" << o.SubClass << " Top=" << o.Top << " Attached=" << o.Attached
     << " Boxes:";
  for (const auto& b : o.Boxes) os << " [" << b << "]";
  return os;
}

// onDisk: the file is written to the folder; else the desktop holds it in memory (a large one
// is read faster so).
Outcome StartWith(const std::string& bytes, os::UINT codePage, const std::string& navSubClass, bool onDisk = true) {
  OverlayRun run;
  run.desk.SetAnsiCodePage(codePage);
  if (onDisk)
    run.dir.Write("VELTO.INI", bytes);
  else
    run.desk.SetProfileFile(".\\VELTO.INI", bytes);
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
  o.Boxes = run.BoxTexts();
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
    const Outcome want{r.Path, r.SubClass, 7, true, {}};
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

// A file of `size` bytes: comment lines of ASCII ahead of the text, then `encode` applied to all of
// it (a mark, UTF-16). size 0: the text alone.
std::string Padded(const std::string& text, std::size_t size,
                   const std::function<std::string(const std::string&)>& encode) {
  const std::string bare = encode(text);
  if (size == 0) return bare;
  const std::size_t perChar = encode(text + "x").size() - bare.size();
  std::size_t chars = (size - bare.size()) / perChar;
  std::string padding;
  padding.reserve(chars);
  const std::string line = "; nothing to read here, it only adds to the length of the file..\r\n";
  while (chars >= 2 * line.size()) {
    padding += line;
    chars -= line.size();
  }
  padding += ";" + std::string(chars - 3, '-') + "\r\n";  // the rest, at least a line's worth
  return encode(padding + text);
}

std::string Utf8Marked(const std::string& text) { return "\xEF\xBB\xBF" + text; }
std::string AsIs(const std::string& text) { return text; }
std::string Utf16Le(const std::string& text) { return Utf16File(text, false); }

// Whatever its size, a settings file is read by the same rules, up to a bound no settings file
// comes near; past it nothing of it is read, one box says so, and the program starts with the
// defaults.
TEST(SettingsEncoding, AFileOfAnySizeIsReadByTheSameRules) {
  const std::string muller = "D:\\Navigation\\Müller";
  const std::string mullerIn1252 = "D:\\Navigation\\M\xFCller";
  const std::string ascii = "CDP_FIELD_WND";
  const std::size_t kMiB = std::size_t{1} << 20;
  const Outcome read{muller, ascii, 7, true, {}};
  const Outcome replaced{"D:\\Navigation\\M\uFFFDller", ascii, 7, true, {}};
  const TSettings defaults;
  const Outcome notRead{defaults.Path, defaults.SubClass, defaults.Top, true, {kIniTooLarge}};
  using Encode = std::function<std::string(const std::string&)>;
  struct Kind {
    const char* Name;
    std::string Text;
    Encode Encoding;
    Outcome Want;
  } kinds[] = {
      {"UTF-8 with a mark", Lines(muller, ascii), Utf8Marked, read},
      {"UTF-8 without a mark", Lines(muller, ascii), AsIs, read},
      {"UTF-16", Lines(muller, ascii), Utf16Le, read},
      {"UTF-16 with an odd last byte", Lines(muller, ascii),
       [](const std::string& t) { return Utf16Le(t) + std::string(1, '\0'); }, read},
      {"ANSI", Lines(mullerIn1252, ascii), AsIs, read},
      {"invalid UTF-8 after a mark", Lines(mullerIn1252, ascii), Utf8Marked, replaced},
      {"NUL bytes end a value", GarminIni({"Path=" + muller + std::string(1, '\0') + "x", "Window top=7"}), Utf8Marked,
       read},
  };
  struct Size {
    const char* Name;
    std::size_t Bytes;
  } sizes[] = {{"as it is", 0}, {"1 MiB", kMiB}, {"1 MiB and 2 bytes", kMiB + 2}, {"2 MiB", 2 * kMiB}};
  for (const Kind& k : kinds) {
    for (const Size& s : sizes) {
      SCOPED_TRACE(std::string(k.Name) + ", " + s.Name);
      const std::string bytes = Padded(k.Text, s.Bytes, k.Encoding);
      // To the byte, but for a UTF-16 file with an odd byte, which has no even size.
      if (s.Bytes != 0) {
        ASSERT_LE(s.Bytes - bytes.size(), 1u);
      }
      EXPECT_EQ(StartWith(bytes, 1252, ascii, s.Bytes == 0), k.Want);
    }
  }
  // At the bound and past it.
  struct Edge {
    const char* Name;
    std::string Path;
    Encode Encoding;
    std::size_t Bytes;
    Outcome Want;
  } edges[] = {
      {"UTF-8 with a mark, 16 MiB", muller, Utf8Marked, 16 * kMiB, read},
      {"UTF-8 with a mark, 16 MiB and a byte", muller, Utf8Marked, 16 * kMiB + 1, notRead},
      {"UTF-16, 16 MiB and 2 bytes", muller, Utf16Le, 16 * kMiB + 2, notRead},
      {"ASCII, 16 MiB and a byte: not left to the profile API either", "D:\\Nav", AsIs, 16 * kMiB + 1, notRead},
  };
  for (const Edge& e : edges) {
    SCOPED_TRACE(e.Name);
    const std::string bytes = Padded(Lines(e.Path, ascii), e.Bytes, e.Encoding);
    ASSERT_EQ(bytes.size(), e.Bytes);
    EXPECT_EQ(StartWith(bytes, 1252, ascii, false), e.Want);
  }
}

}  // namespace
}  // namespace velto_test
