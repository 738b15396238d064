// Where the overlay sits and how large it is: folded to the ball or unfolded over the navigation
// window, shifted the least that brings the ball, or the ball and the visible keys, onto the work
// area of that window's monitor, and the density it draws at on that monitor.
#include <algorithm>
#include <cstdint>

#include "app/Velto_U1.h"
#include "os/desktop/DesktopApi.h"
#include "rtl/Rtl.h"

using gui::TObject;

// ---- Screen density ----

os::RECT TfrmVelto::NavRectForMonitor() const {
  // The rectangle only finds the monitor: it must not fault where the placement itself would not.
  return FMainRectRead
             ? FMainRect
             : os::RECT{FWinLeft, FWinTop, rtl::SatAdd(FWinLeft, FWinWidth), rtl::SatAdd(FWinTop, FWinHeight)};
}

os::UINT TfrmVelto::NavMonitorDpi() const {
  const os::RECT nav = NavRectForMonitor();
  const os::HMONITOR monitor = os::Desktop().MonitorFromRect(&nav, os::MONITOR_DEFAULTTONEAREST);
  os::UINT dpi = 0;
  if (monitor != 0 && os::Desktop().GetDpiForMonitor(monitor, &dpi) && dpi != 0) return dpi;
  return os::Desktop().GetDpiForSystem();
}

void TfrmVelto::ApplyKeyboardScale() {
  const std::int32_t scale = ScaleFor(FSettings.Scale, FSettings.Scale.Auto ? NavMonitorDpi() : 0);
  if (scale == FScale) return;
  FScale = scale;
  keyBoard->Font().SetHeight(-Scaled(19, scale));
  ApplyLook();
}

// The system's suggested rectangle is not taken: the overlay's place follows the navigation
// window, and its size the fold. Both are worked out again at the new density.
void TfrmVelto::FormDpiChange(TObject*) {
  if (FUnfolded && keyBoard->Visible()) {
    UnfoldAt(Left(), Top());
  } else {
    const os::RECT main = KnownMainRect();
    FoldAt(main.Top, main.Left);
  }
}

// ---- Folding and unfolding ----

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
  const os::RECT nav = NavRectForMonitor();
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

void TfrmVelto::FoldPlace(std::int32_t top, std::int32_t left, std::int32_t& l, std::int32_t& t) const {
  t = rtl::Add(top, 2);
  l = rtl::Add(left, 2);
  KeepOnScreen(l, t, Reach(false));
}

void TfrmVelto::FoldAt(std::int32_t top, std::int32_t left) {
  // Folded, the keyboard is out of sight though not hidden: a key held meanwhile stops repeating.
  keyBoard->StopRepeat();
  ApplyKeyboardScale();
  std::int32_t l = 0, t = 0;
  FoldPlace(top, left, l, t);
  const std::int32_t side = Scaled(32, FScale);
  SetClientBounds(l, t, side, side);
  FUnfolded = false;
}

void TfrmVelto::UnfoldAt(std::int32_t left, std::int32_t top) {
  ApplyKeyboardScale();
  const os::RECT main = KnownMainRect();
  const std::int32_t w = rtl::Sub(main.Right, main.Left);
  const std::int32_t h = rtl::Sub(main.Bottom, main.Top);
  // Never smaller than folded, so the button stays where a finger can reach it.
  const std::int32_t folded = Scaled(32, FScale);
  const std::int32_t clientWidth = std::max(rtl::Sub(w, 5), folded);
  const std::int32_t clientHeight = std::max(rtl::Sub(h, 5), folded);
  // The keys are laid out first: where they land decides whether the overlay must shift.
  keyBoard->SetLeft(25);
  keyBoard->SetTop(125);
  keyBoard->SetWidth(std::max(rtl::Sub(w, 50), 0));
  keyBoard->SetHeight(std::max(rtl::Sub(h, 200), 0));
  KeepOnScreen(left, top, Reach(true));
  SetClientBounds(left, top, clientWidth, clientHeight);
  FUnfolded = true;
  keyBoard->Show();
}
