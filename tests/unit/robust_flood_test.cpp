// Taps that pile up while a key is being sent, a message loop whose retrieval fails, and a
// navigation program that stops answering, on the simulated desktop: every key arrives whole and
// in order, the stack stays as it is, and only a quit or a close ends anything.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/unit/OverlayFixture.h"

namespace velto_test {
namespace {

using Keys = OverlayRun::Keys;

// The default navigation program: launched at 20, windows at 320, attached at 820, tracking every
// 100 ms from 920 on. The keyboard is unfolded at 1000.
class Stage : public OverlayRun {
 public:
  explicit Stage(const sim::NavProgram& program = {}) {
    RegisterNav(program);
    desk.At(999, [this] {
      pid = desk.Launches().at(0).ProcessId;
      main = desk.FindProcess(pid)->Main;
      sub = desk.FindProcess(pid)->Sub;
    });
    desk.At(1000, [this] { TapBall(); });
  }
  // The i-th of the five keys q, w, e, r, t.
  static const gui::TControl* Key(int i) { return frmVelto->keyBoard->Keys(3, 1 + i % 5); }
  static char Code(int i) { return "qwert"[i % 5]; }

  os::DWORD pid = 0;
  os::HWND main = 0, sub = 0;
};

Keys Triples(const std::vector<char>& codes) {
  Keys out;
  for (char c : codes) {
    const Keys three = Three(static_cast<unsigned char>(c));
    out.insert(out.end(), three.begin(), three.end());
  }
  return out;
}

// ---- Taps never nest ----

TEST(TapFlood, QueuedTapsArriveAsWholeTriplesInOrderAndTheStackStaysAsItWas) {
  struct Row {
    const char* Name;
    std::uint64_t HangMs;  // the first typed key-down holds the program this long (0: never)
    int Taps;  // tapped all at once, 50 ms after the first key
  } rows[] = {
      {"a flood of 2000 taps at once", 0, 2000},
      {"taps piling up while the program is slow to answer", 200, 500},
      {"taps piling up while the program does not answer", 3000, 500},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.Name);
    sim::NavProgram p;
    if (r.HangMs != 0) {
      p.HangOnKeyDown = 2;  // the start-up Escape is the first
      p.HangMs = r.HangMs;
    }
    Stage s(p);
    std::vector<char> want{'q'};
    s.desk.At(1100, [&] { s.Tap(frmVelto->keyBoard->Keys(3, 1)); });
    s.desk.At(1150, [&] {
      for (int i = 0; i < r.Taps; ++i) s.Tap(Stage::Key(i));
    });
    for (int i = 0; i < r.Taps; ++i) want.push_back(Stage::Code(i));
    // Where the stack is at each key message the program receives: at the first typed key, and
    // at the deepest.
    std::uintptr_t first = 0, deepest = UINTPTR_MAX;
    s.desk.OnDelivered = [&](const sim::Event& e) {
      if (e.Window != s.sub || e.Msg != os::WM_KEYDOWN || e.WParam == 27) return;
      const auto at = reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0));
      if (first == 0) first = at;
      deepest = std::min(deepest, at);
    };
    s.CloseAt(1150 + r.HangMs + 4 * static_cast<std::uint64_t>(r.Taps) + 1000);
    EXPECT_EQ(s.Run(), 0);
    EXPECT_FALSE(s.desk.Expired()) << s.desk.ExpiredWhy();
    EXPECT_EQ(s.destroyCount, 1);
    EXPECT_TRUE(s.desk.Boxes().empty());
    const Keys typed = s.Typed(s.sub);
    ASSERT_EQ(typed.size(), 3 * want.size());
    EXPECT_EQ(typed, Triples(want));
    // Nested, each tap would sit a dozen frames deeper than the one before: megabytes for these.
    EXPECT_LT(first - deepest, 64u * 1024) << "the stack grew with the taps";
  }
}

// ---- Only a quit ends the loop ----

TEST(FailedRetrieval, GetMessageFailingOnceOrOverAndOverEndsNothing) {
  struct Row {
    const char* Name;
    int Failures;
  } rows[] = {{"once", 1}, {"a thousand times in a row", 1000}};
  constexpr std::uint64_t kFail = 1500;
  for (const Row& r : rows) {
    SCOPED_TRACE(r.Name);
    Stage s;
    int callsAtFail = 0, callsMinuteLater = 0;
    s.desk.At(kFail, [&] {
      callsAtFail = s.desk.GetMessageCalls();
      s.desk.FailGetMessage(r.Failures);
    });
    s.desk.At(kFail + 60000, [&] { callsMinuteLater = s.desk.GetMessageCalls(); });
    // Tapped while the retrieval fails: handled once it works again.
    s.desk.At(kFail + 10, [&] { s.Tap(frmVelto->keyBoard->Keys(3, 1)); });
    s.desk.At(kFail + 300000, [&] { s.Tap(frmVelto->keyBoard->Keys(3, 2)); });
    s.CloseAt(kFail + 301000);
    EXPECT_EQ(s.Run(), 0);
    EXPECT_FALSE(s.desk.Expired()) << s.desk.ExpiredWhy();
    EXPECT_GE(s.endTime, kFail + 301000u) << "the program ended before its close";
    EXPECT_EQ(s.destroyCount, 1);
    EXPECT_TRUE(s.desk.Boxes().empty());
    EXPECT_EQ(s.Typed(s.sub), Triples({'q', 'w'}));
    if (r.Failures > 1) {
      // It keeps trying, but pauses between tries instead of spinning on the failure.
      EXPECT_LT(callsMinuteLater - callsAtFail, r.Failures);
      EXPECT_GE(callsMinuteLater - callsAtFail, 60);
    }
  }
}

// ---- A hung navigation program ----

