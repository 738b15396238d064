// A touch screen: how the simulated desktop's pen and touch service turns touches into mouse
// messages, whether a window opts out of press-and-hold or not, and the overlay on it: every
// window of ours opts out, so a held Backspace repeats and a tap types at once.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "gui/Forms.h"
#include "keyboard/Keyboard.h"
#include "tests/unit/OverlayFixture.h"

namespace velto_test {
namespace {

// ---- The service's rules, on a bare window ----

// A window of the program that logs its mouse messages with the time they came.
class MouseLog : public os::WindowProc {
 public:
  os::LRESULT WindowMessage(os::HWND, os::UINT msg, os::WPARAM, os::LPARAM) override {
    const char* name = msg == os::WM_LBUTTONDOWN   ? "left down"
                       : msg == os::WM_LBUTTONUP   ? "left up"
                       : msg == os::WM_RBUTTONDOWN ? "right down"
                       : msg == os::WM_RBUTTONUP   ? "right up"
                                                   : nullptr;
    if (name != nullptr) log.push_back(std::string(name) + " " + std::to_string(now()));
    return 0;
  }
  void WindowPaint(os::Canvas&) override {}
  bool WindowHitTest(int, int) override { return true; }

  std::function<std::uint64_t()> now;
  std::vector<std::string> log;
};

// Handles every message the window's queue has now.
void Pump(sim::SimDesktop& desk) {
  os::MSG m;
  while (desk.PeekMessageA(&m, true)) desk.DispatchMessageA(&m);
}

struct BareWindow {
  explicit BareWindow(bool noTouchGestures, os::DWORD major = 6, os::DWORD minor = 1) {
    desk.SetVersion(2, major, minor);
    proc.now = [this] { return desk.Now(); };
    os::WindowParams p;
    p.ClassName = "Pad";
    p.Bounds = {0, 0, 100, 100};
    p.Visible = true;
    p.TouchGestures = !noTouchGestures;
    hwnd = desk.CreateWindowA(p, &proc);
  }
  // A finger down at 1000, lifted ms later; the queue is handled as each comes.
  void Touch(std::uint64_t ms) {
    desk.RunUntil(1000);
    desk.TouchDown(50, 50);
    Pump(desk);
    desk.RunUntil(1000 + ms);
    desk.TouchUp(50, 50);
    Pump(desk);
  }
  sim::SimDesktop desk;
  MouseLog proc;
  os::HWND hwnd = 0;
};

TEST(TouchService, PressAndHoldHoldsThePressBackAndTurnsALongTouchIntoARightClick) {
  struct Row {
    const char* Name;
    bool NoTouchGestures;
    std::uint64_t Ms;
    std::vector<std::string> Want;
  } rows[] = {
      {"opted out, tap", true, 100, {"left down 1000", "left up 1100"}},
      {"opted out, hold", true, 1500, {"left down 1000", "left up 2500"}},
      {"press-and-hold on, tap: the press only when the finger lifts", false, 100, {"left down 1100", "left up 1100"}},
      {"press-and-hold on, just short of a hold", false, 999, {"left down 1999", "left up 1999"}},
      {"press-and-hold on, hold: a right-click and no left press", false, 1000, {"right down 2000", "right up 2000"}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.Name);
    BareWindow w(r.NoTouchGestures);
    w.Touch(r.Ms);
    EXPECT_EQ(w.proc.log, r.Want);
    ASSERT_EQ(w.desk.Touches().size(), 1u);
    EXPECT_EQ(w.desk.Touches()[0].Window, w.hwnd);
    EXPECT_EQ(w.desk.Touches()[0].RightClick, !r.NoTouchGestures && r.Ms >= 1000);
  }
}

TEST(TouchService, AWindowThatOptsOutAnswersTheQueryAndCarriesThePropertyFromTheStart) {
  for (bool optOut : {true, false}) {
    SCOPED_TRACE(optOut ? "opted out" : "not opted out");
    BareWindow w(optOut);
    const os::UINT want = optOut ? os::kNoTouchGestures : 0;
    EXPECT_EQ(w.desk.SendMessageA(w.hwnd, os::WM_TABLET_QUERYSYSTEMGESTURESTATUS, 0, 0), want);
    const auto& props = w.desk.GetWindow(w.hwnd)->Props;
    EXPECT_EQ(props.count(os::kPenServiceProperty), optOut ? 1u : 0u);
    if (optOut) {
      EXPECT_EQ(props.at(os::kPenServiceProperty), want);
    }
  }
  EXPECT_EQ(os::kNoTouchGestures, 0x00010019u);
}

TEST(TouchService, FeedbackIsDrawnUnlessTheWindowTurnedItOffWhereTheSystemHasTheCall) {
  struct Row {
    const char* Name;
    bool NoTouchGestures;
    os::DWORD Major, Minor;
    bool Contact, Hold;  // drawn over a long touch
  } rows[] = {
      {"Windows 8, opted out", true, 6, 2, false, false},
      {"Windows 10, opted out", true, 10, 0, false, false},
      {"Windows 7, opted out: no feedback call, and still the press at once", true, 6, 1, true, false},
      {"Windows 8, not opted out", false, 6, 2, true, true},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.Name);
    BareWindow w(r.NoTouchGestures, r.Major, r.Minor);
    w.Touch(1500);
    ASSERT_EQ(w.desk.Touches().size(), 1u);
    EXPECT_EQ(w.desk.Touches()[0].ContactShown, r.Contact);
    EXPECT_EQ(w.desk.Touches()[0].HoldShown, r.Hold);
    EXPECT_EQ(w.proc.log.front(), r.NoTouchGestures ? "left down 1000" : "right down 2500");
  }
}

// ---- A keyboard on a form, with and without the form's opt-out ----

// A form holding a keyboard whose Backspace repeats after 400 ms, every 50 ms.
struct KeyboardForm : gui::TForm {
  explicit KeyboardForm(bool touchGestures) : gui::TForm(nullptr) {
    SetWindowClassName("Pad");
    SetBorderStyle(gui::TFormBorderStyle::bsNone);
    SetBounds(0, 0, 760, 290);
    SetTouchGestures(touchGestures);
    kb = Make<keyboard::TKeyboard>(this);
    kb->SetParent(this);
    kb->SetBounds(5, 5, 750, 280);
    kb->SetRepeatDelay(400);
    kb->SetRepeatInterval(50);
    kb->OnSpecialKey = [this](gui::TObject*, keyboard::TSpecialKey k) {
      if (k == keyboard::skBackspace) ++backspaces;
    };
    SetVisible(true);
    AfterConstruction();
  }
  keyboard::TKeyboard* kb = nullptr;
  int backspaces = 0;
};

TEST(TouchOnAForm, AHeldBackspaceRepeatsOnlyWhenTheFormOptsOutOfPressAndHold) {
  struct Row {
    const char* Name;
    bool TouchGestures;
    std::uint64_t Ms;
    int Want;
  } rows[] = {
      // From the press at 0: at 400, 450, ... 1000.
      {"opted out (the default), held 1020 ms", false, 1020, 13},
      {"opted out, a tap", false, 100, 1},
      // The press never comes: the touch is a right-click, which no key takes.
      {"the system's gestures, held 1020 ms", true, 1020, 0},
      // The press comes on lift, with its release: one key, never a repeat.
      {"the system's gestures, held 900 ms", true, 900, 1},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.Name);
    sim::SimDesktop desk;
    KeyboardForm form(r.TouchGestures);
    gui::TSpeedButton* key = form.kb->BackspaceKey();
    int x = 0, y = 0;
    key->WindowOrigin(x, y);
    x += key->Width() / 2;
    y += key->Height() / 2;
    desk.At(100, [&] { desk.TouchDown(x, y); });
    desk.At(100 + r.Ms, [&] { desk.TouchUp(x, y); });
    desk.SetTimeLimit(3000);
    os::MSG m;
    while (desk.GetMessageA(&m)) desk.DispatchMessageA(&m);
    EXPECT_EQ(form.backspaces, r.Want);
    EXPECT_FALSE(key->Pressed());
  }
}

