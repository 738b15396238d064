// The simulated desktop's own rules: if they are wrong, every test above them is.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tests/unit/OverlayFixture.h"
#include "sim/Profile.h"
#include "sim/SimDesktop.h"

namespace velto_test {
namespace {

using os::HWND;

// A window of the program itself that records what reaches it.
class Recorder : public os::WindowProc {
 public:
  // Keeps the message and its wParam in arrival order and drops the window and the lParam, so a
  // test that needs coordinates has to read them from the MSG it peeked instead of from got.
  os::LRESULT WindowMessage(HWND, os::UINT msg, os::WPARAM w, os::LPARAM) override {
    got.push_back({msg, w});
    return 0;
  }
  void WindowPaint(os::Canvas&) override { ++paints; }
  // Logs the asked point before answering, so a refused point shows up in tested as well. With
  // solidFrom at its default 0, a point with x of 0 or more counts as solid; with 50, x = 49 lets
  // the tap through and x = 50 takes it.
  bool WindowHitTest(int x, int y) override {
    tested.emplace_back(x, y);
    return x >= solidFrom;
  }
  std::vector<std::pair<os::UINT, os::WPARAM>> got;
  std::vector<std::pair<int, int>> tested;  // the client points the desktop hit-tested
  int paints = 0;
  int solidFrom = 0;
};

// Creates the window and shows it in one go, with r as its handler. The desktop is given the
// address of r, so the recorder has to stay in place while messages may still be dispatched to it.
HWND OwnWindow(sim::SimDesktop& d, Recorder& r, os::RECT rect, bool topMost = false, bool layered = false,
               int border = 0) {
  os::WindowParams p;
  p.ClassName = "Own";
  p.Bounds = rect;
  p.TopMost = topMost;
  p.Layered = layered;
  p.BorderWidth = border;
  HWND h = d.CreateWindowA(p, &r);
  d.ShowWindow(h, os::SW_SHOWNORMAL);
  r.got.clear();  // the show's own report; the tests of changes look at those
  return h;
}

// The program's own window at (10, 20)-(44, 54), shown, made with what `made` sets.
HWND OwnWindowMade(sim::SimDesktop& d, Recorder& r, const std::function<void(os::WindowParams&)>& made) {
  os::WindowParams p;
  p.ClassName = "Own";
  p.Bounds = {10, 20, 44, 54};
  // Runs after the defaults are filled in and before the window exists, so a test can override the
  // class or bounds as well as set creation flags. Unlike OwnWindow, this helper leaves the
  // reports of the first show in the recorder; its callers look for particular messages instead of
  // comparing the whole list.
  made(p);
  HWND h = d.CreateWindowA(p, &r);
  d.ShowWindow(h, os::SW_SHOWNORMAL);
  return h;
}

// Each row is one way in which a request for the foreground is allowed or refused. The first row
// is the baseline: another program in front, a 200000 ms lock and nobody attached, so the request
// fails. The next four change one condition each and succeed, while the last gives every help
// except visibility and still fails.
TEST(SimDesktop, ForegroundRules) {
  struct Row {
    const char* Name;
    bool Hidden;
    bool AttachOwnThread;  // the caller's input attached to the foreground thread
    bool AttachTargetThread;  // the target window's thread attached to it
    os::DWORD LockTimeout;
    bool OwnInFront;  // our own window holds the foreground
    bool Succeeds;
  } rows[] = {
      {"another program in front, lock on", false, false, false, 200000, false, false},
      {"lock timeout 0", false, false, false, 0, false, true},
      {"caller attached", false, true, false, 200000, false, true},
      {"target's thread attached", false, false, true, 200000, false, true},
      {"we hold the foreground", false, false, false, 200000, true, true},
      {"a hidden window never takes it", true, false, false, 0, true, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.Name);
    sim::SimDesktop d;
    Recorder own;
    HWND mine = OwnWindow(d, own, {0, 0, 10, 10});
    HWND other = d.AddForeignWindow("Other", {0, 0, 50, 50});
    HWND target = d.AddForeignWindow("Target", {0, 0, 50, 50}, !r.Hidden);
    // The foreground is forced after all three windows exist, so whatever creating and showing
    // them did to it no longer matters. The row then starts from a known holder: our window or the
    // other program's.
    d.ForceForeground(r.OwnInFront ? mine : other);
    d.SetForegroundLockTimeout(r.LockTimeout);
    os::DWORD otherThread = d.GetWindowThreadProcessId(other, nullptr);
    os::DWORD targetThread = d.GetWindowThreadProcessId(target, nullptr);
    if (r.AttachOwnThread) {
      ASSERT_TRUE(d.AttachThreadInput(sim::SimDesktop::kOwnThread, otherThread, true));
    }
    if (r.AttachTargetThread) {
      ASSERT_TRUE(d.AttachThreadInput(targetThread, otherThread, true));
    }
    EXPECT_EQ(d.SetForegroundWindow(target), r.Succeeds);
    // The return value and the effect are checked apart: a refusal must both report failure and
    // leave the target out of the foreground, and a success must really put it there.
    EXPECT_EQ(d.GetForegroundWindow() == target, r.Succeeds);
  }
}

// An attachment is a state that can be undone once: attach succeeds, the first detach succeeds,
// and a second detach finds nothing to undo and fails. The last lines switch on the failure
// setting and repeat a call that worked a moment earlier, so its failure can come only from the
// setting.
TEST(SimDesktop, AttachThreadInputFailsToItselfAndWhenMadeToFail) {
  sim::SimDesktop d;
  HWND a = d.AddForeignWindow("A", {0, 0, 1, 1});
  HWND b = d.AddForeignWindow("B", {0, 0, 1, 1});
  os::DWORD ta = d.GetWindowThreadProcessId(a, nullptr), tb = d.GetWindowThreadProcessId(b, nullptr);
  EXPECT_FALSE(d.AttachThreadInput(ta, ta, true));
  EXPECT_TRUE(d.AttachThreadInput(ta, tb, true));
  EXPECT_TRUE(d.AttachThreadInput(ta, tb, false));
  EXPECT_FALSE(d.AttachThreadInput(ta, tb, false)) << "not attached any more";
  d.SetAttachFails(true);
  EXPECT_FALSE(d.AttachThreadInput(ta, tb, true));
}

TEST(SimDesktop, LockTimeoutChangesAreRecordedWithTheirFlags) {
  sim::SimDesktop d;
  os::DWORD v = 0;
  // Reading and setting use the pointer argument differently. The read stores the value through
  // it, whereas the set takes the pointer's own bits as the new timeout: nullptr means 0, and the
  // integer 77 cast to a pointer below means 77.
  ASSERT_TRUE(d.SystemParametersInfoA(os::SPI_GETFOREGROUNDLOCKTIMEOUT, 0, &v, 0));
  EXPECT_EQ(v, 200000u);
  d.SystemParametersInfoA(os::SPI_SETFOREGROUNDLOCKTIMEOUT, 0, nullptr, os::SPIF_SENDCHANGE);
  EXPECT_EQ(d.ForegroundLockTimeout(), 0u);
  d.SystemParametersInfoA(os::SPI_SETFOREGROUNDLOCKTIMEOUT, 0, reinterpret_cast<void*>(std::uintptr_t{77}), 0);
  // Only the two sets are expected in the record; the read before them adds nothing. Entries stand
  // in call order, so index 0 is the change to 0 and index 1 the change to 77.
  ASSERT_EQ(d.LockChanges().size(), 2u);
  EXPECT_EQ(d.LockChanges()[0].Value, 0u);
  EXPECT_EQ(d.LockChanges()[0].Flags, os::SPIF_SENDCHANGE);
  EXPECT_EQ(d.LockChanges()[1].Value, 77u);
}

// The order develops as top, b, a after creation, then top, a, b once a is raised, then top, b
// when a is destroyed, and top, c, b when c arrives. New and raised normal windows go to the front
// of their own band, behind the topmost window, and the search returns the first match in that
// order.
TEST(SimDesktop, ZOrderTopmostStaysAboveAndFindWindowWalksIt) {
  sim::SimDesktop d;
  Recorder own;
  HWND top = OwnWindow(d, own, {0, 0, 10, 10}, true);
  HWND a = d.AddForeignWindow("Cls", {0, 0, 10, 10});
  HWND b = d.AddForeignWindow("cls", {0, 0, 10, 10});
  EXPECT_EQ(d.ZOrder().front(), top) << "a newer normal window stays below a topmost one";
  EXPECT_EQ(d.FindWindowA("CLS", nullptr), b) << "class names match without case, first in z order";
  d.BringWindowToTop(a);
  EXPECT_EQ(d.FindWindowA("cls", nullptr), a);
  EXPECT_EQ(d.ZOrder().front(), top);
  EXPECT_EQ(d.FindWindowA("Nope", nullptr), 0u);
  d.DestroyForeign(a);
  EXPECT_EQ(d.FindWindowA("cls", nullptr), b) << "a window gone leaves the walk";
  HWND c = d.AddForeignWindow("CLS", {0, 0, 10, 10});
  EXPECT_EQ(d.FindWindowA("cls", nullptr), c);
  EXPECT_EQ(d.ZOrder(), (std::vector<HWND>{top, c, b}));
}

TEST(SimDesktop, FindWindowMatchesWholeClassNamesWithoutCaseOfLetters) {
  struct Case {
    const char* Class;
    const char* Wanted;
    bool Found;
  };
  // The lengths exercise a comparison that works in blocks of eight as well as one that goes
  // letter by letter: 20 characters are two blocks and a rest of four, 13 are one block and five,
  // and 8 fill one exactly. '[' and '{', or '@' and '`', differ by the same 0x20 bit as upper and
  // lower case letters, so folding that bit without checking for a letter would match them
  // wrongly.
  const Case cases[] = {
      {"QUE_SUBAPP_WND_CLASS", "QUE_SUBAPP_WND_CLASS", true},
      {"QUE_SUBAPP_WND_CLASS", "que_subapp_wnd_class", true},
      {"QUE_SUBAPP_WND_CLASS", "XUE_SUBAPP_WND_CLASS", false},
      {"QUE_SUBAPP_WND_CLASS", "QUE_SUBAPX_WND_CLASS", false},
      {"QUE_SUBAPP_WND_CLASS", "QUE_SUBAPP_WND_CLASX", false},  // only in the last eight
      {"QUE_SUBAPP_WND_CLASS", "QUE_SUBAPP_WND_CLAS", false},
      {"QUE_SUBAPP_WND_CLASS", "QUE_SUBAPP_WND_CLASSES", false},
      {"CDP_FIELD_WND", "CDP_FIELD_WNd", true},
      {"CDP_FIELD_WND", "CDP_FIELD_WNE", false},
      {"12345678", "12345678", true},
      {"12345678", "12345679", false},
      {"Abc", "aBC", true},
      {"Ab[", "aB{", false},  // a case apart, but no letters
      {"A@", "a`", false},
      {"", "", true},
      {"x", "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.Class) + " / " + c.Wanted);
    sim::SimDesktop d;
    HWND h = d.AddForeignWindow(c.Class, {0, 0, 10, 10});
    // Each case has a desktop of its own with one added window, so a match must return exactly
    // that handle and a mismatch 0; no window of an earlier case can answer for it.
    EXPECT_EQ(d.FindWindowA(c.Wanted, nullptr), c.Found ? h : 0u);
  }
}

TEST(SimDesktop, WindowsAreFoundByTheirOwnHandlesOnly) {
  sim::SimDesktop d;
  const HWND a = d.AddForeignWindow("A", {0, 0, 10, 10});
  const HWND b = d.AddForeignWindow("B", {0, 0, 10, 10});
  const HWND c = d.AddForeignWindow("C", {0, 0, 10, 10});
  d.DestroyForeign(b);
  EXPECT_EQ(d.GetWindow(a)->ClassName, "A");
  EXPECT_EQ(d.GetWindow(c)->ClassName, "C");
  // The handles tried are zero, the direct neighbours of a valid one, a destroyed one, one as far
  // past c as c is past a, and the largest value. A lookup that computes a position from the
  // handle must therefore check the remainder, the range and whether the window still exists.
  for (HWND h : {HWND{0}, a - 1, a + 1, b, c + (c - a), ~HWND{0}}) EXPECT_EQ(d.GetWindow(h), nullptr) << h;
  const HWND e = d.AddForeignWindow("E", {0, 0, 10, 10});
  EXPECT_NE(e, b) << "a handle is never given out twice";
  EXPECT_EQ(d.GetWindow(e)->ClassName, "E");
}

// Paints the window it is told to dirty, once, while it paints itself.
class Invalidator : public os::WindowProc {
 public:
  os::LRESULT WindowMessage(HWND, os::UINT, os::WPARAM, os::LPARAM) override { return 0; }
  void WindowPaint(os::Canvas& c) override {
    ++paints;
    // This one fill is what LastPaint is later counted by: a recorded paint of this window holds
    // exactly one operation.
    c.FillRect({0, 0, 1, 1}, 0);
    // The exchange zeroes other before InvalidateRect is entered, so the request is made once even
    // if this window is painted again. Without it, each later paint would dirty the other window
    // anew and the counts in the test would keep growing.
    if (desk != nullptr && other != 0) desk->InvalidateRect(std::exchange(other, 0), nullptr);
  }
  bool WindowHitTest(int, int) override { return true; }
  sim::SimDesktop* desk = nullptr;
  HWND other = 0;
  int paints = 0;
};

// The first peek paints a and then b, and b dirties a after a's turn is over. The second peek
// paints a again and the third paints nothing. Running it with recording on and off shows that the
// number of paints does not depend on whether they are recorded.
TEST(SimDesktop, AnEmptyQueuePaintsWhatIsDirtyAndWhatBecameDirtyMeanwhile) {
  for (bool record : {true, false}) {
    SCOPED_TRACE(record ? "paint recorded" : "paint not recorded");
    sim::SimDesktop d;
    d.SetRecordPaint(record);
    Invalidator first, second;
    os::WindowParams p;
    p.ClassName = "Own";
    p.Bounds = {0, 0, 10, 10};
    p.Visible = true;
    HWND a = d.CreateWindowA(p, &first);  // painted before b: the walk goes by handle
    HWND b = d.CreateWindowA(p, &second);
    second.desk = &d;
    second.other = a;  // dirties a after a's turn
    os::MSG m;
    EXPECT_FALSE(d.PeekMessageA(&m, true));
    EXPECT_EQ(first.paints, 1);
    EXPECT_EQ(second.paints, 1);
    EXPECT_FALSE(d.PeekMessageA(&m, true));
    EXPECT_EQ(first.paints, 2) << "dirtied while another window painted: painted at the next peek";
    EXPECT_EQ(second.paints, 1);
    EXPECT_FALSE(d.PeekMessageA(&m, true));
    EXPECT_EQ(first.paints, 2) << "nothing dirty: nothing painted";
    // a has been painted twice by now, yet one operation is expected: LastPaint holds the latest
    // paint and does not add up the earlier ones.
    EXPECT_EQ(d.LastPaint(a).size(), record ? 1u : 0u);
    EXPECT_EQ(d.LastPaint(b).size(), record ? 1u : 0u);
  }
}

TEST(SimDesktop, MinimiseMovesAwayRestoreBringsBack) {
  sim::SimDesktop d;
  HWND w = d.AddForeignWindow("W", {10, 20, 110, 220});
  d.ShowWindow(w, os::SW_MINIMIZE);
  EXPECT_TRUE(d.IsIconic(w));
  os::RECT r;
  d.GetWindowRect(w, &r);
  EXPECT_EQ(r.Left, -32000);
  // This moves the minimised window as its own program might, keeping the 160x28 size but at
  // -31000. The restore below must go back to the rectangle from before the minimise, so a move in
  // the minimised state must not overwrite that saved rectangle.
  d.MoveForeign(w, {-31000, -31000, -30840, -30972});
  EXPECT_TRUE(d.IsIconic(w)) << "moved, a minimised window stays minimised";
  d.ShowWindow(w, os::SW_RESTORE);
  EXPECT_FALSE(d.IsIconic(w));
  d.GetWindowRect(w, &r);
  EXPECT_EQ(r, (os::RECT{10, 20, 110, 220})) << "back where it was before it was minimised";
}

// A window of the program that writes down the reports of its changes, as a log reads them.
class ChangeLog : public os::WindowProc {
 public:
  // Turns each position, size and move report into one line of text, so a test can compare a whole
  // sequence as a list of strings. Other messages are ignored and get the same answer, 0.
  os::LRESULT WindowMessage(HWND, os::UINT msg, os::WPARAM w, os::LPARAM l) override {
    if (msg == os::WM_WINDOWPOSCHANGED) {
      // For this message the lParam is the address of a WINDOWPOS. Its contents are copied into
      // text here and the pointer is not kept, since the structure belongs to the sender and need
      // not outlive the call.
      const auto& p = *reinterpret_cast<const os::WINDOWPOS*>(l);
      std::string flags;
      // The names are appended in this fixed order whatever the flags' values, so the expected
      // strings are written the same way: a first show reads "pos 10,20 34x34 nomove nosize show".
      // Flags outside these four leave no trace in the text.
      for (auto [bit, name] : {std::pair{os::SWP_NOMOVE, " nomove"},
                               {os::SWP_NOSIZE, " nosize"},
                               {os::SWP_SHOWWINDOW, " show"},
                               {os::SWP_HIDEWINDOW, " hide"}})
        if ((p.flags & bit) != 0) flags += name;
      got.push_back("pos " + std::to_string(p.x) + "," + std::to_string(p.y) + " " + std::to_string(p.cx) + "x" +
                    std::to_string(p.cy) + flags);
    } else if (msg == os::WM_SIZE) {
      // Size and position are packed into lParam like mouse coordinates, hence the mouse helpers.
      // The position must keep its sign, since a minimised window reports -31999. Any size kind
      // other than minimised is written as "restored".
      got.push_back(std::string(w == os::SIZE_MINIMIZED ? "size minimized " : "size restored ") +
                    std::to_string(os::MouseX(l)) + "x" + std::to_string(os::MouseY(l)));
    } else if (msg == os::WM_MOVE) {
      got.push_back("move " + std::to_string(os::MouseX(l)) + "," + std::to_string(os::MouseY(l)));
    }
    return 0;
  }
  void WindowPaint(os::Canvas&) override {}
  bool WindowHitTest(int, int) override { return true; }
  std::vector<std::string> got;
};

TEST(SimDesktop, EveryChangeOfOurWindowIsReportedAtOnceWhenOursAndAtTheNextLookWhenAnothers) {
  using Reports = std::vector<std::string>;
  // The expected numbers follow from a 34x34 window at (10, 20) with a 1-pixel border. Its client
  // area is 32x32 and starts at (11, 21). Moved to (30, 40) with size 50x60, it reports the outer
  // rectangle, then the client size 48x58, then the client corner (31, 41). A part that did not
  // change sends no size or move line.
  struct Row {
    const char* Name;
    std::function<void(sim::SimDesktop&, HWND)> Change;
    bool Ours;  // made by the program's thread: reported inside the call
    Reports Want;
  } rows[] = {
      {"our move and resize",
       [](sim::SimDesktop& d, HWND h) { d.MoveWindow(h, 30, 40, 50, 60, true); },
       true,
       {"pos 30,40 50x60", "size restored 48x58", "move 31,41"}},
      {"our move alone",
       [](sim::SimDesktop& d, HWND h) { d.MoveWindow(h, 30, 40, 34, 34, true); },
       true,
       {"pos 30,40 34x34 nosize", "move 31,41"}},
      {"our move to where it is", [](sim::SimDesktop& d, HWND h) { d.MoveWindow(h, 10, 20, 34, 34, true); }, true, {}},
      {"our hide",
       [](sim::SimDesktop& d, HWND h) { d.ShowWindow(h, os::SW_HIDE); },
       true,
       {"pos 10,20 34x34 nomove nosize hide"}},
      {"our minimise and restore",
       [](sim::SimDesktop& d, HWND h) {
         d.ShowWindow(h, os::SW_MINIMIZE);
         // The restore uses the variant without activation. Both steps are made by the program
         // itself, so all six reports must have arrived by the time the second call returns: three
         // for the minimise and three for the way back.
         d.ShowWindow(h, os::SW_SHOWNOACTIVATE);
       },
       true,
       {"pos -32000,-32000 160x28", "size minimized 158x26", "move -31999,-31999", "pos 10,20 34x34",
        "size restored 32x32", "move 11,21"}},
      {"another program's minimise",
       [](sim::SimDesktop& d, HWND h) { d.At(d.Now(), [&d, h] { d.ShowWindow(h, os::SW_MINIMIZE); }); },
       false,
       {"pos -32000,-32000 160x28", "size minimized 158x26", "move -31999,-31999"}},
      {"the system's minimise",
       [](sim::SimDesktop& d, HWND h) { d.Minimize(h); },
       false,
       {"pos -32000,-32000 160x28", "size minimized 158x26", "move -31999,-31999"}},
      {"a window manager's rectangle",
       [](sim::SimDesktop& d, HWND h) {
         // 447 is the bottom edge, so the height is 447 - 20 = 427 and the client height 425. The
         // top left corner stays put, which is why the report carries "nomove" and no move line
         // follows.
         d.Impose(h, {10, 20, 44, 447});
       },
       false,
       {"pos 10,20 34x427 nomove", "size restored 32x425"}},
      {"another's move, and another back before we look: one report of nothing",
       [](sim::SimDesktop& d, HWND h) {
         d.At(d.Now(), [&d, h] {
           d.MoveWindow(h, 300, 300, 34, 34, true);
           // This second move undoes the first before the program has looked at its queue. The
           // handler is then expected to hear nothing at all, because reports compare the state at
           // the look with the last one reported and do not replay the steps between.
           d.MoveWindow(h, 10, 20, 34, 34, true);
         });
       },
       false,
       {}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.Name);
    sim::SimDesktop d;
    ChangeLog own;
    os::WindowParams p;
    p.ClassName = "Own";
    p.Bounds = {10, 20, 44, 54};
    p.BorderWidth = 1;
    HWND h = d.CreateWindowA(p, &own);
    d.ShowWindow(h, os::SW_SHOWNORMAL);
    EXPECT_EQ(own.got, (Reports{"pos 10,20 34x34 nomove nosize show"})) << "the first show";
    own.got.clear();
    // For the program's own changes the reports arrive inside this call. Changes scheduled with At
    // run during the sleep that follows, as another thread's would, and the rows not marked Ours
    // must stay silent until the peek.
    r.Change(d, h);
    d.Sleep(1);  // another thread's change is not handled inside a sleep
    if (!r.Ours) {
      EXPECT_TRUE(own.got.empty()) << "not before the program looks";
      os::MSG m;
      // The peek leaves messages in the queue and nothing is dispatched afterwards, so the reports
      // checked below must have been handed to the handler by the peek itself.
      d.PeekMessageA(&m, false);
    }
    EXPECT_EQ(own.got, r.Want);
  }
}

// SW_SHOWNA shows a hidden window as it was left: a minimised one comes back minimised, and only a
// restore brings its rectangle back.
TEST(SimDesktop, ShowingWithoutActivationKeepsTheStateARestoreDoesNot) {
  for (bool minimised : {false, true}) {
    SCOPED_TRACE(minimised ? "hidden while minimised" : "hidden");
    sim::SimDesktop d;
    HWND front = d.AddForeignWindow("Front", {0, 0, 50, 50});
    HWND w = d.AddForeignWindow("W", {10, 20, 110, 220});
    // The foreground is forced to a third window first, so that SW_SHOWNA has something to leave
    // alone. If w were in front already, the check after the show could not tell showing from
    // activating.
    d.ForceForeground(front);
    if (minimised) d.ShowWindow(w, os::SW_MINIMIZE);
    d.ShowWindow(w, os::SW_HIDE);
    EXPECT_FALSE(d.IsWindowVisible(w));
    d.ShowWindow(w, os::SW_SHOWNA);
    EXPECT_TRUE(d.IsWindowVisible(w));
    EXPECT_EQ(d.IsIconic(w), minimised);
    EXPECT_EQ(d.GetForegroundWindow(), front) << "shown without activation";
    // The restore is the counterpart to SW_SHOWNA above: it clears the minimised state and brings
    // back 10,20 to 110,220 even though the window was hidden and shown again in between.
    d.ShowWindow(w, os::SW_RESTORE);
    EXPECT_FALSE(d.IsIconic(w));
    os::RECT r;
    d.GetWindowRect(w, &r);
    EXPECT_EQ(r, (os::RECT{10, 20, 110, 220}));
  }
}

TEST(SimDesktop, AWindowThatMustNotMinimiseRefusesTheUsersMinimiseAndNothingRestoresAnyOther) {
  struct Row {
    const char* Name;
    bool NoMinimize;
    bool ByUser;  // the taskbar's minimise, else ShowWindow SW_MINIMIZE from another program
    bool Iconic;
  } rows[] = {
      {"ordinary window, the user's minimise", false, true, true},
      {"ordinary window, ShowWindow", false, false, true},
      {"no minimise, the user's minimise is refused", true, true, false},
      {"no minimise, ShowWindow minimises, and only its program can restore it", true, false, true},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.Name);
    sim::SimDesktop d;
    Recorder own;
    HWND h = OwnWindowMade(d, own, [&r](os::WindowParams& p) {
      p.TopMost = true;
      p.NoMinimize = r.NoMinimize;
    });
    HWND other = d.AddForeignWindow("Other", {0, 0, 500, 500});
    d.ForceForeground(other);
    // Scheduling the call makes it come from outside the program's thread, as a taskbar or another
    // program would. The flag refuses only the user's way, through Minimize; ShowWindow from
    // another program gets past it.
    d.At(10, [&] {
      if (r.ByUser)
        d.Minimize(h);
      else
        d.ShowWindow(h, os::SW_MINIMIZE);
    });
    d.Sleep(20);
    os::MSG m;
    while (d.PeekMessageA(&m, true)) d.DispatchMessageA(&m);
    // A further second of simulated time and a second emptying of the queue give a delayed restore
    // its chance to happen. The iconic state is read only after that, so a window that came back
    // by itself would fail the row.
    d.Sleep(1000);
    while (d.PeekMessageA(&m, true)) d.DispatchMessageA(&m);
    EXPECT_EQ(d.IsIconic(h), r.Iconic);
    EXPECT_EQ(d.GetForegroundWindow(), other);
  }
}

TEST(SimDesktop, TheSystemsMoveOrSizeLoopTakesTheNextTapUnlessTheWindowRefusesIt) {
  struct Row {
    const char* Name;
    bool NoMove;
    // The system uses the low four bits of these commands for itself, so they have to be masked
    // off with 0xFFF0 before comparing: SC_MOVE | 2 is 0xF012 and still a move. The rows with
    // 0xF030, 0xF100 and 0xF120 make sure that other system commands start no loop.
    os::WPARAM Command;
    bool Sent;  // else posted and dispatched
    bool Swallowed;
  } rows[] = {
      {"SC_MOVE posted", false, os::SC_MOVE, false, true},
      {"SC_MOVE sent", false, os::SC_MOVE, true, true},
      {"SC_SIZE posted", false, os::SC_SIZE, false, true},
      {"a caption drag: SC_MOVE with the system's low bits", false, os::SC_MOVE | 2, false, true},
      {"a border drag: SC_SIZE with the system's low bits", false, os::SC_SIZE | 8, true, true},
      {"refused: SC_MOVE posted", true, os::SC_MOVE, false, false},
      {"refused: SC_SIZE sent", true, os::SC_SIZE, true, false},
      {"refused: a caption drag", true, os::SC_MOVE | 2, false, false},
      {"SC_MAXIMIZE starts no loop", false, 0xF030, false, false},
      {"SC_KEYMENU starts no loop", false, 0xF100, false, false},
      {"SC_RESTORE starts no loop", false, 0xF120, true, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.Name);
    sim::SimDesktop d;
    Recorder own;
    HWND h = OwnWindowMade(d, own, [&r](os::WindowParams& p) { p.NoMove = r.NoMove; });
    if (r.Sent) {
      d.SendMessageA(h, os::WM_SYSCOMMAND, r.Command, 0);
    } else {
      d.PostMessageA(h, os::WM_SYSCOMMAND, r.Command, 0);
      os::MSG m;
      while (d.PeekMessageA(&m, true)) d.DispatchMessageA(&m);
    }
    // The loop is identified by the window it runs on, or 0 when there is none. It must be running
    // by the time the command has been handled, whether that was by a send or by a post and a
    // dispatch.
    EXPECT_EQ(d.SizeMoveLoop(), r.Swallowed ? h : 0u);
    auto presses = [&] {
      int n = 0;
      // Presses and releases both count, so one tap that gets through adds 2. With a loop the
      // totals after the two taps are 0 and 2, without one they are 2 and 4.
      for (const auto& [msg, w] : own.got) n += msg == os::WM_LBUTTONDOWN || msg == os::WM_LBUTTONUP ? 1 : 0;
      return n;
    };
    auto tap = [&] {
      // The point lies inside the window's 10,20 to 44,54. The queue is emptied after each click,
      // so a tap's messages are recorded before they are counted.
      d.Click(20, 30);
      os::MSG m;
      while (d.PeekMessageA(&m, true)) d.DispatchMessageA(&m);
    };
    tap();
    EXPECT_EQ(presses(), r.Swallowed ? 0 : 2) << "the first tap after the command";
    tap();
    EXPECT_EQ(presses(), r.Swallowed ? 2 : 4) << "the loop ended with the tap it took";
    EXPECT_EQ(d.SizeMoveLoop(), 0u);
    for (const auto& [msg, w] : own.got) EXPECT_NE(msg, os::WM_SYSCOMMAND) << "the system's command is not ours";
  }
}

// Of the three changes only the first counts as a move. The second asks for the rectangle the
// window already has, and the third is imposed from outside, so it changes the rectangle but not
// the count.
TEST(SimDesktop, MovesOfAWindowAreCountedAndAnImposedRectangleIsNoMove) {
  sim::SimDesktop d;
  Recorder own;
  HWND h = OwnWindow(d, own, {0, 0, 10, 10});
  d.MoveWindow(h, 5, 5, 10, 10, true);
  d.MoveWindow(h, 5, 5, 10, 10, true);  // where it is already
  d.Impose(h, {0, 0, 34, 447});
  os::RECT r;
  d.GetWindowRect(h, &r);
  EXPECT_EQ(r, (os::RECT{0, 0, 34, 447}));
  EXPECT_EQ(d.GetWindow(h)->Moves, 1);
}

TEST(SimDesktop, MonitorsByLargestShareThenByFlags) {
  sim::SimDesktop d;
  const os::RECT rect{0, 0, 100, 100};
  EXPECT_EQ(d.MonitorFromRect(&rect, os::MONITOR_DEFAULTTONEAREST), 0u) << "no monitor yet";
  d.AddMonitor({0, 0, 1024, 768}, {0, 0, 1024, 728});
  // No work area is given here, so it is expected to equal the whole monitor. The first monitor's
  // work area is 40 pixels shorter than its screen, which lets the test tell the two rectangles
  // apart.
  d.AddMonitor({1024, 0, 2048, 768});
  // "Mostly on the second" puts 24 of its 100 columns on the first monitor and 76 on the other,
  // since the border is at x = 1024. The rectangle over the whole coordinate range covers both
  // monitors equally, so a tie goes to the first one; its width of 2^32 - 1 also does not fit into
  // 32 bits.
  struct Row {
    const char* Name;
    os::RECT Rect;
    os::DWORD Flags;
    int Monitor;  // 0: none, 1: the primary one, 2: the second
  } rows[] = {
      {"inside the first", {10, 10, 100, 100}, os::MONITOR_DEFAULTTONULL, 1},
      {"mostly on the second", {1000, 0, 1100, 10}, os::MONITOR_DEFAULTTONULL, 2},
      {"left of both, nearest", {-500, 0, -400, 10}, os::MONITOR_DEFAULTTONEAREST, 1},
      {"right of both, nearest", {3000, 0, 3100, 10}, os::MONITOR_DEFAULTTONEAREST, 2},
      {"right of both, primary", {3000, 0, 3100, 10}, os::MONITOR_DEFAULTTOPRIMARY, 1},
      {"right of both, none", {3000, 0, 3100, 10}, os::MONITOR_DEFAULTTONULL, 0},
      {"spanning the coordinate range", {INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX}, os::MONITOR_DEFAULTTONULL, 1},
  };
  // The two monitor handles are learned from the first two rows, so those rows must remain one
  // clearly on the first monitor and one clearly on the second. The other rows are then measured
  // against these handles, and the flags read further down confirm which monitor is the primary
  // one.
  const os::HMONITOR first = d.MonitorFromRect(&rows[0].Rect, os::MONITOR_DEFAULTTONULL);
  const os::HMONITOR second = d.MonitorFromRect(&rows[1].Rect, os::MONITOR_DEFAULTTONULL);
  ASSERT_NE(first, 0u);
  ASSERT_NE(second, 0u);
  ASSERT_NE(first, second);
  for (const Row& r : rows) {
    SCOPED_TRACE(r.Name);
    const os::HMONITOR want = r.Monitor == 0 ? 0 : r.Monitor == 1 ? first : second;
    EXPECT_EQ(d.MonitorFromRect(&r.Rect, r.Flags), want);
  }
  os::MONITORINFO info;
  ASSERT_TRUE(d.GetMonitorInfoA(first, &info));
  EXPECT_EQ(info.rcMonitor, (os::RECT{0, 0, 1024, 768}));
  EXPECT_EQ(info.rcWork, (os::RECT{0, 0, 1024, 728}));
  EXPECT_EQ(info.dwFlags, os::MONITORINFOF_PRIMARY);
  ASSERT_TRUE(d.GetMonitorInfoA(second, &info));
  EXPECT_EQ(info.rcWork, (os::RECT{1024, 0, 2048, 768}));
  EXPECT_EQ(info.dwFlags, 0u);
  EXPECT_FALSE(d.GetMonitorInfoA(0, &info));
  EXPECT_FALSE(d.GetMonitorInfoA(second + 1, &info));
}

TEST(SimDesktop, QueueOrderPostedThenQuitThenTimers) {
  sim::SimDesktop d;
  Recorder own;
  HWND h = OwnWindow(d, own, {0, 0, 10, 10});
  // The timer is set before anything is posted and still comes last. Its first tick is due at 5,
  // and the clock stays at 0 for as long as posted messages or the quit can be returned without
  // waiting.
  d.SetTimer(h, 7, 5);
  d.PostMessageA(0, os::WM_USER + 1, 0, 0);  // window 0: our own thread's queue
  d.PostMessageA(h, os::WM_USER + 2, 0, 0);
  d.PostQuitMessage(0);
  os::MSG m;
  ASSERT_TRUE(d.GetMessageA(&m));
  EXPECT_EQ(m.hwnd, 0u);
  EXPECT_EQ(m.message, os::WM_USER + 1);
  ASSERT_TRUE(d.GetMessageA(&m));
  EXPECT_EQ(m.message, os::WM_USER + 2);
  EXPECT_FALSE(d.GetMessageA(&m)) << "the quit comes after the posted messages";
  EXPECT_EQ(d.Now(), 0u) << "nothing waited so far";
  // Taking the quit does not shut the queue down: a further call goes on to wait for the timer and
  // returns it. The timer also repeats, so the next retrieval ends at 10 without its being set
  // again.
  ASSERT_TRUE(d.GetMessageA(&m));
  EXPECT_EQ(m.message, os::WM_TIMER);
  EXPECT_EQ(m.wParam, 7u);
  EXPECT_EQ(d.Now(), 5u) << "an idle loop jumps to the timer";
  ASSERT_TRUE(d.GetMessageA(&m));
  EXPECT_EQ(d.Now(), 10u);
}

TEST(SimDesktop, TimersDueTogetherComeByWindowThenIdAndASetTimerReplacesItsOwn) {
  sim::SimDesktop d;
  Recorder own;
  HWND h1 = OwnWindow(d, own, {0, 0, 10, 10});
  HWND h2 = OwnWindow(d, own, {0, 0, 10, 10});
  d.SetTimer(h2, 1, 10);
  d.SetTimer(h1, 9, 10);
  d.SetTimer(h1, 2, 10);
  d.SetTimer(h2, 1, 10);  // the same timer again, not a second one
  EXPECT_EQ(d.SetTimer(0x12345, 1, 10), 0u) << "not our window";
  // Empties the queue without dispatching, so a tick is noted by its window and timer id while no
  // handler runs.
  auto ticks = [&] {
    std::vector<std::pair<HWND, os::WPARAM>> got;
    os::MSG m;
    while (d.PeekMessageA(&m, true)) got.emplace_back(m.hwnd, m.wParam);
    return got;
  };
  d.Sleep(10);
  // The timers were set in the order h2/1, h1/9, h1/2 but come out sorted by window and then by
  // id. The repeated SetTimer of h2/1 must not add a fourth entry.
  EXPECT_EQ(ticks(), (std::vector<std::pair<HWND, os::WPARAM>>{{h1, 2}, {h1, 9}, {h2, 1}}));
  // At time 10 this replaces the 10 ms period of timer 9 by 5 ms, making it due at 15 while the
  // others wait until 20. The sleep to 15 therefore brings this timer alone.
  d.SetTimer(h1, 9, 5);  // now sooner than the others
  d.Sleep(5);
  EXPECT_EQ(ticks(), (std::vector<std::pair<HWND, os::WPARAM>>{{h1, 9}}));
  EXPECT_TRUE(d.KillTimer(h1, 2));
  EXPECT_FALSE(d.KillTimer(h1, 2));
  // From here on timer 9 is the only one left, one having been killed and the other gone with its
  // window. The 100 ms sleep covers many of its periods, yet one tick is expected, because overdue
  // ticks of a timer merge into one.
  d.DestroyWindow(h2);
  d.Sleep(100);
  EXPECT_EQ(ticks(), (std::vector<std::pair<HWND, os::WPARAM>>{{h1, 9}})) << "a window's timers go with it";
}

TEST(SimDesktop, SleepRunsOtherThreadsButNotOurQueue) {
  sim::SimDesktop d;
  Recorder own;
  HWND h = OwnWindow(d, own, {0, 0, 10, 10});
  d.SetTimer(h, 1, 10);
  int ran = 0;
  // Scheduled work stands for other threads and runs while the program sleeps, at its time of 30.
  // The program's own timer is due from 10 on, but it must wait until the queue is looked at.
  d.At(30, [&] { ++ran; });
  d.Sleep(50);
  EXPECT_EQ(d.Now(), 50u);
  EXPECT_EQ(ran, 1);
  EXPECT_TRUE(own.got.empty());
  os::MSG m;
  ASSERT_TRUE(d.PeekMessageA(&m, true));
  EXPECT_EQ(m.message, os::WM_TIMER) << "one coalesced tick, not five";
  EXPECT_FALSE(d.PeekMessageA(&m, true));
}

TEST(SimDesktop, SystemBroadcastsAreHandledWhenTheQueueIsNextLookedAtAheadOfPostedMessages) {
  sim::SimDesktop d;
  Recorder own, other;
  HWND a = OwnWindow(d, own, {0, 0, 10, 10});
  OwnWindow(d, other, {0, 0, 10, 10});
  HWND foreign = d.AddForeignWindow("Cls", {0, 0, 10, 10});
  d.PostMessageA(a, os::WM_USER, 0, 0);
  // The resume happens at 10, after the message was posted, and still overtakes it. The broadcast
  // is sent rather than posted, and the next peek handles what was sent before it looks at posted
  // messages.
  d.At(10, [&] { d.Resume(); });
  d.Sleep(50);
  EXPECT_TRUE(own.got.empty()) << "not inside a sleep";
  os::MSG m;
  // The peek returns the posted message and leaves it in the queue, while both power messages have
  // already gone straight to the handlers. They never appear in m, so a loop that watches only the
  // messages it retrieves would miss them.
  ASSERT_TRUE(d.PeekMessageA(&m, false));
  EXPECT_EQ(m.message, os::WM_USER);
  const std::vector<std::pair<os::UINT, os::WPARAM>> resumed{{os::WM_POWERBROADCAST, os::PBT_APMRESUMEAUTOMATIC},
                                                             {os::WM_POWERBROADCAST, os::PBT_APMRESUMESUSPEND}};
  EXPECT_EQ(own.got, resumed) << "handled by the peek, before what was posted";
  EXPECT_EQ(other.got, resumed) << "every top-level window of ours";
  EXPECT_TRUE(d.MessagesTo(foreign).empty());
}

TEST(SimDesktop, SetWindowPosTopmostPutsOurWindowFirstOfTheStayOnTopBand) {
  sim::SimDesktop d;
  Recorder own;
  HWND ours = OwnWindow(d, own, {0, 0, 10, 10}, true);
  // The last two arguments make this foreign window visible and topmost. Being newer, it goes
  // ahead of our own topmost window, which gives the call below something to change.
  HWND later = d.AddForeignWindow("Cls", {0, 0, 10, 10}, true, true);
  HWND normal = d.AddForeignWindow("Plain", {0, 0, 10, 10});
  EXPECT_EQ(d.ZOrder(), (std::vector<HWND>{later, ours, normal}));
  // The zeros are not a rectangle to apply: SWP_NOMOVE and SWP_NOSIZE make the call ignore them,
  // and the check after it confirms that the window keeps its 10x10 rectangle. What remains is the
  // jump to the front of the topmost band.
  EXPECT_TRUE(d.SetWindowPos(ours, os::HWND_TOPMOST, 0, 0, 0, 0, os::SWP_NOMOVE | os::SWP_NOSIZE | os::SWP_NOACTIVATE));
  EXPECT_EQ(d.ZOrder(), (std::vector<HWND>{ours, later, normal}));
  EXPECT_EQ(d.GetWindow(ours)->Rect, (os::RECT{0, 0, 10, 10}));
  EXPECT_FALSE(d.SetWindowPos(later, os::HWND_TOPMOST, 0, 0, 0, 0, os::SWP_NOMOVE | os::SWP_NOSIZE))
      << "only the program's own windows";
}

TEST(SimDesktop, BoxWaitsForTheUserButClosesByItselfOnceTheQuitIsTaken) {
  sim::SimDesktop d;
  Recorder own;
  HWND h = OwnWindow(d, own, {0, 0, 10, 10});
  d.SetTimer(h, 1, 100);
  d.MessageBoxA(0, "Waits", "T", 0);
  EXPECT_EQ(d.Now(), 1000u) << "the user confirms after a second";
  EXPECT_FALSE(d.Boxes()[0].ClosedByItself);
  // Ticks fall due at 100, 200 and so on up to 900, which makes nine. The one at 1000 coincides
  // with the user's confirmation, so the test asks for at least nine instead of an exact number.
  EXPECT_GE(own.got.size(), 9u) << "the box's loop handled the timer meanwhile";

  d.PostQuitMessage(0);
  os::MSG m;
  // The quit must be retrieved, not merely posted, before the next box opens. From then on a box
  // closes at once without a user, so the clock does not move and the box is marked as closed by
  // itself.
  ASSERT_FALSE(d.GetMessageA(&m));
  std::uint64_t before = d.Now();
  d.MessageBoxA(0, "Flashes", "T", 0);
  EXPECT_EQ(d.Now(), before);
  EXPECT_TRUE(d.Boxes()[1].ClosedByItself);
}

// A window whose handler shows a box and then lets an exception out, as the failure exit does.
class Thrower : public Recorder {
 public:
  explicit Thrower(sim::SimDesktop& d) : d_(d) {}
  os::LRESULT WindowMessage(HWND h, os::UINT msg, os::WPARAM w, os::LPARAM l) override {
    Recorder::WindowMessage(h, msg, w, l);
    if (msg != os::WM_TIMER) return 0;
    // The timer has to be stopped before the box opens. The box runs a message loop of its own, in
    // which the next tick would enter this handler again and open yet another box.
    d_.KillTimer(h, 1);
    d_.MessageBoxA(0, "Above", "T", 0);
    throw 42;
  }

