// The overlay against what the screen and the system do to it: minimising, hiding, leaving the
// stay-on-top band, the system's move and size commands, monitor edges, and sizes it never asked for.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/unit/OverlayFixture.h"

namespace velto_test {
namespace {

// The default navigation program is attached at 821; tracking ticks come at 920, 1020, 1120...
constexpr std::uint64_t kSettled = 1000;

// Right and bottom are exclusive in the rectangles of these tests, so a folded overlay of {2, 2,
// 36, 36} is 34 pixels wide and the last column of this screen is 1023.
constexpr os::RECT kScreen{0, 0, 1024, 768};

// Tests with a table of rows build their own OverlayRun for each row, since a run goes from the
// program's start to its end and can't be used twice. The single-case tests use the fixture's own
// desktop through desk, Run and CloseAt.
class Screen : public OverlayFixture {
 protected:
  // Makes the navigation program known before the test body runs. Without it the launch at
  // start-up finds no program, and the overlay never reaches the attached state that kSettled
  // assumes.
  void SetUp() override { RegisterNav(); }

  // Dereferences the lookup unchecked, so call it only while the overlay's window exists, which
  // here means from inside a desk.At callback and not after Run has returned.
  const sim::Window& Own() const { return *desk.GetWindow(Overlay()); }
};

// Touching edges count as inside: a key whose Right is 1024 lies on a screen whose Right is 1024.
bool Inside(const os::RECT& r, const os::RECT& area) {
  return r.Left >= area.Left && r.Top >= area.Top && r.Right <= area.Right && r.Bottom <= area.Bottom;
}

// Every visible key of the keyboard, on the screen.
std::vector<os::RECT> KeyRects(const OverlayRun& run) {
  std::vector<os::RECT> out;
  const TKeyboard* kb = frmVelto->keyBoard;
  // The client area's place on the screen; the keys know their places only relative to the form,
  // so this is added to each of them below.
  const os::RECT c = run.Client();
  for (int i = 0; i < kb->ControlCount(); ++i) {
    const gui::TControl* key = kb->Controls(i);
    // Hidden controls have a rectangle too, but nobody can tap them, so they must not count when
    // the keys are checked against the work area.
    if (!key->Visible()) continue;
    int x = 0, y = 0;
    // Fills x and y through its reference parameters, with the key's place counted from the form's
    // origin and not from its direct parent.
    key->WindowOrigin(x, y);
    out.push_back({c.Left + x, c.Top + y, c.Left + x + key->Width(), c.Top + y + key->Height()});
  }
  return out;
}

// ---- Minimising ----

TEST_F(Screen, AMinimiseIsUndoneAtOnceWithoutActivationFoldedAtItsCornerOnTopAndTheBallStillUnfolds) {
  // The first two really minimise the window. The third only sends the WM_SIZE message that
  // reports it, while the window keeps its normal state.
  enum How { kTaskbar, kShowWindow, kForgedReport };
  struct Row {
    const char* Name;
    std::vector<std::string> Settings;
    How By;
    bool Twice;  // a second minimise 10 ms after the first, while the first undo's quiet lasts
    std::uint64_t Look;  // how long after the first minimise the overlay is looked at
  } rows[] = {
      {"the taskbar's minimise", {}, kTaskbar, false, 1},
      {"another program's ShowWindow", {}, kShowWindow, false, 1},
      {"another program's ShowWindow, tracking off", {"Window search update=0"}, kShowWindow, false, 1},
      {"another program's ShowWindow twice", {}, kShowWindow, true, 120},
      {"another program's WM_SIZE saying minimised of a window that is not", {}, kForgedReport, false, 1},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.Name);
    OverlayRun run;
    run.Settings(r.Settings);
    run.RegisterNav();
    // These start at the failing values, so a look that never took place fails the test instead of
    // passing unnoticed.
    bool iconicAfter = true, onTop = false;
    os::HWND foregroundBefore = 0, foregroundAfter = 0;
    os::RECT after{}, unfolded{};
    auto minimise = [&] {
      switch (r.By) {
        case kTaskbar: run.desk.Minimize(run.Overlay()); break;
        case kShowWindow: run.desk.ShowWindow(run.Overlay(), os::SW_MINIMIZE); break;
        case kForgedReport: run.desk.SendMessageA(run.Overlay(), os::WM_SIZE, os::SIZE_MINIMIZED, 0); break;
      }
    };
    // The foreground window has to be read before the minimise, as the later comparison is about
    // what the undo did to it.
    run.desk.At(kSettled, [&] {
      foregroundBefore = run.desk.GetForegroundWindow();
      minimise();
    });
    // In the row with two, the second minimise comes at 1010 and the look at 1120. It shows that a
    // minimise arriving shortly after an undo is not lost, only answered later.
    if (r.Twice) run.desk.At(kSettled + 10, minimise);
    // With a Look of 1 this runs at 1001, ahead of the tracking tick at 1020, so the restored
    // state can't be the tick's work.
    run.desk.At(kSettled + r.Look, [&] {
      iconicAfter = run.desk.IsIconic(run.Overlay());
      after = run.OverlayRect();
      onTop = run.desk.ZOrder().front() == run.Overlay();
      foregroundAfter = run.desk.GetForegroundWindow();
      // Must stay last in this callback: the tap unfolds the overlay and would change the
      // rectangle read above.
      run.TapBall();
    });
    run.desk.At(kSettled + r.Look + 20, [&] { unfolded = run.OverlayRect(); });
    run.CloseAt(kSettled + r.Look + 100);
    run.Run();
    EXPECT_FALSE(iconicAfter);
    // The navigation window's corner is at 0, 0; the overlay sits 2 pixels in from it and is 34
    // pixels on a side when folded.
    EXPECT_EQ(after, (os::RECT{2, 2, 36, 36})) << "folded at the corner of the navigation window";
    EXPECT_TRUE(onTop);
    // Gives the next check its meaning. Had the overlay been in the foreground already, an
    // unchanged foreground would prove nothing.
    EXPECT_NE(foregroundBefore, run.Overlay());
    EXPECT_EQ(foregroundAfter, foregroundBefore) << "restored without taking the foreground";
    EXPECT_EQ(unfolded, (os::RECT{2, 2, 2 + 797, 2 + 447})) << "a tap on the ball unfolds";
  }
}

// ---- Hidden or taken out of the stay-on-top band by another program ----

TEST_F(Screen, AHideOrALossOfStayOnTopIsUndoneAtOnceWithoutActivationFoldedAtItsCornerAndTheBallStillUnfolds) {
  // Two ways to hide the window and one that leaves it visible but lets ordinary windows cover it.
  enum How { kShowWindowHide, kSetWindowPosHide, kNoTopMost };
  struct Row {
    const char* Name;
    std::vector<std::string> Settings;
    How By;
  } rows[] = {
      {"ShowWindow(SW_HIDE)", {}, kShowWindowHide},
      {"ShowWindow(SW_HIDE), tracking off", {"Window search update=0"}, kShowWindowHide},
      {"SetWindowPos(SWP_HIDEWINDOW)", {}, kSetWindowPosHide},
      {"SetWindowPos(SWP_HIDEWINDOW), tracking off", {"Window search update=0"}, kSetWindowPosHide},
      {"SetWindowPos(HWND_NOTOPMOST)", {}, kNoTopMost},
      {"SetWindowPos(HWND_NOTOPMOST), tracking off", {"Window search update=0"}, kNoTopMost},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.Name);
    OverlayRun run;
    run.Settings(r.Settings);
    run.RegisterNav();
    bool visible = false, topMost = false, firstOnTop = false;
    os::HWND foregroundBefore = 0, foregroundAfter = 0;
    os::RECT after{}, unfolded{};
    run.desk.At(kSettled, [&] {
      foregroundBefore = run.desk.GetForegroundWindow();
      // With place, size and activation held, each SetWindowPos below changes one thing alone: the
      // visibility or the stay-on-top band.
      constexpr os::UINT kKeep = os::SWP_NOMOVE | os::SWP_NOSIZE | os::SWP_NOACTIVATE;
      switch (r.By) {
        case kShowWindowHide: run.desk.ShowWindow(run.Overlay(), os::SW_HIDE); break;
        case kSetWindowPosHide:
          // SWP_NOZORDER makes the system ignore the second argument, so the 0 there does not move
          // the window in the order.
          run.desk.SetWindowPos(run.Overlay(), 0, 0, 0, 0, 0, kKeep | os::SWP_NOZORDER | os::SWP_HIDEWINDOW);
          break;
        // SWP_NOZORDER is left out here on purpose of the call: with it HWND_NOTOPMOST would be
        // ignored and the window would stay in its band.
        case kNoTopMost: run.desk.SetWindowPos(run.Overlay(), os::HWND_NOTOPMOST, 0, 0, 0, 0, kKeep); break;
      }
    });
    // Looks at 1001, before the tick at 1020. The rows with tracking off have no such tick at all
    // and expect the same result.
    run.desk.At(kSettled + 1, [&] {
      visible = run.desk.IsWindowVisible(run.Overlay());
      topMost = run.desk.IsWindowTopMost(run.Overlay());
      // Being in the stay-on-top band is not enough, as another window of that band could still
      // lie above; this asks for the very first place.
      firstOnTop = run.desk.ZOrder().front() == run.Overlay();
      after = run.OverlayRect();
      foregroundAfter = run.desk.GetForegroundWindow();
      run.TapBall();
    });
    run.desk.At(kSettled + 21, [&] { unfolded = run.OverlayRect(); });
    run.CloseAt(kSettled + 100);
    run.Run();
    EXPECT_TRUE(visible);
    EXPECT_TRUE(topMost);
    EXPECT_TRUE(firstOnTop);
    EXPECT_EQ(after, (os::RECT{2, 2, 36, 36})) << "folded at the corner of the navigation window";
    EXPECT_NE(foregroundBefore, run.Overlay());
    EXPECT_EQ(foregroundAfter, foregroundBefore) << "shown without taking the foreground";
    EXPECT_EQ(unfolded, (os::RECT{2, 2, 2 + 797, 2 + 447})) << "a tap on the ball unfolds";
  }
}

