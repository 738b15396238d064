// Tracking the navigation window, keeping it in front, and the keyboard on the overlay, through
// real taps on the simulated desktop.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/unit/OverlayFixture.h"

namespace velto_test {
namespace {

using sim::Event;

// The default navigation program: launched at 20, windows at 320, attached and moved to the
// configured rectangle at 820, tracking every 100 ms from 920 on.
constexpr std::uint64_t kAttached = 821;
constexpr std::uint64_t kFirstTick = 920;

os::DWORD NavPidOf(const OverlayRun& run) {
  for (const auto& l : run.desk.Launches())
    if (l.ProcessId != 0) return l.ProcessId;
  return 0;
}

class OverlayTest : public OverlayFixture {
 protected:
  void SetUp() override { RegisterNav(nav); }

  os::DWORD NavPid() const { return NavPidOf(*this); }
  // Schedules taps, one every 50 ms from t on; returns the time after the last.
  std::uint64_t TapsAt(std::uint64_t t, std::vector<std::function<const gui::TControl*()>> keys) {
    for (auto& k : keys) {
      desk.At(t, [this, k] { Tap(k()); });
      t += 50;
    }
    return t;
  }
  static const gui::TControl* Key(int row, int col) { return frmVelto->keyBoard->Keys(row, col); }

  // Every key message the inner window got after the start-up Escape.
  Keys Typed() const { return OverlayRun::Typed(sub); }
  void Remember() {
    desk.At(kAttached, [this] {
      sub = desk.FindProcess(NavPid())->Sub;
      main = desk.FindProcess(NavPid())->Main;
    });
  }

