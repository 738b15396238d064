// The Keyboard keys and Keyboard scale settings: what their values mean, the simulated desktop's
// density rules they rest on, and the overlay drawn at 96, 120, 144 and 192 DPI and typing on the
// car sets.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/KeyboardSize.h"
#include "keyboard/KeyTables.h"
#include "tests/support/KeyMessages.h"
#include "tests/unit/OverlayFixture.h"

namespace velto_test {
namespace {

using keyboard::TKbMode;
using Awareness = sim::SimDesktop::DpiAwareness;

// ---- The values ----

TEST(KeyboardSize, ScaleValuesDensitiesAndRounding) {
  struct Value {
    const char* Text;
    TKeyboardScale Want;
  } values[] = {
      {"100", {false, 100}},
      {"auto", {true, 100}},
      {"AuTo", {true, 100}},
      {"150", {false, 150}},
      {"300", {false, 300}},
      {"$96", {false, 150}},
      {"99", {}},
      {"301", {}},
      {"0", {}},
      {"-150", {}},
      {"", {}},
      {"150%", {}},
      {"automatic", {}},
  };
  for (const Value& v : values) EXPECT_EQ(KeyboardScaleOf(v.Text), v.Want) << v.Text;

  struct Density {
    std::uint32_t Dpi;
    std::int32_t Percent;
  } densities[] = {{96, 100}, {120, 125}, {144, 150}, {192, 200}, {168, 175},
                   {0, 100},  {72, 100},  {288, 300}, {480, 300}, {4000000000u, 300}};
  for (const Density& d : densities) EXPECT_EQ(ScaleOfDpi(d.Dpi), d.Percent) << d.Dpi << " DPI";
  // Auto follows the density, a percentage does not.
  EXPECT_EQ(ScaleFor({true, 100}, 144), 150);
  EXPECT_EQ(ScaleFor({false, 125}, 192), 125);
  EXPECT_EQ(ScaleFor({}, 192), 100);

  struct Length {
    std::int32_t Pixels, Percent, Want;
  } lengths[] = {{19, 100, 19}, {19, 125, 24}, {19, 150, 29}, {19, 200, 38}, {31, 150, 47},
                 {32, 125, 40}, {32, 150, 48}, {2, 125, 3},   {2, 150, 3},   {2, 200, 4}};
  for (const Length& l : lengths) EXPECT_EQ(Scaled(l.Pixels, l.Percent), l.Want) << l.Pixels << " at " << l.Percent;
}

TEST(KeyboardSize, KeysChooseTheCarSetOfTheLayoutsLetters) {
  struct Row {
    TKbMode Layout;
    TKbMode Large;
  } rows[] = {
      {keyboard::kbmAlphaNumeric, keyboard::kbmLarge}, {keyboard::kbmGerman, keyboard::kbmLargeGerman},
      {keyboard::kbmFrench, keyboard::kbmLargeFrench}, {keyboard::kbmSpanish, keyboard::kbmLarge},
      {keyboard::kbmSwedish, keyboard::kbmLarge},      {keyboard::kbmDanish, keyboard::kbmLarge},
      {keyboard::kbmNorwegian, keyboard::kbmLarge},    {keyboard::kbmItalian, keyboard::kbmLarge},
      {keyboard::kbmPortuguese, keyboard::kbmLarge},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(KeySetFor(r.Layout, TKeyboardKeys::kkStandard), r.Layout);
    EXPECT_EQ(KeySetFor(r.Layout, TKeyboardKeys::kkLarge), r.Large);
    EXPECT_FALSE(IsLargeKeySet(r.Layout));
    EXPECT_TRUE(IsLargeKeySet(r.Large));
  }
  EXPECT_EQ(KeyboardKeysOf("LARGE"), TKeyboardKeys::kkLarge);
  EXPECT_EQ(KeyboardKeysOf("larger"), TKeyboardKeys::kkStandard);
  // The car sets have no keys for the layout's other letters: their long press is always on.
  EXPECT_EQ(LongPressDelayFor(TKeyboardKeys::kkLarge, 0), 500);
  EXPECT_EQ(LongPressDelayFor(TKeyboardKeys::kkLarge, 300), 300);
  EXPECT_EQ(LongPressDelayFor(TKeyboardKeys::kkStandard, 0), 0);
  EXPECT_EQ(LongPressDelayFor(TKeyboardKeys::kkStandard, 300), 300);
  EXPECT_EQ(LongPressDelayFor(TKeyboardKeys::kkStandard, -1), -1);
  EXPECT_EQ(LongPressDelayFor(TKeyboardKeys::kkLarge, -1), 500);
}

// The long press the form hands the keyboard: on at 500 ms with large keys where no delay is set.
TEST(LargeKeys, TheLongPressIsOnWithLargeKeys) {
  struct Row {
    std::vector<std::string> Settings;
    int Delay;
  } rows[] = {
      {{}, 0},
      {{"Keyboard keys=large"}, 500},
      {{"Keyboard keys=large", "Accent delay=300"}, 300},
      {{"Keyboard keys=large", "Accent delay=-5"}, 500},
      {{"Accent delay=300"}, 300},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.Settings.empty() ? "defaults" : r.Settings.back());
    OverlayRun run;
    run.Settings(r.Settings);
    run.RegisterNav();
    int delay = -1;
    run.desk.At(950, [&] { delay = frmVelto->keyBoard->AccentDelay(); });
    run.CloseAt(1000);
    run.Run();
    EXPECT_EQ(delay, r.Delay);
  }
}

// ---- The simulated desktop's density ----

TEST(SimDpi, EachCallAnswersByTheProcesssAwarenessAndTheWindowsVersion) {
  struct Row {
    Awareness Aware;
    os::DWORD Major, Minor;
    bool MonitorCall;  // GetDpiForMonitor succeeds
    os::UINT MonitorDpi, SystemDpi;
  } rows[] = {
      {Awareness::PerMonitor, 10, 0, true, 192, 144},
      {Awareness::System, 10, 0, true, 144, 144},
      {Awareness::Unaware, 10, 0, true, 96, 96},
      {Awareness::PerMonitor, 6, 3, true, 192, 144},
      // Windows 7 has no GetDpiForMonitor: the system DPI is all there is.
      {Awareness::PerMonitor, 6, 1, false, 0, 144},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::to_string(r.Major) + "." + std::to_string(r.Minor) + " awareness " +
                 std::to_string(static_cast<int>(r.Aware)));
    sim::SimDesktop d;
    d.SetVersion(2, r.Major, r.Minor);
    d.SetDpiAwareness(r.Aware);
    d.SetSystemDpi(144);
    d.AddMonitor({0, 0, 800, 480});
    d.AddMonitor({800, 0, 1600, 480});
    d.SetMonitorDpi(1, 192);
    const os::RECT right{900, 10, 1000, 100};
    const os::HMONITOR m = d.MonitorFromRect(&right, os::MONITOR_DEFAULTTONEAREST);
    os::UINT dpi = 0;
    EXPECT_EQ(d.GetDpiForMonitor(m, &dpi), r.MonitorCall);
    if (r.MonitorCall) {
      EXPECT_EQ(dpi, r.MonitorDpi);
    }
    EXPECT_EQ(d.GetDpiForSystem(), r.SystemDpi);
    EXPECT_FALSE(d.GetDpiForMonitor(m + 7, &dpi)) << "no such monitor";
  }
}

