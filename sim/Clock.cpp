// The virtual clock: scheduled events, the time limit, and the waits that move time.
#include "sim/Clock.h"

#include <algorithm>

namespace sim {

// A time already past is raised to now, so an event cannot be queued behind the clock.
void Clock::At(std::uint64_t time, std::function<void()> action) {
  scheduled_.push({std::max(time, now_), seq_++, std::move(action)});
}

void Clock::RunUntil(std::uint64_t time, const std::function<bool()>& done) {
  if (expired_) return;
  if (time > limit_) {
    time = limit_;
  }
  while (!scheduled_.empty() && scheduled_.top().Time <= time) {
    Scheduled next = scheduled_.top();
    scheduled_.pop();
    now_ = std::max(now_, next.Time);
    {
      ++inEvent_;
      struct Running {
        int& depth;
        ~Running() { --depth; }
      } running{inEvent_};
      next.Action();
    }
    if (expired_ || (done && done())) return;
  }
  now_ = std::max(now_, time);
}

void Clock::Expire(const std::string& why) {
  if (expired_) return;
  // Set before the callback, so a wait or a second Expire from inside it returns at once.
  expired_ = true;
  expiredWhy_ = why;
  // The program is told to end once; every wait after this returns at once.
  if (onExpire_) onExpire_();
}

bool Clock::WaitForSomething(std::optional<std::uint64_t> nextTimer, std::uint64_t until) {
  if (expired_) return false;
  std::optional<std::uint64_t> next;
  if (!scheduled_.empty()) next = scheduled_.top().Time;
  if (nextTimer && (!next || *nextTimer < *next)) next = nextTimer;
  // The earliest candidate wins: event 50, timer 30 and until 40 give 30. UINT64_MAX means no
  // deadline.
  if (until != UINT64_MAX && (!next || until < *next)) next = until;
  if (!next) {
    Expire("nothing left to wait for");
    return false;
  }
  if (*next > limit_) {
    RunUntil(limit_);
    Expire("time limit reached");
    return false;
  }
  RunUntil(*next);
  // An event run on the way may itself have expired the clock.
  return !expired_;
}

void Clock::Sleep(os::DWORD milliseconds) {
  ++sleeps_;
  if (expired_) return;
  // "If dwMilliseconds is less than the resolution of the system clock, the thread may sleep for
  // less than the specified length of time. If dwMilliseconds is greater than one tick but less
  // than two, the wait can be anywhere between one and two ticks" (Sleep): the wake comes at a tick.
  std::uint64_t end = now_ + milliseconds;
  if (milliseconds > 0 && tick_ > 1) end = (end + tick_ - 1) / tick_ * tick_;
  if (end > limit_) {
    RunUntil(limit_);
    Expire("time limit reached");
    return;
  }
  RunUntil(end);
}

}  // namespace sim
