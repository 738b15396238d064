// Faults of the navigation application, on the simulated desktop: it is killed, its windows vanish
// while it lives, it stops answering while keys are typed, it will not quit.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "tests/unit/OverlayFixture.h"

namespace velto_test {
namespace {

using sim::Event;
using Keys = OverlayRun::Keys;

// The default navigation program: launched at 20, windows at 320, attached at 820, tracking every
// 100 ms from 920 on. The tests unfold the keyboard at 1000.
constexpr std::uint64_t kUnfold = 1000;

// One run of the program over a navigation program: a desktop of its own, taps on the overlay's
// controls where they are on the screen, and what the run left.
class Stage : public OverlayRun {
 public:
  explicit Stage(sim::DesktopProfile profile, const sim::NavProgram& program = {}) : OverlayRun(profile) {
    RegisterNav(program);
    desk.At(kUnfold - 1, [this] {
      pid = desk.Launches().at(0).ProcessId;
      main = Nav()->Main;
      sub = Nav()->Sub;
    });
    desk.At(kUnfold, [this] { TapBall(); });
  }

  void TapAt(std::uint64_t t, int row, int col) {
    desk.At(t, [this, row, col] { Tap(frmVelto->keyBoard->Keys(row, col)); });
  }
  sim::Process* Nav() { return desk.FindProcess(pid); }