 private:
  sim::SimDesktop& d_;
};

TEST(SimDesktop, AnExceptionLeavingABoxsLoopClosesTheBoxOnItsWay) {
  sim::SimDesktop d;
  Thrower own(d);
  HWND h = OwnWindow(d, own, {0, 0, 10, 10});
  d.SetTimer(h, 1, 100);
  // Box "Below" opens at 0 and its loop dispatches the timer at 100. The handler opens "Above",
  // the user confirms it a second later at 1100, and the exception then leaves the loop of
  // "Below", which is still open at that moment.
  EXPECT_THROW(d.MessageBoxA(0, "Below", "T", 0), int);
  EXPECT_EQ(d.Now(), 1100u) << "out as soon as the box above was confirmed";
  ASSERT_EQ(d.Boxes().size(), 2u);
  // Boxes are listed in the order they opened, so 1 is the one the user confirmed and 0 the one
  // the exception cut off. Being abandoned is a state of its own, different from closing by
  // itself, and it still records a closing time.
  EXPECT_FALSE(d.Boxes()[1].Abandoned);
  EXPECT_TRUE(d.Boxes()[0].Abandoned);
  EXPECT_FALSE(d.Boxes()[0].ClosedByItself);
  EXPECT_EQ(d.Boxes()[0].Closed, std::optional<std::uint64_t>(1100));
  EXPECT_FALSE(d.BoxOpen());
  // The next box is the only one open again: the user confirms it.
  d.MessageBoxA(0, "Later", "T", 0);
  // The user's one-second wait starts afresh at 1100, so 2100 shows that the abandoned box no
  // longer stands in the way. Had it still counted as open, this box would not be the one the user
  // confirms.
  EXPECT_EQ(d.Now(), 2100u);
  EXPECT_FALSE(d.Boxes()[2].Abandoned);
}

TEST(SimDesktop, ExpiresInsteadOfWaitingForever) {
  sim::SimDesktop d;
  // The limit keeps a test that waits for something impossible from running on. GetMessageA then
  // reports a quit, and later sleeps stop at the limit instead of moving the clock past it.
  d.SetTimeLimit(5000);
  os::MSG m;
  EXPECT_FALSE(d.GetMessageA(&m)) << "nothing to wait for: the loop is told to end";
  EXPECT_TRUE(d.Expired());
  d.Sleep(100000);
  EXPECT_LE(d.Now(), 5000u);
}

TEST(SimDesktop, ClicksGoThroughSeeThroughPointsToTheWindowBelow) {
  sim::SimDesktop d;
  Recorder own;
  own.solidFrom = 50;  // the left half of our layered window lets taps through
  HWND below = d.AddForeignWindow("Below", {0, 0, 200, 200});
  // The window covers x from 0 to 100 and is topmost, so it is asked first about both clicks. At x
  // = 10 it declines and the click passes to the foreign window; at x = 60 it accepts, and without
  // a border the client x is 60 too.
  HWND h = OwnWindow(d, own, {0, 0, 100, 100}, true, true);
  d.Click(10, 10);
  ASSERT_FALSE(d.Events().empty());
  EXPECT_EQ(d.Events().back().Window, below);
  EXPECT_EQ(d.GetForegroundWindow(), below);
  d.Click(60, 10);
  os::MSG m;
  ASSERT_TRUE(d.PeekMessageA(&m, true));
  EXPECT_EQ(m.message, os::WM_LBUTTONDOWN);
  EXPECT_EQ(os::MouseX(m.lParam), 60);
  EXPECT_EQ(d.GetForegroundWindow(), h) << "a tap makes the window the foreground window";
}

TEST(SimDesktop, TapActivationRules) {
  enum class Made { Activating, NotActivating, TurnedOff, TurnedBackOn, Foreign };
  struct Row {
    const char* Name;
    Made How;
    bool TakesForeground;
  } rows[] = {
      {"our window activates", Made::Activating, true},
      {"our window made not to activate", Made::NotActivating, false},
      {"activation turned off after it was made", Made::TurnedOff, false},
      {"and turned on again", Made::TurnedBackOn, true},
      {"another program's window", Made::Foreign, true},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.Name);
    sim::SimDesktop d;
    Recorder own;
    HWND before = d.AddForeignWindow("InFront", {0, 0, 50, 50});
    HWND tapped = 0;
    if (r.How == Made::Foreign) {
      tapped = d.AddForeignWindow("Tapped", {100, 0, 150, 50});
    } else {
      os::WindowParams p;
      p.ClassName = "Own";
      p.Bounds = {100, 0, 150, 50};
      p.NoActivate = r.How == Made::NotActivating;
      tapped = d.CreateWindowA(p, &own);
      // The window is shown without activation, so the foreground it takes later can come only
      // from the tap or from the setting under test, not from the show.
      d.ShowWindow(tapped, os::SW_SHOWNA);
      if (r.How == Made::TurnedOff || r.How == Made::TurnedBackOn) {
        EXPECT_TRUE(d.SetWindowNoActivate(tapped, true));
      }
      if (r.How == Made::TurnedBackOn) {
        EXPECT_TRUE(d.SetWindowNoActivate(tapped, false));
      }
    }
    // The holder is reset after all creation and setting calls, so every row begins with the same
    // window in front. The click at x = 120 lies within 100 to 150 and misses that window, which
    // ends at 50.
    d.ForceForeground(before);
    d.Click(120, 10);
    EXPECT_EQ(d.GetForegroundWindow(), r.TakesForeground ? tapped : before);
    EXPECT_EQ(d.ZOrder().front(), r.TakesForeground ? tapped : before) << "only activation raises it";
    if (r.How == Made::Foreign) {
      // A foreign window has no queue here, so its tap is found in the desktop's event record
      // instead. The message check that follows applies to the program's own windows.
      EXPECT_EQ(d.Events().back().What, sim::Event::Clicked);
      continue;
    }
    os::MSG m;
    std::vector<os::UINT> got;
    while (d.PeekMessageA(&m, true)) got.push_back(m.message);
    EXPECT_EQ(got, (std::vector<os::UINT>{os::WM_LBUTTONDOWN, os::WM_LBUTTONUP})) << "the tap reaches it either way";
  }
  sim::SimDesktop d;
  HWND foreign = d.AddForeignWindow("Foreign", {0, 0, 5, 5});
  EXPECT_FALSE(d.SetWindowNoActivate(foreign, true)) << "only our own windows";
}

// Rectangles are 32-bit; an edge or a client extent past the last coordinate stops at it.
TEST(SimDesktopFarEdges, WindowAndClientRectanglesStopAtTheLastCoordinate) {
  // The far rows work out as follows: left 2147483000 plus 800 would pass 2147483647, so the
  // window is cut to 647 wide, and 1 pixel of border on each side leaves a client width of 645.
  // Twice the border of 1 << 30 is 2^31, which no longer fits into an int, and the client area is
  // then expected to be empty instead of negative.
  constexpr int kMax = INT32_MAX, kMin = INT32_MIN;
  struct Row {
    const char* Name;
    os::RECT Bounds;
    int Border;
    std::optional<os::RECT> Move;  // MoveWindow's (x, y, width, height), if any
    os::RECT Window;
    os::RECT Client;
  } rows[] = {
      {"an ordinary move", {0, 0, 10, 10}, 1, os::RECT{10, 20, 100, 50}, {10, 20, 110, 70}, {0, 0, 98, 48}},
      {"a negative size is none", {0, 0, 10, 10}, 0, os::RECT{5, 6, -3, -4}, {5, 6, 5, 6}, {0, 0, 0, 0}},
      {"left near the last coordinate",
       {0, 0, 10, 10},
       1,
       os::RECT{2147483000, 0, 800, 450},
       {2147483000, 0, kMax, 450},
       {0, 0, kMax - 2147483000 - 2, 448}},
      {"top near the last coordinate",
       {0, 0, 10, 10},
       0,
       os::RECT{0, 2147483000, 800, 800},
       {0, 2147483000, 800, kMax},
       {0, 0, 800, kMax - 2147483000}},
      {"as wide as the whole range", {kMin, 0, kMax, 100}, 0, std::nullopt, {kMin, 0, kMax, 100}, {0, 0, kMax, 100}},
      {"a border wider than half the range", {0, 0, 10, 10}, 1 << 30, std::nullopt, {0, 0, 10, 10}, {0, 0, 0, 0}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.Name);
    sim::SimDesktop d;
    Recorder own;
    HWND h = OwnWindow(d, own, r.Bounds, false, false, r.Border);
    if (r.Move) {
      // The optional rectangle is borrowed to hold MoveWindow's arguments: Right and Bottom are a
      // width and a height here, not edges. Reading them as edges would make sense of neither the
      // negative sizes nor the far rows.
      ASSERT_TRUE(d.MoveWindow(h, r.Move->Left, r.Move->Top, r.Move->Right, r.Move->Bottom, true));
    }
    os::RECT got;
    ASSERT_TRUE(d.GetWindowRect(h, &got));
    EXPECT_EQ(got, r.Window);
    ASSERT_TRUE(d.GetClientRect(h, &got));
    EXPECT_EQ(got, r.Client);
  }
}

TEST(SimDesktopFarEdges, ATapFarRightOfAWindowSpanningTheRangeReachesIt) {
  sim::SimDesktop d;
  HWND wide = d.AddForeignWindow("Wide", {INT32_MIN, 0, INT32_MAX, 100});
  // Measured from the window's left edge, this point is 2000000000 + 2147483648 = 4147483648
  // pixels in, more than 32 bits with a sign can hold. The hit test must still find the window, so
  // it cannot work with a wrapped difference.
  d.Click(2000000000, 50);
  ASSERT_FALSE(d.Events().empty());
  EXPECT_EQ(d.Events().back().What, sim::Event::Clicked);
  EXPECT_EQ(d.Events().back().Window, wide);
  EXPECT_EQ(d.GetForegroundWindow(), wide);
}

TEST(SimDesktopFarEdges, ALayeredWindowSpanningTheRangeIsHitTestedAtTheRightPoints) {
  sim::SimDesktop d;
  Recorder own;
  own.solidFrom = 50;
  HWND below = d.AddForeignWindow("Below", {INT32_MIN, 0, INT32_MAX, 100});
  // With a border of 2 the first click turns into client point (12 - 2, 40 - 2) = (10, 38), which
  // is left of solidFrom. The second would have a client x of 4147483646 and is cut to INT32_MAX.
  // A wrapped value would be negative and let the tap through to the window below.
  HWND h = OwnWindow(d, own, {INT32_MIN, 0, INT32_MAX, 100}, true, true, 2);
  d.Click(INT32_MIN + 12, 40);  // 10 inside the border: see-through
  EXPECT_EQ(d.GetForegroundWindow(), below);
  d.Click(2000000000, 40);  // far past any client point that fits: solid
  EXPECT_EQ(d.GetForegroundWindow(), h);
  // Each press is hit-tested; each release goes to the window that took the press.
  EXPECT_EQ(own.tested, (std::vector<std::pair<int, int>>{{10, 38}, {INT32_MAX, 38}}));
}

TEST(SimDesktopFarEdges, AWindowFarLeftKeepsTheCaptureForAReleaseFarRight) {
  sim::SimDesktop d;
  Recorder own;
  HWND other = d.AddForeignWindow("Other", {0, 0, 100, 100});
  HWND h = OwnWindow(d, own, {-2147483000, 0, -2147482900, 100}, true);
  // The press lands 50 pixels inside a window whose left edge is close to the lowest coordinate,
  // and that window takes the capture. The release then lies more than 2^31 pixels away from it
  // and must be delivered to it all the same, not to whatever is under the pointer.
  d.MouseDown(-2147482950, 50);
  d.MouseUp(2000000000, 2000000000);
  os::MSG m;
  ASSERT_TRUE(d.PeekMessageA(&m, true));
  EXPECT_EQ(m.message, os::WM_LBUTTONDOWN);
  EXPECT_EQ(os::MouseX(m.lParam), 50);
  ASSERT_TRUE(d.PeekMessageA(&m, true));
  EXPECT_EQ(m.hwnd, h) << "the release goes to the window that holds the capture";
  EXPECT_EQ(m.message, os::WM_LBUTTONUP);
  // The click lands on the other window, which can come to the front only if the capture has
  // ended. If the first window still held it, this press would go there as well.
  d.Click(10, 10);
  EXPECT_EQ(d.GetForegroundWindow(), other) << "and the release gave the capture back";
}

// Paints the same picture wherever it is asked to.
class PictureAt : public Recorder {
 public:
  void WindowPaint(os::Canvas& c) override {
    os::Bitmap bmp;
    // Only the size matters for the record, so the bitmap gets no pixels of its own.
    bmp.Width = bmp.Height = 100;
    c.DrawBitmap(x, y, bmp, 0);
  }
  int x = 0, y = 0;
};

TEST(SimDesktopFarEdges, APictureDrawnNearTheLastCoordinateIsRecordedUpToIt) {
  sim::SimDesktop d;
  PictureAt pic;
  // Adding the picture's 100 pixels to INT32_MAX - 5 would overflow, so the recorded right and
  // bottom edges stop at INT32_MAX and leave a 5x5 rectangle. The record is kept even though the
  // picture lies far outside the 10x10 window.
  pic.x = pic.y = INT32_MAX - 5;
  HWND h = OwnWindow(d, pic, {0, 0, 10, 10});
  os::MSG m;
  d.PeekMessageA(&m, true);  // an empty queue paints what is dirty
  ASSERT_EQ(d.LastPaint(h).size(), 1u);
  EXPECT_EQ(d.LastPaint(h)[0].Rect, (os::RECT{INT32_MAX - 5, INT32_MAX - 5, INT32_MAX, INT32_MAX}));
}

TEST(SimDesktop, ProcessesThroughTheShellAndTheirHandles) {
  sim::SimDesktop d;
  d.RegisterProgram("Nav.exe", {});
  os::SHELLEXECUTEINFOW info;
  // With this flag the caller receives the process handle and has to close it. The program was
  // registered as "Nav.exe" and is launched as "NAV.EXE", so its name is matched without regard to
  // case.
  info.fMask = os::SEE_MASK_NOCLOSEPROCESS;
  info.lpFile = u"NAV.EXE";
  ASSERT_TRUE(d.ShellExecuteExW(&info));
  // ShellExecute reports success by a value above 32 and failure by a small error number, such as
  // the 2 for a missing file further down.
  EXPECT_EQ(info.hInstApp, 33);
  os::DWORD code = 0;
  ASSERT_TRUE(d.GetExitCodeProcess(info.hProcess, &code));
  EXPECT_EQ(code, os::STILL_ACTIVE);
  EXPECT_TRUE(d.TerminateProcess(info.hProcess, 1));
  // The code handed to TerminateProcess becomes the exit code, and the handle still answers after
  // the process has ended. It stops answering only once it has been closed.
  d.GetExitCodeProcess(info.hProcess, &code);
  EXPECT_EQ(code, 1u);
  EXPECT_TRUE(d.CloseHandle(info.hProcess));
  EXPECT_FALSE(d.GetExitCodeProcess(info.hProcess, &code));

  os::SHELLEXECUTEINFOW missing;
  missing.lpFile = u"Missing.exe";
  EXPECT_FALSE(d.ShellExecuteExW(&missing));
  EXPECT_EQ(missing.hInstApp, 2);
  ASSERT_EQ(d.Boxes().size(), 1u);
  EXPECT_EQ(d.Boxes()[0].Text, "File not found.");
}

// The wait on processes and the queue at once: a handle that is signalled comes first (the
// lowest of them), then input; a running process is only waited for, and the clock moves to
// whatever ends the wait.
TEST(SimDesktop, MsgWaitForMultipleObjectsExWaitsForAnEndedProcessOrInput) {
  // a: a program found running, b: one launched through the shell; own: a window of ours.
  struct Scene {
    // The scripts capture the Scene by reference in work that runs later, during the wait, so the
    // object must outlive the wait. It does, as a local variable of the same loop pass.
    sim::SimDesktop& d;
    os::DWORD a, b;
    os::HANDLE hb;
    HWND own;
  };
  struct Row {
    const char* Name;
    std::function<void(Scene&)> Script;
    os::DWORD Milliseconds;
    os::DWORD Want;  // handles a, b: 0 and 1; input: 2
    std::uint64_t At;
  } rows[] = {
      {"an end", [](Scene& s) { s.d.At(300, [&s] { s.d.EndProcess(s.a, 0); }); }, os::INFINITE, os::WAIT_OBJECT_0, 300},
      {"the second of two ends first",
       [](Scene& s) {
         s.d.At(300, [&s] { s.d.EndProcess(s.b, 0); });
         s.d.At(400, [&s] { s.d.EndProcess(s.a, 0); });
       },
       os::INFINITE, os::WAIT_OBJECT_0 + 1, 300},
      {"an end and a message at once: the end",
       [](Scene& s) {
         s.d.At(300, [&s] {
           // The message is posted before the process ends, both at 300, and the handle still
           // wins. The result is thus decided by rank, not by which of the two happened first.
           s.d.PostMessageA(s.own, os::WM_USER, 0, 0);
           s.d.EndProcess(s.a, 0);
         });
       },
       os::INFINITE, os::WAIT_OBJECT_0, 300},
      {"a message", [](Scene& s) { s.d.At(250, [&s] { s.d.PostMessageA(s.own, os::WM_USER, 0, 0); }); }, os::INFINITE,
       os::WAIT_OBJECT_0 + 2, 250},
      {"a timer", [](Scene& s) { s.d.SetTimer(s.own, 1, 120); }, os::INFINITE, os::WAIT_OBJECT_0 + 2, 120},
      {"a repaint", [](Scene& s) { s.d.At(200, [&s] { s.d.InvalidateRect(s.own, nullptr); }); }, os::INFINITE,
       os::WAIT_OBJECT_0 + 2, 200},
      {"terminated already", [](Scene& s) { s.d.TerminateProcess(s.hb, 1); }, 0, os::WAIT_OBJECT_0 + 1, 0},
      {"nothing within the time", [](Scene& s) { s.d.At(300, [&s] { s.d.EndProcess(s.a, 0); }); }, 299,
       os::WAIT_TIMEOUT, 299},
      {"nothing, no wait", [](Scene&) {}, 0, os::WAIT_TIMEOUT, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.Name);
    sim::SimDesktop d;
    Recorder rec;
    const HWND own = OwnWindow(d, rec, {0, 0, 10, 10});
    os::MSG m;
    // A window's pending first paint counts as input, as the repaint row shows. Left undone, it
    // would end each wait at time 0 before the script had any effect.
    d.PeekMessageA(&m, true);  // its first paint
    sim::NavProgram nav;
    nav.WindowDelay = 0;
    d.RegisterProgram("b.exe", nav);
    const os::DWORD a = d.StartProgram(nav);
    os::SHELLEXECUTEINFOW info;
    info.fMask = os::SEE_MASK_NOCLOSEPROCESS;
    info.lpFile = u"b.exe";
    ASSERT_TRUE(d.ShellExecuteExW(&info));
    Scene scene{d, a, d.Launches().back().ProcessId, info.hProcess, own};
    // The order in this array fixes the results in the table: the end of a gives WAIT_OBJECT_0,
    // the end of b one more, and input the number of handles, 2. Swapping the entries would swap
    // the expected values.
    const os::HANDLE handles[] = {d.OpenProcess(os::SYNCHRONIZE, false, a), info.hProcess};
    // The script runs before the wait. Most scripts only schedule something for later, and the
    // clock reaches it because the wait itself moves time on; in the timeout row the end at 300 is
    // missed by a limit of 299.
    r.Script(scene);
    EXPECT_EQ(d.MsgWaitForMultipleObjectsEx(2, handles, r.Milliseconds, os::QS_ALLINPUT, os::MWMO_INPUTAVAILABLE),
              r.Want);
    EXPECT_EQ(d.Now(), r.At);
    EXPECT_TRUE(rec.got.empty()) << "nothing is dispatched by the wait";
  }
}

// Without MWMO_INPUTAVAILABLE, input that a look into the queue left there wakes no wait: only
// what came after it.
TEST(SimDesktop, MsgWaitForMultipleObjectsExCountsOnlyInputNewSinceTheLastLookUnlessAsked) {
  sim::SimDesktop d;
  Recorder rec;
  const HWND own = OwnWindow(d, rec, {0, 0, 10, 10});
  os::MSG m;
  d.PeekMessageA(&m, true);  // its first paint
  auto wait = [&d](os::DWORD ms, os::DWORD flags) {
    return d.MsgWaitForMultipleObjectsEx(0, nullptr, ms, os::QS_ALLINPUT, flags);
  };
  d.PostMessageA(own, os::WM_USER, 1, 0);
  d.PostMessageA(own, os::WM_USER, 2, 0);
  ASSERT_TRUE(d.PeekMessageA(&m, true));  // the second is left, seen
  // One message is still queued, but the peek has already seen it, so without the flag the wait
  // runs its full 100 ms. With the flag the same message ends it at once. No handles are passed,
  // so input is reported as WAIT_OBJECT_0 itself.
  EXPECT_EQ(wait(100, 0), os::WAIT_TIMEOUT);
  EXPECT_EQ(d.Now(), 100u);
  EXPECT_EQ(wait(100, os::MWMO_INPUTAVAILABLE), os::WAIT_OBJECT_0);
  EXPECT_EQ(d.Now(), 100u);
  ASSERT_TRUE(d.PeekMessageA(&m, true));
  d.SetTimer(own, 1, 50);
  EXPECT_EQ(wait(os::INFINITE, 0), os::WAIT_OBJECT_0) << "a timer due after the look";
  EXPECT_EQ(d.Now(), 150u);
  ASSERT_TRUE(d.PeekMessageA(&m, false));  // seen, not taken
  // The timer tick due at 150 was seen and left in the queue, so this wait runs out at 180. The
  // message posted at 190 is new and ends the next wait, before the timer's following tick at 200.
  EXPECT_EQ(wait(30, 0), os::WAIT_TIMEOUT);
  d.At(d.Now() + 10, [&d, own] { d.PostMessageA(own, os::WM_USER, 3, 0); });
  EXPECT_EQ(wait(os::INFINITE, 0), os::WAIT_OBJECT_0);
  EXPECT_EQ(d.Now(), 190u);
  EXPECT_EQ(d.MsgWaitForMultipleObjectsEx(0, nullptr, 0, 0, os::MWMO_INPUTAVAILABLE), os::WAIT_TIMEOUT)
      << "a wake mask of nothing: no input counts";
}

TEST(SimDesktop, OpenProcessOfAProgramOutOfReachIsRefused) {
  sim::SimDesktop d;
  sim::NavProgram nav;
  const os::DWORD open = d.StartProgram(nav);
  nav.OpenRefused = true;
  const os::DWORD refused = d.StartProgram(nav);
  EXPECT_NE(d.OpenProcess(os::SYNCHRONIZE, false, open), 0u);
  EXPECT_EQ(d.OpenProcess(os::SYNCHRONIZE, false, refused), 0u);
  // Two opens were tried and one handle exists: a refused open gives 0 and leaves nothing to
  // close. Launching through the shell is a different way to a handle and works even for a program
  // that refuses to be opened.
  EXPECT_EQ(d.OpenHandles(), 1);
  d.RegisterProgram("Que.exe", nav);
  os::SHELLEXECUTEINFOW info;
  info.fMask = os::SEE_MASK_NOCLOSEPROCESS;
  info.lpFile = u"Que.exe";
  EXPECT_TRUE(d.ShellExecuteExW(&info));
  EXPECT_NE(info.hProcess, 0u) << "its own launch still gives a handle";
}

TEST(SimDesktop, MsgWaitForMultipleObjectsExFailsOnAHandleOfNoProcessAndExpiresWithAQuit) {
  sim::SimDesktop d;
  sim::NavProgram nav;
  const os::HANDLE h = d.OpenProcess(os::SYNCHRONIZE, false, d.StartProgram(nav));
  const os::HANDLE closed = d.OpenProcess(os::SYNCHRONIZE, false, d.StartProgram(nav));
  d.CloseHandle(closed);
  const os::HANDLE both[] = {h, closed};
  // One handle in the array is valid and the other closed. The whole wait fails at once instead of
  // waiting on the valid one, and the clock check below shows that failed waits take no time.
  EXPECT_EQ(d.MsgWaitForMultipleObjectsEx(2, both, os::INFINITE, os::QS_ALLINPUT, 0), os::WAIT_FAILED);
  d.SetWaitFails(true);
  EXPECT_EQ(d.MsgWaitForMultipleObjectsEx(1, &h, os::INFINITE, os::QS_ALLINPUT, 0), os::WAIT_FAILED);
  d.SetWaitFails(false);
  EXPECT_EQ(d.Now(), 0u);
  // Nothing will end it: at the time limit the wait gives input, the quit.
  d.SetTimeLimit(5000);
  // With one handle passed, index 1 means input. The process does not end, so the wait stops at
  // the 5000 ms limit, and the input it announces is the quit that the next peek takes out.
  EXPECT_EQ(d.MsgWaitForMultipleObjectsEx(1, &h, os::INFINITE, os::QS_ALLINPUT, 0), os::WAIT_OBJECT_0 + 1);
  EXPECT_TRUE(d.Expired());
  os::MSG m;
  ASSERT_TRUE(d.PeekMessageA(&m, true));
  EXPECT_EQ(m.message, os::WM_QUIT);
}

TEST(SimDesktop, NavigationProgramScriptedWindowsQuitAndHang) {
  sim::SimDesktop d;
  sim::NavProgram nav;
  nav.WindowDelay = 50;
  nav.QuitDelay = 20;
  nav.HangOnKeyDown = 2;
  nav.HangMs = 2000;
  os::DWORD pid = d.StartProgram(nav);
  d.RunUntil(49);
  EXPECT_EQ(d.FindWindowA("CDP_FIELD_WND", nullptr), 0u);
  d.RunUntil(50);
  HWND sub = d.FindWindowA("CDP_FIELD_WND", nullptr);
  HWND mainWnd = d.FindWindowA("QUE_SUBAPP_WND_CLASS", nullptr);
  ASSERT_NE(sub, 0u);
  // The first key-down is answered at once. The second one triggers the scripted hang of 2000 ms,
  // and since a plain send waits for its answer, the sender's clock goes from 50 to 2050.
  d.SendMessageA(sub, os::WM_KEYDOWN, 1, 0);
  EXPECT_EQ(d.Now(), 50u);
  d.SendMessageA(sub, os::WM_KEYDOWN, 2, 0);
  EXPECT_EQ(d.Now(), 2050u) << "the second key-down blocks its sender while the program hangs";
  d.PostMessageA(mainWnd, os::WM_QUIT, 0, 0);
  // The quit was posted at 2050 and the program takes 20 ms to leave, so it must still be running
  // at 2069 and be gone at 2070.
  d.RunUntil(2069);
  EXPECT_TRUE(d.FindProcess(pid)->Running);
  d.RunUntil(2070);
  EXPECT_FALSE(d.FindProcess(pid)->Running);
  EXPECT_EQ(d.FindWindowA("CDP_FIELD_WND", nullptr), 0u) << "its windows went with it";
}

// A move, a show or a raise of another program's window is that program's thread's to carry out:
// the plain calls hold the caller while it hangs, the posted ones return at once and take effect
// once it answers again. Each row hangs the program 2 s at 100 and makes one call at 110.
class ThreadWaits : public ::testing::TestWithParam<sim::DesktopProfile> {};

TEST_P(ThreadWaits, RequestsToAHungProgramsWindowWaitForItUnlessPosted) {
  constexpr os::RECT kMoved{10, 20, 310, 220};
  struct Row {
    const char* Name;
    std::function<bool(sim::SimDesktop&, HWND)> Call;
    bool Waits;
    bool Minimised;  // the window is minimised first, and the call restores it
    bool Moves;  // the call moves the window to kMoved
    bool Raises;  // the call puts it ahead of the other window
  } rows[] = {
      {"MoveWindow", [](sim::SimDesktop& d, HWND w) { return d.MoveWindow(w, 10, 20, 300, 200, true); }, true, false,
       true, false},
      {"SetWindowPos, a move",
       [](sim::SimDesktop& d, HWND w) {
         // SWP_NOZORDER makes the call ignore HWND_TOP, so this row moves the window without
         // raising it. The raise row further down does the opposite: it ignores position and size
         // through SWP_NOMOVE and SWP_NOSIZE.
         return d.SetWindowPos(w, os::HWND_TOP, 10, 20, 300, 200, os::SWP_NOZORDER | os::SWP_NOACTIVATE);
       },
       true, false, true, false},
      {"SetWindowPos with SWP_ASYNCWINDOWPOS, a move",
       [](sim::SimDesktop& d, HWND w) {
         return d.SetWindowPos(w, os::HWND_TOP, 10, 20, 300, 200,
                               os::SWP_NOZORDER | os::SWP_NOACTIVATE | os::SWP_ASYNCWINDOWPOS);
       },
       false, false, true, false},
      {"BringWindowToTop", [](sim::SimDesktop& d, HWND w) { return d.BringWindowToTop(w); }, true, false, false, true},
      {"SetWindowPos with SWP_ASYNCWINDOWPOS, a raise",
       [](sim::SimDesktop& d, HWND w) {
         return d.SetWindowPos(w, os::HWND_TOP, 0, 0, 0, 0, os::SWP_NOMOVE | os::SWP_NOSIZE | os::SWP_ASYNCWINDOWPOS);
       },
       false, false, false, true},
      {"ShowWindow, a restore", [](sim::SimDesktop& d, HWND w) { return d.ShowWindow(w, os::SW_RESTORE); }, true, true,
       false, false},
      {"ShowWindowAsync, a restore", [](sim::SimDesktop& d, HWND w) { return d.ShowWindowAsync(w, os::SW_RESTORE); },
       false, true, false, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.Name);
    sim::SimDesktop d;
    d.SetProfile(GetParam());
    sim::NavProgram nav;
    nav.WindowDelay = 0;
    const os::DWORD pid = d.StartProgram(nav);
    d.RunUntil(1);
    const HWND mainWnd = d.FindProcess(pid)->Main, sub = d.FindProcess(pid)->Sub;
    const os::RECT before = d.GetWindow(mainWnd)->Rect;
    // Minimised before the hang begins, so this step does not wait for the program and the call
    // under test is the only one that meets the hang.
    if (r.Minimised) d.MinimizeForeign(mainWnd);
    d.RunUntil(100);
    d.Hang(pid, 2000);
    d.RunUntil(110);
    EXPECT_TRUE(r.Call(d, mainWnd));
    // Says whether the row's effect has taken place, judged by the one thing the call changes: the
    // minimised state, the rectangle or the place at the front. Asked before and after the hang,
    // it tells a request that was carried out from one that was merely accepted.
    auto done = [&] {
      const sim::Window* w = d.GetWindow(mainWnd);
      if (r.Minimised) return !w->Minimized;
      if (r.Moves) return w->Rect == kMoved;
      return d.ZOrder().front() == mainWnd;
    };
    if (r.Waits) {
      EXPECT_EQ(d.Now(), 2100u) << "held for the hang";
      EXPECT_TRUE(done());
    } else {
      EXPECT_EQ(d.Now(), 110u) << "returned at once";
      EXPECT_FALSE(done()) << "not carried out while the program hangs";
      if (r.Moves) {
        EXPECT_EQ(d.GetWindow(mainWnd)->Rect, before);
      }
      // The hang runs from 100 to 2100. Checking at 2099 and again at 2100 pins the posted request
      // to the moment the program answers, not to some time near it.
      d.RunUntil(2099);
      EXPECT_FALSE(done());
      d.RunUntil(2100);
      EXPECT_TRUE(done()) << "carried out once the program answers";
    }
    if (!r.Minimised) {
      // The sub window starts out in front, so it must still be there after a plain move and must
      // have been overtaken after a raise. The restore rows are left out of this check.
      EXPECT_EQ(d.ZOrder().front() == sub, !r.Raises);
    }
  }

  // A posted request dies with its program; a plain one to a program that ends comes back then.
  sim::SimDesktop d;
  d.SetProfile(GetParam());
  sim::NavProgram nav;
  nav.WindowDelay = 0;
  const os::DWORD pid = d.StartProgram(nav);
  d.RunUntil(1);
  const HWND mainWnd = d.FindProcess(pid)->Main;
  d.Hang(pid, 2000);
  // Accepting a posted request promises nothing about its outcome: the call returns true, the
  // program ends at 500 while still hanging, and the window disappears without having been moved.
  EXPECT_TRUE(d.SetWindowPos(mainWnd, os::HWND_TOP, 10, 20, 300, 200, os::SWP_NOZORDER | os::SWP_ASYNCWINDOWPOS));
  d.At(500, [&] { d.EndProcess(pid, 1); });
  d.RunUntil(3000);
  EXPECT_EQ(d.GetWindow(mainWnd), nullptr);
  const os::DWORD other = d.StartProgram(nav);
  d.RunUntil(3001);
  d.Hang(other, 2000);
  d.At(3500, [&] { d.EndProcess(other, 1); });
  // The program would hang from 3001 to 5001, but it ends at 3500. The waiting call must return at
  // that moment with a failure, otherwise a caller would be stuck on a program that no longer
  // exists.
  EXPECT_FALSE(d.MoveWindow(d.FindProcess(other)->Main, 1, 2, 3, 4, true));
  EXPECT_EQ(d.Now(), 3500u);
}

// A program slow to handle its activation answers nothing meanwhile; SetForegroundWindow returns at
// once to a program that answers, and waits for one that is busy.
TEST_P(ThreadWaits, AnActivationTakesTheProgramItsActivationTime) {
  sim::SimDesktop d;
  d.SetProfile(GetParam());
  sim::NavProgram nav;
  nav.WindowDelay = 0;
  nav.ActivateMs = 6000;
  const os::DWORD pid = d.StartProgram(nav);
  d.RunUntil(1);
  const HWND mainWnd = d.FindProcess(pid)->Main, sub = d.FindProcess(pid)->Sub;
  ASSERT_EQ(d.GetForegroundWindow(), sub);
  d.SetForegroundLockTimeout(0);
  // Windows' rules let the caller change the foreground: attached, it shares the foreground's input.
  ASSERT_TRUE(d.AttachThreadInput(sim::kProgramThread, d.GetWindowThreadProcessId(sub, nullptr), true));
  d.RunUntil(100);
  EXPECT_TRUE(d.SetForegroundWindow(sub));
  EXPECT_EQ(d.Now(), 100u);
  // A null message has no effect, so its sending time measures whether the program is free. At 100
  // it costs nothing, which proves that asking for the window already in front started no
  // activation.
  d.SendMessageA(sub, os::WM_NULL, 0, 0);
  EXPECT_EQ(d.Now(), 100u) << "already in front: no activation";
  EXPECT_TRUE(d.SetForegroundWindow(mainWnd));
  EXPECT_EQ(d.Now(), 100u) << "the program answered: no wait";
  EXPECT_EQ(d.GetForegroundWindow(), mainWnd);
  // The activation begun at 100 keeps the program busy for 6000 ms, although the call that caused
  // it returned at once. The probe is therefore held until 6100.
  d.SendMessageA(sub, os::WM_NULL, 0, 0);
  EXPECT_EQ(d.Now(), 6100u) << "busy with its activation";
  EXPECT_TRUE(d.SetForegroundWindow(sub));
  EXPECT_EQ(d.Now(), 6100u);
  // The previous request was made while the program was free, so it returned at 6100 and began
  // another 6000 ms of work. This request meets a busy program and is held until that work ends at
  // 12100.
  EXPECT_TRUE(d.SetForegroundWindow(mainWnd));
  EXPECT_EQ(d.Now(), 12100u) << "held while the program handles the last activation";
}

// GoogleTest runs a TEST_P suite only for the parameters it is instantiated with, so the tests of
// this suite depend on this line.
VELTO_UNDER_BOTH_PROFILES(ThreadWaits);

// A message sent with a callback: the sender goes on at once; the receiver takes it in its turn,
// after a hang; the answer runs the callback only inside a message retrieval of the sender.
std::vector<std::pair<std::uintptr_t, std::uint64_t>> gCallbacks;  // (data, time)
// The callback is a plain function and cannot capture anything, so it reaches the clock through
// this pointer. A test must set it before an answer can arrive and clear it before its desktop is
// destroyed.
sim::SimDesktop* gDesk = nullptr;
void Recorded(os::HWND, os::UINT, std::uintptr_t data, os::LRESULT) { gCallbacks.push_back({data, gDesk->Now()}); }

TEST(SimDesktop, SendMessageCallbackWaitsForTheReceiversTurnAndAnswersInARetrieval) {
  sim::SimDesktop d;
  gDesk = &d;
  // The list is shared by the tests that use the callback, so each starts by emptying it;
  // otherwise answers left from an earlier test would be counted.
  gCallbacks.clear();
  sim::NavProgram nav;
  nav.WindowDelay = 0;
  nav.HangOnKeyDown = 1;  // the first key-down holds it 300 ms
  nav.HangMs = 300;
  const os::DWORD pid = d.StartProgram(nav);
  d.RunUntil(10);
  const HWND sub = d.FindProcess(pid)->Sub;
  ASSERT_TRUE(d.SendMessageCallbackA(sub, os::WM_KEYDOWN, 'q', 0, &Recorded, 1));
  ASSERT_TRUE(d.SendMessageCallbackA(sub, os::WM_CHAR, 'q', 0, &Recorded, 2));
  EXPECT_EQ(d.Now(), 10u) << "the sender does not wait";
  EXPECT_TRUE(gCallbacks.empty()) << "no answer outside a retrieval";
  // The program takes the key-down at 10 and hangs until 310. This wait ends unanswered at 110,
  // and the longer one after it ends as soon as both answers are in, at 310, instead of using up
  // its 1000 ms.
  EXPECT_FALSE(d.WaitForSentMessages(100, [] { return !gCallbacks.empty(); }));
  EXPECT_EQ(d.Now(), 110u) << "the wait runs out while the receiver hangs";
  EXPECT_TRUE(d.WaitForSentMessages(1000, [] { return gCallbacks.size() == 2; }));
  EXPECT_EQ(gCallbacks, (std::vector<std::pair<std::uintptr_t, std::uint64_t>>{{1, 310}, {2, 310}}))
      << "both answered, in order, once the hang begun by the first is over";
  std::vector<os::UINT> got;
  for (const auto& e : d.MessagesTo(sub)) got.push_back(e.Msg);
  EXPECT_EQ(got, (std::vector<os::UINT>{os::WM_KEYDOWN, os::WM_CHAR}));

  // A hang from outside holds what is sent; the answer comes with the next retrieval after it.
  d.Hang(pid, 500);
  ASSERT_TRUE(d.SendMessageCallbackA(sub, os::WM_NULL, 0, 0, &Recorded, 3));
  // The hang is over after 500 of these 600 ms, so the message has been answered by now. Running
  // the clock on is no retrieval, however, and the callback stays pending until the peek below.
  d.RunUntil(d.Now() + 600);
  EXPECT_EQ(gCallbacks.size(), 2u);
  os::MSG m;
  EXPECT_FALSE(d.PeekMessageA(&m, true));
  ASSERT_EQ(gCallbacks.size(), 3u);
  EXPECT_EQ(gCallbacks.back().first, 3u);

  // No window: refused. A receiver that ends first never answers.
  EXPECT_FALSE(d.SendMessageCallbackA(0x4711, os::WM_NULL, 0, 0, &Recorded, 4));
  d.Hang(pid, 500);
  ASSERT_TRUE(d.SendMessageCallbackA(sub, os::WM_NULL, 0, 0, &Recorded, 5));
  // The receiver ends 100 ms into its 500 ms hang, before it could take the message. The wait
  // therefore uses its full time and reports false, and code that relies on the callback needs a
  // time limit of its own.
  d.At(d.Now() + 100, [&] { d.EndProcess(pid, 1); });
  EXPECT_FALSE(d.WaitForSentMessages(1000, [] { return gCallbacks.size() > 3; }));
  gDesk = nullptr;
}

// A slow program answers each message it is sent a while after taking it, and takes the next only
// then: what is sent behind it waits its turn. Posted messages are not answered and cost it nothing.
TEST(SimDesktop, ASlowProgramAnswersEachSentMessageAfterItsDelayInTurn) {
  sim::SimDesktop d;
  gDesk = &d;
  gCallbacks.clear();
  sim::NavProgram nav;
  nav.WindowDelay = 0;
  nav.AnswerDelay = 100;
  const os::DWORD pid = d.StartProgram(nav);
  d.RunUntil(10);
  const HWND sub = d.FindProcess(pid)->Sub;
  std::vector<std::uint64_t> taken;
  // Notes when the program takes each message, which is apart from when it answers. With a delay
  // of 100 the takings are at 10, 110 and 210 and the answers at 110, 210 and 310: each answer
  // coincides with the next taking.
  d.OnDelivered = [&](const sim::Event& e) { taken.push_back(e.Time); };
  ASSERT_TRUE(d.SendMessageCallbackA(sub, os::WM_KEYDOWN, 'q', 0, &Recorded, 1));
  ASSERT_TRUE(d.SendMessageCallbackA(sub, os::WM_CHAR, 'q', 0, &Recorded, 2));
  ASSERT_TRUE(d.SendMessageCallbackA(sub, os::WM_KEYUP, 'q', 0, &Recorded, 3));
  EXPECT_EQ(d.Now(), 10u) << "the sender does not wait";
  // This wait ends at 109, one millisecond before the first answer is due.
  EXPECT_FALSE(d.WaitForSentMessages(99, [] { return !gCallbacks.empty(); })) << "not answered before its delay";
  EXPECT_TRUE(d.WaitForSentMessages(1000, [] { return gCallbacks.size() == 3; }));
  EXPECT_EQ(gCallbacks, (std::vector<std::pair<std::uintptr_t, std::uint64_t>>{{1, 110}, {2, 210}, {3, 310}}));
  EXPECT_EQ(taken, (std::vector<std::uint64_t>{10, 110, 210})) << "each taken once the one before is answered";

  // A plain send waits the delay; a post neither waits nor holds back what is sent after it.
  d.PostMessageA(sub, os::WM_USER, 0, 0);
  const std::uint64_t before = d.Now();
  d.SendMessageA(sub, os::WM_NULL, 0, 0);
  // The post just before this send adds nothing to the time. If posted messages cost the program
  // its delay as well, the send would have taken 200 ms.
  EXPECT_EQ(d.Now(), before + 100);

  // The delay can change while the program runs; 0 answers at once again.
  d.SetAnswerDelay(pid, 0);
  const std::uint64_t now = d.Now();
  ASSERT_TRUE(d.SendMessageCallbackA(sub, os::WM_NULL, 0, 0, &Recorded, 4));
  // A limit of 0 still lets an answer that is already there run its callback, so with no delay the
  // message is sent, taken and answered at the same clock time.
  EXPECT_TRUE(d.WaitForSentMessages(0, [] { return gCallbacks.size() == 4; }));
  EXPECT_EQ(gCallbacks.back(), (std::pair<std::uintptr_t, std::uint64_t>{4, now}));
  // The hook refers to the local list of times, which is destroyed before the desktop because it
  // was declared after it. Both the hook and the global pointer are cleared so that neither
  // outlives what it points to.
  d.OnDelivered = nullptr;
  gDesk = nullptr;
}

TEST(SimDesktop, GetMessageFailsAsOftenAsToldAndTakesNothing) {
  sim::SimDesktop d;
  Recorder own;
  HWND h = OwnWindow(d, own, {0, 0, 10, 10});
  d.PostMessageA(h, os::WM_USER + 1, 0, 0);
  d.FailGetMessage(2);
  os::MSG m;
  EXPECT_EQ(d.GetMessageA(&m), -1);
  EXPECT_EQ(d.GetMessageA(&m), -1);
  // A failed retrieval must lose nothing: after two failures the message is still queued and the
  // third call returns it. The result has three values, and -1 is also true as a condition, so a
  // loop has to compare with care: -1 for failure, 1 for a message, 0 for the quit.
  EXPECT_EQ(d.ThreadMessagesPending(), 1);
  ASSERT_EQ(d.GetMessageA(&m), 1);
  EXPECT_EQ(m.message, os::WM_USER + 1);
  d.PostQuitMessage(0);
  EXPECT_EQ(d.GetMessageA(&m), 0);
}

// A character message between a sender and a window of different kinds is converted through the
// ANSI code page, and a character the page lacks reaches an ANSI window as '?'; sent the window's
// own way, it arrives as it was sent. WideCharToMultiByte gives the same bytes.
TEST(SimDesktop, CharactersAreConvertedBetweenAnsiAndWideThroughTheAnsiCodePage) {
  struct Row {
    const char* Name;
    os::UINT CodePage;
    bool WindowWide, SentWide;
    // The expected values come from the code pages themselves: byte 0xE0 is U+00E0 in 1252 but
    // U+0155 in 1250, and byte 0x80 is the euro sign, U+20AC, in 1252. In the other direction 1250
    // has U+00DF at 0xDF but lacks U+00E0, so that one arrives as '?'.
    os::WPARAM Sent, Arrives;
  } rows[] = {
      {"ANSI to ANSI, as sent", 1252, false, false, 0xE4, 0xE4},
      {"wide to wide, as sent", 1250, true, true, 0xE0, 0xE0},
      {"ANSI byte to a wide window (1252)", 1252, true, false, 0xE0, 0xE0},
      {"ANSI byte to a wide window (1250)", 1250, true, false, 0xE0, 0x0155},
      {"ANSI byte 0x80 to a wide window", 1252, true, false, 0x80, 0x20AC},
      {"wide to an ANSI window (1252)", 1252, false, true, 0xF8, 0xF8},
      {"wide to an ANSI window, a letter the page has (1250)", 1250, false, true, 0xDF, 0xDF},
      {"wide to an ANSI window, a letter the page lacks (1250)", 1250, false, true, 0xE0, '?'},
      {"wide to an ANSI window, far beyond the page", 1252, false, true, 0x65E5, '?'},
      {"ASCII either way", 1250, true, false, 'q', 'q'},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.Name);
    sim::SimDesktop d;
    d.SetAnsiCodePage(r.CodePage);
    sim::NavProgram nav;
    nav.WindowDelay = 10;
    nav.Unicode = r.WindowWide;
    d.StartProgram(nav);
    d.RunUntil(10);
    const HWND sub = d.FindWindowA("CDP_FIELD_WND", nullptr);
    ASSERT_NE(sub, 0u);
    EXPECT_EQ(d.IsWindowUnicode(sub), r.WindowWide);
    if (r.SentWide)
      d.SendMessageCallbackW(sub, os::WM_CHAR, r.Sent, 0, nullptr, 0);
    else
      d.SendMessageA(sub, os::WM_CHAR, r.Sent, 0);
    d.SendMessageCallbackW(sub, os::WM_KEYDOWN, r.Sent, 0, nullptr, 0);  // only characters are converted
    const std::vector<sim::Event> got = d.MessagesTo(sub);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].WParam, r.Arrives);
    EXPECT_EQ(got[1].WParam, r.Sent);
    if (r.SentWide && !r.WindowWide) {
      const char16_t wide = static_cast<char16_t>(r.Sent);
      char byte = 0;
      bool usedDefault = false;
      // One wide character goes in and one byte comes out, even when the page lacks the character.
      // The flag tells a substituted '?' from a real one; no row that reaches this point sends a
      // question mark itself, so comparing with '?' is enough.
      EXPECT_EQ(d.WideCharToMultiByte(os::CP_ACP, 0, &wide, 1, &byte, 1, nullptr, &usedDefault), 1);
      EXPECT_EQ(static_cast<unsigned char>(byte), r.Arrives);
      EXPECT_EQ(usedDefault, r.Arrives == '?');
    }
  }
}

