// A day of virtual time: tracking every 100 ms, the navigation window moved every ten minutes and a
// key tapped every five seconds. Nothing may pile up (windows, handles, components, key buttons,
// queued messages, heap bytes of the program) and the same key must give the same messages at the
// end as at the start.
#include <gtest/gtest.h>

#include <malloc.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "tests/unit/OverlayFixture.h"

#if defined(__SANITIZE_ADDRESS__)
// AddressSanitizer has an allocator of its own, which the C library's statistics do not see.
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace velto_test {
namespace {

using sim::Event;

constexpr std::uint64_t kSecond = 1000, kMinute = 60 * kSecond, kHour = 60 * kMinute;

// Bytes the process has on its heap now.
std::int64_t HeapInUse() {
#if defined(__SANITIZE_ADDRESS__)
  return static_cast<std::int64_t>(__sanitizer_get_current_allocated_bytes());
#else
  const struct mallinfo2 m = mallinfo2();
  return static_cast<std::int64_t>(m.uordblks + m.hblkhd);
#endif
}

// What the desktop itself keeps growing on purpose: its logs of what happened.
std::int64_t DesktopLogBytes(const sim::SimDesktop& desk) {
  return static_cast<std::int64_t>(desk.Events().capacity() * sizeof(Event) +
                                   desk.ForegroundRequests().capacity() * sizeof(sim::SimDesktop::ForegroundRequest) +
                                   desk.LockChanges().capacity() * sizeof(sim::LockChange));
}

// Every window that exists, message-only ones included: all handles up to one made just now.
int LiveWindows(sim::SimDesktop& desk) {
  const os::HWND newest = desk.AddForeignWindow("count", {0, 0, 1, 1}, false);
  int n = 0;
  for (os::HWND h = 1; h < newest; ++h) n += desk.GetWindow(h) != nullptr ? 1 : 0;
  desk.DestroyForeign(newest);
  return n;
}

int ComponentsUnder(const gui::TComponent* c) {
  int n = 1;
  for (int i = 0; i < c->ComponentCount(); ++i) n += ComponentsUnder(c->Components(i));
  return n;
}

struct Census {
  int Windows = 0;
  int Handles = 0;
  int Components = 0;  // the form and everything it owns, at every depth
  int KeyButtons = 0;
  int KeysShown = 0;
  int Queued = 0;
  std::int64_t ProgramHeap = 0;  // heap bytes less the desktop's logs
};

Census Take(sim::SimDesktop& desk) {
  Census c;
  c.Windows = LiveWindows(desk);
  c.Handles = desk.OpenHandles();
  c.Components = ComponentsUnder(frmVelto);
  c.KeyButtons = frmVelto->keyBoard->ComponentCount();
  c.KeysShown = frmVelto->keyBoard->ControlCount();
  c.Queued = desk.ThreadMessagesPending();
  c.ProgramHeap = HeapInUse() - DesktopLogBytes(desk);
  return c;
}

// The keys of one round; the round leaves shift and caps as it found them.
const std::vector<std::function<const gui::TControl*()>>& Round() {
  static const std::vector<std::function<const gui::TControl*()>> keys{
      [] { return frmVelto->keyBoard->Keys(3, 1); },  // q
      [] { return frmVelto->keyBoard->LeftShiftKey(); }, [] { return frmVelto->keyBoard->Keys(4, 1); },  // A
      [] { return frmVelto->keyBoard->Keys(2, 2); },  // 1
      [] { return frmVelto->keyBoard->CapsKey(); },      [] { return frmVelto->keyBoard->Keys(5, 1); },  // Z
      [] { return frmVelto->keyBoard->Keys(2, 8); },  // &
      [] { return frmVelto->keyBoard->CapsKey(); },      [] { return frmVelto->keyBoard->BackspaceKey(); },
      [] { return frmVelto->keyBoard->SpaceKey(); },
  };
  return keys;
}

class LongRun : public OverlayFixture {
 protected:
  // One event at a time, each scheduling the next, so that nothing waits in the desktop's queue
  // in bulk and its size stays the same all day.
  void Every(std::uint64_t first, std::uint64_t period, std::uint64_t until, std::function<void(std::uint64_t)> act) {
    desk.At(first, [this, first, period, until, act] {
      act(first);
      if (first + period < until) Every(first + period, period, until, act);
    });
  }

  static constexpr std::uint64_t kEnd = 24 * kHour;
  // (time, message, code) of every key the inner window received.
  std::vector<std::pair<std::uint64_t, std::pair<os::UINT, os::WPARAM>>> received;
};

TEST_F(LongRun, ADayOfTrackingMovesAndTypingLeavesNothingBehindAndAnswersTheSame) {
  desk.SetTimeLimit(kEnd + kHour);
  RegisterNav();
  // Our own records, sized for the whole day up front so that they do not count as growth.
  received.reserve(4 * 24 * 3600 / 5 * 3);
  std::vector<std::pair<std::uint64_t, os::RECT>> anchors;
  anchors.reserve(200);
  desk.OnDelivered = [this](const Event& e) {
    if (e.What == Event::Sent && e.Msg != os::WM_NULL) received.push_back({e.Time, {e.Msg, e.WParam}});
  };
  desk.At(1000, [this] { Tap(frmVelto->btnKeyboard); });  // unfold

  // Every ten minutes the main window moves between two places; tracking folds the overlay there,
  // and two taps of the ball (the first only hides the keyboard) unfold it again.
  Every(30 * kSecond, 10 * kMinute, kEnd, [this, &anchors](std::uint64_t t) {
    const bool away = (t / (10 * kMinute)) % 2 == 0;
    desk.MoveForeign(frmVelto->MainWnd(), away ? os::RECT{40, 30, 840, 480} : os::RECT{0, 0, 800, 450});
    desk.After(150, [this, &anchors, t] {
      anchors.push_back({t, OverlayRect()});
      Tap(frmVelto->btnKeyboard);
    });
    desk.After(250, [this] { Tap(frmVelto->btnKeyboard); });
  });

  // A key every five seconds, never near a move.
  std::size_t next = 0;
  Every(2500, 5 * kSecond, kEnd, [this, &next](std::uint64_t) { Tap(Round()[next++ % Round().size()]()); });

  int lookups1 = 0, lookups24 = 0;
  desk.At(1 * kHour, [&] { lookups1 = desk.FindWindowCalls(); });
  desk.At(kEnd - kHour, [&] { lookups24 = desk.FindWindowCalls(); });
  Census hour1, hour24;
  desk.At(1 * kHour + 1234, [&] { hour1 = Take(desk); });
  desk.At(kEnd - 1234, [&] { hour24 = Take(desk); });
  desk.At(kEnd, [this] { desk.RequestClose(Overlay()); });
  EXPECT_EQ(Run(), 0);

  EXPECT_FALSE(desk.Expired()) << desk.ExpiredWhy();
  EXPECT_TRUE(desk.Boxes().empty()) << desk.Boxes()[0].Text;
  EXPECT_EQ(destroyCount, 1);

  // Tracking ran all day: each tick looks both windows up twice, and each key once more.
  EXPECT_GE(lookups24 - lookups1, 22 * 36000 * 4);
  EXPECT_EQ(hour24.Windows, hour1.Windows);
  EXPECT_EQ(hour24.Handles, hour1.Handles);
  EXPECT_EQ(hour24.Components, hour1.Components);
  EXPECT_EQ(hour24.KeyButtons, 54);
  EXPECT_EQ(hour1.KeyButtons, 54);
  EXPECT_EQ(hour24.KeysShown, 54);
  EXPECT_EQ(hour24.Queued, hour1.Queued);
  // A leak of one small block per tick (828,000 ticks between the two) or per key (16,560) would
  // be hundreds of kilobytes; what is allowed here is the allocator's own rounding.
  EXPECT_LT(hour24.ProgramHeap - hour1.ProgramHeap, 16 * 1024)
      << "heap at hour 1: " << hour1.ProgramHeap << ", at hour 24: " << hour24.ProgramHeap;

  // The same round of keys gives the same messages at the end as at the start.
  const std::uint64_t roundLength = Round().size() * 5 * kSecond;
  auto roundFrom = [&](std::uint64_t start) {
    std::vector<std::pair<os::UINT, os::WPARAM>> keys;
    for (const auto& [t, m] : received)
      if (t >= start && t < start + roundLength) keys.push_back(m);
    return keys;
  };
  const std::uint64_t firstRound = 2500;
  const std::uint64_t lastRound = firstRound + ((kEnd - roundLength - firstRound) / roundLength - 1) * roundLength;
  const auto first = roundFrom(firstRound);
  ASSERT_EQ(first.size(), 3 * Round().size());
  EXPECT_EQ(roundFrom(lastRound), first);
  for (std::size_t i = 0; i < first.size(); i += 3) {
    EXPECT_EQ(first[i].first, os::WM_KEYDOWN);
    EXPECT_EQ(first[i + 2].first, os::WM_KEYUP);
  }

  // And the moves are followed the same way all day.
  ASSERT_EQ(anchors.size(), 144u);
  for (const auto& [t, r] : anchors) {
    const bool away = (t / (10 * kMinute)) % 2 == 0;
    ASSERT_EQ(r, away ? (os::RECT{42, 32, 76, 66}) : (os::RECT{2, 2, 36, 36})) << "at " << t;
  }
}

}  // namespace
}  // namespace velto_test