  os::DWORD pid = 0;
  os::HWND main = 0, sub = 0;
};

// Under both profiles of the desktop: the sends, the waits on a hung program and the
// foreground correction around them.
class NavigationHung : public ::testing::TestWithParam<sim::DesktopProfile> {};
class NavigationKilled : public ::testing::TestWithParam<sim::DesktopProfile> {};
class NavigationNotQuitting : public ::testing::TestWithParam<sim::DesktopProfile> {};
class NavigationWindowsGone : public ::testing::TestWithParam<sim::DesktopProfile> {};

// ---- Killed ----

sim::NavProgram HangsOnFirstTypedKey(std::uint64_t ms) {
  sim::NavProgram p;
  p.HangOnKeyDown = 2;  // the start-up Escape is the first key-down
  p.HangMs = ms;
  return p;
}

TEST_P(NavigationKilled, TheOverlayClosesWithinTheEndWatchAndNothingIsSentAfter) {
  struct Row {
    const char* Name;
    sim::NavProgram Program;
    std::uint64_t CloseAt;  // 0: not closed from outside
  } rows[] = {
      {"keyboard unfolded, idle", {}, 0},
      {"hung on a key being typed", HangsOnFirstTypedKey(2000), 0},
      {"during the shutdown wait, after ignoring the quit",
       [] {
         sim::NavProgram p;
         p.IgnoreQuit = true;
         return p;
       }(),
       1500},
  };
  constexpr std::uint64_t kKill = 1800;
  for (const Row& r : rows) {
    SCOPED_TRACE(r.Name);
    Stage s(GetParam(), r.Program);
    s.TapAt(1100, 3, 1);
    if (r.CloseAt != 0) s.CloseAt(r.CloseAt);
    bool unfolded = false;
    s.desk.At(kKill - 1, [&] { unfolded = frmVelto->keyBoard->Visible(); });
    s.desk.At(kKill, [&] { s.desk.EndProcess(s.pid, 1); });
    EXPECT_EQ(s.Run(), 0);
    EXPECT_FALSE(s.desk.Expired()) << s.desk.ExpiredWhy();
    EXPECT_TRUE(unfolded || r.CloseAt != 0);
    EXPECT_GE(s.desk.Now(), kKill);
    EXPECT_LE(s.desk.Now(), kKill + 500 + 10) << "the end watch reports within 500 ms";
    EXPECT_EQ(s.destroyCount, 1);
    EXPECT_TRUE(s.desk.Boxes().empty());
    EXPECT_TRUE(s.desk.Terminations().empty()) << "nothing left to terminate";
    EXPECT_EQ(s.desk.OpenHandles(), 0);
    for (const auto& e : s.desk.Events()) {
      if (e.What == Event::Sent) {
        EXPECT_LT(e.Time, kKill) << "a message reached a dead program";
      }
    }
  }
}

// ---- Windows gone while the program lives ----

TEST_P(NavigationWindowsGone, SendsAndMovesGoNowhereTrackingGoesOnAndTheCloseTerminates) {
  Stage s(GetParam());
  s.desk.At(1200, [&] {
    s.desk.DestroyForeign(s.main);
    s.desk.DestroyForeign(s.sub);
  });
  s.TapAt(1300, 3, 1);  // q
  s.desk.At(1350, [&] { s.Tap(frmVelto->keyBoard->EnterKey()); });  // folds, then Enter
  s.desk.At(1400, [&] { s.TapBall(); });  // unfolds again
  s.TapAt(1450, 4, 1);  // a
  int lookupsBefore = 0, lookupsAfter = 0;
  os::RECT kept{};
  s.desk.At(2000, [&] { lookupsBefore = s.desk.FindWindowCalls(); });
  s.desk.At(3000, [&] {
    lookupsAfter = s.desk.FindWindowCalls();
    kept = frmVelto->MainRect();
  });
  s.CloseAt(4000);
  EXPECT_EQ(s.Run(), 0);

  for (const auto& e : s.desk.Events()) {
    if (e.Time >= 1200) {
      EXPECT_NE(e.What, Event::Sent) << "no window to send to";
      EXPECT_NE(e.What, Event::Moved);
    }
  }
  EXPECT_EQ(lookupsAfter - lookupsBefore, 10 * 4) << "ten ticks, each looking both windows up twice";
  EXPECT_EQ(kept, (os::RECT{0, 0, 800, 450})) << "the last rectangle read stays";
  // At the close the quit has no main window to go to: it lands in our own queue, the program is
  // never asked, and pass 1000 ends it.
  EXPECT_EQ(s.BoxTexts(), (std::vector<std::string>{kAbnormal}));
  ASSERT_EQ(s.desk.Terminations().size(), 1u);
  EXPECT_EQ(s.desk.Terminations()[0].Time, 4000u + 999u);
  EXPECT_FALSE(s.Nav()->Running);
  EXPECT_EQ(s.Nav()->ExitCode, 1u);
  EXPECT_EQ(s.destroyCount, 1);
}

TEST_P(NavigationWindowsGone, WindowsBackTrackingTakesThemUpAndKeysReachTheNewInnerWindow) {
  Stage s(GetParam());
  s.desk.At(1200, [&] {
    s.desk.DestroyForeign(s.main);
    s.desk.DestroyForeign(s.sub);
  });
  os::HWND newSub = 0;
  s.desk.At(2000, [&] {
    s.desk.AddForeignWindow("QUE_SUBAPP_WND_CLASS", {300, 200, 1000, 600});
    newSub = s.desk.AddForeignWindow("CDP_FIELD_WND", {300, 200, 1000, 600});
  });
  os::RECT anchored{};
  s.desk.At(2150, [&] { anchored = s.OverlayRect(); });
  s.desk.At(2200, [&] { s.TapBall(); });  // re-anchored while unfolded: this folds
  s.desk.At(2300, [&] { s.TapBall(); });  // and this unfolds over the new window
  s.TapAt(2400, 3, 2);  // w
  s.CloseAt(3000);
  s.Run();
  EXPECT_EQ(anchored, (os::RECT{302, 202, 302 + 34, 202 + 34}));
  EXPECT_EQ(s.Typed(s.sub), Keys{}) << "the old inner window is gone";
  EXPECT_EQ(s.KeysTo(newSub), Three('w'));
}

// ---- Not answering ----

// The desktop's own rule under the row "hung on a key being typed" above: a thread that ends
// answers no more, and whoever waits on it is let go at its end.
TEST_P(NavigationHung, ASendWaitingOnAProgramEndsWhenTheProgramEnds) {
  struct Row {
    const char* Name;
    bool HangsOnTheKeyDown;  // else it was hung already when the message was sent
  } rows[] = {{"hung by the message itself", true}, {"hung before the message", false}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.Name);
    sim::SimDesktop d;
    sim::NavProgram p;
    p.WindowDelay = 0;
    if (r.HangsOnTheKeyDown) {
      p.HangOnKeyDown = 1;
      p.HangMs = 2000;
    }
    os::DWORD pid = d.StartProgram(p);
    d.RunUntil(100);
    if (!r.HangsOnTheKeyDown) d.Hang(pid, 2000);
    d.At(600, [&] { d.EndProcess(pid, 1); });
    d.SendMessageA(d.FindProcess(pid)->Sub, os::WM_KEYDOWN, 'q', 0);
    EXPECT_EQ(d.Now(), 600u) << "the sender went on only when the hang would have ended";
  }
}

TEST_P(NavigationHung, EveryKeyTappedArrivesCompleteAndOnceWhenItAnswersAgain) {
  struct Row {
    const char* Name;
    bool HangsOnTheKeyDown;  // else it stops answering just before the tap
  } rows[] = {{"hangs on receiving the key-down", true}, {"not answering when the key is tapped", false}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.Name);
    Stage s(GetParam(), r.HangsOnTheKeyDown ? HangsOnFirstTypedKey(2000) : sim::NavProgram{});
    if (!r.HangsOnTheKeyDown) s.desk.At(1090, [&] { s.desk.Hang(s.pid, 2000); });
    s.TapAt(1100, 3, 1);  // q: the program stops answering
    s.TapAt(1300, 3, 2);  // w and e, tapped while it does not answer
    s.TapAt(1500, 3, 3);
    s.TapAt(4000, 3, 4);  // r, long after
    std::uint64_t charQ = 0;
    s.desk.OnDelivered = [&](const Event& e) {
      if (e.Msg == os::WM_CHAR && e.WParam == 'q') charQ = e.Time;
    };
    s.CloseAt(5000);
    EXPECT_EQ(s.Run(), 0);

    // The keys tapped during the hang wait until q is wholly delivered, and come after it.
    const Keys want{"down q", "char q", "up q", "down w", "char w", "up w",
                    "down e", "char e", "up e", "down r", "char r", "up r"};
    EXPECT_EQ(s.Typed(s.sub), want);
    EXPECT_GE(charQ, (r.HangsOnTheKeyDown ? 1100u : 1090u) + 2000u) << "q goes on once the program answers";
    EXPECT_TRUE(s.desk.Boxes().empty());
    EXPECT_FALSE(s.desk.Expired()) << s.desk.ExpiredWhy();
    EXPECT_EQ(s.destroyCount, 1);
  }
}