// ---- The overlay at a density ----

// What the overlay draws at, folded and unfolded.
struct Drawn {
  os::RECT Folded, Unfolded, Keyboard;
  int Ball = 0, FontHeight = 0, EdgeWidth = 0, Scale = 0;
};

// At 950 the overlay is attached and folded; the ball unfolds it at 1000 and Enter folds it at 1100.
Drawn DrawnAt(Awareness awareness, os::UINT systemDpi, os::UINT monitorDpi, const std::vector<std::string>& settings) {
  OverlayRun run;
  run.desk.SetVersion(2, 10, 0);
  run.desk.SetDpiAwareness(awareness);
  run.desk.SetSystemDpi(systemDpi);
  run.desk.AddMonitor({0, 0, 1920, 1200});
  run.desk.SetMonitorDpi(0, monitorDpi);
  run.Settings(settings);
  run.RegisterNav();
  Drawn d;
  run.desk.At(950, [&] {
    d.Folded = run.Client();
    d.Ball = frmVelto->btnKeyboard->Width();
    EXPECT_EQ(frmVelto->btnKeyboard->Height(), d.Ball);
    EXPECT_EQ(frmVelto->LMDBitmapList1->Items(0).Width, d.Ball) << "the picture scaled as the ball";
    d.FontHeight = -frmVelto->keyBoard->Font().Height();
    d.EdgeWidth = frmVelto->keyBoard->KeyLook().EdgeWidth;
    d.Scale = frmVelto->KeyboardScale();
    run.TapBall();
  });
  run.desk.At(1000, [&] {
    d.Unfolded = run.Client();
    int x = 0, y = 0;
    frmVelto->keyBoard->WindowOrigin(x, y);
    d.Keyboard = {x, y, x + frmVelto->keyBoard->Width(), y + frmVelto->keyBoard->Height()};
  });
  run.CloseAt(1100);
  run.Run();
  return d;
}

