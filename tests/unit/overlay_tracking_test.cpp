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
// Later ticks fall on 1020, 1120, 1220 and so on. The steps below are placed between those times,
// so moving this value or the 100 ms interval changes which tick sees which step.
constexpr std::uint64_t kFirstTick = 920;

// Takes the first launch that got a process id and skips entries with id 0. Before the program has
// been launched at 20 the result is 0, so callers ask from inside a scheduled step and not while
// setting up.
os::DWORD NavPidOf(const OverlayRun& run) {
  for (const auto& l : run.desk.Launches())
    if (l.ProcessId != 0) return l.ProcessId;
  return 0;
}

// A test first schedules its steps with desk.At, then calls CloseAt and Run, and checks the
// results after Run returns. The steps capture locals by reference, which works because Run
// executes them while the test body is still on the stack.
class OverlayTest : public OverlayFixture {
 protected:
  void SetUp() override { RegisterNav(nav); }

  os::DWORD NavPid() const { return NavPidOf(*this); }
  // Schedules taps, one every 50 ms from t on; returns the time after the last.
  std::uint64_t TapsAt(std::uint64_t t, std::vector<std::function<const gui::TControl*()>> keys) {
    // Each entry is a function and not a pointer, so the control is looked up when the tap happens
    // and not when it is scheduled.
    for (auto& k : keys) {
      // k is copied into the step because the keys vector is gone by the time the simulated clock
      // reaches t.
      desk.At(t, [this, k] { Tap(k()); });
      t += 50;
    }
    return t;
  }
  static const gui::TControl* Key(int row, int col) { return frmVelto->keyBoard->Keys(row, col); }

  // Every key message the inner window got after the start-up Escape.
  Keys Typed() const { return OverlayRun::Typed(sub); }
  // Must be called before Run. Until the step at 821 has run, sub and main are 0, so other steps
  // read them through this at their own time and never copy them while scheduling.
  void Remember() {
    desk.At(kAttached, [this] {
      sub = desk.FindProcess(NavPid())->Sub;
      main = desk.FindProcess(NavPid())->Main;
    });
  }

  sim::NavProgram nav;
  // The inner window, which receives the typed keys, and the main window, which the overlay
  // follows.
  os::HWND sub = 0, main = 0;
};

// ---- Tracking ----

