// The desktop as a whole: set-up, the calls that change several of its parts, system settings and
// monitors.
#include "SimDesktop.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "Geometry.h"

namespace sim {

SimDesktop::SimDesktop() {
  clock_.OnExpire([this] { queue_.PostQuitMessage(); });
  sysColors_[os::COLOR_BTNFACE] = 0xF0F0F0;
  os::SetBackend(this, this);
}

SimDesktop::~SimDesktop() { os::SetBackend(nullptr, nullptr); }

// ---- Windows of any process ----

std::vector<HWND> SimDesktop::ZOrder() const {
  std::vector<HWND> order;
  for (const Window* w : windows_.ZOrder()) order.push_back(w->Handle);
  return order;
}

void SimDesktop::MoveForeign(HWND hwnd, RECT rect) {
  if (windows_.Place(hwnd, rect)) windows_.Log(Event::Moved, hwnd);
}

void SimDesktop::Minimize(HWND hwnd) {
  const Window* w = windows_.Get(hwnd);
  if (w == nullptr || w->MessageOnly || w->NoMinimize) return;
  ShowWindow(hwnd, os::SW_MINIMIZE);
}

void SimDesktop::Impose(HWND hwnd, RECT rect) {
  if (windows_.Place(hwnd, rect)) queue_.MarkDirty(*windows_.Get(hwnd));
}

bool SimDesktop::MoveWindow(HWND hwnd, int x, int y, int width, int height, bool) {
  Window* w = windows_.Get(hwnd);
  if (w == nullptr) return false;
  RECT r{x, y, FarEdge(x, width), FarEdge(y, height)};
  if (r != w->Rect) ++w->Moves;
  windows_.Place(hwnd, r);
  queue_.MarkDirty(*w);
  if (w->Process != kProgramProcess) windows_.Log(Event::Moved, hwnd);
  return true;
}

bool SimDesktop::ShowWindow(HWND hwnd, int cmdShow) {
  Window* w = windows_.Get(hwnd);
  if (w == nullptr || w->MessageOnly) return false;
  if (cmdShow == os::SW_MINIMIZE && w->NoMinimize) {
    // Undone by the window's own thread, once it takes messages again.
    clock_.At(clock_.Now(), [this, hwnd] {
      const Window* still = windows_.Get(hwnd);
      if (still != nullptr && still->Minimized) ShowWindow(hwnd, os::SW_SHOWNOACTIVATE);
    });
  }
  const bool was = windows_.Show(hwnd, cmdShow);
  queue_.MarkDirty(*w);
  return was;
}

bool SimDesktop::IsIconic(HWND hwnd) {
  const Window* w = windows_.Get(hwnd);
  return w != nullptr && w->Minimized;
}

bool SimDesktop::BringWindowToTop(HWND hwnd) {
  if (windows_.Get(hwnd) == nullptr) return false;
  windows_.Raise(hwnd);
  return true;
}

DWORD SimDesktop::GetWindowThreadProcessId(HWND hwnd, DWORD* processId) {
  const Window* w = windows_.Get(hwnd);
  if (w == nullptr) {
    if (processId != nullptr) *processId = 0;
    return 0;
  }
  if (processId != nullptr) *processId = w->Process;
  return w->Thread;
}

bool SimDesktop::AttachThreadInput(DWORD idAttach, DWORD idAttachTo, bool attach) {
  return windows_.AttachThreadInput(idAttach, idAttachTo, attach,
                                    [this](DWORD thread) { return processes_.ThreadRuns(thread); });
}

// ---- The program's own windows ----

HWND SimDesktop::CreateWindowA(const os::WindowParams& params, os::WindowProc* proc) {
  Window w;
  w.ClassName = params.ClassName;
  w.Title = params.Title;
  w.Rect = params.Bounds;
  w.BorderWidth = params.BorderWidth;
  w.Visible = params.Visible && !params.MessageOnly;
  w.TopMost = params.TopMost;
  w.MessageOnly = params.MessageOnly;
  w.Layered = params.Layered;
  w.Alpha = params.Alpha;
  w.ColorKey = params.ColorKey;
  w.KeyColor = params.KeyColor;
  w.AppWindow = params.AppWindow;
  w.NoActivate = params.NoActivate;
  w.NoMinimize = params.NoMinimize;
  w.NoTouchGestures = !params.TouchGestures && !params.MessageOnly;
  if (w.NoTouchGestures) {
    // As the Win32 backend opts out: the property from the start, and the feedback off where
    // the system has the call (the gesture query is answered in SendMessageA).
    w.Props[os::kPenServiceProperty] = os::kNoTouchGestures;
    if (HasFeedbackSetting())
      w.FeedbackOff = {FEEDBACK_TOUCH_CONTACTVISUALIZATION, FEEDBACK_TOUCH_TAP, FEEDBACK_TOUCH_DOUBLETAP,
                       FEEDBACK_TOUCH_PRESSANDHOLD, FEEDBACK_TOUCH_RIGHTTAP};
  }
  w.Thread = kProgramThread;
  w.Process = kProgramProcess;
  w.Proc = proc;
  const bool visible = w.Visible;
  HWND h = windows_.Add(std::move(w));
  if (visible) queue_.MarkDirty(*windows_.Get(h));
  return h;
}

bool SimDesktop::DestroyWindow(HWND hwnd) {
  if (!windows_.Own(hwnd)) return false;
  queue_.Forget(hwnd);
  windows_.Remove(hwnd);
  return true;
}

bool SimDesktop::SetWindowNoActivate(HWND hwnd, bool noActivate) {
  if (!windows_.Own(hwnd)) return false;
  windows_.Get(hwnd)->NoActivate = noActivate;
  return true;
}

bool SimDesktop::SetWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags) {
  Window* w = windows_.Get(hwnd);
  if (w == nullptr || w->Process != kProgramProcess || w->MessageOnly) return false;
  if ((flags & (os::SWP_NOMOVE | os::SWP_NOSIZE)) != (os::SWP_NOMOVE | os::SWP_NOSIZE)) {
    const RECT& r = w->Rect;
    const bool keepPlace = (flags & os::SWP_NOMOVE) != 0, keepSize = (flags & os::SWP_NOSIZE) != 0;
    MoveWindow(hwnd, keepPlace ? r.Left : x, keepPlace ? r.Top : y,
               keepSize ? static_cast<int>(static_cast<long long>(r.Right) - r.Left) : cx,
               keepSize ? static_cast<int>(static_cast<long long>(r.Bottom) - r.Top) : cy, true);
  }
  // Other places in the order are not needed here; the window stays where it is.
  if (insertAfter == os::HWND_TOPMOST) {
    w->TopMost = true;
    windows_.Raise(hwnd);
  } else if (insertAfter == 0) {
    windows_.Raise(hwnd);
  }
  return true;
}

