// Key repeat: the push button's press and release hooks, the keyboard's repeat of a held key in
// virtual time, and Backspace held on the overlay with real taps.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "gui/Buttons.h"
#include "keyboard/KeyTables.h"
#include "os/Unicode.h"
#include "tests/unit/OverlayFixture.h"
#include "tests/unit/keyboard_fixture.h"

namespace velto_test {
namespace {

using keyboard::TKeyboard;
using keyboard_test::KeyboardTest;
using Log = std::vector<std::string>;

// ---- The push button's hooks ----

TEST(PushButtonHooks, PressAndReleaseComeOnceAPressAndBeforeTheClick) {
  struct Gesture {
    const char* Name;
    std::function<void(gui::TSpeedButton&)> Do;
    Log Want;
  } rows[] = {
      {"tap", [](gui::TSpeedButton& b) { b.MouseDown(5, 5), b.MouseUp(5, 5); }, {"press", "release", "click"}},
      {"slid off, released outside",
       [](gui::TSpeedButton& b) { b.MouseDown(5, 5), b.MouseMove(50, 5), b.MouseUp(50, 5); },
       {"press", "release"}},
      {"slid off and back, released inside",
       [](gui::TSpeedButton& b) { b.MouseDown(5, 5), b.MouseMove(50, 5), b.MouseMove(6, 5), b.MouseUp(6, 5); },
       {"press", "release", "click"}},
      {"moved inside only",
       [](gui::TSpeedButton& b) { b.MouseDown(5, 5), b.MouseMove(9, 9), b.MouseUp(9, 9); },
       {"press", "release", "click"}},
      {"click cancelled while held",
       [](gui::TSpeedButton& b) { b.MouseDown(5, 5), b.CancelClick(), b.MouseUp(5, 5); },
       {"press", "release"}},
      {"a cancel lasts one press only",
       [](gui::TSpeedButton& b) {
         b.MouseDown(5, 5), b.CancelClick(), b.MouseUp(5, 5);
         b.MouseDown(5, 5), b.MouseUp(5, 5);
       },
       {"press", "release", "press", "release", "click"}},
      {"press outside it", [](gui::TSpeedButton& b) { b.MouseDown(50, 5), b.MouseUp(5, 5); }, {}},
      {"greyed", [](gui::TSpeedButton& b) { b.SetEnabled(false), b.MouseDown(5, 5), b.MouseUp(5, 5); }, {}},
  };
  for (const Gesture& g : rows) {
    SCOPED_TRACE(g.Name);
    sim::SimDesktop desk;
    gui::TComponent root{nullptr};
    auto* b = gui::TComponent::Make<gui::TSpeedButton>(&root);
    b->SetBounds(0, 0, 20, 20);
    Log log;
    b->OnPress = [&](gui::TObject* s) { log.push_back(s == b ? "press" : "press from elsewhere"); };
    b->OnRelease = [&](gui::TObject* s) { log.push_back(s == b ? "release" : "release from elsewhere"); };
    b->OnClick = [&](gui::TObject*) { log.push_back("click"); };
    g.Do(*b);
    EXPECT_EQ(log, g.Want);
  }
}

TEST(PushButtonHooks, ACancelledClickStillShowsTheButtonPressedWhileHeld) {
  sim::SimDesktop desk;
  gui::TComponent root{nullptr};
  auto* b = gui::TComponent::Make<gui::TSpeedButton>(&root);
  b->SetBounds(0, 0, 20, 20);
  b->MouseDown(5, 5);
  b->CancelClick();
  EXPECT_TRUE(b->Pressed());
  b->MouseMove(6, 6);
  EXPECT_TRUE(b->Pressed());
  b->MouseUp(6, 6);
  EXPECT_FALSE(b->Pressed());
}

// ---- The keyboard's repeat, in virtual time ----

class KeyboardRepeat : public KeyboardTest {
 protected:
  KeyboardRepeat() {
    kb->OnKey = [this](gui::TObject*, char16_t c) { Note("key " + os::Utf8Of(std::u16string(1, c))); };
    kb->OnSpecialKey = [this](gui::TObject*, keyboard::TSpecialKey k) { Note("special " + std::to_string(int(k))); };
  }
  void Note(const std::string& what) { log.push_back(what + " at " + std::to_string(desk.Now())); }