// The default keeps the described pixels at any density; a percentage scales by itself alone;
// auto by the density of the navigation window's monitor, which a process aware of each monitor
// sees and a system-aware one (Wine 8) sees as the system's. The keyboard's rectangle follows
// the navigation window at every scale.
TEST(KeyboardScale, CaptionsEdgesAndBallAt96To192Dpi) {
  struct Row {
    const char* Name;
    Awareness Aware;
    os::UINT SystemDpi, MonitorDpi;
    std::vector<std::string> Settings;
    int Scale, Ball, Side, Font, Edge;
  } rows[] = {
      {"default at 96", Awareness::PerMonitor, 96, 96, {}, 100, 31, 32, 19, 2},
      {"default at 144", Awareness::PerMonitor, 144, 144, {}, 100, 31, 32, 19, 2},
      {"default at 192", Awareness::PerMonitor, 96, 192, {}, 100, 31, 32, 19, 2},
      {"auto at 96", Awareness::PerMonitor, 96, 96, {"Keyboard scale=auto"}, 100, 31, 32, 19, 2},
      {"auto at 120", Awareness::PerMonitor, 96, 120, {"Keyboard scale=auto"}, 125, 39, 40, 24, 3},
      {"auto at 144", Awareness::PerMonitor, 96, 144, {"Keyboard scale=auto"}, 150, 47, 48, 29, 3},
      {"auto at 192", Awareness::PerMonitor, 96, 192, {"Keyboard scale=auto"}, 200, 62, 64, 38, 4},
      {"auto, system-aware, 144 system", Awareness::System, 144, 192, {"Keyboard scale=auto"}, 150, 47, 48, 29, 3},
      {"150 at 96", Awareness::PerMonitor, 96, 96, {"Keyboard scale=150"}, 150, 47, 48, 29, 3},
      {"150 at 192", Awareness::PerMonitor, 96, 192, {"Keyboard scale=150"}, 150, 47, 48, 29, 3},
      {"out of range at 192", Awareness::PerMonitor, 96, 192, {"Keyboard scale=400"}, 100, 31, 32, 19, 2},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.Name);
    const Drawn d = DrawnAt(r.Aware, r.SystemDpi, r.MonitorDpi, r.Settings);
    EXPECT_EQ(d.Scale, r.Scale);
    EXPECT_EQ(d.Ball, r.Ball);
    // Folded at the described place, the navigation window's corner + 2 and the border.
    EXPECT_EQ(d.Folded, (os::RECT{3, 3, 3 + r.Side, 3 + r.Side}));
    EXPECT_EQ(d.FontHeight, r.Font);
    EXPECT_EQ(d.EdgeWidth, r.Edge);
    EXPECT_EQ(d.Unfolded, (os::RECT{3, 3, 3 + 795, 3 + 445}));
    EXPECT_EQ(d.Keyboard, (os::RECT{25, 125, 25 + 750, 125 + 250}));
  }
}

// At 96 DPI auto draws every pixel as the default does: the same paints of the same keys.
TEST(KeyboardScale, AutoAt96DpiIsTheDefault) {
  auto paints = [](const std::vector<std::string>& settings) {
    const Drawn d = DrawnAt(Awareness::PerMonitor, 96, 96, settings);
    return std::vector<int>{d.Ball, d.FontHeight, d.EdgeWidth, d.Folded.Right, d.Folded.Bottom};
  };
  EXPECT_EQ(paints({"Keyboard scale=auto"}), paints({}));
}

