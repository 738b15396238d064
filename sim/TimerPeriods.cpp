// The timer resolution the program asks for.
#include "sim/TimerPeriods.h"

#include <algorithm>

#include "os/desktop/DesktopApi.h"

namespace sim {

os::UINT TimerPeriods::Begin(os::UINT period) {
  if (period == 0) return os::TIMERR_NOCANDO;
  // Read only while no period is in force: a nested call would save the already lowered tick.
  if (inForce_.empty()) systemTick_ = clock_.Tick();
  inForce_.push_back(period);
  ++begun_;
  Apply();
  return os::TIMERR_NOERROR;
}

os::UINT TimerPeriods::End(os::UINT period) {
  const auto it = std::find(inForce_.begin(), inForce_.end(), period);
  if (it == inForce_.end()) return os::TIMERR_NOCANDO;
  // Erases one entry only, so a period begun twice needs two ends.
  inForce_.erase(it);
  ++ended_;
  Apply();
  return os::TIMERR_NOERROR;
}

void TimerPeriods::Apply() {
  std::uint64_t tick = systemTick_;
  // With a system tick of 15, periods 5 and 2 give 2; 20 alone leaves 15.
  for (const os::UINT p : inForce_) tick = std::min<std::uint64_t>(tick, p);
  clock_.SetTick(tick);
}

}  // namespace sim