// The counterpart of the test above: a hide through the form's own Hide must last. The look at
// 1300 comes after the ticks at 1020, 1120 and 1220, any of which could have brought the window
// back.
TEST_F(Screen, TheProgramsOwnHideIsNotUndone) {
  bool visible = true;
  desk.At(kSettled, [] { frmVelto->Hide(); });
  desk.At(kSettled + 300, [&] { visible = desk.IsWindowVisible(Overlay()); });
  CloseAt(kSettled + 400);
  Run();
  EXPECT_FALSE(visible);
}

// Compares the window's query counter at 1000 and at 2000, with the ticks from 1020 to 1920 in
// between. The tap at 1300 unfolds the overlay, and the move at 1600 gives the tick at 1620
// something to follow.
TEST_F(Screen, TheTrackingTickAsksNothingOfTheOverlaysOwnWindow) {
  int before = -1, after = -1;
  desk.At(kSettled, [this, &before] { before = Own().Queries; });
  desk.At(kSettled + 300, [this] { TapBall(); });
  desk.At(kSettled + 600, [this] { desk.MoveForeign(frmVelto->MainWnd(), {40, 50, 840, 500}); });
  desk.At(kSettled + 1000, [this, &after] { after = Own().Queries; });
  CloseAt(kSettled + 1100);
  Run();
  EXPECT_EQ(after - before, 0) << "ten ticks, folded and unfolded, one of them following";
}

