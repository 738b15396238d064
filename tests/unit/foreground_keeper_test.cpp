// When the foreground correction may try, and lift the lock: the keeper alone, step by step.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "app/ForegroundKeeper.h"

namespace velto_test {
namespace {

// Drives a bare keeper with made-up tick counts and window handles, so no desktop or real waiting
// is involved. An attempt is MayTry followed by Tried with its outcome: a refusal starts or
// lengthens the wait, a success clears it. MayTry also remembers the window it was shown in front,
// and MayLift answers from that memory, so the order of calls matters.
constexpr os::HWND kOther = 0x100, kSecond = 0x200;

TEST(ForegroundKeeper, BacksOffAfterARefusalUntilTheWaitOrAChange) {
  struct Row {
    const char* Name;
    os::DWORD RefusedAt;
    // Runs between the refusal and the next question; null where only the time or the foreground
    // window differs.
    std::function<void(TForegroundKeeper&)> Meanwhile;
    os::DWORD At;
    os::HWND Foreground;
    bool MayTry;
  } rows[] = {
      {"100 ms after the first refusal", 1000, nullptr, 1100, kOther, false},
      {"200 ms after it", 1000, nullptr, 1200, kOther, true},
      {"another window in front", 1000, nullptr, 1100, kSecond, true},
      {"a tap on the overlay", 1000, [](TForegroundKeeper& k) { k.Tapped(); }, 1100, kOther, true},
      {"the inner window seen in front", 1000, [](TForegroundKeeper& k) { k.InFront(); }, 1100, kOther, true},
      {"across the wrap of the tick count", 0xFFFFFF00u, nullptr, 0xFFFFFF00u + 200, kOther, true},
      {"just before, across the wrap", 0xFFFFFF00u, nullptr, 0xFFFFFF00u + 199, kOther, false},
      {"no foreground window (locked), wait over", 1000, nullptr, 5000, 0, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.Name);
    TForegroundKeeper k;
    ASSERT_TRUE(k.MayTry(r.RefusedAt, kOther, true));
    k.Tried(r.RefusedAt, kOther, false);
    EXPECT_EQ(k.BackOff(), TForegroundKeeper::kFirstBackOff);
    if (r.Meanwhile) r.Meanwhile(k);
    // With no foreground window the third argument is false too, and that alone refuses: at 5000
    // the wait from 1000 is long over.
    EXPECT_EQ(k.MayTry(r.At, r.Foreground, r.Foreground != 0), r.MayTry);
  }
}

TEST(ForegroundKeeper, TheWaitDoublesUpTo3200AndASuccessEndsIt) {
  TForegroundKeeper k;
  std::vector<os::DWORD> waits;
  os::DWORD now = 0;
  for (int i = 0; i < 7; ++i) {
    k.Tried(now, kOther, false);
    waits.push_back(k.BackOff());
    // Steps exactly to the end of the wait, where trying is allowed again: 200, 600, 1400, 3000,
    // 6200 and so on.
    now += k.BackOff();
    EXPECT_TRUE(k.MayTry(now, kOther, true));
  }
  EXPECT_EQ(waits, (std::vector<os::DWORD>{200, 400, 800, 1600, 3200, 3200, 3200}));
  k.Tried(now, kOther, true);
  EXPECT_EQ(k.BackOff(), 0u);
}

// The lock is lifted only where the call can succeed: after another program brought a window to
// the front it had the user's input, until the next tap on the overlay.
TEST(ForegroundKeeper, MayLiftUnlessAnotherProgramTookTheForegroundSinceTheLastTap) {
  TForegroundKeeper k;
  EXPECT_TRUE(k.MayLift(false)) << "nothing taken since the start";
  // Called for its side effect: seeing kOther in front is what withdraws the permission to lift.
  k.MayTry(100, kOther, true);
  EXPECT_FALSE(k.MayLift(false));
  EXPECT_TRUE(k.MayLift(true)) << "our window or the main window in front";
  k.Tapped();
  EXPECT_TRUE(k.MayLift(false));
  k.MayTry(200, kOther, true);
  EXPECT_TRUE(k.MayLift(false)) << "the same window still in front after a tap took nothing";
  k.MayTry(300, kSecond, true);
  EXPECT_FALSE(k.MayLift(false)) << "a window newly in front did";
  k.Tapped();
  // Makes the keeper forget kSecond, last seen at 300; without this the look at 400 would find the
  // same window and take nothing, as at 200.
  k.InFront();
  k.MayTry(400, kSecond, true);
  EXPECT_FALSE(k.MayLift(false)) << "back in front after the inner window was: taken anew";
}

}  // namespace
}  // namespace velto_test
