// The two profiles of the simulated desktop side by side: Wine's rules (the desktop's from the
// start) and Windows' own, as Microsoft documents them (docs/windows.md names each source). One
// row a situation, one column a profile, so a difference between them is read off the table.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <vector>

#include "sim/SimDesktop.h"

namespace velto_test {
namespace {

using os::HWND;
using sim::DesktopProfile;

class Quiet : public os::WindowProc {
 public:
  os::LRESULT WindowMessage(HWND, os::UINT msg, os::WPARAM w, os::LPARAM) override {
    got.push_back({msg, w});
    return 0;
  }
  void WindowPaint(os::Canvas&) override {}
  bool WindowHitTest(int, int) override { return true; }
  std::vector<std::pair<os::UINT, os::WPARAM>> got;
};

// The program's own window at (100, 100)-(150, 150); noActivate: a tap on it leaves the foreground.
HWND Own(sim::SimDesktop& d, Quiet& q, bool noActivate = false, bool topMost = false) {
  os::WindowParams p;
  p.ClassName = "Own";
  p.Bounds = {100, 100, 150, 150};
  p.NoActivate = noActivate;
  p.TopMost = topMost;
  HWND h = d.CreateWindowA(p, &q);
  d.ShowWindow(h, os::SW_SHOWNA);
  return h;
}

// What the test sets up before the program asks for the target window.
struct Scene {
  sim::SimDesktop& d;
  HWND mine, quiet, other, target;
  os::DWORD otherThread;
};

TEST(WindowsRules, SetForegroundWindow) {
  struct Row {
    const char* Name;
    std::function<void(Scene&)> Setup;
    bool Wine, Windows;
  } rows[] = {
      {"another program in front had the user's input", [](Scene& s) { s.d.ForceForeground(s.other); }, false, false},
      {"the same with the lock time-out at 0: Windows asks for a right first",
       [](Scene& s) {
         s.d.ForceForeground(s.other);
         s.d.SetForegroundLockTimeout(0);
       },
       true, false},
      {"our last input (a tap that does not activate), lock time-out 0",
       [](Scene& s) {
         s.d.ForceForeground(s.other);
         s.d.Click(120, 120);
         s.d.SetForegroundLockTimeout(0);
       },
       true, true},
      {"our last input, within the lock time-out that runs from it",
       [](Scene& s) {
         s.d.ForceForeground(s.other);
         s.d.Click(120, 120);
       },
       false, false},
      {"we hold the foreground from a tap, within the time-out", [](Scene& s) { s.d.ForceForeground(s.mine); }, true,
       false},
      {"we hold the foreground, the time-out past",
       [](Scene& s) {
         s.d.ForceForeground(s.mine);
         s.d.RunUntil(200000);
       },
       true, true},
      {"no foreground window at all", [](Scene&) {}, true, true},
      {"our thread attached to the foreground thread, the time-out past",
       [](Scene& s) {
         s.d.ForceForeground(s.other);
         s.d.RunUntil(200000);
         s.d.AttachThreadInput(sim::SimDesktop::kOwnThread, s.otherThread, true);
       },
       true, true},
      {"only the target's thread attached: Windows asks of the caller",
       [](Scene& s) {
         s.d.ForceForeground(s.other);
         s.d.RunUntil(200000);
         s.d.AttachThreadInput(s.d.GetWindowThreadProcessId(s.target, nullptr), s.otherThread, true);
       },
       true, false},
      {"the foreground process called LockSetForegroundWindow",
       [](Scene& s) {
         s.d.ForceForeground(s.other);
         s.d.Click(120, 120);
         s.d.SetForegroundLockTimeout(0);
         s.d.LockSetForegroundWindow(true);
       },
       true, false},
      {"the session is locked",
       [](Scene& s) {
         s.d.ForceForeground(s.mine);
         s.d.SetForegroundLockTimeout(0);
         s.d.LockSession();
       },
       true, false},
  };
  for (DesktopProfile profile : {DesktopProfile::Wine, DesktopProfile::Windows}) {
    for (const Row& r : rows) {
      SCOPED_TRACE(testing::Message() << (profile == DesktopProfile::Windows ? "Windows: " : "Wine: ") << r.Name);
      sim::SimDesktop d;
      d.SetProfile(profile);
      Quiet q, q2;
      const HWND other = d.AddForeignWindow("Other", {0, 0, 50, 50});
      const HWND target = d.AddForeignWindow("Target", {300, 0, 350, 50});
      const HWND mine = Own(d, q);
      const HWND quiet = Own(d, q2, true);
      Scene s{d, mine, quiet, other, target, d.GetWindowThreadProcessId(other, nullptr)};
      // The tap of the rows lands on the window that does not activate, first in the order.
      r.Setup(s);
      const bool want = profile == DesktopProfile::Windows ? r.Windows : r.Wine;
      EXPECT_EQ(d.SetForegroundWindow(target), want);
      d.LockSetForegroundWindow(false);
      if (!d.Expired()) {
        EXPECT_EQ(d.ActiveWindow() == target, want);
      }
      // A refused call flashes the target's taskbar button (Windows' rule).
      EXPECT_EQ(d.Flashes(target), profile == DesktopProfile::Windows && !want ? 1 : 0);
    }
  }
}

TEST(WindowsRules, TheLockTimeoutChangesOnlyForACallerThatMayChangeTheForeground) {
  struct Row {
    const char* Name;
    std::function<void(Scene&)> Setup;
    bool Wine, Windows;
  } rows[] = {
      {"another program had the input", [](Scene& s) { s.d.ForceForeground(s.other); }, true, false},
      {"our last input",
       [](Scene& s) {
         s.d.ForceForeground(s.other);
         s.d.Click(120, 120);
       },
       true, true},
      {"we hold the foreground", [](Scene& s) { s.d.ForceForeground(s.mine); }, true, true},
      {"no foreground window", [](Scene&) {}, true, true},
      {"the session is locked",
       [](Scene& s) {
         s.d.ForceForeground(s.mine);
         s.d.LockSession();
       },
       true, false},
  };
  for (DesktopProfile profile : {DesktopProfile::Wine, DesktopProfile::Windows}) {
    for (const Row& r : rows) {
      SCOPED_TRACE(testing::Message() << (profile == DesktopProfile::Windows ? "Windows: " : "Wine: ") << r.Name);
      sim::SimDesktop d;
      d.SetProfile(profile);
      Quiet q, q2;
      const HWND other = d.AddForeignWindow("Other", {0, 0, 50, 50});
      Scene s{d, Own(d, q), Own(d, q2, true), other, 0, d.GetWindowThreadProcessId(other, nullptr)};
      r.Setup(s);
      const bool want = profile == DesktopProfile::Windows ? r.Windows : r.Wine;
      EXPECT_EQ(d.SystemParametersInfoA(os::SPI_SETFOREGROUNDLOCKTIMEOUT, 0, nullptr, os::SPIF_SENDCHANGE), want);
      EXPECT_EQ(d.LockChanges().size(), want ? 1u : 0u) << "a refused change broadcasts nothing";
      EXPECT_EQ(d.ForegroundLockTimeout(), want ? 0u : 200000u);
    }
  }
}

// SPIF_SENDCHANGE waits for every top-level window: a program that does not answer holds it.
TEST(WindowsRules, TheLockTimeoutsBroadcastWaitsForAHungWindow) {
  struct Row {
    DesktopProfile Profile;
    os::UINT Flags;
    std::uint64_t Held;
  } rows[] = {{DesktopProfile::Windows, os::SPIF_SENDCHANGE, 3000},
              {DesktopProfile::Windows, 0, 0},
              {DesktopProfile::Wine, os::SPIF_SENDCHANGE, 0}};
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << (r.Profile == DesktopProfile::Windows ? "Windows" : "Wine") << " flags "
                                    << r.Flags);
    sim::SimDesktop d;
    d.SetProfile(r.Profile);
    Quiet q;
    d.ForceForeground(Own(d, q));
    const HWND hung = d.AddForeignWindow("Hung", {0, 0, 10, 10});
    os::DWORD pid = 0;
    d.GetWindowThreadProcessId(hung, &pid);
    d.Hang(pid, 3000);
    ASSERT_TRUE(d.SystemParametersInfoA(os::SPI_SETFOREGROUNDLOCKTIMEOUT, 0, nullptr, r.Flags));
    EXPECT_EQ(d.Now(), r.Held);
    EXPECT_EQ(d.LockChanges().back().Held, r.Held);
  }
}