// ---- The overlay on a touch screen ----

// The overlay over the default navigation program (attached at 821, tracking ticks at
// 920 + 100 k), unfolded by a touch at 950.
struct TouchRun : OverlayRun {
  explicit TouchRun(const std::vector<std::string>& lines) {
    Settings(lines);
    RegisterNav();
    desk.At(821, [this] {
      for (const auto& l : desk.Launches())
        if (l.ProcessId != 0) sub = desk.FindProcess(l.ProcessId)->Sub;
    });
    desk.At(950, [this] { TouchControl(frmVelto->btnKeyboard, 80); });
  }
  // A finger on the control's middle, lifted where it was after ms.
  void TouchControl(const gui::TControl* c, std::uint64_t ms) {
    auto [x, y] = Middle(c);
    desk.TouchDown(x, y);
    desk.After(ms, [this, x, y] { desk.TouchUp(x, y); });
  }
  os::HWND sub = 0;
};

TEST(OverlayTouch, AHeldBackspaceRepeatsAndAQuickTapTypesOnce) {
  TouchRun run({"Key repeat delay=400", "Key repeat interval=50"});
  std::vector<std::uint64_t> times;
  run.desk.OnDelivered = [&](const sim::Event& e) {
    if (e.Msg == os::WM_KEYDOWN && e.WParam == 8) times.push_back(e.Time);
  };
  run.desk.At(1100, [&] { run.TouchControl(frmVelto->keyBoard->BackspaceKey(), 1020); });
  run.desk.At(2300, [&] { run.TouchControl(frmVelto->keyBoard->Keys(3, 1), 60); });
  os::HWND overlay = 0;
  run.desk.At(2400, [&] { overlay = run.Overlay(); });
  run.CloseAt(2700);
  run.Run();
  OverlayRun::Keys want;
  for (int i = 0; i < 13; ++i)
    for (const auto& m : Three('\b')) want.push_back(m);
  for (const auto& m : Three('q')) want.push_back(m);
  EXPECT_EQ(run.Typed(run.sub), want);
  // The press came with the finger, so the repeat counts from it.
  ASSERT_FALSE(times.empty());
  EXPECT_EQ(times.front(), 1500u);
  for (const sim::Touch& t : run.desk.Touches()) {
    EXPECT_EQ(t.Window, overlay);
    EXPECT_FALSE(t.PressAndHold);
  }
  EXPECT_EQ(run.desk.Touches().size(), 3u);
}