// ---- The system's move and size commands ----

TEST_F(Screen, AMoveOrSizeCommandFromAnotherProgramIsRefusedAndTheNextTapOnTheBallUnfolds) {
  struct Row {
    const char* Name;
    os::WPARAM Command;
    // A sent message is handled before the call returns, a posted one waits in the overlay's
    // queue; the refusal has to hold on both ways.
    bool Sent;
  } rows[] = {
      {"SC_MOVE posted", os::SC_MOVE, false},
      {"SC_MOVE sent", os::SC_MOVE, true},
      {"SC_SIZE posted", os::SC_SIZE, false},
      {"a caption drag (SC_MOVE | HTCAPTION) posted", os::SC_MOVE | 2, false},
      {"SC_MAXIMIZE, as before", 0xF030, false},
      {"SC_KEYMENU, as before", 0xF100, false},
      {"SC_RESTORE, as before", 0xF120, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.Name);
    OverlayRun run;
    run.RegisterNav();
    os::RECT unfolded{};
    run.desk.At(kSettled, [&] {
      if (r.Sent)
        run.desk.SendMessageA(run.Overlay(), os::WM_SYSCOMMAND, r.Command, 0);
      else
        run.desk.PostMessageA(run.Overlay(), os::WM_SYSCOMMAND, r.Command, 0);
    });
    // Only 5 ms after the command and tapped once. On Windows the default answer to SC_MOVE or
    // SC_SIZE is a modal loop that takes the mouse, and this tap would then go to the loop and not
    // to the ball.
    run.desk.At(kSettled + 5, [&] { run.TapBall(); });
    run.desk.At(kSettled + 20, [&] { unfolded = run.OverlayRect(); });
    run.CloseAt(kSettled + 100);
    run.Run();
    EXPECT_EQ(run.desk.SizeMoveLoop(), 0u) << "no loop of the system's runs";
    EXPECT_EQ(unfolded, (os::RECT{2, 2, 2 + 797, 2 + 447})) << "the first tap on the ball unfolds";
  }
}