// A density change reaches a per-monitor-aware overlay: it draws at the new scale and takes its
// place from the navigation window again, folded or unfolded, not the system's suggestion.
TEST(KeyboardScale, ADensityChangeRescalesAndReplacesTheOverlay) {
  for (const bool unfolded : {false, true}) {
    SCOPED_TRACE(unfolded ? "unfolded" : "folded");
    OverlayRun run;
    run.desk.SetVersion(2, 10, 0);
    run.desk.SetDpiAwareness(Awareness::PerMonitor);
    run.desk.AddMonitor({0, 0, 1920, 1200});
    run.Settings({"Keyboard scale=auto"});
    run.RegisterNav();
    os::RECT before{}, after{};
    int ballAfter = 0, fontAfter = 0;
    run.desk.At(950, [&] {
      if (unfolded) run.TapBall();
    });
    run.desk.At(1000, [&] {
      before = run.Client();
      run.desk.SetMonitorDpi(0, 144);
    });
    run.desk.At(1010, [&] {
      after = run.Client();
      ballAfter = frmVelto->btnKeyboard->Width();
      fontAfter = -frmVelto->keyBoard->Font().Height();
    });
    run.CloseAt(1100);
    run.Run();
    EXPECT_EQ(ballAfter, 47);
    EXPECT_EQ(fontAfter, 29);
    if (unfolded) {
      EXPECT_EQ(after, before);
    } else {
      EXPECT_EQ(after, (os::RECT{3, 3, 51, 51}));
    }
  }
}

// ---- Typing on the car sets ----

struct LargeCase {
  const char* Layout;
  std::vector<std::string> Letters;  // rows 1 to 3
};

// Every letter by a tap on its key, then 123, every digit, and ABC: each arrives as the character
// its key shows; 123 and ABC send nothing; the digit page stays until ABC.
TEST(LargeKeys, EveryLetterAndDigitArrivesAsItsCaptionAndThePageKeysSendNothing) {
  const LargeCase cases[] = {
      {"us", {"qwertyuiop", "asdfghjkl", "zxcvbnm"}},
      {"de", {"qwertzuiop", "asdfghjkl", "yxcvbnm"}},
      {"fr", {"azertyuiop", "qsdfghjklm", "wxcvbn"}},
      {"sv", {"qwertyuiop", "asdfghjkl", "zxcvbnm"}},
  };
  for (const LargeCase& c : cases) {
    SCOPED_TRACE(c.Layout);
    OverlayRun run;
    run.Settings({"Keyboard keys=large", std::string("Keyboard layout=") + c.Layout});
    run.RegisterNav();
    os::HWND sub = 0;
    std::vector<std::string> captions;
    bool digitPageHeld = false;
    run.desk.At(950, [&] {
      sub = frmVelto->SubWnd();
      run.TapBall();
    });
    std::uint64_t t = 1000;
    for (int row = 1; row <= 3; ++row)
      for (std::size_t col = 1; col <= c.Letters[static_cast<std::size_t>(row - 1)].size(); ++col, t += 20)
        run.desk.At(t, [&, row, col] {
          captions.push_back(frmVelto->keyBoard->Keys(row, static_cast<int>(col))->Caption());
          run.Tap(frmVelto->keyBoard->Keys(row, static_cast<int>(col)));
        });
    run.desk.At(t, [&] { run.Tap(frmVelto->keyBoard->Keys(4, 1)); });  // 123
    t += 20;
    for (int col = 1; col <= 10; ++col, t += 20)
      run.desk.At(t, [&, col] {
        captions.push_back(frmVelto->keyBoard->Keys(1, col)->Caption());
        run.Tap(frmVelto->keyBoard->Keys(1, col));
      });
    run.desk.At(t, [&] {
      digitPageHeld = frmVelto->keyBoard->Keys(1, 1)->Caption() == "1";
      run.Tap(frmVelto->keyBoard->Keys(4, 1));  // ABC
    });
    run.desk.At(t + 20, [&] { captions.push_back(frmVelto->keyBoard->Keys(1, 1)->Caption()); });
    run.CloseAt(t + 100);
    run.Run();
    std::string all = c.Letters[0] + c.Letters[1] + c.Letters[2];
    OverlayRun::Keys want;
    std::vector<std::string> shown;
    for (char ch : all + "1234567890") {
      shown.emplace_back(1, ch);
      for (const std::string& m : Three(static_cast<os::WPARAM>(static_cast<unsigned char>(ch)))) want.push_back(m);
    }
    shown.emplace_back(1, c.Letters[0][0]);  // the letters again after ABC
    EXPECT_EQ(captions, shown);
    EXPECT_TRUE(digitPageHeld);
    EXPECT_EQ(run.Typed(sub), want);
  }
}

}  // namespace
}  // namespace velto_test