TEST(OverlayTouch, EveryWindowOfOursThatTakesTapsOptsOutAndTheFeedbackGoesWhereItCan) {
  struct Row {
    const char* Name;
    os::DWORD Major, Minor;
    bool FeedbackOff;
  } rows[] = {
      {"Windows 10", 10, 0, true},
      {"Windows 7: the feedback call is missing, and nothing else changes", 6, 1, false},
      {"XP", 5, 1, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.Name);
    TouchRun run({});
    run.desk.SetVersion(2, r.Major, r.Minor);
    int windows = 0;
    run.desk.At(1200, [&] {
      for (os::HWND h : run.desk.ZOrder()) {
        const sim::Window* w = run.desk.GetWindow(h);
        if (w->Process != sim::SimDesktop::kOwnProcess) continue;
        ++windows;
        SCOPED_TRACE(w->ClassName);
        EXPECT_EQ(run.desk.SendMessageA(h, os::WM_TABLET_QUERYSYSTEMGESTURESTATUS, 0, 0), os::kNoTouchGestures);
        ASSERT_EQ(w->Props.count(os::kPenServiceProperty), 1u);
        EXPECT_EQ(w->Props.at(os::kPenServiceProperty), os::kNoTouchGestures);
        EXPECT_EQ(w->FeedbackOff.size(), r.FeedbackOff ? 5u : 0u);
      }
    });
    run.CloseAt(1500);
    run.Run();
    EXPECT_GE(windows, 1);
    // The touch at 950 unfolded the overlay, wherever the feedback went.
    ASSERT_EQ(run.desk.Touches().size(), 1u);
    EXPECT_EQ(run.desk.Touches()[0].ContactShown, !r.FeedbackOff);
    EXPECT_FALSE(run.desk.Touches()[0].PressAndHold);
    EXPECT_EQ(run.destroyCount, 1);
  }
}

}  // namespace
}  // namespace velto_test