// ---- Staying on the screen ----

TEST_F(Screen, TheFoldedBallMovesOnlyAsFarAsItMustToLieOnTheMonitorOfTheNavigationWindow) {
  // Shares the edge at x = 1024 with the first monitor, so a ball pushed off one of them could
  // land on the other.
  const os::RECT second{1024, 0, 2048, 768};
  struct Row {
    const char* Name;
    int Left, Top;  // the configured place of the navigation windows
    // The window may hang over a little: its corner goes to -1 at the left and top, and its far
    // edge to 2 pixels past the monitor at the right and bottom. With Window left=-30 the corner
    // would be at -28 and moves to -1; with Window top=750 it would be at 752 and moves up to 736.
    os::RECT Folded;
  } rows[] = {
      {"on the screen", 0, 0, {2, 2, 36, 36}},
      {"ball just on the screen at the left", -3, 0, {-1, 2, 33, 36}},
      {"off at the left", -30, 0, {-1, 2, 33, 36}},
      {"off at the top", 0, -30, {2, -1, 36, 33}},
      {"off at both", -30, -30, {-1, -1, 33, 33}},
      {"off at the bottom", 0, 750, {2, 736, 36, 770}},
      {"on the second monitor", 1100, 0, {1102, 2, 1136, 36}},
      {"off the second monitor's right: kept on that one", 2030, 0, {2016, 2, 2050, 36}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.Name);
    OverlayRun run;
    run.desk.AddMonitor(kScreen);
    run.desk.AddMonitor(second);
    run.Settings({"Window left=" + std::to_string(r.Left), "Window top=" + std::to_string(r.Top)});
    run.RegisterNav();
    // Three ways to the same place, each read on its own: the placing at start-up, a tracking
    // tick, and folding by a tap.
    os::RECT atStart{}, tracked{}, refolded{};
    // After the attachment at 821 but before the first tick at 920, so this still shows what the
    // start-up did.
    run.desk.At(900, [&] { atStart = run.OverlayRect(); });
    run.desk.At(kSettled, [&] {
      tracked = run.OverlayRect();
      run.TapBall();
    });
    // The second tap folds again, and the result must be the corrected corner, not the one taken
    // straight from the navigation window.
    run.desk.At(kSettled + 20, [&] { run.TapBall(); });
    run.desk.At(kSettled + 40, [&] { refolded = run.OverlayRect(); });
    run.CloseAt(kSettled + 100);
    run.Run();
    EXPECT_EQ(atStart, r.Folded) << "placed at start-up";
    EXPECT_EQ(tracked, r.Folded) << "re-anchored by the tracking";
    EXPECT_EQ(refolded, r.Folded) << "folded by the ball";
  }
}