TEST_F(OverlayTest, FirstTickReAnchorsAtTheRealCornerEvenAfterTheConfiguredOne) {
  // The window is moved at 831, after start-up has placed the overlay but before the first tick.
  // At 919 the overlay is still at the configured corner, 10 + 2 and 20 + 2; at 921 it is at the
  // real one, 50 + 2 and 60 + 2. The folded overlay is 34 by 34.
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
class FirstTick : public ::testing::TestWithParam<sim::DesktopProfile> {};

TEST_P(FirstTick, AKeyboardOpenedBeforeItStaysOpenAndMovesWithTheAnchor) {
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
    OverlayRun run(GetParam());
    sim::SimDesktop& d = run.desk;
    run.RegisterNav();
    d.At(kAttached + 20, [&] { run.TapBall(); });
    if (r.MainAt != os::RECT{}) d.At(kAttached + 40, [&] { d.MoveForeign(frmVelto->MainWnd(), r.MainAt); });
    bool openBefore = false, openAfter = false, openAfterMove = true;
    os::RECT after{};
    int keyWidth = 0;
    // The first tick comes 100 ms after the start-up's move, which Windows' 16 ms tick delays.
    d.At(kAttached + 20, [&] {
      std::uint64_t attached = 0;
      for (const sim::Event& e : d.Events())
        if (e.What == sim::Event::Moved && e.Window == frmVelto->MainWnd() && attached == 0) attached = e.Time;
      d.At(attached + 100 - 1, [&] { openBefore = frmVelto->keyBoard->Visible(); });
      d.At(attached + 100 + 1, [&] {
        openAfter = frmVelto->keyBoard->Visible();
        after = run.OverlayRect();
        keyWidth = frmVelto->keyBoard->Width();
      });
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

// Each row but the last changes one side of the starting rectangle {0, 0, 800, 450}. The last one
// moves the window to where it already is, which must not fold the overlay.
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
    // A fresh run for each row, so that no window position or keyboard state carries over.
    OverlayRun run;
    sim::SimDesktop& d = run.desk;
    run.RegisterNav();
    os::RECT unfolded{}, later{};
    bool shown = false;
    // Unfold after the first tick, then change the main window.
    d.At(1000, [&] {
      // The overlay is folded here, so 10 pixels in from its corner lies on the 34 by 34 ball.
      const sim::Window* w = d.GetWindow(run.Overlay());
      d.Click(w->Rect.Left + 10, w->Rect.Top + 10);
    });
    // The tick at 1020 has already passed over the unfolded overlay without a change, so this also
    // shows that an idle tick leaves it unfolded. The tick at 1120 is the one that sees the move.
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
    // The client area is 5 less than the main window each way, 800 - 5 and 450 - 5, and the
    // overlay's frame adds 2 to each, giving 797 by 447.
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
  // The left edge is close to the lowest 32-bit value, yet adding the offset of 2 still fits:
  // -2147483000 + 2 = -2147482998.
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
    // Measured from the overlay's left edge this release is 2000000000 + 2147482998 = 4147482998
    // pixels away, which does not fit in a signed 32-bit integer. Working out whether it hits the
    // ball must cope with that distance.
    desk.MouseUp(2000000000, 2000000000);
  });
  // Starts at the value the check rejects, so a step that never ran cannot pass for a good result.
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
  // An overflow while handling the release would have shown up as a message box, as it does in the
  // test with a fault on every tick.
  EXPECT_TRUE(desk.Boxes().empty());
}

TEST_F(OverlayTest, ShrunkByAMoveTheNextPressHidesTheKeyboardAndTheOneAfterUnfolds) {
  Remember();
  desk.At(1000, [this] { TapBall(); });
  // The move comes while the keyboard is unfolded. The tick at 1020 shrinks the overlay to the
  // ball but leaves the keyboard marked visible, which is the mixed state the first look records.
  desk.At(1010, [this] { desk.MoveForeign(main, {100, 100, 900, 550}); });
  std::vector<std::pair<os::RECT, bool>> states;
  // Records size and visibility together, since the point of the test is that the two can
  // disagree.
  auto look = [&] { states.push_back({OverlayRect(), frmVelto->keyBoard->Visible()}); };
  desk.At(1100, look);
  // The ball goes by the keyboard's visible flag and not by the overlay's size. The flag is still
  // true, so this tap hides the keyboard and the size stays as it was; the tap at 1300 then
  // unfolds.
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
  // The tick at 1020 has taken over the moved rectangle by now. The ticks from 1120 to 1420 find
  // no main window and must leave that rectangle alone instead of replacing it with an empty one.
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
  // With an interval of 0 neither the move nor the other program's window gets a reaction, even
  // after two seconds. The overlay stays at 7 + 2 and 9 + 2.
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
  // At least two boxes are needed to compare neighbours, and stopping here keeps back() below from
  // being called on an empty list.
  ASSERT_GE(desk.Boxes().size(), 2u);
  for (std::size_t i = 0; i < desk.Boxes().size(); ++i) {
    EXPECT_EQ(desk.Boxes()[i].Text, "Integer overflow");
    if (i > 0) {
      // A box that has not closed counts as closing at the end of time, so any box shown after it
      // fails the comparison.
      EXPECT_GE(desk.Boxes()[i].Shown, desk.Boxes()[i - 1].Closed.value_or(UINT64_MAX)) << "boxes never nest";
    }
  }
  // From 3500 on the coordinates are valid again. The margin of 200 ms leaves room for a tick that
  // was already under way.
  EXPECT_LT(desk.Boxes().back().Shown, 3500u + 200u);
  EXPECT_EQ(back, (os::RECT{42, 52, 76, 86})) << "the tracking went on";
}

// ---- Foreground ----
//
// Under both profiles. Where Windows' rules refuse what Wine's allow, the test says so beside the
// expectation: another program that took the foreground had the user's input, so velto may not
// take it back (the SetForegroundWindow page's remarks); a tap on the overlay gives velto that
// right.

struct Correction {
  std::vector<os::HWND> Requests;  // SetForegroundWindow targets, in order
  std::vector<bool> Succeeded;
  std::vector<sim::LockChange> Locks;
  int Attaches = 0;
  os::HWND After = 0;
  int MainFlashes = 0, SubFlashes = 0;  // taskbar buttons flashed for refused calls
};

class Foreground : public ProfiledOverlayFixture {
 protected:
  void SetUp() override {
    RegisterNav();
    desk.At(900, [this] {
      main = frmVelto->MainWnd();
      sub = frmVelto->SubWnd();
    });
  }
  // Puts `front` in front 10 ms before the third tick (as the user would, or by a tap when
  // `tap` says so), and records what that tick does.
  Correction Around(std::function<os::HWND()> front, int tick = 3) {
    Correction c;
    std::size_t requests = 0, locks = 0;
    int attaches = 0;
    AtTick(tick, -10, [&, front] {
      if (os::HWND w = front()) desk.ForceForeground(w);
      c.MainFlashes = -desk.Flashes(main);
      c.SubFlashes = -desk.Flashes(sub);
      requests = desk.ForegroundRequests().size();
      locks = desk.LockChanges().size();
      attaches = desk.AttachCalls();
    });
    AtTick(tick, 1, [&] {
      for (std::size_t i = requests; i < desk.ForegroundRequests().size(); ++i) {
        c.Requests.push_back(desk.ForegroundRequests()[i].Window);
        c.Succeeded.push_back(desk.ForegroundRequests()[i].Succeeded);
      }
      c.Locks.assign(desk.LockChanges().begin() + static_cast<long>(locks), desk.LockChanges().end());
      c.Attaches = desk.AttachCalls() - attaches;
      c.After = desk.GetForegroundWindow();
      c.MainFlashes += desk.Flashes(main);
      c.SubFlashes += desk.Flashes(sub);
    });
    AtTick(tick, 50, [this] { desk.RequestClose(Overlay()); });
    Run();
    return c;
  }
  os::HWND Other() { return other = desk.AddForeignWindow("Other", {0, 0, 50, 50}); }

  os::HWND sub = 0, main = 0, other = 0;
};

TEST_P(Foreground, AnotherProgramInFrontIsPulledBackWhereTheRulesLetIt) {
  Correction c = Around([this] { return Other(); });
  EXPECT_EQ(c.Requests, (std::vector<os::HWND>{main, sub}));
  if (!UnderWindows()) {
    // The main window's thread attaches to the other program's and takes the foreground: attach
    // and detach. The inner window's thread is then the foreground thread itself, which cannot
    // attach to itself: one failed attach, and the lock is lifted for that one attempt.
    EXPECT_EQ(c.Attaches, 2 + 1);
    ASSERT_EQ(c.Locks.size(), 2u);
    EXPECT_EQ(c.After, sub);
  } else {
    // The other program had the last input: both calls are refused and the taskbar buttons
    // flash; nothing is broadcast, since a lift could not succeed either.
    EXPECT_EQ(c.Succeeded, (std::vector<bool>{false, false}));
    EXPECT_TRUE(c.Locks.empty());
    EXPECT_EQ(c.After, other);
    EXPECT_EQ(c.MainFlashes, 1);
    EXPECT_EQ(c.SubFlashes, 1);
  }
}

// The lift of the lock is two broadcasts to every top-level window: it runs only where it can
// succeed, and then for exactly one attempt per window, restored right after.
TEST_P(Foreground, WithTheAttachFailingTheLockIsLiftedOnlyAfterATapOncePerWindow) {
  struct Row {
    const char* Name;
    bool Tap;  // the overlay tapped in front instead of another program taking the foreground
  } rows[] = {{"another program took the foreground: no right to it", false},
              {"a tap on the overlay: the last input is ours", true}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.Name);
    OverlayRun run(GetParam());
    run.RegisterNav();
    run.desk.SetAttachFails(true);
    std::size_t locks = 0;
    os::HWND after = 0, inner = 0, overlay = 0;
    run.desk.At(1105, [&] {
      inner = frmVelto->SubWnd();
      overlay = run.Overlay();
      locks = run.desk.LockChanges().size();
      if (r.Tap)
        run.TapBall();
      else
        run.desk.ForceForeground(run.desk.AddForeignWindow("Other", {0, 0, 50, 50}));
    });
    run.desk.At(1300, [&] { after = run.desk.GetForegroundWindow(); });
    run.CloseAt(1350);
    run.Run();
    std::vector<sim::LockChange> changes(
        run.desk.LockChanges().begin() + static_cast<long>(locks),
        run.desk.LockChanges().begin() + static_cast<long>(std::min(run.desk.LockChanges().size(), locks + 4)));
    if (!r.Tap) {
      EXPECT_TRUE(changes.empty());
      EXPECT_NE(after, inner) << "refused under either profile: nothing was attached or lifted";
      continue;
    }
    ASSERT_EQ(changes.size(), 4u);
    for (std::size_t i = 0; i < 4; ++i) {
      EXPECT_EQ(changes[i].Value, i % 2 == 0 ? 0u : 200000u);
      EXPECT_EQ(changes[i].Flags, os::SPIF_SENDCHANGE);
    }
    EXPECT_EQ(after, inner);
    EXPECT_NE(overlay, 0u);
    EXPECT_EQ(run.desk.ForegroundLockTimeout(), 200000u);
  }
}

