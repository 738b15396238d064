// The timer resolution the program asks for (timeBeginPeriod, timeEndPeriod) and what it does to
// the clock's tick.
//
// Its rules, as the timeBeginPeriod page gives them:
// - Each timeBeginPeriod is matched by a timeEndPeriod of the same period; the calls may nest.
//   A period of 0 is out of range (TIMERR_NOCANDO), and so is a timeEndPeriod of a period not
//   begun.
// - Since Windows 10 2004 the request affects only the calling process: while one is in force
//   the program's sleeps end at its finest period, and once the last is ended they end at the
//   system's own tick again (the clock's tick when the first period began).
#pragma once

#include <cstdint>
#include <vector>

#include "os/Os.h"
#include "sim/Clock.h"

namespace sim {

class TimerPeriods {
 public:
  explicit TimerPeriods(Clock& clock) : clock_(clock) {}
  TimerPeriods(const TimerPeriods&) = delete;
  TimerPeriods& operator=(const TimerPeriods&) = delete;

  os::UINT Begin(os::UINT period);
  os::UINT End(os::UINT period);
  // Calls that succeeded, and the periods in force now.
  int Begun() const { return begun_; }
  int Ended() const { return ended_; }
  int InForce() const { return static_cast<int>(inForce_.size()); }

 private:
  void Apply();

  Clock& clock_;
  std::vector<os::UINT> inForce_;
  std::uint64_t systemTick_ = 1;  // the clock's tick while no period is in force
  int begun_ = 0;
  int ended_ = 0;
};

}  // namespace sim
