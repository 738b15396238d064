// Bad settings files: whatever VELTO.INI holds, the program starts with what the reading rules give
// and runs on, without crashing.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tests/unit/OverlayFixture.h"

namespace velto_test {
namespace {

using namespace std::string_literals;

// What the program took from the file, and how its start went.
struct Started : LoadedSettings {
  std::vector<std::string> Boxes;
  bool Attached = true;  // tracking runs two seconds after the start
  friend bool operator==(const Started&, const Started&) = default;
};

std::ostream& operator<<(std::ostream& os, const Started& s) {
  os << static_cast<const LoadedSettings&>(s) << " Attached=" << s.Attached << " Boxes:";
  for (const auto& b : s.Boxes) os << " [" << b << "]";
  return os;
}

// Starts the program over the default navigation program with these bytes as VELTO.INI, looks at
// the settings before the start-up timer and at the attachment two seconds later, then closes it.
Started StartWith(const std::function<void(const TempDir&)>& makeSettings) {
  OverlayRun run;
  makeSettings(run.dir);
  run.RegisterNav();
  Started s;
  run.desk.At(10, [&] { static_cast<LoadedSettings&>(s) = SettingsOfTheForm(); });
  run.desk.At(2000, [&] {
    s.Attached = frmVelto != nullptr && frmVelto->timCheckWinPos->Enabled();
    run.desk.RequestClose(run.Overlay());
  });
  EXPECT_EQ(run.Run(), 0);
  EXPECT_EQ(run.destroyCount, 1);
  EXPECT_FALSE(run.desk.Expired()) << run.desk.ExpiredWhy();
  s.Boxes = run.BoxTexts();
  return s;
}

Started StartWith(const std::string& bytes) {
  return StartWith([&bytes](const TempDir& dir) { dir.Write("VELTO.INI", bytes); });
}

// Bytes that look like nothing, the same on every run.
std::string Garbage(std::size_t n) {
  std::string out(n, '\0');
  std::uint32_t x = 0x2545F491;
  for (char& c : out) {
    x = x * 1664525u + 1013904223u;
    c = static_cast<char>(x >> 24);
  }
  return out;
}

std::string TenMegabytesThen(const std::string& tail) {
  std::string text = "[GARMIN]\r\nWindow top=9\r\n";
  const std::string filler = "; nothing to read on this line, only its length counts for anything\r\n";
  while (text.size() < 10u * 1024 * 1024) text += filler;
  return text + tail;
}

TEST(BadSettings, TheProgramStartsWithWhatTheRulesGive) {
  struct Row {
    const char* Name;
    std::string Bytes;
    std::function<void(Started&)> Differs;  // from the defaults
  } rows[] = {
      {"empty file", "", [](Started&) {}},
      {"binary garbage", Garbage(64 * 1024), [](Started&) {}},
      {"garbage, then the section", Garbage(4096) + "\r\n" + GarminIni({"Window top=5"}),
       [](Started& s) { s.Top = 5; }},
      {"nothing but NUL bytes", std::string(4096, '\0'), [](Started&) {}},
      {"NUL bytes end a value and spoil a key",
       GarminIni({"Path=C:\\Nav\0igator"s, "Window\0 top=5"s, "Window left=1\0 2"s}),
       [](Started& s) {
         s.Path = "C:\\Nav";
         s.Left = 1;
       }},
      {"a 10 MB file", TenMegabytesThen("Window width=640\r\n"),
       [](Started& s) {
         s.Top = 9;
         s.Width = 640;
       }},
      {"a line of 100,000 characters", GarminIni({"Path=" + std::string(100000, 'p'), "Window top=3"}),
       [](Started& s) {
         s.Path = std::string(2047, 'p');
         s.Top = 3;
       }},
      {"a UTF-8 byte-order mark", "\xEF\xBB\xBF" + GarminIni({"Window top=7"}), [](Started& s) { s.Top = 7; }},
      {"lone CRs and LFs", "[GARMIN]\rWindow top=4\nWindow left=6\r\n",
       [](Started& s) {
         s.Top = 4;
         s.Left = 6;
       }},
      {"decimal values past 32 bits",
       GarminIni({"Window width=4294967296", "Window height=-2147483649", "Window top=99999999999999999999",
                  "Window search update=2147483648", "Remove welcome screen=4294967296"}),
       [](Started&) {}},
      {"hexadecimal values past 32 bits",
       GarminIni({"Window top=0x100000000", "Window left=$FFFFFFFF", "Window width=$80000000",
                  "Window height=-0x80000001", "Window search update=0xFFFFFFFF", "Remove welcome screen=$100000000"}),
       [](Started&) {}},
      {"the most negative search update", GarminIni({"Window search update=-$80000000"}),
       [](Started& s) { s.Boxes = {"Range check error"}; }},
      // In range, read as it is, and too large once the start-up adds the 2-pixel offset.
      {"the largest left edge", GarminIni({"Window left=2147483647"}),
       [](Started& s) {
         s.Left = INT32_MAX;
         s.Boxes = {"Integer overflow"};
         s.Attached = false;
       }},
      {"a class name of 300 characters", GarminIni({"Main Garmin Window=" + std::string(300, 'C')}),
       [](Started& s) {
         s.MainClass = std::string(300, 'C');
         s.Boxes = {kNoHandle, kAbnormal};
         s.Attached = false;
       }},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.Name);
    Started want;
    r.Differs(want);
    EXPECT_EQ(StartWith(r.Bytes), want);
  }
}

// Something other than a file named VELTO.INI is no settings file: every default applies, no box.
TEST(BadSettings, NoFileWhereTheSettingsFileShouldBeStartsWithTheDefaults) {
  struct Row {
    const char* Name;
    std::function<void(const TempDir&)> Make;
  } rows[] = {
      {"a folder", [](const TempDir& dir) { dir.Folder("VELTO.INI"); }},
      {"a pipe nobody writes to", [](const TempDir& dir) { dir.Pipe("VELTO.INI"); }},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.Name);
    EXPECT_EQ(StartWith(r.Make), Started{});
  }
}

