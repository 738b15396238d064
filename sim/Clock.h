// The simulated desktop's virtual clock: the time, the events scheduled on it, the time limit,
// and the waits that move it.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <queue>
#include <string>
#include <vector>

#include "os/Os.h"

namespace sim {

class Clock {
 public:
  std::uint64_t Now() const { return now_; }
  void At(std::uint64_t time, std::function<void()> action);
  void After(std::uint64_t delay, std::function<void()> action) { At(now_ + delay, std::move(action)); }
  void SetTimeLimit(std::uint64_t time) { limit_ = time; }
  bool Expired() const { return expired_; }
  const std::string& ExpiredWhy() const { return expiredWhy_; }
  // Called once, when the clock expires (the program's thread is told to end).
  void OnExpire(std::function<void()> action) { onExpire_ = std::move(action); }
  // Runs scheduled events up to time, stopping early right after the event that makes `done` hold.
  void RunUntil(std::uint64_t time, const std::function<bool()>& done = nullptr);
  // Moves the clock to the next scheduled event, the next timer (nextTimer: the earliest one due
  // after now), or until, whichever comes first; false when the desktop expired.
  bool WaitForSomething(std::optional<std::uint64_t> nextTimer, std::uint64_t until = UINT64_MAX);
  void Sleep(os::DWORD milliseconds);
  // The system timer's tick: a sleep ends at the first tick at or after its time (1: every
  // millisecond, as on a 1 ms timer resolution).
  void SetTick(std::uint64_t ms) { tick_ = ms < 1 ? 1 : ms; }
  std::uint64_t Tick() const { return tick_; }
  int Sleeps() const { return sleeps_; }
  // Whether a scheduled event runs now: what is done meanwhile is another thread's doing (another
  // program's, the user's, the system's), not the program's.
  bool InEvent() const { return inEvent_ > 0; }

 private:
  struct Scheduled {
    std::uint64_t Time;
    std::uint64_t Seq;
    std::function<void()> Action;
  };
  struct Later {
    bool operator()(const Scheduled& a, const Scheduled& b) const {
      return a.Time != b.Time ? a.Time > b.Time : a.Seq > b.Seq;
    }
  };
  void Expire(const std::string& why);

  std::uint64_t now_ = 0;
  std::uint64_t limit_ = 10ull * 60 * 1000;
  bool expired_ = false;
  std::string expiredWhy_;
  std::function<void()> onExpire_;
  std::uint64_t seq_ = 0;
  std::priority_queue<Scheduled, std::vector<Scheduled>, Later> scheduled_;
  int sleeps_ = 0;
  int inEvent_ = 0;
  std::uint64_t tick_ = 1;
};

}  // namespace sim