  // Handles the thread's messages while the virtual clock runs for ms.
  void Wait(std::uint64_t ms) {
    const std::uint64_t end = desk.Now() + ms;
    for (;;) {
      os::MSG m;
      while (desk.PeekMessageA(&m, true)) desk.DispatchMessageA(&m);
      if (desk.Now() >= end) return;
      desk.Sleep(1);
    }
  }
  // Down on the key at the current time, held ms, released inside it.
  void Hold(gui::TSpeedButton* key, std::uint64_t ms) {
    ASSERT_NE(key, nullptr);
    key->MouseDown(2, 2);
    Wait(ms);
    key->MouseUp(2, 2);
  }
  int Count(const std::string& prefix) const {
    int n = 0;
    for (const auto& l : log) n += l.rfind(prefix, 0) == 0;
    return n;
  }

  Log log;
};

TEST_F(KeyboardRepeat, BackspaceHeldRepeatsAfterTheDelayThenEveryIntervalAndReleasesNothingMore) {
  kb->SetRepeatDelay(400);
  kb->SetRepeatInterval(50);
  Hold(kb->BackspaceKey(), 1020);
  Log want;
  for (int t = 400; t <= 1000; t += 50) want.push_back("special 5 at " + std::to_string(t));
  EXPECT_EQ(log, want);
  EXPECT_FALSE(kb->BackspaceKey()->Pressed());
  Wait(500);
  EXPECT_EQ(log.size(), want.size()) << "nothing after the release";
}

TEST_F(KeyboardRepeat, ShortHoldsAndRepeatOffClickOnceOnRelease) {
  struct Row {
    const char* Name;
    os::UINT Delay;
    std::uint64_t HoldMs;
  } rows[] = {
      {"released 1 ms before the delay", 400, 399},
      {"repeat off", 0, 5000},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.Name);
    log.clear();
    kb->SetRepeatDelay(r.Delay);
    const std::uint64_t start = desk.Now();
    Hold(kb->BackspaceKey(), r.HoldMs);
    EXPECT_EQ(log, (Log{"special 5 at " + std::to_string(start + r.HoldMs)}));
  }
}

TEST_F(KeyboardRepeat, InEveryKeySetOnlyBackspaceRepeats) {
  kb->SetRepeatDelay(100);
  kb->SetRepeatInterval(50);
  for (const keyboard::TKeySet& set : keyboard::KeySets) {
    const keyboard::TKbMode mode = set.Mode;
    kb->SetKeyboardMode(mode);
    int repeating = 0;
    keyboard::TKeyButton* page = nullptr;
    for (gui::TSpeedButton* key : keyboard_test::Buttons(*kb)) {
      if (!key->Visible()) continue;
      // A page key replaces every button: held last, below.
      if (auto* button = dynamic_cast<keyboard::TKeyButton*>(key);
          button != nullptr && button->Desc().Click == keyboard::TKeyClick::Page) {
        page = button;
        continue;
      }
      SCOPED_TRACE(std::to_string(int(mode)) + " [" + key->Caption() + "]");
      log.clear();
      Hold(key, 330);  // repeats at 100, 150, ... 300 for a key that repeats
      const std::size_t events = log.size();
      if (key == kb->BackspaceKey()) {
        EXPECT_EQ(events, 5u);
        ++repeating;
      } else {
        EXPECT_LE(events, 1u) << "one click on release at most (Shift and Caps raise state events too)";
      }
    }
    EXPECT_EQ(repeating, 1) << "mode " << int(mode);
    if (page != nullptr) {
      // Held, it turns the page once, on release, and types nothing.
      log.clear();
      Hold(page, 330);
      EXPECT_TRUE(log.empty()) << "mode " << int(mode);
      EXPECT_EQ(kb->KeyboardMode(), set.OtherPage.value_or(mode)) << "mode " << int(mode);
    }
  }
}

TEST_F(KeyboardRepeat, AnEndedHoldStopsTheRepeat) {
  struct Row {
    const char* Name;
    std::function<void(TKeyboard&, gui::TSpeedButton&)> End;
    bool KeyFreed = false;  // outside a handler a rebuild frees the held key at once
  } rows[] = {
      {"slid off", [](TKeyboard&, gui::TSpeedButton& key) { key.MouseMove(-5, 2); }},
      {"key set rebuilt", [](TKeyboard& k, gui::TSpeedButton&) { k.SetKeyboardMode(k.KeyboardMode()); }, true},
      {"keyboard hidden", [](TKeyboard& k, gui::TSpeedButton&) { k.Hide(); }},
      {"stopped by the host", [](TKeyboard& k, gui::TSpeedButton&) { k.StopRepeat(); }},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.Name);
    log.clear();
    kb->SetKeyboardMode(keyboard::kbmAlphaNumeric);
    kb->Show();
    kb->SetRepeatDelay(400);
    kb->SetRepeatInterval(50);
    gui::TSpeedButton* key = kb->BackspaceKey();
    const std::uint64_t start = desk.Now();
    key->MouseDown(2, 2);
    Wait(520);  // repeats at 400, 450, 500
    r.End(*kb, *key);
    Wait(500);
    if (!r.KeyFreed) key->MouseUp(2, 2);  // outside when slid off
    Wait(100);
    Log want;
    for (std::uint64_t t = 400; t <= 500; t += 50) want.push_back("special 5 at " + std::to_string(start + t));
    EXPECT_EQ(log, want);
  }
}