// The profile API's rules over tricky files (the same table runs against the real API under Wine).
TEST(Profile, ReadingRules) {
  struct Row {
    const char* Name;
    // The file is a std::string because the UTF-16 rows contain zero bytes; their literals are
    // built with an explicit length, 18 and 16, or they would end at the first zero. Some literals
    // are split in two because a hex escape takes every hex digit that follows, so the "e" after
    // \x9F would become part of the number.
    std::string File;
    const char* Key;
    std::optional<std::string> Value;
    const char* Section = "GARMIN";
  } rows[] = {
      {"plain", "[GARMIN]\nPath=C:\\x\n", "Path", "C:\\x"},
      {"case of section and key", "[garmin]\nPATH=a\n", "Path", "a"},
      {"blanks around key, section and value", "[ GARMIN ]\n  Path  =  a b \t\n", "Path", "a b"},
      {"one pair of outer quotes", "[GARMIN]\nPath=\"a\"\n", "Path", "a"},
      {"single quotes", "[GARMIN]\nPath='a'\n", "Path", "a"},
      {"quotes that do not match stay", "[GARMIN]\nPath=\"a'\n", "Path", "\"a'"},
      {"only one pair goes", "[GARMIN]\nPath=\"\"a\"\"\n", "Path", "\"a\""},
      {"present and empty", "[GARMIN]\nPath=\n", "Path", ""},
      {"absent key", "[GARMIN]\nOther=1\n", "Path", std::nullopt},
      {"absent section", "[OTHER]\nPath=1\n", "Path", std::nullopt},
      {"first equal key counts", "[GARMIN]\nPath=1\npath=2\n", "Path", "1"},
      {"only the first equal section", "[GARMIN]\nA=1\n[X]\n[Garmin]\nPath=2\n", "Path", std::nullopt},
      {"no inline comments", "[GARMIN]\nPath=a ; b\n", "Path", "a ; b"},
      {"a commented-out key is another key", "[GARMIN]\n;Path=a\n", "Path", std::nullopt},
      {"split at the first equals sign", "[GARMIN]\nPath=a=b\n", "Path", "a=b"},
      {"CR LF line ends", "[GARMIN]\r\nPath=a\r\nCommand=b\r\n", "Command", "b"},
      {"CR line ends", "[GARMIN]\rPath=a\rCommand=b\r", "Command", "b"},
      {"UTF-8 byte-order mark", "\xEF\xBB\xBF[GARMIN]\nPath=a\n", "Path", "a"},
      {"no line end at the end", "[GARMIN]\nPath=a", "Path", "a"},
      {"key outside any section", "Path=a\n[GARMIN]\n", "Path", std::nullopt},
      {"a header without its bracket is none", "[GARMIN\nPath=x\n", "Path", std::nullopt},
      {"the name runs to the last bracket", "[GARMIN]]\nPath=x\n", "Path", std::nullopt},
      {"text after the bracket", "[GARMIN] ; maps\nPath=x\n", "Path", "x"},
      {"vertical tab, form feed and Ctrl-Z are blanks", "[GARMIN]\nPath=\vx\f\nCommand=y\x1A\n", "Path", "x"},
      {"a no-break space is not", "[GARMIN]\nPath=\xA0x\n", "Path", "\xA0x"},
      {"UTF-8 with a mark reads as the ANSI text",
       "\xEF\xBB\xBF[GARMIN]\nPath=Stra\xC3\x9F"
       "e \xE2\x82\xAC\xE4\xB8\x80\n",
       "Path",
       "Stra\xDF"
       "e \x80?"},
      {"UTF-16 little-endian", std::string("\xFF\xFE[\0G\0]\0\n\0P\0=\0\xDF\0\n\0", 18), "P", "\xDF", "G"},
      {"UTF-16 big-endian", std::string("\xFE\xFF\0[\0G\0]\0\n\0P\0=\0x", 16), "P", "x", "G"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.Name);
    // Absent and empty are different results: a missing key or section gives no value, while
    // "Path=" gives an empty one. Comparing optionals keeps the two apart, which a comparison of
    // plain strings could not do.
    EXPECT_EQ(sim::FindProfileValue(r.File, r.Section, r.Key), r.Value);
  }
}