  sim::NavProgram nav;
  os::HWND sub = 0, main = 0;
};

// ---- Tracking ----

TEST_F(OverlayTest, FirstTickReAnchorsAtTheRealCornerEvenAfterTheConfiguredOne) {
  Settings({"Window left=10", "Window top=20"});
  Remember();
  desk.At(kAttached + 10, [this] { desk.MoveForeign(main, {50, 60, 850, 510}); });
  os::RECT before{}, after{};
  desk.At(kFirstTick - 1, [&] { before = OverlayRect(); });
  desk.At(kFirstTick + 1, [&] { after = OverlayRect(); });
  CloseAt(1500);
  Run();
  EXPECT_EQ(before, (os::RECT{12, 22, 12 + 34, 22 + 34}));
  EXPECT_EQ(after, (os::RECT{52, 62, 52 + 34, 62 + 34}));
}

// A tap on the ball between the start-up and the first tick unfolds over the configured
// rectangle; that tick re-anchors, and the keyboard moves with the anchor instead of folding.
// Later re-anchorings fold as before.
TEST(FirstTick, AKeyboardOpenedBeforeItStaysOpenAndMovesWithTheAnchor) {
  struct Row {
    const char* Name;
    os::RECT MainAt;  // where the main window is at the first tick; empty: where the start-up put it
    os::RECT Unfolded;  // the overlay after the first tick
  } rows[] = {
      {"the configured rectangle", {}, {2, 2, 2 + 797, 2 + 447}},
      {"moved by its program before the tick", {50, 40, 690, 440}, {52, 42, 52 + 637, 42 + 397}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.Name);
    OverlayRun run;
    sim::SimDesktop& d = run.desk;
    run.RegisterNav();
    d.At(kAttached + 20, [&] { run.TapBall(); });
    if (r.MainAt != os::RECT{}) d.At(kAttached + 40, [&] { d.MoveForeign(frmVelto->MainWnd(), r.MainAt); });
    bool openBefore = false, openAfter = false, openAfterMove = true;
    os::RECT after{};
    int keyWidth = 0;
    d.At(kFirstTick - 1, [&] { openBefore = frmVelto->keyBoard->Visible(); });
    d.At(kFirstTick + 1, [&] {
      openAfter = frmVelto->keyBoard->Visible();
      after = run.OverlayRect();
      keyWidth = frmVelto->keyBoard->Width();
    });
    // The navigation window moves later: that re-anchoring folds, as always.
    d.At(1500, [&] { d.MoveForeign(frmVelto->MainWnd(), {20, 20, 820, 470}); });
    d.At(1601, [&] { openAfterMove = run.OverlayRect() != os::RECT{22, 22, 56, 56}; });
    run.CloseAt(1700);
    run.Run();
    EXPECT_TRUE(openBefore);
    EXPECT_TRUE(openAfter) << "the first tick folded the keyboard just opened";
    EXPECT_EQ(after, r.Unfolded);
    EXPECT_EQ(keyWidth, r.Unfolded.Right - r.Unfolded.Left - 2 + 5 - 50) << "laid out for the rectangle read";
    EXPECT_FALSE(openAfterMove) << "a later re-anchoring folds";
  }
}

TEST_F(OverlayTest, ReAnchorsOnAChangeOfAnySideAndNeverWithout) {
  struct Row {
    const char* Name;
    os::RECT To;
    bool Folds;
  } rows[] = {
      {"left", {5, 0, 800, 450}, true},   {"top", {0, 5, 800, 450}, true},        {"right", {0, 0, 790, 450}, true},
      {"bottom", {0, 0, 800, 440}, true}, {"no change", {0, 0, 800, 450}, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.Name);
    OverlayRun run;
    sim::SimDesktop& d = run.desk;
    run.RegisterNav();
    os::RECT unfolded{}, later{};
    bool shown = false;
    // Unfold after the first tick, then change the main window.
    d.At(1000, [&] {
      const sim::Window* w = d.GetWindow(run.Overlay());
      d.Click(w->Rect.Left + 10, w->Rect.Top + 10);
    });
    d.At(1050, [&] {
      unfolded = d.GetWindow(run.Overlay())->Rect;
      d.MoveForeign(frmVelto->MainWnd(), r.To);
    });
    d.At(1150, [&] {
      later = d.GetWindow(run.Overlay())->Rect;
      shown = frmVelto->keyBoard->Visible();
    });
    run.CloseAt(1200);
    run.Run();
    EXPECT_EQ(unfolded, (os::RECT{2, 2, 2 + 797, 2 + 447})) << "client 795 by 445";
    if (r.Folds)
      EXPECT_EQ(later, (os::RECT{r.To.Left + 2, r.To.Top + 2, r.To.Left + 2 + 34, r.To.Top + 2 + 34}));
    else
      EXPECT_EQ(later, unfolded);
    EXPECT_TRUE(shown) << "tracking leaves the keyboard marked as shown";
  }
}

TEST_F(OverlayTest, APressOnTheBallFarLeftReleasedFarRightIsNoTapAndTrackingGoesOn) {
  Remember();
  desk.At(1000, [this] { desk.MoveForeign(main, {-2147483000, 60, -2147482200, 510}); });
  os::RECT followed{};
  desk.At(1100, [&] {
    followed = OverlayRect();
    auto [x, y] = Middle(frmVelto->btnKeyboard);
    desk.MouseDown(x, y);
  });
  bool pressed = false;
  desk.At(1150, [&] {
    pressed = frmVelto->btnKeyboard->Pressed();
    desk.MouseUp(2000000000, 2000000000);
  });
  bool unfolded = true;
  desk.At(1200, [&] {
    unfolded = frmVelto->keyBoard->Visible();
    desk.MoveForeign(main, {40, 50, 840, 500});
  });
  os::RECT back{};
  desk.At(1400, [&] { back = OverlayRect(); });
  CloseAt(1500);
  Run();
  EXPECT_FALSE(desk.Expired()) << desk.ExpiredWhy();
  EXPECT_EQ(followed, (os::RECT{-2147482998, 62, -2147482998 + 34, 62 + 34}));
  EXPECT_TRUE(pressed) << "the press reached the ball";
  EXPECT_FALSE(unfolded) << "a release outside the ball is no tap";
  EXPECT_EQ(back, (os::RECT{42, 52, 76, 86})) << "the tracking went on";
  EXPECT_TRUE(desk.Boxes().empty());
}

TEST_F(OverlayTest, ShrunkByAMoveTheNextPressHidesTheKeyboardAndTheOneAfterUnfolds) {
  Remember();
  desk.At(1000, [this] { TapBall(); });
  desk.At(1010, [this] { desk.MoveForeign(main, {100, 100, 900, 550}); });
  std::vector<std::pair<os::RECT, bool>> states;
  auto look = [&] { states.push_back({OverlayRect(), frmVelto->keyBoard->Visible()}); };
  desk.At(1100, look);
  desk.At(1200, [this] { TapBall(); });
  desk.At(1210, look);
  desk.At(1300, [this] { TapBall(); });
  desk.At(1310, look);
  CloseAt(1400);
  Run();
  ASSERT_EQ(states.size(), 3u);
  os::RECT folded{102, 102, 136, 136};
  EXPECT_EQ(states[0], std::make_pair(folded, true));
  EXPECT_EQ(states[1], std::make_pair(folded, false)) << "the press folds: it hides the keyboard";
  EXPECT_EQ(states[2], std::make_pair(os::RECT{102, 102, 102 + 797, 102 + 447}, true));
}

TEST_F(OverlayTest, MainWindowGoneKeepsTheLastRectangle) {
  Remember();
  desk.At(1000, [this] { desk.MoveForeign(main, {30, 40, 530, 440}); });
  desk.At(1050, [this] { desk.DestroyForeign(main); });
  os::RECT kept{};
  os::RECT overlay{};
  desk.At(1500, [&] {
    kept = frmVelto->MainRect();
    overlay = OverlayRect();
  });
  CloseAt(1600);
  Run();
  EXPECT_EQ(kept, (os::RECT{30, 40, 530, 440}));
  EXPECT_EQ(overlay, (os::RECT{32, 42, 66, 76}));
}

TEST_F(OverlayTest, IntervalZeroLeavesTheOverlayWhereStartUpPutItAndNeverCorrects) {
  Settings({"Window search update=0", "Window left=7", "Window top=9"});
  Remember();
  desk.At(1000, [this] {
    desk.MoveForeign(main, {200, 200, 900, 600});
    desk.ForceForeground(desk.AddForeignWindow("Other", {0, 0, 100, 100}));
  });
  os::RECT overlay{};
  desk.At(3000, [&] { overlay = OverlayRect(); });
  CloseAt(3100);
  Run();
  EXPECT_EQ(overlay, (os::RECT{9, 11, 43, 45}));
  EXPECT_EQ(desk.ForegroundRequests().size(), 2u) << "only the two of the start-up";
}

TEST_F(OverlayTest, AFaultOnEveryTickShowsOneBoxAtATimeAndTrackingGoesOn) {
  Remember();
  // Top + 2 overflows on every tick while the main window sits at the last coordinate.
  desk.At(1000, [this] { desk.MoveForeign(main, {0, INT32_MAX - 1, 800, INT32_MAX}); });
  desk.At(3500, [this] { desk.MoveForeign(main, {40, 50, 840, 500}); });
  os::RECT back{};
  desk.At(5000, [&] { back = OverlayRect(); });
  CloseAt(5100);
  Run();
  EXPECT_FALSE(desk.Expired()) << desk.ExpiredWhy();
  ASSERT_GE(desk.Boxes().size(), 2u);
  for (std::size_t i = 0; i < desk.Boxes().size(); ++i) {
    EXPECT_EQ(desk.Boxes()[i].Text, "Integer overflow");
    if (i > 0) {
      EXPECT_GE(desk.Boxes()[i].Shown, desk.Boxes()[i - 1].Closed.value_or(UINT64_MAX)) << "boxes never nest";
    }
  }
  EXPECT_LT(desk.Boxes().back().Shown, 3500u + 200u);
  EXPECT_EQ(back, (os::RECT{42, 52, 76, 86})) << "the tracking went on";
}

// ---- Foreground ----

struct Correction {
  std::vector<os::HWND> Requests;  // SetForegroundWindow targets, in order
  std::vector<sim::LockChange> Locks;
  int Attaches = 0;
  os::HWND After = 0;
};

class Foreground : public OverlayTest {
 protected:
  // Puts `front` in front just before a tick and records what the tick does.
  Correction Around(std::function<os::HWND()> front, std::uint64_t tick = 1120) {
    Remember();
    Correction c;
    std::size_t requests = 0, locks = 0;
    int attaches = 0;
    desk.At(tick - 10, [&, front] {
      desk.ForceForeground(front());
      requests = desk.ForegroundRequests().size();
      locks = desk.LockChanges().size();
      attaches = desk.AttachCalls();
    });
    desk.At(tick + 1, [&] {
      for (std::size_t i = requests; i < desk.ForegroundRequests().size(); ++i)
        c.Requests.push_back(desk.ForegroundRequests()[i].Window);
      c.Locks.assign(desk.LockChanges().begin() + static_cast<long>(locks), desk.LockChanges().end());
      c.Attaches = desk.AttachCalls() - attaches;
      c.After = desk.GetForegroundWindow();
    });
    CloseAt(tick + 50);
    Run();
    return c;
  }
};

TEST_F(Foreground, AnotherProgramInFrontAttachMethodMainThenInner) {
  Correction c = Around([this] { return desk.AddForeignWindow("Other", {0, 0, 50, 50}); });
  EXPECT_EQ(c.Requests, (std::vector<os::HWND>{main, sub}));
  // The main window's thread attaches to the other program's and takes the foreground: attach
  // and detach. The inner window's thread is then the foreground thread itself, which cannot
  // attach to itself: one failed attach, and the lock is lifted for that one attempt.
  EXPECT_EQ(c.Attaches, 2 + 1);
  ASSERT_EQ(c.Locks.size(), 2u);
  EXPECT_EQ(c.After, sub);
}

TEST_F(Foreground, AttachFailingLowersTheLockForExactlyOneAttemptAndRestoresIt) {
  desk.SetAttachFails(true);
  Correction c = Around([this] { return desk.AddForeignWindow("Other", {0, 0, 50, 50}); });
  EXPECT_EQ(c.Requests, (std::vector<os::HWND>{main, sub}));
  // Each window gets one attempt with the lock lowered to 0 and put back right after.
  ASSERT_EQ(c.Locks.size(), 4u);
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(c.Locks[i].Value, i % 2 == 0 ? 0u : 200000u);
    EXPECT_EQ(c.Locks[i].Flags, os::SPIF_SENDCHANGE);
  }
  EXPECT_EQ(c.After, sub);
  EXPECT_EQ(desk.ForegroundLockTimeout(), 200000u);
}

TEST_F(Foreground, OnlyTheMainWindowInFrontStillCorrectsForTheInner) {
  Correction c = Around([this] { return main; });
  // main is in front already: no request for it; the inner window's thread is the foreground
  // thread, attaching to itself fails, so the lock is lifted for one attempt.
  EXPECT_EQ(c.Requests, (std::vector<os::HWND>{sub}));
  ASSERT_EQ(c.Locks.size(), 2u);
  EXPECT_EQ(c.Locks[0].Value, 0u);
  EXPECT_EQ(c.Locks[0].Flags, os::SPIF_SENDCHANGE);
  EXPECT_EQ(c.Locks[1].Value, 200000u);
  EXPECT_EQ(c.Locks[1].Flags, os::SPIF_SENDCHANGE);
  EXPECT_EQ(desk.ForegroundLockTimeout(), 200000u);
  EXPECT_EQ(c.After, sub);
}

TEST_F(Foreground, InnerWindowInFrontNothingAtAll) {
  Correction c = Around([this] { return sub; });
  EXPECT_TRUE(c.Requests.empty());
  EXPECT_TRUE(c.Locks.empty());
  EXPECT_EQ(c.Attaches, 0);
  EXPECT_EQ(c.After, sub);
}

TEST_F(Foreground, TappingTheOverlayTakesTheForegroundAndTheNextTickGivesItBack) {
  Remember();
  os::HWND tapped = 0, overlay = 0;
  std::size_t before = 0;
  desk.At(1110, [this] { TapBall(); });
  desk.At(1111, [&] {
    tapped = desk.GetForegroundWindow();
    overlay = Overlay();
    before = desk.ForegroundRequests().size();
  });
  CloseAt(1200);
  Run();
  EXPECT_EQ(tapped, overlay);
  ASSERT_GE(desk.ForegroundRequests().size(), before + 2);
  EXPECT_EQ(desk.ForegroundRequests()[before].Window, main);
  EXPECT_EQ(desk.ForegroundRequests()[before + 1].Window, sub);
  EXPECT_TRUE(desk.ForegroundRequests()[before + 1].Succeeded);
}

TEST(ForegroundOnTap, WithoutActivationTheInnerWindowKeepsTheForegroundWhileTyping) {
  struct Row {
    const char* Name;
    std::vector<std::string> Lines;
    bool OverlayTakesIt;
  } rows[] = {
      {"default: each tap takes it, the next tick gives it back", {}, true},
      {"Activate on tap=0: never taken", {"Activate on tap=0"}, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.Name);
    OverlayRun run;
    run.Settings(r.Lines);
    run.RegisterNav();
    os::HWND inner = 0, overlay = 0;
    int overlayInFront = 0;
    std::size_t requests = 0, events = 0;
    run.desk.At(kAttached, [&] {
      overlay = run.Overlay();
      inner = run.desk.FindProcess(NavPidOf(run))->Sub;
    });
    run.desk.At(995, [&] {
      requests = run.desk.ForegroundRequests().size();
      events = run.desk.Events().size();
    });
    const std::vector<std::function<const gui::TControl*()>> taps{
        [] { return frmVelto->btnKeyboard; }, [] { return frmVelto->keyBoard->Keys(3, 1); },
        [] { return frmVelto->keyBoard->Keys(3, 2); }, [] { return frmVelto->keyBoard->BackspaceKey(); }};
    std::uint64_t t = 1000;
    for (const auto& tap : taps) {
      run.desk.At(t, [&run, tap] { run.Tap(tap()); });
      run.desk.At(t + 1, [&] { overlayInFront += run.desk.GetForegroundWindow() == overlay; });
      t += 150;  // a tracking tick between two taps
    }
    run.CloseAt(t);
    run.Run();
    EXPECT_EQ(overlayInFront, r.OverlayTakesIt ? 4 : 0);
    int handedBack = 0;
    for (std::size_t i = events; i < run.desk.Events().size(); ++i)
      handedBack += run.desk.Events()[i].What == Event::Foreground && run.desk.Events()[i].Time < t;
    EXPECT_EQ(handedBack, r.OverlayTakesIt ? 8 : 0) << "main and inner window, after every tap";
    if (!r.OverlayTakesIt) {
      EXPECT_EQ(run.desk.ForegroundRequests().size(), requests) << "nothing to correct";
    }
    OverlayRun::Keys want;
    for (char code : {'q', 'w', '\b'})
      for (const auto& m : Three(code)) want.push_back(m);
    EXPECT_EQ(run.Typed(inner), want);
  }
}

TEST_F(Foreground, MinimisedWindowIsRestored) {
  Remember();
  desk.At(1110, [this] {
    desk.MinimizeForeign(main);
    desk.ForceForeground(desk.AddForeignWindow("Other", {0, 0, 50, 50}));
  });
  bool iconic = true;
  desk.At(1121, [&] { iconic = desk.IsIconic(main); });
  CloseAt(1200);
  Run();
  EXPECT_FALSE(iconic);
}

// A box of the navigation program's own is the user's to answer: left in front, tick after tick,
// and a tap reaches it. Once it is gone the foreground goes back to the inner window.
TEST_F(Foreground, ABoxOfTheNavigationProgramKeepsTheForegroundUntilItCloses) {
  Remember();
  os::HWND box = 0;
  std::size_t before = 0;
  desk.At(1110, [&] {
    box = desk.AddWindowOf(NavPid(), "#32770", {300, 200, 500, 300});
    desk.ForceForeground(box);
    before = desk.ForegroundRequests().size();
  });
  desk.At(1450, [this] { desk.Click(400, 250); });
  os::HWND during = 0;
  std::size_t requests = 0;
  desk.At(1490, [&] {
    during = desk.GetForegroundWindow();
    requests = desk.ForegroundRequests().size() - before;
  });
  desk.At(1500, [&] { desk.DestroyForeign(box); });
  os::HWND after = 0;
  desk.At(1621, [&] { after = desk.GetForegroundWindow(); });
  CloseAt(1700);
  Run();
  ASSERT_NE(box, 0u);
  EXPECT_EQ(during, box);
  EXPECT_EQ(requests, 0u) << "four ticks with the box in front asked for no foreground";
  int taps = 0;
  for (const Event& e : desk.Events())
    if (e.What == Event::Clicked && e.Window == box) ++taps;
  EXPECT_GT(taps, 0) << "the tap on the box reached it";
  EXPECT_EQ(after, sub) << "foreground keeping goes on once the box is gone";
}

// The same kind of window of any other program is pulled back as before: it goes by process.
TEST_F(Foreground, ABoxOfAnotherProgramIsPulledBack) {
  Correction c = Around([this] { return desk.AddForeignWindow("#32770", {300, 200, 500, 300}); });
  EXPECT_EQ(c.Requests, (std::vector<os::HWND>{main, sub}));
  EXPECT_EQ(c.After, sub);
}

TEST(ForegroundVersions, PlainMethodOnOldVersionsAttachOnNewer) {
  struct Row {
    os::DWORD Platform, Major, Minor;
    bool Attach;
  } rows[] = {{1, 4, 0, false}, {2, 4, 0, false}, {2, 3, 51, false}, {1, 4, 10, true},
              {1, 4, 90, true}, {2, 5, 0, true},  {2, 10, 0, true},  {0, 10, 0, false}};
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << r.Platform << " " << r.Major << "." << r.Minor);
    OverlayRun run;
    sim::SimDesktop& d = run.desk;
    run.RegisterNav();
    d.SetVersion(r.Platform, r.Major, r.Minor);
    int attaches = -1;
    std::size_t locks = 0;
    d.At(1110, [&] {
      d.ForceForeground(d.AddForeignWindow("Other", {0, 0, 50, 50}));
      attaches = d.AttachCalls();
      locks = d.LockChanges().size();
    });
    d.At(1121, [&] {
      attaches = d.AttachCalls() - attaches;
      locks = d.LockChanges().size() - locks;
    });
    run.CloseAt(1150);
    run.Run();
    EXPECT_EQ(attaches > 0, r.Attach);
    if (!r.Attach) {
      EXPECT_EQ(locks, 0u);
    }
  }
}