TEST_P(Foreground, OnlyTheMainWindowInFrontStillCorrectsForTheInner) {
  Correction c = Around([this] { return main; });
  // main is in front already: no request for it.
  EXPECT_EQ(c.Requests, (std::vector<os::HWND>{sub}));
  EXPECT_EQ(desk.ForegroundLockTimeout(), 200000u);
  if (!UnderWindows()) {
    // The inner window's thread is the foreground thread, attaching to itself fails, so the
    // lock is lifted for one attempt.
    ASSERT_EQ(c.Locks.size(), 2u);
    EXPECT_EQ(c.Locks[0].Value, 0u);
    EXPECT_EQ(c.Locks[0].Flags, os::SPIF_SENDCHANGE);
    EXPECT_EQ(c.Locks[1].Value, 200000u);
    EXPECT_EQ(c.Locks[1].Flags, os::SPIF_SENDCHANGE);
    EXPECT_EQ(c.After, sub);
  } else {
    // The user put the main window in front: its program had the input, so velto may neither
    // lift the lock (the call fails and broadcasts nothing) nor take the foreground. Keys reach
    // the inner window all the same.
    EXPECT_TRUE(c.Locks.empty());
    EXPECT_EQ(c.After, main);
  }
}

TEST_P(Foreground, InnerWindowInFrontNothingAtAll) {
  Correction c = Around([this] { return sub; });
  EXPECT_TRUE(c.Requests.empty());
  EXPECT_TRUE(c.Locks.empty());
  EXPECT_EQ(c.Attaches, 0);
  EXPECT_EQ(c.After, sub);
}