TEST(Profile, BufferOf2048KeepsAtMost2047Characters) {
  sim::SimDesktop d;
  TempDir dir;
  d.SetCurrentDirectory(dir.Path());
  dir.Write("VELTO.INI", "[GARMIN]\nPath=" + std::string(5000, 'x') + "\n");
  char buf[2048];
  // The returned length leaves out the terminating zero, which takes the last of the 2048 places,
  // so a value of 5000 characters is cut to 2047. For the missing file the result is the length of
  // the default, 3.
  EXPECT_EQ(d.GetPrivateProfileStringA("GARMIN", "Path", "def", buf, sizeof buf, ".\\VELTO.INI"), 2047u);
  EXPECT_EQ(std::string(buf).size(), 2047u);
  EXPECT_EQ(d.GetPrivateProfileStringA("GARMIN", "Path", "def", buf, sizeof buf, ".\\MISSING.INI"), 3u);
  EXPECT_STREQ(buf, "def");
}

// The profile API opens only a file: anything else in its place reads as no file at all.
TEST(Profile, AnythingButARegularFileReadsAsAbsent) {
  struct Row {
    const char* Name;
    // Opening a pipe for reading normally blocks until somebody writes to it, so the kind of file
    // has to be checked before it is opened. Otherwise the pipe row would hang instead of failing.
    std::function<void(const TempDir&)> Make;
    const char* Value;
  } rows[] = {
      {"a file", [](const TempDir& t) { t.Write("VELTO.INI", "[GARMIN]\nPath=x\n"); }, "x"},
      {"nothing", [](const TempDir&) {}, "def"},
      {"a folder", [](const TempDir& t) { t.Folder("VELTO.INI"); }, "def"},
      {"a pipe nobody writes to", [](const TempDir& t) { t.Pipe("VELTO.INI"); }, "def"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.Name);
    sim::SimDesktop d;
    TempDir dir;
    d.SetCurrentDirectory(dir.Path());
    r.Make(dir);
    char buf[64];
    EXPECT_EQ(d.GetPrivateProfileStringA("GARMIN", "Path", "def", buf, sizeof buf, ".\\VELTO.INI"),
              std::string(r.Value).size());
    EXPECT_STREQ(buf, r.Value);
  }
}