TEST_F(KeyboardRepeat, ADestroyedKeyboardRepeatsNoMore) {
  kb->SetRepeatDelay(100);
  kb->BackspaceKey()->MouseDown(2, 2);
  Wait(120);
  ASSERT_EQ(Count("special 5"), 1);
  kb->Free();
  kb = nullptr;
  Wait(500);  // a timer left behind would reach a keyboard that is gone
  EXPECT_EQ(Count("special 5"), 1);
}

// A handler that processes messages (as the overlay's key sending does) while a repeat falls due:
// the repeat waits for the running click to finish instead of running inside it.
TEST_F(KeyboardRepeat, ARepeatNeverRunsInsideARunningClick) {
  kb->SetRepeatDelay(100);
  kb->SetRepeatInterval(50);
  int depth = 0, deepest = 0;
  kb->OnSpecialKey = [&](gui::TObject*, keyboard::TSpecialKey) {
    deepest = std::max(deepest, ++depth);
    Note("begin");
    Wait(depth == 1 && Count("begin") == 2 ? 170 : 1);  // the second repeat takes three intervals
    Note("end");
    --depth;
  };
  Hold(kb->BackspaceKey(), 520);
  EXPECT_EQ(deepest, 1);
  Log want;
  // 100; 150 sends until 320 (ticks at 200, 250, 300 fall inside it); then on at 350.
  for (int t : {100, 150, 350, 400, 450, 500}) {
    want.push_back("begin at " + std::to_string(t));
    want.push_back("end at " + std::to_string(t == 150 ? 320 : t + 1));
  }
  EXPECT_EQ(log, want);
}

// ---- Backspace held on the overlay, through real taps ----

// One run of the overlay over the default navigation program (attached at 821, tracking ticks at
// 920 + 100 k), unfolded at 950, after the first tick has anchored it.
struct RepeatRun : OverlayRun {
  explicit RepeatRun(const std::vector<std::string>& lines, sim::NavProgram nav = {}) {
    Settings(lines);
    RegisterNav(nav);
    desk.At(821, [this] {
      for (const auto& l : desk.Launches()) {
        if (l.ProcessId == 0) continue;
        sub = desk.FindProcess(l.ProcessId)->Sub;
        main = desk.FindProcess(l.ProcessId)->Main;
      }
    });
    desk.At(950, [this] { TapBall(); });
  }
  // Presses the key at `at`, releases it where it was after `ms`.
  void HoldAt(std::uint64_t at, std::function<const gui::TControl*()> key, std::uint64_t ms) {
    desk.At(at, [this, key, ms] {
      auto [x, y] = Middle(key());
      desk.MouseDown(x, y);
      desk.After(ms, [this, x, y] { desk.MouseUp(x, y); });
    });
  }
  Keys Typed() const { return OverlayRun::Typed(sub); }

  os::HWND sub = 0, main = 0;
};

const gui::TControl* Backspace() { return frmVelto->keyBoard->BackspaceKey(); }

// The key messages of n keys of this code.
OverlayRun::Keys Times(int n, char code) {
  OverlayRun::Keys out;
  for (int i = 0; i < n; ++i)
    for (const auto& m : Three(code)) out.push_back(m);
  return out;
}