// ---- The keyboard on the overlay ----

TEST_F(OverlayTest, UnfoldsTo795By445WithA750By250KeyboardAndFoldsBack) {
  desk.At(1000, [this] { TapBall(); });
  os::RECT unfolded{}, folded{};
  int kl = 0, kt = 0, kw = 0, kh = 0;
  desk.At(1010, [&] {
    unfolded = OverlayRect();
    kl = frmVelto->keyBoard->Left();
    kt = frmVelto->keyBoard->Top();
    kw = frmVelto->keyBoard->Width();
    kh = frmVelto->keyBoard->Height();
    TapBall();
  });
  desk.At(1020, [&] { folded = OverlayRect(); });
  CloseAt(1100);
  Run();
  EXPECT_EQ(unfolded, (os::RECT{2, 2, 2 + 795 + 2, 2 + 445 + 2}));
  EXPECT_EQ((std::vector<int>{kl, kt, kw, kh}), (std::vector<int>{25, 125, 750, 250}));
  EXPECT_EQ(folded, (os::RECT{2, 2, 36, 36}));
}

TEST_F(OverlayTest, KeysReachTheInnerWindowAsThreeMessagesEach) {
  Remember();
  desk.At(1000, [this] { TapBall(); });
  TapsAt(1100, {[] { return Key(3, 1); },  // q
                [] { return frmVelto->keyBoard->LeftShiftKey(); },  // Shift
                [] { return Key(3, 1); },  // Q
                [] { return frmVelto->keyBoard->CapsKey(); },  // Caps
                [] { return frmVelto->keyBoard->BackspaceKey(); },  // Backspace
                [] { return frmVelto->keyBoard->SpaceKey(); }});  // space
  CloseAt(1500);
  Run();
  Keys want;
  for (char code : {'q', '\0', 'Q', '\0', '\b', ' '})
    for (const auto& m : Three(code)) want.push_back(m);
  EXPECT_EQ(Typed(), want);
}