// ---- Messages to any window ----

LRESULT SimDesktop::SendMessageA(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (OnSend) OnSend(hwnd, msg, wParam, lParam);
  Window* w = windows_.Get(hwnd);
  if (w == nullptr) return 0;
  if (w->Process == kProgramProcess) {
    // The Win32 backend answers the gesture query for the window, as it was made.
    if (msg == os::WM_TABLET_QUERYSYSTEMGESTURESTATUS && !w->MessageOnly)
      return w->NoTouchGestures ? static_cast<LRESULT>(os::kNoTouchGestures) : 0;
    return w->Proc != nullptr ? w->Proc->WindowMessage(hwnd, msg, wParam, lParam) : 0;
  }
  processes_.Send(*w, msg, wParam, lParam);
  return 0;
}

bool SimDesktop::SendMessageCallbackA(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, os::SENDASYNCPROC callback,
                                      std::uintptr_t data) {
  if (OnSend) OnSend(hwnd, msg, wParam, lParam);
  Window* w = windows_.Get(hwnd);
  if (w == nullptr) return false;
  if (w->Process == kProgramProcess) {
    const LRESULT r = w->Proc != nullptr ? w->Proc->WindowMessage(hwnd, msg, wParam, lParam) : 0;
    if (callback != nullptr) callback(hwnd, msg, data, r);
    return true;
  }
  processes_.SendWithCallback(*w, msg, wParam, lParam, callback, data);
  return true;
}