TEST_P(Foreground, TappingTheOverlayTakesTheForegroundAndTheNextTickGivesItBack) {
  os::HWND tapped = 0, overlay = 0;
  std::size_t before = 0;
  AtTick(2, -10, [this] { TapBall(); });
  AtTick(2, -9, [&] {
    tapped = desk.GetForegroundWindow();
    overlay = Overlay();
    before = desk.ForegroundRequests().size();
  });
  AtTick(2, 50, [this] { desk.RequestClose(Overlay()); });
  Run();
  EXPECT_EQ(tapped, overlay);
  // Under Windows the main window's first call is refused (the lock's time-out runs from the
  // tap) and the one with the lock lifted succeeds; under Wine the attach is enough.
  std::vector<os::HWND> asked;
  for (std::size_t i = before; i < desk.ForegroundRequests().size(); ++i)
    if (asked.empty() || asked.back() != desk.ForegroundRequests()[i].Window)
      asked.push_back(desk.ForegroundRequests()[i].Window);
  EXPECT_EQ(asked, (std::vector<os::HWND>{main, sub}));
  EXPECT_TRUE(desk.ForegroundRequests().back().Succeeded);
}

TEST_P(Foreground, WithoutActivationTheInnerWindowKeepsTheForegroundWhileTyping) {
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
    OverlayRun run(GetParam());
    run.Settings(r.Lines);
    run.RegisterNav();
    os::HWND inner = 0, overlay = 0;
    int overlayInFront = 0;
    std::size_t requests = 0, events = 0;
    run.desk.At(900, [&] {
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

TEST_P(Foreground, MinimisedWindowIsRestored) {
  AtTick(2, -10, [this] {
    desk.MinimizeForeign(main);
    desk.ForceForeground(Other());
  });
  bool iconic = true;
  AtTick(2, 1, [&] { iconic = desk.IsIconic(main); });
  AtTick(2, 50, [this] { desk.RequestClose(Overlay()); });
  Run();
  EXPECT_FALSE(iconic);
}

// A box of the navigation program's own is the user's to answer: left in front, tick after tick,
// and a tap reaches it. Once it is gone the foreground goes back to the navigation program.
TEST_P(Foreground, ABoxOfTheNavigationProgramKeepsTheForegroundUntilItCloses) {
  os::HWND box = 0;
  std::size_t before = 0;
  desk.At(1110, [&] {
    box = desk.AddWindowOf(NavPidOf(*this), "#32770", {300, 200, 500, 300});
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
  desk.At(1650, [&] { after = desk.GetForegroundWindow(); });
  CloseAt(1700);
  Run();
  ASSERT_NE(box, 0u);
  EXPECT_EQ(during, box);
  EXPECT_EQ(requests, 0u) << "four ticks with the box in front asked for no foreground";
  int taps = 0;
  for (const Event& e : desk.Events())
    if (e.What == Event::Clicked && e.Window == box) ++taps;
  EXPECT_GT(taps, 0) << "the tap on the box reached it";
  // The box gone, the overlay (first in the order) takes the foreground and gives it on. Under
  // Windows only the main window gets it: having given the foreground away, velto is no longer
  // the foreground process, and the last input (the tap on the box) was not its.
  EXPECT_EQ(after, UnderWindows() ? main : sub) << "foreground keeping goes on once the box is gone";
}

// The same kind of window of any other program is pulled back as before where the rules let it:
// it goes by process.
TEST_P(Foreground, ABoxOfAnotherProgramIsPulledBackWhereTheRulesLetIt) {
  Correction c = Around([this] { return other = desk.AddForeignWindow("#32770", {300, 200, 500, 300}); });
  EXPECT_EQ(c.Requests, (std::vector<os::HWND>{main, sub}));
  // Under Windows the box's program had the input: refused.
  EXPECT_EQ(c.After, UnderWindows() ? other : sub);
}

TEST_P(Foreground, PlainMethodOnOldVersionsAttachOnNewer) {
  struct Row {
    os::DWORD Platform, Major, Minor;
    bool Attach;
  } rows[] = {{1, 4, 0, false}, {2, 4, 0, false}, {2, 3, 51, false}, {1, 4, 10, true},
              {1, 4, 90, true}, {2, 5, 0, true},  {2, 10, 0, true},  {0, 10, 0, false}};
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << r.Platform << " " << r.Major << "." << r.Minor);
    OverlayRun run(GetParam());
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
    d.At(1140, [&] {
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

// A refused correction waits twice as long each time before the next, up to 3.2 s: the attach
// fails and another program has the input, so every try is refused under both profiles.
TEST_P(Foreground, AfterARefusalTheNextTryWaitsTwiceAsLongUntilATapOrAChange) {
  desk.SetAttachFails(true);
  AtTick(2, -10, [this] { desk.ForceForeground(Other()); });
  os::HWND second = 0;
  AtTick(120, -10, [&] { desk.ForceForeground(second = desk.AddForeignWindow("Second", {0, 0, 50, 50})); });
  AtTick(160, -10, [this] { TapBall(); });
  os::HWND afterTap = 0;
  AtTick(160, 1, [&] { afterTap = desk.GetForegroundWindow(); });
  AtTick(162, 0, [this] { desk.RequestClose(Overlay()); });
  Run();
  // Each try begins with the probe of the main window (and probes it again before each hand-over);
  // without the attach nor a right to lift the lock, nothing else is asked.
  std::vector<std::uint64_t> tries;
  for (const auto& e : desk.MessagesTo(main)) {
    const std::uint64_t tick = (e.Time - AttachTime()) / 100;
    if (e.Msg == os::WM_NULL && (tries.empty() || tries.back() != tick)) tries.push_back(tick);
  }
  // Ticks 2, 4 (200 ms later), 8, 16, 32, 64, then every 32 ticks; the change at 120 tries at
  // once and backs off anew; the tap at 160 tries at the next tick, and succeeds.
  EXPECT_EQ(tries, (std::vector<std::uint64_t>{2, 4, 8, 16, 32, 64, 96, 120, 122, 126, 134, 150, 160}));
  EXPECT_NE(second, 0u);
  EXPECT_EQ(afterTap, sub);
}

// While the session is locked (or the UAC or Ctrl+Alt+Del screen is up) there is no foreground
// window: the correction neither asks nor lifts anything. The unlock puts the overlay back on top
// and corrects at once.
TEST_P(Foreground, NoForegroundWindowWhileLockedNothingIsTriedAndTheUnlockCorrectsAtOnce) {
  std::size_t requests = 0, locks = 0, nulls = 0;
  auto probes = [this] {
    std::size_t n = 0;
    for (const auto& e : desk.MessagesTo(main)) n += e.Msg == os::WM_NULL;
    return n;
  };
  AtTick(2, -10, [&] {
    desk.LockSession();
    requests = desk.ForegroundRequests().size();
    locks = desk.LockChanges().size();
    nulls = probes();
  });
  std::size_t requestsLocked = 0, locksLocked = 0, nullsLocked = 0;
  os::HWND probe = 0;
  AtTick(30, -50, [&] {
    requestsLocked = desk.ForegroundRequests().size() - requests;
    locksLocked = desk.LockChanges().size() - locks;
    nullsLocked = probes() - nulls;
    // Meanwhile another stay-on-top window came up over the overlay, and the user's desktop has
    // another program in front.
    probe = desk.AddForeignWindow("Probe", {0, 0, 200, 200}, true, true);
    desk.ForceForeground(Other());
    desk.UnlockSession();
  });
  std::vector<os::HWND> order;
  os::HWND overlay = 0;
  std::size_t requestsAtUnlock = 0;
  AtTick(30, -40, [&] {
    order = desk.ZOrder();
    overlay = Overlay();
    requestsAtUnlock = desk.ForegroundRequests().size() - requests;
  });
  AtTick(30, 0, [this] { desk.RequestClose(Overlay()); });
  Run();
  EXPECT_EQ(requestsLocked, 0u);
  EXPECT_EQ(locksLocked, 0u);
  EXPECT_EQ(nullsLocked, 0u) << "not even the probe";
  ASSERT_FALSE(order.empty());
  EXPECT_NE(probe, 0u);
  EXPECT_EQ(order.front(), overlay);
  EXPECT_GT(requestsAtUnlock, 0u) << "the unlock ran the correction at once";
}

// Keys go to the inner window whether it is in front or not: here another program keeps the
// foreground (it locked it with LockSetForegroundWindow, which Windows keeps against a tap that
// does not activate; Wine's rules know no such lock, and the correction succeeds there).
TEST_P(Foreground, KeysReachTheInnerWindowWhileAnotherProgramKeepsTheForeground) {
  Settings({"Activate on tap=0"});
  desk.SetAttachFails(true);
  AtTick(1, -10, [this] {
    desk.ForceForeground(Other());
    desk.LockSetForegroundWindow(true);
  });
  desk.At(1200, [this] { TapBall(); });
  desk.At(1250, [this] { Tap(frmVelto->keyBoard->Keys(3, 1)); });
  desk.At(1300, [this] { Tap(frmVelto->keyBoard->Keys(3, 2)); });
  os::HWND front = 0;
  desk.At(1500, [&] { front = desk.GetForegroundWindow(); });
  CloseAt(1600);
  Run();
  Keys want;
  for (char code : {'q', 'w'})
    for (const auto& m : Three(code)) want.push_back(m);
  EXPECT_EQ(OverlayRun::Typed(sub), want);
  EXPECT_EQ(front, UnderWindows() ? other : sub);
}

VELTO_UNDER_BOTH_PROFILES(Foreground);
VELTO_UNDER_BOTH_PROFILES(FirstTick);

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
  // These positions are relative to the overlay's client area. The width is 795 - 45 and the
  // height 445 - 195.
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
  // Shift and Caps also send three messages, with character 0. Shift turns the next q into Q, and
  // Caps leaves backspace and space as they are.
  for (char code : {'q', '\0', 'Q', '\0', '\b', ' '})
    for (const auto& m : Three(code)) want.push_back(m);
  EXPECT_EQ(Typed(), want);
}

TEST_F(OverlayTest, ATapSurvivesLosingTheCaptureInTheMiddle) {
  Remember();
  desk.At(1000, [this] { TapBall(); });
  std::pair<int, int> at;
  desk.At(1100, [&] {
    // The position is worked out once at the press and reused for the release, so both hit the
    // same spot on the key.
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
    // The 1 claims that the left button is held, although no button of the simulated desktop is
    // down. A point 5 pixels in from the key's corner lies on the key.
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
  // Takes its snapshot at the moment the Enter key-down is delivered, which proves the order;
  // checking after the run would only show that both things happened. The starting values fail the
  // checks if no Enter ever arrives.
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
  // The configured corner moves the overlay to 102, 52 but must not be added to the keyboard's
  // position a second time.
  EXPECT_EQ(kl, 25);
  EXPECT_EQ(kt, 125);
  EXPECT_EQ(overlay, (os::RECT{102, 52, 102 + 797, 52 + 447}));
}

// Keyboard sizes are the client size less 45 and 195, never below 0: 635 and 395 give 590 and 200,
// while 44 and 194 would give -1 each and so give 0. The client is 5 less than the main window,
// but its width does not drop below the folded 32, which is why a main window 30 wide gives 32 and
// not 25.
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
    // The move at 850 comes after the program has placed its window and before the first tick, so
    // it is not overwritten and the tick at 920 sees it.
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
    // A client rectangle starts at 0, 0, so its right and bottom are the width and height.
    EXPECT_EQ(client.Right, r.ClientW);
    EXPECT_EQ(client.Bottom, r.ClientH);
    EXPECT_EQ(kw, r.KeyW);
    EXPECT_EQ(kh, r.KeyH);
    // Even a keyboard of size 0 by 0 counts as shown, so the next tap on the ball folds again.
    EXPECT_TRUE(reachable);
  }
}

}  // namespace
}  // namespace velto_test