TEST_F(OverlayTest, ATapSurvivesLosingTheCaptureInTheMiddle) {
  Remember();
  desk.At(1000, [this] { TapBall(); });
  std::pair<int, int> at;
  desk.At(1100, [&] {
    at = Middle(Key(3, 1));
    desk.MouseDown(at.first, at.second);
  });
  // The foreground going back to the navigation windows takes the capture away.
  desk.At(1130, [this] { desk.PostMessageA(Overlay(), os::WM_CAPTURECHANGED, 0, 0); });
  desk.At(1160, [&] { desk.MouseUp(at.first, at.second); });
  CloseAt(1300);
  Run();
  EXPECT_EQ(Typed(), Three('q'));
}

TEST_F(OverlayTest, APressPostedFromOutsideTypesNothingAndLeavesNothingPressed) {
  Remember();
  desk.At(1000, [this] { TapBall(); });
  // Another program posts a press on 'q', and no release: no button is down.
  desk.At(1100, [this] {
    int x = 0, y = 0;
    Key(3, 1)->WindowOrigin(x, y);
    desk.PostMessageA(Overlay(), os::WM_LBUTTONDOWN, 1, os::MakeMouseLParam(x + 5, y + 5));
  });
  // A tap on a bare place of the overlay goes through to the navigation window.
  desk.At(1150, [this] { desk.Click(Client().Left + 10, Client().Top + 60); });
  TapsAt(1200, {[] { return Key(3, 2); }});  // w
  bool stuck = true;
  desk.At(1300, [&] { stuck = frmVelto->keyBoard->Keys(3, 1)->Pressed(); });
  CloseAt(1400);
  Run();
  EXPECT_FALSE(stuck) << "'q' still shows pressed";
  std::vector<os::UINT> clicked;
  for (const Event& e : desk.Events())
    if (e.What == Event::Clicked && e.Window == sub) clicked.push_back(e.Msg);
  EXPECT_EQ(clicked, (std::vector<os::UINT>{os::WM_LBUTTONDOWN, os::WM_LBUTTONUP}));
  EXPECT_EQ(Typed(), Three('w')) << "the posted press on 'q' ends with the next real one";
}