TEST_F(Screen, UnfoldedEveryKeyLiesOnTheWorkAreaShiftedTheLeast) {
  struct Row {
    const char* Name;
    std::vector<std::string> Settings;
    os::RECT Work;
    int ShiftX, ShiftY;  // -1: the keys end up touching that edge of the work area; 0: no shift
  } rows[] = {
      {"on the screen", {}, kScreen, 0, 0},
      {"left and top off: the ball's shift is enough", {"Window left=-30", "Window top=-30"}, kScreen, 0, 0},
      {"keys past the bottom", {"Window top=400"}, kScreen, 0, -1},
      {"keys past the right", {"Window left=300"}, kScreen, -1, 0},
      {"keys past the bottom and the right", {"Window left=300", "Window top=400"}, kScreen, -1, -1},
      {"keys over the taskbar", {"Window top=360"}, {0, 0, 1024, 728}, 0, -1},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.Name);
    OverlayRun run;
    run.desk.AddMonitor(kScreen, r.Work);
    run.Settings(r.Settings);
    run.RegisterNav();
    os::RECT folded{}, unfolded{};
    std::vector<os::RECT> keys;
    run.desk.At(kSettled, [&] {
      folded = run.OverlayRect();
      run.TapBall();
    });
    run.desk.At(kSettled + 20, [&] {
      unfolded = run.OverlayRect();
      keys = KeyRects(run);
    });
    run.CloseAt(kSettled + 100);
    run.Run();
    ASSERT_FALSE(keys.empty());
    // Grows into the rectangle around all visible keys. Only its Right and Bottom are read, to see
    // where the keys end.
    os::RECT all{};
    for (const os::RECT& k : keys) {
      EXPECT_TRUE(Inside(k, r.Work)) << k.Left << "," << k.Top << "," << k.Right << "," << k.Bottom;
      all = os::UnionRect(all, k);
    }
    // Without a shift the unfolded window keeps the folded one's corner. In the row with -30 and
    // -30 that is the already corrected corner, not the configured one.
    if (r.ShiftX == 0) {
      EXPECT_EQ(unfolded.Left, folded.Left);
    } else {
      EXPECT_LT(unfolded.Left, folded.Left);
      // Equality catches a shift that goes too far, which the check of the single keys would let
      // through. With Window left=300 the window would run from 302 to 1099; it moves left just
      // until the last key ends at 1024.
      EXPECT_EQ(all.Right, r.Work.Right) << "no further than needed";
    }
    if (r.ShiftY == 0) {
      EXPECT_EQ(unfolded.Top, folded.Top);
    } else {
      EXPECT_LT(unfolded.Top, folded.Top);
      EXPECT_EQ(all.Bottom, r.Work.Bottom) << "no further than needed";
    }
    // Moving is the only remedy allowed; a window made smaller to fit would pass the checks above
    // and fail here.
    EXPECT_EQ(unfolded.Right - unfolded.Left, 797) << "the size is the described one";
    EXPECT_EQ(unfolded.Bottom - unfolded.Top, 447);
  }
}

// ---- One move, and no size the overlay did not ask for ----

TEST_F(Screen, FoldingUnfoldingAndReAnchoringAreOneMoveEach) {
  std::vector<int> moves;
  std::vector<os::RECT> rects;
  int before = 0;
  // Counts the window's moves from just before the action until 10 ms later, then notes the
  // rectangle. The action is copied into the callback because the parameter is gone by the time
  // the callback runs; the vectors are captured by reference and outlive Run. Keep the steps more
  // than 10 ms apart, as they share the variable before.
  auto step = [&](std::uint64_t t, std::function<void()> action) {
    desk.At(t, [&, action] {
      before = Own().Moves;
      action();
    });
    desk.At(t + 10, [&] {
      moves.push_back(Own().Moves - before);
      rects.push_back(OverlayRect());
    });
  };
  step(kSettled, [this] { TapBall(); });
  step(kSettled + 30, [this] { TapBall(); });
  step(kSettled + 60, [this] { TapBall(); });
  // Enter folds the overlay as the ball does, and this too must be a single move.
  step(kSettled + 90, [this] { Tap(frmVelto->keyBoard->EnterKey()); });
  // The tick at 1220 re-anchors at the new corner.
  step(1215, [this] { desk.MoveForeign(frmVelto->MainWnd(), {40, 50, 840, 500}); });
  // Unfolded there, and the tick at 1320 folds at another corner: place and size change together.
  step(1230, [this] { TapBall(); });
  // Its window of 1315 to 1325 holds just the tick at 1320. Setting the place and the size in two
  // calls would count as 2 here.
  step(1315, [this] { desk.MoveForeign(frmVelto->MainWnd(), {10, 20, 810, 470}); });
  CloseAt(1400);
  Run();
  EXPECT_EQ(moves, (std::vector<int>{1, 1, 1, 1, 1, 1, 1}));
  // The corners follow the navigation window with 2 pixels added: 40, 50 gives 42, 52, and 10, 20
  // gives 12, 22.
  EXPECT_EQ(rects, (std::vector<os::RECT>{{2, 2, 799, 449},
                                          {2, 2, 36, 36},
                                          {2, 2, 799, 449},
                                          {2, 2, 36, 36},
                                          {42, 52, 76, 86},
                                          {42, 52, 839, 499},
                                          {12, 22, 46, 56}}));
}

