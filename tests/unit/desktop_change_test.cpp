// After a display change, a resume from sleep or a new work area the overlay goes back on top of
// every other window and follows the navigation window at once, not at the next tracking tick.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/unit/OverlayFixture.h"

namespace velto_test {
namespace {

// The navigation window moves and another program's stay-on-top window comes up over the ball at
// 2000; the system's notification comes at 2100; at 2101 the test looks.
struct ChangeRun : OverlayRun {
  ChangeRun(sim::DesktopProfile profile, const std::vector<std::string>& lines,
            std::function<void(sim::SimDesktop&)> notify)
      : OverlayRun(profile) {
    Settings(lines);
    RegisterNav();
    desk.At(2000, [this] {
      for (const auto& l : desk.Launches())
        if (l.ProcessId != 0) desk.MoveForeign(desk.FindProcess(l.ProcessId)->Main, {300, 200, 940, 600});
      probe = desk.AddForeignWindow("Probe", {0, 0, 200, 200}, true, true);
      before = desk.ZOrder();
    });
    desk.At(2100, [this, notify] { notify(desk); });
    desk.At(2101, [this] {
      rect = OverlayRect();
      first = desk.ZOrder().front();
    });
    CloseAt(2200);
  }
  os::HWND probe = 0, first = 0;
  std::vector<os::HWND> before;
  os::RECT rect;
};

// A tick every minute: the first comes long after the test has looked.
const std::vector<std::string> kSlowTicks{"Window search update=60000"};
// Folded at the configured corner (0, 0) by the start-up, and at the moved window's by a check.
const os::RECT kWhereItWas{2, 2, 36, 36};
const os::RECT kFollowed{302, 202, 336, 236};

class DesktopChange : public ::testing::TestWithParam<sim::DesktopProfile> {};

TEST_P(DesktopChange, TheOverlayGoesBackOnTopAndFollowsAtOnce) {
  struct Row {
    const char* Name;
    std::vector<std::string> Lines;
    std::function<void(sim::SimDesktop&)> Notify;
    bool OnTop;
    os::RECT Want;
  } rows[] = {
      {"display change", kSlowTicks, [](sim::SimDesktop& d) { d.DisplayChange(1024, 600); }, true, kFollowed},
      {"resume with a user", kSlowTicks, [](sim::SimDesktop& d) { d.Resume(); }, true, kFollowed},
      {"resume with nobody there", kSlowTicks, [](sim::SimDesktop& d) { d.Resume(false); }, true, kFollowed},
      {"work area", kSlowTicks, [](sim::SimDesktop& d) { d.WorkAreaChange(); }, true, kFollowed},
      // A Modern Standby PC wakes with the display's state alone, no resume.
      {"display on", kSlowTicks, [](sim::SimDesktop& d) { d.DisplayOn(); }, true, kFollowed},
      {"session unlocked", kSlowTicks,
       [](sim::SimDesktop& d) {
         d.LockSession();
         d.UnlockSession();
       },
       true, kFollowed},
      {"session back on the console", kSlowTicks,
       [](sim::SimDesktop& d) { d.Broadcast(os::WM_WTSSESSION_CHANGE, os::WTS_CONSOLE_CONNECT, 1); }, true, kFollowed},
      {"session locked", kSlowTicks,
       [](sim::SimDesktop& d) { d.Broadcast(os::WM_WTSSESSION_CHANGE, os::WTS_SESSION_LOCK, 1); }, false, kWhereItWas},
      // Tracking off: the overlay never follows, but still goes back on top.
      {"display change, tracking off",
       {"Window search update=0"},
       [](sim::SimDesktop& d) { d.DisplayChange(1024, 600); },
       true,
       kWhereItWas},
      // What changes neither the display nor the order.
      {"suspending", kSlowTicks, [](sim::SimDesktop& d) { d.Broadcast(os::WM_POWERBROADCAST, os::PBT_APMSUSPEND, 0); },
       false, kWhereItWas},
      {"another setting", kSlowTicks,
       [](sim::SimDesktop& d) { d.Broadcast(os::WM_SETTINGCHANGE, os::SPI_SETFOREGROUNDLOCKTIMEOUT, 0); }, false,
       kWhereItWas},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.Name);
    ChangeRun run(GetParam(), r.Lines, r.Notify);
    os::HWND overlay = 0;
    run.desk.At(1000, [&] { overlay = run.Overlay(); });
    run.Run();
    ASSERT_FALSE(run.before.empty());
    EXPECT_EQ(run.before.front(), run.probe) << "the probe's window came up over the overlay";
    EXPECT_EQ(run.first, r.OnTop ? overlay : run.probe);
    EXPECT_EQ(run.rect, r.Want);
    EXPECT_EQ(run.destroyCount, 1);
  }
}

// An activated stay-on-top window goes above the other stay-on-top windows: the taskbar when
// tapped, another stay-on-top program brought to the front. Once another program's window has
// the foreground the overlay re-asserts its place (the backend's event hook), so a tap at the
// ball reaches it again; a stay-on-top window that comes up without the foreground stays over it
// until the next desktop change (above).
TEST_P(DesktopChange, ATappedTaskbarGoesAboveTheOverlayAndTheOverlayComesBackOnTop) {
  OverlayRun run(GetParam());
  run.RegisterNav();
  os::HWND taskbar = 0, overlay = 0;
  std::vector<os::HWND> atTap, after;
  run.desk.At(1000, [&] {
    overlay = run.Overlay();
    taskbar = run.desk.AddForeignWindow("Shell_TrayWnd", {0, 0, 800, 40}, true, true);
  });
  run.desk.At(1100, [&] {
    run.desk.Click(400, 20);
    atTap = run.desk.ZOrder();
  });
  run.desk.At(1101, [&] { after = run.desk.ZOrder(); });
  run.CloseAt(1200);
  run.Run();
  ASSERT_FALSE(atTap.empty());
  ASSERT_FALSE(after.empty());
  EXPECT_EQ(atTap.front(), taskbar) << "the tapped taskbar went above the overlay";
  EXPECT_EQ(after.front(), overlay) << "and the overlay came back on top";
}

VELTO_UNDER_BOTH_PROFILES(DesktopChange);

}  // namespace
}  // namespace velto_test