// The program shows its windows and then hangs: the start-up posts its moves instead of waiting,
// a tap on the ball unfolds, and a close ends the overlay through the usual shutdown (its 1000
// passes, since the program cannot take the quit). A hang that ends sees the moves carried out.
TEST_P(NavigationHung, AProgramHungRightAfterShowingItsWindowsHoldsNeitherTheStartUpNorATapNorTheClose) {
  constexpr std::uint64_t kTap = 1500, kClose = 2000;
  struct Row {
    const char* Name;
    std::uint64_t Hang;  // from its windows at 320 on
    bool Ends;  // the hang is over before the close
  } rows[] = {{"hangs for good", 3'600'000, false}, {"hangs for 1.5 s", 1500, true}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.Name);
    OverlayRun run(GetParam());
    sim::NavProgram p;
    p.HangAfterWindows = r.Hang;
    run.RegisterNav(p);
    sim::SimDesktop& d = run.desk;
    std::uint64_t startUpDone = 0;
    d.At(821, [&] { startUpDone = d.Now(); });
    bool unfolded = false;
    os::RECT navAtClose{};
    d.At(kTap, [&] { run.TapBall(); });
    d.At(kTap + 10,
         [&] { unfolded = frmVelto->keyBoard->Visible() && run.OverlayRect().Right - run.OverlayRect().Left > 34; });
    d.At(kClose - 1, [&] { d.GetWindowRect(frmVelto->MainWnd(), &navAtClose); });
    run.CloseAt(kClose);
    EXPECT_EQ(run.Run(), 0);
    EXPECT_EQ(startUpDone, 821u) << "the start-up went on as if the program answered";
    EXPECT_TRUE(unfolded) << "the tap waited for the program";
    EXPECT_LE(run.endTime, kClose + 1000 + 1100) << "within 1 s of the close, plus the shutdown's passes";
    EXPECT_EQ(navAtClose, r.Ends ? (os::RECT{0, 0, 800, 450}) : (os::RECT{100, 60, 740, 460}))
        << "moved once it answers, not before";
    EXPECT_EQ(run.BoxTexts().empty(), r.Ends);
    EXPECT_FALSE(d.Expired()) << d.ExpiredWhy();
  }
}