// Since Windows 10 2004 a process that never calls timeBeginPeriod keeps the default tick
// (about 15.6 ms, 16 here), and a sleep ends at a tick; Wine's profile sleeps to the millisecond.
TEST(WindowsRules, ASleepEndsAtATimerTick) {
  struct Row {
    std::uint64_t From;
    os::DWORD Ms;
    std::uint64_t Wine, Windows;
  } rows[] = {{0, 1, 1, 16}, {16, 1, 17, 32}, {5, 1, 6, 16}, {0, 20, 20, 32}, {0, 0, 0, 0}, {320, 500, 820, 832}};
  for (DesktopProfile profile : {DesktopProfile::Wine, DesktopProfile::Windows}) {
    for (const Row& r : rows) {
      SCOPED_TRACE(testing::Message() << (profile == DesktopProfile::Windows ? "Windows" : "Wine") << " at " << r.From
                                      << " Sleep(" << r.Ms << ")");
      sim::SimDesktop d;
      d.SetProfile(profile);
      d.RunUntil(r.From);
      d.Sleep(r.Ms);
      EXPECT_EQ(d.Now(), profile == DesktopProfile::Windows ? r.Windows : r.Wine);
    }
  }
}

// Windows calls a window hung when its thread has not retrieved a message for 5 s; a thread that
// waits for input is not hung, however long it waits.
TEST(WindowsRules, AThreadThatLooksAtNoMessageFor5SecondsIsHung) {
  struct Row {
    const char* Name;
    std::function<void(sim::SimDesktop&)> Run;
    bool Hung;
  } rows[] = {
      {"4.9 s asleep", [](sim::SimDesktop& d) { d.Sleep(4900); }, false},
      {"5 s asleep", [](sim::SimDesktop& d) { d.Sleep(5000); }, true},
      {"1000 sleeps of a tick, looking at nothing",
       [](sim::SimDesktop& d) {
         for (int i = 0; i < 1000; ++i) d.Sleep(1);
       },
       true},
      {"10 s waiting for input",
       [](sim::SimDesktop& d) {
         d.At(10000, [] {});
         os::MSG m;
         d.PeekMessageA(&m, true);
         d.MsgWaitForMultipleObjectsEx(0, nullptr, os::INFINITE, 0xFF, 0);
         d.PeekMessageA(&m, true);
       },
       false},
      {"a look between two sleeps of 3 s",
       [](sim::SimDesktop& d) {
         os::MSG m;
         d.Sleep(3000);
         d.PeekMessageA(&m, true);
         d.Sleep(3000);
       },
       false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.Name);
    sim::SimDesktop d;
    d.SetProfile(DesktopProfile::Windows);
    os::MSG m;
    d.PeekMessageA(&m, true);
    r.Run(d);
    EXPECT_EQ(d.EverGhosted(), r.Hung) << d.LongestWithoutMessages() << " ms";
  }
}