// A settings file held in memory stands for the one on disk, under the same name.
TEST(Profile, AFileHeldInMemoryIsReadInsteadOfTheDisk) {
  struct Row {
    const char* Name;
    const char* Held;  // under ".\\VELTO.INI"
    // No value here does not mean that nothing is held: the name is held as a missing file, so the
    // file on disk is hidden and the default is returned.
    std::optional<std::string> Bytes;
    const char* Read;  // the name read
    const char* Value;
  } rows[] = {
      {"held bytes", ".\\VELTO.INI", "[GARMIN]\nPath=held\n", ".\\VELTO.INI", "held"},
      {"held as no file, a file on disk", ".\\VELTO.INI", std::nullopt, ".\\VELTO.INI", "def"},
      {"the other spelling of the current folder", ".\\VELTO.INI", "[GARMIN]\nPath=held\n", "./VELTO.INI", "held"},
      {"another name is read from disk", ".\\OTHER.INI", "[GARMIN]\nPath=held\n", ".\\VELTO.INI", "disk"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.Name);
    sim::SimDesktop d;
    TempDir dir;
    d.SetCurrentDirectory(dir.Path());
    dir.Write("VELTO.INI", "[GARMIN]\nPath=disk\n");
    // The disk file with the value "disk" exists in each row, so the result shows which source was
    // used. Names are compared as paths in the current folder, which is why ./VELTO.INI finds what
    // was held under the backslash spelling.
    d.SetProfileFile(r.Held, r.Bytes);
    char buf[64];
    d.GetPrivateProfileStringA("GARMIN", "Path", "def", buf, sizeof buf, r.Read);
    EXPECT_STREQ(buf, r.Value);
  }
}

