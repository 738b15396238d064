// The ball's mark of keys waiting for a navigation program that does not answer, on the simulated
// desktop: shown while they wait, gone once they are delivered or dropped, never for a program
// that answers in time, in every keyboard look, and repainted only when it changes.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "tests/unit/OverlayFixture.h"

namespace velto_test {
namespace {

// The default navigation program: launched at 20, windows at 320, attached at 820, tracking every
// 100 ms from 920 on. The keyboard is unfolded at 1000, q typed at 1100.
constexpr std::uint64_t kTapQ = 1100;

// Pixels of the amber ring: red and green strong, blue weak. The plain ball's light spot has as
// much blue as green; its body has neither.
int AmberPixels(const gui::TBitmap& b) {
  int n = 0;
  for (os::COLORREF px : b.Pixels) {
    const unsigned r = px & 0xFFu, g = (px >> 8) & 0xFFu, bl = (px >> 16) & 0xFFu;
    if (px != 0xFFFFFF && 2 * g > r && 2 * bl < g) ++n;
  }
  return n;
}

// What the ball draws now.
const gui::TBitmap& BallPicture() { return frmVelto->LMDBitmapList1->Items(frmVelto->btnKeyboard->ImageIndex()); }

class Stage : public OverlayRun {
 public:
  explicit Stage(const sim::NavProgram& program) {
    RegisterNav(program);
    desk.At(999, [this] {
      pid = desk.Launches().at(0).ProcessId;
      sub = desk.FindProcess(pid)->Sub;
    });
    desk.At(1000, [this] { TapBall(); });
    desk.At(kTapQ, [this] { Tap(frmVelto->keyBoard->Keys(3, 1)); });
  }
  // Whether the ball shows the mark, looked at every 10 ms over [from, to), as the times it
  // changed: "on@1350", "off@3110".
  void Watch(std::uint64_t from, std::uint64_t to) {
    for (std::uint64_t t = from; t < to; t += 10)
      desk.At(t, [this, t] {
        const bool on = AmberPixels(BallPicture()) > 0;
        if (on != shown) changes.push_back((on ? "on@" : "off@") + std::to_string(t));
        shown = on;
        if (on != frmVelto->ShowsKeysWaiting()) changes.push_back("the picture and the state disagree");
      });
  }
  os::DWORD pid = 0;
  os::HWND sub = 0;
  bool shown = false;
  std::vector<std::string> changes;
};

sim::NavProgram HangsOnQ(std::uint64_t ms) {
  sim::NavProgram p;
  p.HangOnKeyDown = 2;  // the start-up Escape is the first key-down
  p.HangMs = ms;
  return p;
}

TEST(KeysWaiting, TheBallShowsThemUntilTheyAreDeliveredOrDroppedAndNeverForAProgramThatAnswers) {
  struct Row {
    const char* Name;
    sim::NavProgram Program;
    std::function<void(Stage&)> Scene;
    std::vector<std::string> Changes;
    std::string Typed;  // the characters the inner window took after the start-up Escape
  } rows[] = {
      // Hung on q's key-down from 1100 to 3100: not answering from 1350 on (the answer wait), the
      // keys go at the watch's tick after the answer, and the mark with them.
      {"hangs, then answers: delivered",
       HangsOnQ(2000),
       [](Stage& s) { s.desk.At(2000, [&s] { s.Tap(frmVelto->keyBoard->Keys(3, 2)); }); },
       {"on@1360", "off@3120"},
       "qw"},
      // Folded and unfolded while it waits: the ball is the same, folded or not.
      {"hangs, folded and unfolded meanwhile",
       HangsOnQ(2000),
       [](Stage& s) {
         s.desk.At(1500, [&s] { s.TapBall(); });
         s.desk.At(1700, [&s] { s.TapBall(); });
       },
       {"on@1360", "off@3120"},
       "q"},
      // Its inner window goes while it hangs: the keys waiting are dropped, and nothing waits.
      {"hangs, its window lost: dropped",
       HangsOnQ(30000),
       [](Stage& s) {
         s.desk.At(2000, [&s] {
           s.desk.DestroyForeign(s.sub);
           s.desk.AddWindowOf(s.pid, "CDP_FIELD_WND", {100, 60, 740, 460});
         });
       },
       {"on@1360", "off@2020"},
       ""},
      // Slow from the unfolding on, but always within the answer wait.
      {"answers each message after 200 ms",
       {},
       [](Stage& s) {
         s.desk.At(1050, [&s] { s.desk.SetAnswerDelay(s.pid, 200); });
         s.desk.At(1150, [&s] { s.Tap(frmVelto->keyBoard->Keys(3, 2)); });
       },
       {},
       "qw"},
      {"answers at once", {}, {}, {}, "q"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.Name);
    Stage s(r.Program);
    if (r.Scene) r.Scene(s);
    s.Watch(kTapQ, 4000);
    s.CloseAt(4000);
    EXPECT_EQ(s.Run(), 0);
    EXPECT_FALSE(s.desk.Expired()) << s.desk.ExpiredWhy();
    EXPECT_EQ(s.changes, r.Changes);
    std::string typed;
    for (const sim::Event& e : s.desk.MessagesTo(s.sub))
      if (e.What == sim::Event::Sent && e.Msg == os::WM_CHAR && e.WParam != 27) typed += static_cast<char>(e.WParam);
    EXPECT_EQ(typed, r.Typed);
  }
}

// The mark costs nothing while nothing changes: the ball is repainted when it comes and when it
// goes, and not in between.
TEST(KeysWaiting, OnlyAChangeRepaintsTheBall) {
  Stage s(HangsOnQ(2000));
  const auto paints = [&s] { return s.desk.GetWindow(s.Overlay())->Paints; };
  int atMark = 0, beforeAnswer = 0, afterPlain = 0, later = 0;
  bool ballRepainted = false;
  s.desk.At(1400, [&] { atMark = paints(); });
  s.desk.At(3000, [&] { beforeAnswer = paints(); });
  s.desk.At(3200, [&] {
    afterPlain = paints();
    const os::RECT ball = frmVelto->btnKeyboard->BoundsRect();
    const os::RECT painted = s.desk.GetWindow(s.Overlay())->Painted;
    ballRepainted = painted.Left <= ball.Left && painted.Top <= ball.Top && painted.Right >= ball.Right &&
                    painted.Bottom >= ball.Bottom;
  });
  s.desk.At(3900, [&] { later = paints(); });
  s.CloseAt(4000);
  EXPECT_EQ(s.Run(), 0);
  EXPECT_EQ(beforeAnswer, atMark) << "no paint while the keys wait unchanged";
  EXPECT_GT(afterPlain, beforeAnswer) << "the mark's going is painted";
  EXPECT_TRUE(ballRepainted);
  EXPECT_EQ(later, afterPlain) << "no paint once plain again";
}

// Every look marks the ball the same way: the ring in the look's brightness, over the same tap
// shape as the plain ball's, and the plain ball without it.
TEST(KeysWaiting, EveryLookHasTheMarkOverTheSameTapShape) {
  std::map<TKeyboardLook, int> ringPixels;
  for (TKeyboardLook look : {TKeyboardLook::klStandard, TKeyboardLook::klNight, TKeyboardLook::klSunlight}) {
    SCOPED_TRACE(KeyboardLookName(look));
    OverlayRun run;
    run.Settings({std::string("Keyboard look=") + KeyboardLookName(look)});
    run.RegisterNav(HangsOnQ(2000));
    gui::TBitmap plain, waiting;
    run.desk.At(1000, [&] {
      plain = frmVelto->LMDBitmapList1->Items(TfrmVelto::kBallPlain);
      waiting = frmVelto->LMDBitmapList1->Items(TfrmVelto::kBallWaiting);
    });
    run.CloseAt(1100);
    EXPECT_EQ(run.Run(), 0);
    ASSERT_EQ(plain.Pixels.size(), waiting.Pixels.size());
    for (std::size_t i = 0; i < plain.Pixels.size(); ++i)
      ASSERT_EQ(plain.Pixels[i] == 0xFFFFFF, waiting.Pixels[i] == 0xFFFFFF) << "pixel " << i << ": the tap shape moved";
    EXPECT_EQ(AmberPixels(plain), 0);
    // Inside the ring, the ball as the look draws it.
    int middle = 0;
    for (std::size_t i = 0; i < plain.Pixels.size(); ++i) {
      gui::TBitmap one;
      one.Pixels = {waiting.Pixels[i]};
      if (AmberPixels(one) != 0 || plain.Pixels[i] == 0xFFFFFF) continue;
      ++middle;
      ASSERT_EQ(waiting.Pixels[i], plain.Pixels[i]) << "pixel " << i;
    }
    EXPECT_GT(middle, 200) << "the red of the ball still shows inside the ring";
    ringPixels[look] = AmberPixels(waiting);
    EXPECT_GT(ringPixels[look], 150) << "a ring a driver sees at a glance";
  }
  EXPECT_EQ(ringPixels[TKeyboardLook::klNight], ringPixels[TKeyboardLook::klStandard]);
  EXPECT_EQ(ringPixels[TKeyboardLook::klSunlight], ringPixels[TKeyboardLook::klStandard]);
}

}  // namespace
}  // namespace velto_test