// q typed at 1100 (the program's second key-down, the one it hangs on), and at 1500 another
// window takes the foreground, which the overlay must not pull back while the program hangs.
void TypeQThenLoseTheForeground(Stage& s) {
  s.desk.At(1100, [&s] { s.Tap(frmVelto->keyBoard->Keys(3, 1)); });
  s.desk.At(1500, [&s] { s.desk.ForceForeground(s.desk.AddForeignWindow("Other", {300, 200, 500, 300})); });
}

TEST(NavigationHung, TheBallFoldsAndUnfoldsAndTheCloseWorksWhileItDoesNotAnswer) {
  sim::NavProgram p;
  p.HangOnKeyDown = 2;  // q, typed at 1100, holds it until 31100
  p.HangMs = 30000;
  Stage s(p);
  TypeQThenLoseTheForeground(s);
  std::vector<std::pair<int, int>> sizes;
  auto clientSize = [&] {
    const os::RECT c = s.Client();
    sizes.push_back({c.Right - c.Left, c.Bottom - c.Top});
  };
  s.desk.At(1600, [&] { s.TapBall(); });
  s.desk.At(1650, clientSize);
  s.desk.At(1800, [&] { s.TapBall(); });
  s.desk.At(1850, clientSize);
  s.desk.At(2000, [&] { s.Tap(frmVelto->keyBoard->Keys(3, 2)); });  // w and e: queued
  s.desk.At(2100, [&] { s.Tap(frmVelto->keyBoard->Keys(3, 3)); });
  std::size_t pending = 0;
  s.desk.At(2200, [&] { pending = frmVelto->KeysPending(); });
  constexpr std::uint64_t kClose = 3000;
  s.CloseAt(kClose);
  EXPECT_EQ(s.Run(), 0);
  EXPECT_FALSE(s.desk.Expired()) << s.desk.ExpiredWhy();

  EXPECT_EQ(sizes, (std::vector<std::pair<int, int>>{{32, 32}, {795, 445}})) << "folded, then unfolded";
  EXPECT_EQ(pending, 3u) << "q's rest, w and e wait for the program";
  // Nothing waited on the program: the shutdown ran its 1000 passes from the close on and ended it.
  EXPECT_LE(s.endTime, kClose + 1000 + 50);
  ASSERT_EQ(s.desk.Terminations().size(), 1u);
  EXPECT_EQ(s.destroyCount, 1);
  // Its key-down was taken; its character and key-up were handed over at the close, but the
  // program was ended before it took them. w and e went with the overlay.
  EXPECT_EQ(s.Typed(s.sub), Keys{"down q"});
  for (const auto& f : s.desk.ForegroundRequests())
    EXPECT_TRUE(f.Time < 1100 || (f.Window != s.main && f.Window != s.sub))
        << "the foreground was pulled to the program that does not answer, at " << f.Time;
}

TEST(NavigationHung, KeysTypedMeanwhileArriveOnceInOrderAndTheForegroundComesBackAfter) {
  sim::NavProgram p;
  p.HangOnKeyDown = 2;  // q, typed at 1100, holds it until 4100
  p.HangMs = 3000;
  Stage s(p);
  TypeQThenLoseTheForeground(s);
  s.desk.At(2000, [&] { s.Tap(frmVelto->keyBoard->Keys(3, 2)); });
  s.desk.At(2500, [&] { s.TapBall(); });  // folded meanwhile: Enter or not, keys still go
  s.desk.At(2700, [&] { s.TapBall(); });
  s.desk.At(3000, [&] { s.Tap(frmVelto->keyBoard->Keys(3, 3)); });
  std::uint64_t charQ = 0;
  s.desk.OnDelivered = [&](const sim::Event& e) {
    if (e.Msg == os::WM_CHAR && e.WParam == 'q') charQ = e.Time;
  };
  os::HWND front = 0;
  s.desk.At(4500, [&] { front = s.desk.GetForegroundWindow(); });
  s.CloseAt(5000);
  EXPECT_EQ(s.Run(), 0);
  EXPECT_FALSE(s.desk.Expired()) << s.desk.ExpiredWhy();
  EXPECT_EQ(s.Typed(s.sub), Triples({'q', 'w', 'e'}));
  EXPECT_GE(charQ, 4100u);
  EXPECT_LE(charQ, 4100u + 50) << "q goes on as soon as the program answers";
  EXPECT_EQ(front, s.sub) << "the foreground keeping goes on once it answers";
  EXPECT_TRUE(s.desk.Boxes().empty());
  EXPECT_EQ(s.destroyCount, 1);
}

TEST(NavigationHung, AKeyBegunBeforeTheCloseIsFinishedAndTheKeysAfterItGo) {
  sim::NavProgram p;
  p.HangOnKeyDown = 2;  // q, typed at 1100, holds it until 2600; then it takes the quit
  p.HangMs = 1500;
  Stage s(p);
  s.desk.At(1100, [&] { s.Tap(frmVelto->keyBoard->Keys(3, 1)); });
  s.desk.At(1500, [&] { s.Tap(frmVelto->keyBoard->Keys(3, 2)); });  // w: not begun at the close
  s.CloseAt(2000);
  EXPECT_EQ(s.Run(), 0);
  EXPECT_FALSE(s.desk.Expired()) << s.desk.ExpiredWhy();
  EXPECT_LE(s.endTime, 2600u + 500 + 10) << "the shutdown returns once the end watch reports the end";
  EXPECT_TRUE(s.desk.Terminations().empty());
  EXPECT_EQ(s.Typed(s.sub), Three('q')) << "q whole, taken after the hang; w dropped";
  EXPECT_EQ(s.destroyCount, 1);
}

}  // namespace
}  // namespace velto_test