TEST_F(Screen, ARectangleTheSystemImposedIsPutBackAtOnce) {
  struct Row {
    const char* Name;
    std::vector<std::string> Settings;
    bool Unfold;
    os::RECT Imposed;
    os::RECT Asked;
  } rows[] = {
      {"folded, left as a strip", {}, false, {2, 2, 36, 449}, {2, 2, 36, 36}},
      {"folded, moved", {}, false, {300, 200, 334, 234}, {2, 2, 36, 36}},
      {"folded, moved and resized together", {}, false, {300, 200, 400, 260}, {2, 2, 36, 36}},
      {"folded, tracking off", {"Window search update=0"}, false, {2, 2, 36, 449}, {2, 2, 36, 36}},
      {"unfolded, shrunk", {}, true, {2, 2, 36, 449}, {2, 2, 799, 449}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.Name);
    OverlayRun run;
    run.Settings(r.Settings);
    run.RegisterNav();
    // At 990, so the overlay is unfolded and at rest before the rectangle is imposed at 1000.
    if (r.Unfold) run.desk.At(kSettled - 10, [&] { run.TapBall(); });
    os::RECT imposed{}, back{};
    bool shown = false;
    run.desk.At(kSettled, [&] {
      run.desk.Impose(run.Overlay(), r.Imposed);
      // Read in the same callback, to show that the imposed rectangle really was in force for a
      // moment and that the put-back had something to undo.
      imposed = run.OverlayRect();
    });
    // One millisecond later and ahead of the tick at 1020; the row with tracking off shows as well
    // that no tick is needed.
    run.desk.At(kSettled + 1, [&] {
      back = run.OverlayRect();
      shown = frmVelto->keyBoard->Visible();
    });
    run.CloseAt(kSettled + 100);
    run.Run();
    EXPECT_EQ(imposed, r.Imposed);
    EXPECT_EQ(back, r.Asked);
    EXPECT_EQ(shown, r.Unfold) << "folded or unfolded as before";
  }
}

// A window manager that gives its own rectangle again after each put-back is answered at the pace
// of a tick, not as fast as the messages go.
TEST_F(Screen, AWindowManagerThatInsistsIsAnsweredAtMostEveryTenthOfASecond) {
  // Imposes the strip 300 times, once a millisecond from 1000 to 1299.
  for (std::uint64_t t = kSettled; t < kSettled + 300; ++t)
    desk.At(t, [this] { desk.Impose(Overlay(), {2, 2, 36, 449}); });
  int before = 0, after = 0;
  os::RECT end{};
  desk.At(kSettled - 1, [&] { before = Own().Moves; });
  desk.At(kSettled + 350, [&] { after = Own().Moves; });
  desk.At(kSettled + 450, [&] { end = OverlayRect(); });
  CloseAt(kSettled + 500);
  Run();
  // At least 3 means the overlay does not give up, at most 4 that it keeps the pace: answers 100
  // ms apart fit 3 or 4 times around the 300 ms. The 300 impositions are not in this count, or it
  // would be far higher.
  EXPECT_GE(after - before, 3);
  EXPECT_LE(after - before, 4);
  EXPECT_EQ(end, (os::RECT{2, 2, 36, 36})) << "back to what it asked once the manager gives in";
}

}  // namespace
}  // namespace velto_test
