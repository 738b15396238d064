// Keeping the overlay where a finger can reach it: the navigation main window's rectangle as best
// known, and the least shift that brings the ball, or the ball and the visible keys, onto the work
// area of that window's monitor.
#include <algorithm>
#include <cstdint>

#include "app/Velto_U1.h"
#include "os/desktop/DesktopApi.h"
#include "rtl/Rtl.h"

os::RECT TfrmVelto::KnownMainRect() const {
  if (FMainRectRead) return FMainRect;
  return {FWinLeft, FWinTop, rtl::Add(FWinLeft, FWinWidth), rtl::Add(FWinTop, FWinHeight)};
}

namespace {

// The least shift along one axis that brings the span [from, to) inside [lo, hi); a span longer
// than that keeps its start at lo.
std::int64_t LeastShift(std::int64_t from, std::int64_t to, std::int64_t lo, std::int64_t hi) {
  if (from < lo) return lo - from;
  if (to > hi) return std::max(hi - to, lo - from);
  return 0;
}

}  // namespace

void TfrmVelto::KeepOnScreen(std::int32_t& left, std::int32_t& top, const os::RECT& reach) const {
  if (os::IsRectEmpty(reach)) return;
  // The rectangle only finds the monitor: it must not fault where the placement itself would not.
  const os::RECT nav =
      FMainRectRead ? FMainRect
                    : os::RECT{FWinLeft, FWinTop, rtl::SatAdd(FWinLeft, FWinWidth), rtl::SatAdd(FWinTop, FWinHeight)};
  const os::HMONITOR monitor = os::Desktop().MonitorFromRect(&nav, os::MONITOR_DEFAULTTONEAREST);
  os::MONITORINFO info;
  if (monitor == 0 || !os::Desktop().GetMonitorInfoA(monitor, &info) || os::IsRectEmpty(info.rcWork)) return;
  const os::RECT& work = info.rcWork;
  // In 64 bits: the reach's edges on the screen may lie past the last coordinate, the shifted
  // place never does.
  const std::int64_t x = std::int64_t{left} + BorderWidth(), y = std::int64_t{top} + BorderWidth();
  left = rtl::Narrow<std::int32_t>(left + LeastShift(x + reach.Left, x + reach.Right, work.Left, work.Right), INT32_MIN,
                                   INT32_MAX);
  top = rtl::Narrow<std::int32_t>(top + LeastShift(y + reach.Top, y + reach.Bottom, work.Top, work.Bottom), INT32_MIN,
                                  INT32_MAX);
}

os::RECT TfrmVelto::Reach(bool keys) const {
  os::RECT reach = btnKeyboard->BoundsRect();
  if (!keys) return reach;
  for (int i = 0; i < keyBoard->ControlCount(); ++i) {
    const gui::TControl* key = keyBoard->Controls(i);
    if (!key->Visible()) continue;
    int x = 0, y = 0;
    key->WindowOrigin(x, y);
    reach = os::UnionRect(reach, {x, y, rtl::SatAdd(x, key->Width()), rtl::SatAdd(y, key->Height())});
  }
  return reach;
}