TEST(Profile, AFileThatCannotBeReadReadsAsAbsent) {
  sim::SimDesktop d;
  TempDir dir;
  d.SetCurrentDirectory(dir.Path());
  dir.Write("VELTO.INI", "[GARMIN]\nPath=x\n");
  std::filesystem::permissions(dir.Path() + "/VELTO.INI", std::filesystem::perms::none);
  // Removing the permissions does not stop a user such as root from reading the file. A trial read
  // finds that out, and the test is skipped because it could prove nothing there.
  if (std::ifstream(dir.Path() + "/VELTO.INI")) GTEST_SKIP() << "this user reads files without read permission";
  char buf[64];
  d.GetPrivateProfileStringA("GARMIN", "Path", "def", buf, sizeof buf, ".\\VELTO.INI");
  EXPECT_STREQ(buf, "def");
}

}  // namespace
}  // namespace velto_test

TEST(SimDesktop, ANamedObjectStaysTakenWhileAnyHandleIsOpenOnIt) {
  sim::SimDesktop d;
  const char* name = "Local\\one";
  const os::HANDLE first = d.CreateMutexA(nullptr, false, name);
  ASSERT_NE(first, 0u);
  EXPECT_EQ(d.GetLastError(), 0u);
  // Opening the same name again succeeds and yields a second handle. Whether the object existed
  // before can be learned only from the last error, so a caller looking for another running copy
  // must read it right after this call.
  const os::HANDLE again = d.CreateMutexA(nullptr, false, name);
  ASSERT_NE(again, 0u);
  EXPECT_NE(again, first);
  EXPECT_EQ(d.GetLastError(), os::ERROR_ALREADY_EXISTS) << "the same name gives the same object, and says so";
  EXPECT_EQ(d.NamedObjectHandles(name), 2);
  const os::HANDLE other = d.CreateMutexA(nullptr, false, "Local\\ONE");
  EXPECT_EQ(d.GetLastError(), 0u) << "names keep their case";
  EXPECT_TRUE(d.CloseHandle(other));

  EXPECT_TRUE(d.CloseHandle(first));
  // Closing the first handle leaves the object alive, because the second still refers to it. The
  // count falls from 2 to 1 to 0, and only then does creating the name report a new object again.
  EXPECT_EQ(d.NamedObjectHandles(name), 1);
  EXPECT_TRUE(d.CloseHandle(again));
  EXPECT_FALSE(d.CloseHandle(again));
  EXPECT_EQ(d.NamedObjectHandles(name), 0);
  const os::HANDLE later = d.CreateMutexA(nullptr, false, name);
  EXPECT_EQ(d.GetLastError(), 0u) << "the last handle took the object with it";
  d.CloseHandle(later);

  // Held by another program of the session: taken, or out of our reach altogether.
  d.HoldNamedObject("Local\\held");
  const os::HANDLE toHeld = d.CreateMutexA(nullptr, false, "Local\\held");
  EXPECT_NE(toHeld, 0u);
  EXPECT_EQ(d.GetLastError(), os::ERROR_ALREADY_EXISTS);
  d.CloseHandle(toHeld);
  d.ReleaseNamedObject("Local\\held");
  EXPECT_EQ(d.NamedObjectHandles("Local\\held"), 0);
  d.HoldNamedObject("Local\\denied", true);
  // An object held with access denied gives no handle at all, unlike the one held normally, which
  // gives a valid handle together with ERROR_ALREADY_EXISTS. Code that checks only for that error
  // would miss this case.
  EXPECT_EQ(d.CreateMutexA(nullptr, false, "Local\\denied"), 0u);
  EXPECT_EQ(d.GetLastError(), os::ERROR_ACCESS_DENIED);
  EXPECT_EQ(d.OpenHandles(), 0) << "no process handle among them";
}

TEST(SimDesktop, TickCountFollowsTheClockAndWrapsAt32Bits) {
  sim::SimDesktop d;
  EXPECT_EQ(d.GetTickCount(), 0u);
  d.SetTickCountBase(0xFFFFFFF0u);
  const os::DWORD before = d.GetTickCount();
  EXPECT_EQ(before, 0xFFFFFFF0u);
  d.Sleep(32);
  EXPECT_EQ(d.GetTickCount(), 0x10u);
  // 0xFFFFFFF0 plus 32 is 0x100000010, of which 32 bits keep 0x10. The subtraction is unsigned and
  // wraps the same way, giving 0x20 = 32, whereas comparing the two counts directly would put the
  // later one first.
  EXPECT_EQ(d.GetTickCount() - before, 32u) << "a difference of two counts is right across the wrap";
}