TEST(OverlayRepeat, AHoldOf1020MsSends13BackspacesAndNothingOnRelease) {
  RepeatRun run({"Key repeat delay=400", "Key repeat interval=50"});
  std::vector<std::uint64_t> times;
  run.desk.OnDelivered = [&](const sim::Event& e) {
    if (e.Msg == os::WM_KEYDOWN && e.WParam == 8) times.push_back(e.Time);
  };
  run.HoldAt(1000, Backspace, 1020);
  // How the overlay last drew Backspace: pressed throughout the hold, up again after it.
  std::vector<std::string> looks;
  for (std::uint64_t t : {1010, 1425, 1725, 2010, 2100}) {
    run.desk.At(t, [&] {
      int x = 0, y = 0;
      const gui::TControl* key = Backspace();
      key->WindowOrigin(x, y);
      const os::RECT r{x, y, x + key->Width(), y + key->Height()};
      std::string look = "not drawn";
      for (const sim::PaintOp& op : run.desk.LastPaint(run.Overlay()))
        if (op.What == sim::PaintOp::Edge && op.Rect == r) look = op.Text;
      looks.push_back(look);
    });
  }
  run.CloseAt(2500);
  run.Run();
  EXPECT_EQ(looks, (std::vector<std::string>{"sunken", "sunken", "sunken", "sunken", "raised"}));
  EXPECT_EQ(run.Typed(), Times(13, '\b'));
  std::vector<std::uint64_t> want;
  for (std::uint64_t t = 1400; t <= 2000; t += 50) want.push_back(t);
  EXPECT_EQ(times, want);
}

TEST(OverlayRepeat, HoldsThatSendOneKeyOnRelease) {
  struct Row {
    const char* Name;
    std::vector<std::string> Lines;
    std::function<const gui::TControl*()> Key;
    std::uint64_t Ms;
    OverlayRun::Keys Want;
  } rows[] = {
      {"Backspace released before the delay", {"Key repeat delay=400"}, Backspace, 399, Three('\b')},
      {"repeat off by default", {}, Backspace, 3000, Three('\b')},
      {"a letter", {"Key repeat delay=400"}, [] { return frmVelto->keyBoard->Keys(3, 1); }, 1500, Three('q')},
      {"Space", {"Key repeat delay=400"}, [] { return frmVelto->keyBoard->SpaceKey(); }, 1500, Three(' ')},
      {"Shift", {"Key repeat delay=400"}, [] { return frmVelto->keyBoard->LeftShiftKey(); }, 1500, Three('\0')},
      {"Caps", {"Key repeat delay=400"}, [] { return frmVelto->keyBoard->CapsKey(); }, 1500, Three('\0')},
      {"Enter", {"Key repeat delay=400"}, [] { return frmVelto->keyBoard->EnterKey(); }, 1500, Three('\r')},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.Name);
    RepeatRun run(r.Lines);
    run.HoldAt(1000, r.Key, r.Ms);
    run.CloseAt(1000 + r.Ms + 500);
    run.Run();
    EXPECT_EQ(run.Typed(), r.Want);
  }
}

TEST(OverlayRepeat, SlidingOffOrTheTrackingFoldStopsIt) {
  struct Row {
    const char* Name;
    std::function<void(RepeatRun&)> At1610;
  } rows[] = {
      {"slid off onto the space bar",
       [](RepeatRun& run) {
         auto [x, y] = run.Middle(frmVelto->keyBoard->SpaceKey());
         run.desk.MouseMove(x, y);
       }},
      // The next tick, at 1620, folds the overlay to the window's new corner.
      {"navigation window moved",
       [](RepeatRun& run) {
         run.desk.MoveForeign(run.main, {50, 40, 690, 440});
       }},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.Name);
    RepeatRun run({"Key repeat delay=400", "Key repeat interval=50"});
    run.HoldAt(1000, Backspace, 1500);
    run.desk.At(1610, [&run, &r] { r.At1610(run); });
    run.CloseAt(3000);
    run.Run();
    EXPECT_EQ(run.Typed(), Times(5, '\b')) << "at 1400 to 1600, and nothing on release";
  }
}

TEST(OverlayRepeat, RepeatsWhileTheNavigationWindowHangsArriveWholeAndInOrder) {
  sim::NavProgram nav;
  nav.HangOnKeyDown = 4;  // the start-up Escape is the first: the third repeat, at 1500
  nav.HangMs = 300;
  RepeatRun run({"Key repeat delay=400", "Key repeat interval=50"}, nav);
  run.HoldAt(1000, Backspace, 1020);
  run.CloseAt(2500);
  run.Run();
  // 1400, 1450, 1500 (answered at 1800; the repeat due meanwhile waits), then 1850 to 2000.
  EXPECT_EQ(run.Typed(), Times(7, '\b'));
}

}  // namespace
}  // namespace velto_test
