// Keyboard opens=caret (the keyboard unfolds while the inner navigation window shows a text caret,
// and folds when it goes), Key beep, and the simulated desktop's carets they rest on.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tests/unit/OverlayFixture.h"

namespace velto_test {
namespace {

// ---- The simulated desktop's carets ----

TEST(SimCaret, OneCaretAThreadMadeHiddenShownByAsManyShowsAsHidesGoneWithItsWindow) {
  // The caret is asked about by thread, so the test walks one thread's caret through its life:
  // none, made hidden, shown, hidden twice, replaced by another window's, destroyed, and lost with
  // the window that had it. Each step starts from the state the step before it left, so their
  // order matters.
  sim::SimDesktop desk;
  desk.StartProgram({});
  desk.RunUntil(1000);
  const os::HWND main = desk.FindWindowA("QUE_SUBAPP_WND_CLASS", nullptr);
  const os::HWND sub = desk.FindWindowA("CDP_FIELD_WND", nullptr);
  ASSERT_NE(sub, 0u);
  // The caret later made in the main window is read through this same thread id, so the test
  // relies on both windows belonging to one thread.
  const os::DWORD thread = desk.GetWindowThreadProcessId(sub, nullptr);
  struct State {
    os::HWND Window;
    bool Shown;
  };
  auto state = [&] {
    os::GUITHREADINFO info;
    EXPECT_TRUE(desk.GetGUIThreadInfo(thread, &info));
    return State{info.hwndCaret, (info.flags & os::GUI_CARETBLINKING) != 0};
  };
  // Window and visibility are compared together: a hidden caret still names its window, while a
  // missing one reads as window 0.
  auto is = [&](os::HWND w, bool shown) {
    const State s = state();
    return s.Window == w && s.Shown == shown;
  };
  EXPECT_TRUE(is(0, false)) << "no caret before one is made";
  EXPECT_FALSE(desk.ShowCaret(sub)) << "nothing to show";
  EXPECT_TRUE(desk.CreateCaret(sub, 2, 18));
  EXPECT_TRUE(is(sub, false)) << "made hidden";
  EXPECT_TRUE(desk.SetCaretPos(sub, 40, 7));
  EXPECT_TRUE(desk.ShowCaret(sub));
  EXPECT_TRUE(is(sub, true));
  os::GUITHREADINFO info;
  desk.GetGUIThreadInfo(thread, &info);
  // The rectangle is the position plus the size given to CreateCaret: 40 + 2 = 42 to the right, 7
  // + 18 = 25 at the bottom.
  EXPECT_EQ(info.rcCaret, (os::RECT{40, 7, 42, 25}));
  EXPECT_FALSE(desk.HideCaret(main)) << "only the window that has it hides it";
  // The refused hide by the main window must not count. From shown, these two hides take the count
  // to 2, the next show leaves 1, still hidden, and the one after it reaches 0.
  EXPECT_TRUE(desk.HideCaret(sub));
  EXPECT_TRUE(desk.HideCaret(sub));
  EXPECT_TRUE(desk.ShowCaret(sub));
  EXPECT_TRUE(is(sub, false)) << "two hides need two shows";
  EXPECT_TRUE(desk.ShowCaret(sub));
  EXPECT_TRUE(is(sub, true));
  EXPECT_TRUE(desk.CreateCaret(main, 2, 18));
  EXPECT_TRUE(is(main, false)) << "a new caret replaces the thread's one, hidden";
  EXPECT_TRUE(desk.DestroyCaret(main));
  EXPECT_TRUE(is(0, false));
  // The handle has to be kept from here, since FindWindowA looks at top-level windows only and
  // cannot find the field again.
  const os::HWND field = desk.AddChildWindow(sub, "Edit", {10, 10, 200, 40});
  EXPECT_TRUE(desk.IsChild(sub, field));
  EXPECT_FALSE(desk.IsChild(main, field));
  EXPECT_EQ(desk.FindWindowA("Edit", nullptr), 0u) << "a child is no top-level window";
  desk.CreateCaret(field, 2, 18);
  desk.ShowCaret(field);
  EXPECT_TRUE(is(field, true));
  // Only the parent is destroyed here, while the caret is in its child, so the checks below cover
  // the window going and the caret going with it.
  desk.DestroyForeign(sub);
  EXPECT_EQ(desk.GetWindow(field), nullptr) << "the children go with their parent";
  EXPECT_TRUE(is(0, false)) << "and the caret with its window";
  EXPECT_FALSE(desk.GetGUIThreadInfo(0x7777, &info)) << "no such thread";
}

// ---- The overlay ----

// What a row does at a time; the navigation windows are there and tracked from about 900 ms.
struct Step {
  // Milliseconds of simulated time, the same clock that Expect::At uses.
  std::uint64_t At;
  std::function<void(OverlayRun&)> Do;
};
// Whether the keyboard is to be unfolded at a time.
struct Expect {
  std::uint64_t At;
  bool Unfolded;
};

// Looked up anew at each call, because the rows of steps are built before the run they act on
// exists.
os::HWND Sub(OverlayRun& r) { return r.desk.FindWindowA("CDP_FIELD_WND", nullptr); }
// A caret is made hidden, so making it is not enough. Each call makes a new one, which drops any
// hides left over from the last.
void ShowCaretIn(OverlayRun& r, os::HWND w) {
  r.desk.CreateCaret(w, 2, 18);
  r.desk.ShowCaret(w);
}
Step CaretShown(std::uint64_t t) {
  return {t, [](OverlayRun& r) { ShowCaretIn(r, Sub(r)); }};
}
Step CaretHidden(std::uint64_t t) {
  return {t, [](OverlayRun& r) { r.desk.HideCaret(Sub(r)); }};
}
// Undoes exactly one CaretHidden, as shows and hides are counted; after two hides the caret would
// stay hidden.
Step CaretBack(std::uint64_t t) {
  return {t, [](OverlayRun& r) { r.desk.ShowCaret(Sub(r)); }};
}
// Takes a function rather than a control, because the rows are built before the form of their run
// is there; the control is fetched when the tap happens.
Step Tap(std::uint64_t t, std::function<const gui::TControl*()> what) {
  return {t, [what](OverlayRun& r) { r.Tap(what()); }};
}
const gui::TControl* Ball() { return frmVelto->btnKeyboard; }
const gui::TControl* Space() { return frmVelto->keyBoard->SpaceKey(); }
const gui::TControl* Enter() { return frmVelto->keyBoard->EnterKey(); }

// Visibility alone is not enough: the width must also exceed 34, which is the width of the folded
// overlay (2 to 36 in desktop_change_test.cpp).
bool Unfolded() {
  const os::RECT r = frmVelto->BoundsRect();
  return frmVelto->keyBoard->Visible() && r.Right - r.Left > 34;
}

// The times allow for ticks of 100 ms at any phase. A caret shown at 2000 is seen by 2100, so 2101
// expects unfolded. One hidden at 3000 is missed once by 3100 and twice by 3200, so 3101 still
// expects unfolded and 3201 folded.
TEST(KeyboardOpens, FollowsTheCaretOfTheInnerWindowExceptWhereTheDriverOrTheKeysSayOtherwise) {
  const std::vector<std::string> caret{"Keyboard opens=caret"};
  struct Row {
    const char* Name;
    std::vector<std::string> Settings;
    sim::NavProgram Nav;
    std::vector<Step> Steps;
    std::vector<Expect> Want;
  } rows[] = {
      {"a caret shown unfolds within a tick, hidden folds at the second tick that misses it",
       caret,
       {},
       {CaretShown(2000), CaretHidden(3000)},
       {{1990, false}, {2101, true}, {2990, true}, {3101, true}, {3201, false}}},
      {"a caret destroyed folds",
       caret,
       {},
       {CaretShown(2000), {3000, [](OverlayRun& r) { r.desk.DestroyCaret(Sub(r)); }}},
       {{2101, true}, {3201, false}}},
      {"a caret hidden for less than a tick (while its program paints) leaves it unfolded",
       caret,
       {},
       // Hidden 95 ms twice, half a tick apart: a look comes in one of them at least, and in
       // neither a second one.
       {CaretShown(2000), CaretHidden(2950), CaretBack(3045), CaretHidden(3200), CaretBack(3295)},
       {{3046, true}, {3296, true}, {3500, true}}},
      {"in any case of the value", {"Keyboard opens=CaReT"}, {}, {CaretShown(2000)}, {{2101, true}}},
      {"a caret made but never shown unfolds nothing",
       caret,
       {},
       {{2000, [](OverlayRun& r) { r.desk.CreateCaret(Sub(r), 2, 18); }}},
       {{2500, false}}},
      {"a caret in a child of the inner window counts",
       caret,
       {},
       {{2000,
         [](OverlayRun& r) {
           ShowCaretIn(r, r.desk.AddChildWindow(Sub(r), "Edit", {10, 10, 200, 40}));
         }}},
       {{2101, true}}},
      {"a caret in the main window does not",
       caret,
       {},
       {{2000, [](OverlayRun& r) { ShowCaretIn(r, r.desk.FindWindowA("QUE_SUBAPP_WND_CLASS", nullptr)); }}},
       {{2500, false}}},
      {"folded by the ball, the same caret leaves it folded; gone and back, it unfolds again",
       caret,
       {},
       {CaretShown(2000), Tap(2500, Ball), CaretHidden(3000), CaretBack(3500)},
       {{2490, true}, {2600, false}, {3400, false}, {3601, true}}},
      {"folded by Enter, the same",
       caret,
       {},
       {CaretShown(2000), Tap(2500, Enter)},
       {{2490, true}, {2600, false}, {3500, false}}},
      {"unfolded by the ball with no caret, it stays unfolded",
       caret,
       {},
       {Tap(2000, Ball)},
       {{2100, true}, {3000, true}}},
      {"a key held keeps it unfolded after the caret went, until the key is let go",
       caret,
       {},
       {CaretShown(2000),
        {2800, [](OverlayRun& r) { r.desk.MouseDown(r.Middle(Space()).first, r.Middle(Space()).second); }},
        CaretHidden(3000),
        {4000, [](OverlayRun& r) { r.desk.MouseUp(r.Middle(Space()).first, r.Middle(Space()).second); }}},
       {{2900, true}, {3990, true}, {4201, false}}},
      {"keys waiting to be delivered keep it unfolded until they are",
       caret,
       [] {
         sim::NavProgram nav;
         // The space tapped at 2800 is held up until about 3800. The caret goes at 3000 and would
         // fold the keyboard by 3200, so unfolded at 3500 and 3700 shows the waiting keys at work,
         // and 4100 comes after their delivery.
         nav.HangOnKeyDown = 2;  // the start-up Escape is the first; the space holds it 1 s
         nav.HangMs = 1000;
         return nav;
       }(),
       {CaretShown(2000), Tap(2800, Space), CaretHidden(3000)},
       {{3500, true}, {3700, true}, {4100, false}}},
      {"with tracking off nothing is watched",
       {"Keyboard opens=caret", "Window search update=0"},
       {},
       {CaretShown(2000)},
       {{3000, false}}},
      {"by default only the ball unfolds it", {}, {}, {CaretShown(2000)}, {{3000, false}}},
      {"an unknown value is the default", {"Keyboard opens=focus"}, {}, {CaretShown(2000)}, {{3000, false}}},
  };
  // Told of the caret's changes as Windows tells them, and not, as under Wine: the ticks alone.
  for (const bool told : {true, false})
    for (const Row& row : rows) {
      SCOPED_TRACE(row.Name);
      SCOPED_TRACE(told ? "caret events told" : "no caret events");
      OverlayRun r;
      r.desk.SetCaretEvents(told);
      r.Settings(row.Settings);
      r.RegisterNav(row.Nav);
      // The step is captured by reference, which holds because the rows outlive the run.
      for (const Step& s : row.Steps) r.desk.At(s.At, [&r, &s] { s.Do(r); });
      // Mismatches are gathered, not asserted on the spot, so one run reports every wrong time;
      // the text names the state found, the opposite of the one wanted.
      std::vector<std::string> wrong;
      for (const Expect& e : row.Want)
        r.desk.At(e.At, [&wrong, e] {
          if (Unfolded() != e.Unfolded)
            wrong.push_back("at " + std::to_string(e.At) + (e.Unfolded ? " folded" : " unfolded"));
        });
      r.CloseAt(6000);
      EXPECT_EQ(r.Run(), 0);
      EXPECT_TRUE(wrong.empty()) << ::testing::PrintToString(wrong);
    }
}

TEST(KeyboardOpens, WhileNothingChangesItAsksOnceATickAndWithTheDefaultNever) {
  for (const char* opens : {"caret", "tap"}) {
    SCOPED_TRACE(opens);
    OverlayRun r;
    r.desk.SetCaretEvents(false);  // as under Wine: the ticks alone
    r.Settings({std::string("Keyboard opens=") + opens});
    r.RegisterNav();
    int at2000 = 0, at12000 = 0;
    // Only the difference between the two readings is compared, so calls made during start-up do
    // not count.
    r.desk.At(2000, [&] { at2000 = r.desk.GUIThreadInfoCalls(); });
    r.desk.At(12000, [&] { at12000 = r.desk.GUIThreadInfoCalls(); });
    r.desk.At(7000, [&] { ShowCaretIn(r, Sub(r)); });
    r.CloseAt(12500);
    EXPECT_EQ(r.Run(), 0);
    // 100 ticks of 100 ms, a caret coming among them.
    EXPECT_EQ(at12000 - at2000, std::string(opens) == "caret" ? 100 : 0);
  }
}

// The shows fall at different phases of a 100 ms tick: if a tick came at 2005, 5 ms after the
// first show, the next one after 3050 would be at 3105, 55 ms late.
TEST(KeyboardOpens, WhereTheSystemTellsOfTheCaretItUnfoldsAtOnceAndNotAtTheNextTick) {
  OverlayRun r;
  r.Settings({"Keyboard opens=caret"});
  r.RegisterNav();
  // Two shows half a tick apart, the caret destroyed between them: the ticks alone cannot be
  // within 10 ms of both.
  const std::uint64_t shows[] = {2000, 3050};
  std::vector<std::uint64_t> after(2, 0);  // ms from each show to the unfolded keyboard; 0: not yet
  for (std::size_t i = 0; i < 2; ++i) {
    r.desk.At(shows[i], [&r] { ShowCaretIn(r, Sub(r)); });
    for (std::uint64_t t = shows[i]; t < shows[i] + 150; ++t)
      r.desk.At(t, [&after, &shows, i, t] {
        // The 1 added keeps 0 free to mean "not yet": unfolded in the very millisecond of the show
        // gives 1, and 10 ms later gives 11, the limit checked below.
        if (after[i] == 0 && Unfolded()) after[i] = t - shows[i] + 1;
      });
  }
  r.desk.At(2500, [&r] { r.desk.DestroyCaret(Sub(r)); });
  // Without this check a keyboard still unfolded from the first show would pass the second one at
  // once.
  r.desk.At(2990, [] { EXPECT_FALSE(Unfolded()) << "folded after the caret went"; });
  r.CloseAt(4000);
  EXPECT_EQ(r.Run(), 0);
  for (std::size_t i = 0; i < 2; ++i) {
    // A keyboard that never unfolded leaves 0, which the upper limit alone would let through.
    EXPECT_GT(after[i], 0u) << i;
    EXPECT_LE(after[i], 11u) << i;
  }
}

TEST(KeyBeep, OneSystemDefaultSoundAKeyOnlyWhenSet) {
  for (const bool beep : {true, false}) {
    SCOPED_TRACE(beep);
    OverlayRun r;
    r.Settings({beep ? "Key beep=1" : "Key beep=0"});
    r.RegisterNav();
    os::HWND sub = 0;
    r.desk.At(2000, [&] {
      // Kept for after the run, when Typed needs the window's handle.
      sub = Sub(r);
      r.TapBall();
    });
    for (std::uint64_t t = 2200; t < 2500; t += 100) r.desk.At(t, [&] { r.Tap(Space()); });
    r.desk.At(2600, [&] { r.Tap(frmVelto->keyBoard->LeftShiftKey()); });
    r.CloseAt(3000);
    EXPECT_EQ(r.Run(), 0);
    // Three entries for each of four keys, 12 in all, with the beep on or off, so the sound
    // changes nothing that is typed.
    EXPECT_EQ(r.Typed(sub).size(), 4u * 3u) << "three spaces and a Shift";
    // Four sounds of type 0, one a key with the Shift included; the tap on the ball at 2000 adds
    // none.
    EXPECT_EQ(r.desk.Beeps(), beep ? std::vector<os::UINT>(4, 0) : std::vector<os::UINT>{});
  }
}

}  // namespace
}  // namespace velto_test