bool SimDesktop::PostMessageA(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (hwnd == 0) {
    queue_.Post(0, msg, wParam, lParam);
    return true;
  }
  Window* w = windows_.Get(hwnd);
  if (w == nullptr) return false;
  if (w->Process == kProgramProcess) {
    queue_.Post(hwnd, msg, wParam, lParam);
    return true;
  }
  return processes_.Post(*w, msg, wParam, lParam);
}

// ---- System ----

bool SimDesktop::GetVersionExA(os::OSVERSIONINFOA* info) {
  *info = version_;
  return true;
}

bool SimDesktop::MessageBeep(UINT type) {
  beeps_.push_back(type);
  return true;
}

os::COLORREF SimDesktop::GetSysColor(int index) {
  auto it = sysColors_.find(index);
  return it == sysColors_.end() ? 0 : it->second;
}

// ---- Monitors ----

namespace {

constexpr os::HMONITOR kFirstMonitor = 0x20001;

// How far apart two rectangles are along one axis; 0 where they overlap.
std::int64_t Gap(std::int32_t aFrom, std::int32_t aTo, std::int32_t bFrom, std::int32_t bTo) {
  return std::max<std::int64_t>({0, std::int64_t{bFrom} - aTo, std::int64_t{aFrom} - bTo});
}

std::int64_t Overlap(std::int32_t aFrom, std::int32_t aTo, std::int32_t bFrom, std::int32_t bTo) {
  return std::max<std::int64_t>(0, std::int64_t{std::min(aTo, bTo)} - std::max(aFrom, bFrom));
}

}  // namespace

void SimDesktop::AddMonitor(RECT monitor, RECT work) {
  os::MONITORINFO m;
  m.rcMonitor = monitor;
  m.rcWork = work;
  m.dwFlags = monitors_.empty() ? os::MONITORINFOF_PRIMARY : 0;
  monitors_.push_back(m);
}

os::HMONITOR SimDesktop::MonitorFromRect(const RECT* rect, DWORD flags) {
  if (rect == nullptr || monitors_.empty()) return 0;
  // The largest common area wins; without any, the nearest (sum of the gaps along both axes).
  std::size_t best = 0;
  std::uint64_t bestArea = 0;  // two spans of up to 2^32 each: the product fits unsigned
  for (std::size_t i = 0; i < monitors_.size(); ++i) {
    const RECT& m = monitors_[i].rcMonitor;
    const std::uint64_t area = static_cast<std::uint64_t>(Overlap(rect->Left, rect->Right, m.Left, m.Right)) *
                               static_cast<std::uint64_t>(Overlap(rect->Top, rect->Bottom, m.Top, m.Bottom));
    if (area > bestArea) {
      best = i;
      bestArea = area;
    }
  }
  if (bestArea > 0) return kFirstMonitor + best;
  if (flags == os::MONITOR_DEFAULTTONULL) return 0;
  if (flags == os::MONITOR_DEFAULTTOPRIMARY) return kFirstMonitor;
  std::int64_t nearest = INT64_MAX;
  for (std::size_t i = 0; i < monitors_.size(); ++i) {
    const RECT& m = monitors_[i].rcMonitor;
    const std::int64_t gap =
        Gap(rect->Left, rect->Right, m.Left, m.Right) + Gap(rect->Top, rect->Bottom, m.Top, m.Bottom);
    if (gap < nearest) {
      nearest = gap;
      best = i;
    }
  }
  return kFirstMonitor + best;
}

bool SimDesktop::GetMonitorInfoA(os::HMONITOR monitor, os::MONITORINFO* info) {
  if (info == nullptr || monitor < kFirstMonitor || monitor - kFirstMonitor >= monitors_.size()) return false;
  *info = monitors_[monitor - kFirstMonitor];
  return true;
}

}  // namespace sim