TEST_F(OverlayTest, EnterFoldsTheOverlayFirstThenDeliversEnter) {
  Remember();
  desk.At(1000, [this] { TapBall(); });
  os::RECT atEnter{};
  bool shownAtEnter = true;
  desk.OnDelivered = [&](const Event& e) {
    if (e.Msg == os::WM_KEYDOWN && e.WParam == 13) {
      atEnter = OverlayRect();
      shownAtEnter = frmVelto->keyBoard->Visible();
    }
  };
  TapsAt(1100, {[] { return frmVelto->keyBoard->EnterKey(); }});
  CloseAt(1300);
  Run();
  EXPECT_EQ(Typed(), Three(13));
  EXPECT_EQ(atEnter, (os::RECT{2, 2, 36, 36}));
  EXPECT_FALSE(shownAtEnter);
}

TEST_F(OverlayTest, KeyboardSitsAt25By125WhateverTheConfiguredPosition) {
  Settings({"Window left=100", "Window top=50"});
  desk.At(1000, [this] { TapBall(); });
  int kl = 0, kt = 0;
  os::RECT overlay{};
  desk.At(1010, [&] {
    kl = frmVelto->keyBoard->Left();
    kt = frmVelto->keyBoard->Top();
    overlay = OverlayRect();
  });
  CloseAt(1100);
  Run();
  EXPECT_EQ(kl, 25);
  EXPECT_EQ(kt, 125);
  EXPECT_EQ(overlay, (os::RECT{102, 52, 102 + 797, 52 + 447}));
}