// A program that takes 6 s to handle each activation: the foreground correction after a tap hands
// it the foreground without waiting, so the next tap on the ball folds at once.
TEST_P(NavigationHung, ASlowActivationDoesNotDelayTheFoldAfterATap) {
  Stage s(GetParam());
  s.desk.At(kUnfold - 1, [&] { s.Nav()->Script.ActivateMs = 6000; });
  bool open = false, folded = false;
  os::HWND inFrontAfter = 0;
  s.desk.At(kUnfold + 10, [&] { open = frmVelto->keyBoard->Visible(); });
  s.desk.At(kUnfold + 300, [&] { s.TapBall(); });
  s.desk.At(kUnfold + 310,
            [&] { folded = !frmVelto->keyBoard->Visible() && s.OverlayRect().Right - s.OverlayRect().Left == 34; });
  // Each activation takes it 6 s: the main window's after the second tap, then the inner one's.
  s.desk.At(kUnfold + 14000, [&] { inFrontAfter = s.desk.GetForegroundWindow(); });
  s.CloseAt(kUnfold + 14100);
  EXPECT_EQ(s.Run(), 0);
  EXPECT_TRUE(open);
  EXPECT_TRUE(folded) << "the fold waited for the program's activation";
  EXPECT_EQ(inFrontAfter, s.sub) << "the foreground is handed back all the same";
  EXPECT_FALSE(s.desk.Expired()) << s.desk.ExpiredWhy();
}

// ---- Not quitting ----

TEST_P(NavigationNotQuitting, AProgramThatDoesNotEndWithin1000PassesIsTerminated) {
  struct Row {
    const char* Name;
    bool IgnoreQuit;
    std::uint64_t QuitDelay;
    std::uint64_t HangAtClose;  // not answering from just before the close, this long
    bool Terminated;
  } rows[] = {
      {"ignores the quit", true, 0, 0, true},
      {"quits after 500 ms", false, 500, 0, false},
      {"would quit after 1500 ms", false, 1500, 0, true},
      {"hung for 3 s when asked", false, 0, 3000, true},
      {"hung for 300 ms when asked", false, 0, 300, false},
  };
  constexpr std::uint64_t kClose = 2000;
  for (const Row& r : rows) {
    SCOPED_TRACE(r.Name);
    sim::NavProgram p;
    p.IgnoreQuit = r.IgnoreQuit;
    p.QuitDelay = r.QuitDelay;
    Stage s(GetParam(), p);
    if (r.HangAtClose != 0) s.desk.At(kClose - 10, [&] { s.desk.Hang(s.pid, r.HangAtClose); });
    s.CloseAt(kClose);
    EXPECT_EQ(s.Run(), 0);
    EXPECT_FALSE(s.desk.Expired()) << s.desk.ExpiredWhy();
    EXPECT_FALSE(s.Nav()->Running);
    if (r.Terminated) {
      ASSERT_EQ(s.desk.Terminations().size(), 1u);
      EXPECT_EQ(s.desk.Terminations()[0].Time, kClose + 999);
      EXPECT_EQ(s.Nav()->ExitCode, 1u);
      EXPECT_EQ(s.BoxTexts(), (std::vector<std::string>{kAbnormal}));
      EXPECT_TRUE(s.desk.Boxes()[0].ClosedByItself) << "the loop had taken its quit: the box only flashes";
    } else {
      EXPECT_TRUE(s.desk.Terminations().empty());
      EXPECT_EQ(s.Nav()->ExitCode, 0u);
      EXPECT_TRUE(s.desk.Boxes().empty());
      EXPECT_LE(s.desk.Now(), kClose + 500 + 500 + 10) << "returns once the end is reported";
    }
    EXPECT_EQ(s.desk.OpenHandles(), 0);
    EXPECT_EQ(s.destroyCount, 1);
  }
}

VELTO_UNDER_BOTH_PROFILES(NavigationHung);
VELTO_UNDER_BOTH_PROFILES(NavigationKilled);
VELTO_UNDER_BOTH_PROFILES(NavigationNotQuitting);
VELTO_UNDER_BOTH_PROFILES(NavigationWindowsGone);

}  // namespace
}  // namespace velto_test