// An activated stay-on-top window goes above the other stay-on-top windows (the taskbar when
// tapped), under both profiles; the program's own re-assert HWND_TOPMOST when another program's
// window takes the foreground, as the Win32 backend's event hook does.
TEST(WindowsRules, AnActivatedTopmostWindowGoesFirstAndOursComeBackOnTop) {
  for (DesktopProfile profile : {DesktopProfile::Wine, DesktopProfile::Windows}) {
    SCOPED_TRACE(profile == DesktopProfile::Windows ? "Windows" : "Wine");
    sim::SimDesktop d;
    d.SetProfile(profile);
    Quiet q;
    const HWND mine = Own(d, q, false, true);
    const HWND taskbar = d.AddForeignWindow("Shell_TrayWnd", {0, 0, 800, 40}, true, true);
    d.ForceForeground(mine);
    ASSERT_EQ(d.ZOrder().front(), mine);
    d.Click(400, 20);
    EXPECT_EQ(d.ZOrder().front(), taskbar) << "the tapped taskbar went first";
    d.RunUntil(d.Now());
    EXPECT_EQ(d.ZOrder().front(), mine) << "ours put back at once";
    EXPECT_EQ(d.GetForegroundWindow(), taskbar) << "without taking the foreground";
  }
}

TEST(WindowsRules, ALockedSessionHasNoForegroundWindowAndItsUnlockIsAnnounced) {
  for (DesktopProfile profile : {DesktopProfile::Wine, DesktopProfile::Windows}) {
    SCOPED_TRACE(profile == DesktopProfile::Windows ? "Windows" : "Wine");
    sim::SimDesktop d;
    d.SetProfile(profile);
    Quiet q;
    const HWND mine = Own(d, q);
    d.ForceForeground(mine);
    d.LockSession();
    EXPECT_EQ(d.GetForegroundWindow(), 0u);
    EXPECT_EQ(d.ActiveWindow(), mine);
    d.UnlockSession();
    EXPECT_EQ(d.GetForegroundWindow(), mine);
    os::MSG m;
    d.PeekMessageA(&m, true);
    ASSERT_FALSE(q.got.empty());
    EXPECT_EQ(q.got.back(), (std::pair<os::UINT, os::WPARAM>{os::WM_WTSSESSION_CHANGE, os::WTS_SESSION_UNLOCK}));
  }
}

}  // namespace
}  // namespace velto_test