TEST_F(OverlayTest, UnfoldingSizesBeforeAnyTickAndOverSmallWindows) {
  struct Row {
    const char* Name;
    std::vector<std::string> Settings;
    os::RECT MainMovedTo;  // empty: not moved
    int ClientW, ClientH, KeyW, KeyH;
  } rows[] = {
      {"tracking off: the configured rectangle",
       {"Window search update=0", "Window width=640", "Window height=400"},
       {},
       635,
       395,
       590,
       200},
      {"narrow and low main window", {}, {0, 0, 30, 100}, 32, 95, 0, 0},
      {"just too small for the keyboard", {}, {0, 0, 49, 199}, 44, 194, 0, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.Name);
    OverlayRun run;
    sim::SimDesktop& d = run.desk;
    run.Settings(r.Settings);
    run.RegisterNav();
    if (r.MainMovedTo != os::RECT{}) d.At(850, [&] { d.MoveForeign(frmVelto->MainWnd(), r.MainMovedTo); });
    os::RECT client{};
    int kw = -1, kh = -1;
    bool reachable = false;
    d.At(1000, [&] {
      const sim::Window* w = d.GetWindow(run.Overlay());
      d.Click(w->Rect.Left + 10, w->Rect.Top + 10);
    });
    d.At(1010, [&] {
      d.GetClientRect(run.Overlay(), &client);
      kw = frmVelto->keyBoard->Width();
      kh = frmVelto->keyBoard->Height();
      reachable = frmVelto->keyBoard->Visible();
    });
    run.CloseAt(1100);
    run.Run();
    EXPECT_EQ(client.Right, r.ClientW);
    EXPECT_EQ(client.Bottom, r.ClientH);
    EXPECT_EQ(kw, r.KeyW);
    EXPECT_EQ(kh, r.KeyH);
    EXPECT_TRUE(reachable);
  }
}

}  // namespace
}  // namespace velto_test