// Found by fuzz_overlay. The box of a bad value is up while the start-up timer runs inside its
// loop; the start-up's own boxes come and go above it, and the failure exit that follows takes
// it along.
TEST(BadSettings, TheBoxOfABadValueGoesWithTheFailureExitRaisedAboveIt) {
  OverlayRun run;
  const sim::SimDesktop& desk = run.desk;
  run.Settings({"Window search update=-1"});  // and no navigation program at all
  EXPECT_EQ(run.Run(), 0);
  EXPECT_FALSE(desk.Expired()) << desk.ExpiredWhy() << " at " << desk.Now();
  EXPECT_EQ(run.BoxTexts(), (std::vector<std::string>{"Range check error", "File not found.", kNoHandle}));
  ASSERT_EQ(desk.Boxes().size(), 3u);
  EXPECT_FALSE(desk.Boxes()[0].ClosedByItself);
  EXPECT_TRUE(desk.Boxes()[0].Abandoned);
  EXPECT_EQ(desk.Boxes()[0].Closed, desk.Boxes()[2].Closed);
}

// The desktop's rule beneath it: a box under another one is confirmed once it is on top again.
TEST(BadSettings, TheDesktopsUserConfirmsABoxOnceTheOneAboveItIsGone) {
  sim::SimDesktop d;
  d.At(500, [&d] { d.MessageBoxA(0, "above", "box", os::MB_OK); });
  d.MessageBoxA(0, "below", "box", os::MB_OK);
  EXPECT_FALSE(d.Expired()) << d.ExpiredWhy();
  ASSERT_EQ(d.Boxes().size(), 2u);
  EXPECT_EQ(d.Boxes()[1].Closed, std::optional<std::uint64_t>(1500));
  EXPECT_FALSE(d.Boxes()[0].ClosedByItself);
  EXPECT_GE(d.Boxes()[0].Closed.value_or(0), 1500u);
}

}  // namespace
}  // namespace velto_test
