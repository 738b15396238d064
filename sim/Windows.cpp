// The window table: z order, the foreground and its rules, and the calls on windows.
#include "SimDesktop.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "Geometry.h"

namespace sim {

namespace {

// Class names compare without regard to the case of A to Z, as the C locale's toupper has it.
// No copies and no library calls: FindWindowA runs this for every window, four times a tick.
constexpr char AsciiUpper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// Copies eight bytes out with memcpy, so `at` needs no alignment. Nothing is checked here: the
// caller must see that at + 8 does not pass the end of the text.
std::uint64_t Word(std::string_view s, std::size_t at) {
  std::uint64_t w;
  std::memcpy(&w, s.data() + at, sizeof w);
  return w;
}

bool SameText(std::string_view a, std::string_view b) {
  const std::size_t n = a.size();
  if (n != b.size()) return false;
  if (n >= 8) {
    // Equal as they stand is the usual case: eight bytes at a time, the last eight overlapping the
    // ones before, and no memcmp, which a fuzzer intercepts and records on every call.
    bool same = true;
    // With n = 11 the reads start at 0 and at min(8, 3) = 3, so the second covers bytes 3 to 10
    // and stays inside the text. The n >= 8 test above keeps n - 8 from wrapping.
    for (std::size_t i = 0; same && i < n; i += 8) same = Word(a, std::min(i, n - 8)) == Word(b, std::min(i, n - 8));
    if (same) return true;
  }
  // Short texts come here directly, longer ones after a difference that may be one of case alone.
  for (std::size_t i = 0; i < n; ++i)
    if (AsciiUpper(a[i]) != AsciiUpper(b[i])) return false;
  return true;
}

}  // namespace

// Each window, message-only or not, adds one entry to byHandle_ as the handle moves on by
// kHwndStep. GetWindow computes its index from that pairing, so neither step may happen without
// the other.
HWND SimDesktop::NewWindow(Window w) {
  w.Handle = nextHwnd_;
  nextHwnd_ += kHwndStep;
  w.RestoreRect = w.Rect;
  HWND h = w.Handle;
  // byHandle_ and z_ keep pointers to this element, so windows_ must be a container whose elements
  // stay put as it grows.
  Window& stored = windows_[h] = std::move(w);
  byHandle_.push_back(&stored);
  // Message-only windows never enter z_, which hides them from FindWindowA, ZOrder and
  // FixForeground.
  if (!stored.MessageOnly) {
    // Raise only moves windows already in z_, so the new one goes in first and is then put below
    // the topmost ones if it is not topmost itself.
    z_.insert(z_.begin(), &stored);
    Raise(h);
  }
  return h;
}

// The pointers in z_ and byHandle_ must go before windows_ gives up the element they point to.
void SimDesktop::RemoveWindow(HWND hwnd) {
  z_.erase(std::remove_if(z_.begin(), z_.end(), [hwnd](const Window* w) { return w->Handle == hwnd; }), z_.end());
  timers_.erase(std::remove_if(timers_.begin(), timers_.end(), [hwnd](const Timer& t) { return t.Window == hwnd; }),
                timers_.end());
  // The slot is emptied, not erased: erasing would shift the entries behind it and make later
  // handles find the wrong window.
  if (Window* w = GetWindow(hwnd)) byHandle_[(w->Handle - kFirstHwnd) / kHwndStep] = nullptr;
  windows_.erase(hwnd);
  if (capture_ == hwnd) capture_ = 0;
  // The window has left z_ by now, so FixForeground cannot pick it again. If no other window
  // qualifies, foreground_ stays 0.
  if (foreground_ == hwnd) {
    foreground_ = 0;
    FixForeground();
  }
}

void SimDesktop::Raise(HWND hwnd) {
  auto it = std::find_if(z_.begin(), z_.end(), [hwnd](const Window* w) { return w->Handle == hwnd; });
  if (it == z_.end()) return;
  Window* raised = *it;
  z_.erase(it);
  // Topmost windows stay above all others; within its band the window goes first.
  auto pos = z_.begin();
  // With topmost T1 and T2 above A and B, raising B gives T1, T2, B, A.
  if (!raised->TopMost)
    while (pos != z_.end() && (*pos)->TopMost) ++pos;
  z_.insert(pos, raised);
}

void SimDesktop::Log(Event::Kind kind, HWND hwnd, UINT msg, WPARAM w, LPARAM l) {
  Event e;
  e.Time = now_;
  e.What = kind;
  e.Window = hwnd;
  e.Msg = msg;
  e.WParam = w;
  e.LParam = l;
  // The rectangle is the one at the time of logging. A handle without a window leaves the event's
  // own default.
  if (const Window* win = GetWindow(hwnd)) e.Rect = win->Rect;
  events_.push_back(e);
}

// Turns the handle into an index: kFirstHwnd + 2 * kHwndStep gives 2. Null comes back for handles
// below the first, between two steps or not yet given out, and for removed windows, whose slot is
// empty.
const Window* SimDesktop::GetWindow(HWND hwnd) const {
  if (hwnd < kFirstHwnd || (hwnd - kFirstHwnd) % kHwndStep != 0) return nullptr;
  const HWND i = (hwnd - kFirstHwnd) / kHwndStep;
  return i < byHandle_.size() ? byHandle_[i] : nullptr;
}

Window* SimDesktop::GetWindow(HWND hwnd) {
  return const_cast<Window*>(static_cast<const SimDesktop*>(this)->GetWindow(hwnd));
}

bool SimDesktop::Own(HWND hwnd) const {
  const Window* w = GetWindow(hwnd);
  return w != nullptr && w->Process == kOwnProcess;
}

// Unlike FindWindowA this compares the class name exactly, case included, and searches in the
// order of windows_, not in z order.
HWND SimDesktop::OwnWindow(const std::string& className) const {
  for (const auto& [h, w] : windows_)
    if (w.Process == kOwnProcess && !w.MessageOnly && w.ClassName == className) return h;
  return 0;
}

int SimDesktop::MessageOnlyWindows() const {
  int n = 0;
  for (const auto& [h, w] : windows_) n += w.Process == kOwnProcess && w.MessageOnly ? 1 : 0;
  return n;
}

void SimDesktop::MoveForeign(HWND hwnd, RECT rect) {
  Window* w = GetWindow(hwnd);
  if (w == nullptr) return;
  w->Rect = rect;
  // The restore rectangle moves along, or a later minimise and restore could not be told from a
  // return to the old place.
  w->RestoreRect = rect;
  w->Minimized = false;
  Log(Event::Moved, hwnd);
}

void SimDesktop::DestroyForeign(HWND hwnd) {
  Window* w = GetWindow(hwnd);
  if (w == nullptr || w->Process == kOwnProcess) return;
  if (Process* p = FindProcess(w->Process)) {
    if (p->Main == hwnd) p->Main = 0;
    if (p->Sub == hwnd) p->Sub = 0;
  }
  // Logged before the removal, while Log can still look up the window's rectangle.
  Log(Event::Destroyed, hwnd);
  RemoveWindow(hwnd);
}

void SimDesktop::MinimizeForeign(HWND hwnd) { ShowWindow(hwnd, os::SW_MINIMIZE); }

// Refuses a NoMinimize window outright, whereas ShowWindow minimises it and schedules the undoing.
void SimDesktop::Minimize(HWND hwnd) {
  const Window* w = GetWindow(hwnd);
  if (w == nullptr || w->MessageOnly || w->NoMinimize) return;
  ShowWindow(hwnd, os::SW_MINIMIZE);
}

// Places a window as MoveWindow does, but without counting a move or logging an event.
void SimDesktop::Impose(HWND hwnd, RECT rect) {
  Window* w = GetWindow(hwnd);
  if (w == nullptr) return;
  w->Rect = rect;
  w->RestoreRect = rect;
  w->Minimized = false;
  MarkDirty(*w);
}

std::vector<Event> SimDesktop::MessagesTo(HWND hwnd) const {
  std::vector<Event> out;
  for (const Event& e : events_)
    if (e.Window == hwnd && (e.What == Event::Sent || e.What == Event::Posted)) out.push_back(e);
  return out;
}

// Checks neither visibility nor the foreground lock; that is up to the callers. A window already
// in front is not raised again and logs nothing.
void SimDesktop::SetForeground(HWND hwnd) {
  if (foreground_ == hwnd) return;
  foreground_ = hwnd;
  Raise(hwnd);
  if (!Own(hwnd)) Log(Event::Foreground, hwnd);
}

void SimDesktop::FixForeground() {
  // The next visible, not minimised window in z order takes the foreground.
  for (const Window* w : z_) {
    if (w->Visible && !w->Minimized) {
      // Raise rearranges z_ inside this call and so invalidates the loop's iterator; the return
      // must follow at once.
      SetForeground(w->Handle);
      return;
    }
  }
}

// Bypasses the lock rules of SetForegroundWindow and leaves no entry in foregroundRequests_.
void SimDesktop::ForceForeground(HWND hwnd) {
  const Window* w = GetWindow(hwnd);
  if (w != nullptr && w->Visible) SetForeground(hwnd);
}

std::vector<HWND> SimDesktop::ZOrder() const {
  std::vector<HWND> order;
  for (const Window* w : z_) order.push_back(w->Handle);
  return order;
}

// A null argument matches anything. The class ignores case, the title does not, and the highest
// match in z order wins, even if it is hidden.
HWND SimDesktop::FindWindowA(const char* className, const char* windowName) {
  ++findWindowCalls_;
  const std::string_view wanted = className != nullptr ? std::string_view(className) : std::string_view();
  for (const Window* w : z_) {
    if (className != nullptr && !SameText(w->ClassName, wanted)) continue;
    if (windowName != nullptr && w->Title != windowName) continue;
    return w->Handle;
  }
  return 0;
}

bool SimDesktop::MoveWindow(HWND hwnd, int x, int y, int width, int height, bool) {
  Window* w = GetWindow(hwnd);
  if (w == nullptr) return false;
  RECT r{x, y, FarEdge(x, width), FarEdge(y, height)};
  // Only a real change counts as a move, but a call with the same rectangle still marks the window
  // dirty.
  if (r != w->Rect) ++w->Moves;
  w->Rect = r;
  w->RestoreRect = r;
  w->Minimized = false;
  MarkDirty(*w);
  if (w->Process != kOwnProcess) Log(Event::Moved, hwnd);
  return true;
}

// A minimised window reports its parked rectangle. On failure *rect is left untouched.
bool SimDesktop::GetWindowRect(HWND hwnd, RECT* rect) {
  const Window* w = GetWindow(hwnd);
  if (w == nullptr || w->MessageOnly) return false;
  *rect = w->Rect;
  return true;
}

bool SimDesktop::GetClientRect(HWND hwnd, RECT* rect) const {
  const Window* w = GetWindow(hwnd);
  if (w == nullptr) return false;
  *rect = {0, 0, ClientExtent(w->Rect.Left, w->Rect.Right, w->BorderWidth),
           ClientExtent(w->Rect.Top, w->Rect.Bottom, w->BorderWidth)};
  return true;
}

bool SimDesktop::IsIconic(HWND hwnd) {
  const Window* w = GetWindow(hwnd);
  return w != nullptr && w->Minimized;
}

// The result is whether the window was visible before, not whether the call worked.
bool SimDesktop::ShowWindow(HWND hwnd, int cmdShow) {
  Window* w = GetWindow(hwnd);
  if (w == nullptr || w->MessageOnly) return false;
  bool was = w->Visible;
  switch (cmdShow) {
    case os::SW_HIDE:
      // Cleared before FixForeground runs, which would otherwise be free to choose this same
      // window.
      w->Visible = false;
      if (foreground_ == hwnd) {
        foreground_ = 0;
        FixForeground();
      }
      break;
    case os::SW_MINIMIZE:
      // Minimising twice must not overwrite RestoreRect with the parked rectangle, or the real
      // place would be lost.
      if (!w->Minimized) {
        w->RestoreRect = w->Rect;
        w->Rect = {-32000, -32000, -32000 + 160, -32000 + 28};
        w->Minimized = true;
      }
      // A minimised window still counts as visible; FixForeground passes over it because of
      // Minimized.
      w->Visible = true;
      if (foreground_ == hwnd) {
        foreground_ = 0;
        FixForeground();
      }
      if (w->NoMinimize) {
        // Undone by the window's own thread, once it takes messages again.
        At(now_, [this, hwnd] {
          // Looked up by handle because the window may be gone or already restored when this runs.
          // SW_SHOWNOACTIVATE brings it back without taking the foreground.
          const Window* still = GetWindow(hwnd);
          if (still != nullptr && still->Minimized) ShowWindow(hwnd, os::SW_SHOWNOACTIVATE);
        });
      }
      break;
    // Every command other than hide and minimise ends here, so SW_SHOWNA too brings a minimised
    // window back to its place.
    case os::SW_RESTORE:
    case os::SW_SHOWNORMAL:
    default:
      if (w->Minimized) {
        w->Rect = w->RestoreRect;
        w->Minimized = false;
      }
      w->Visible = true;
      // Showing a window of the foreground program, or the first window of all, activates it.
      if (cmdShow != os::SW_SHOWNA && cmdShow != os::SW_SHOWNOACTIVATE &&
          (foreground_ == 0 || GetWindow(foreground_) == nullptr || GetWindow(foreground_)->Thread == w->Thread))
        SetForeground(hwnd);
      break;
  }
  w = GetWindow(hwnd);
  // Counts changes from hidden to visible only, including a hidden window shown by being
  // minimised.
  if (w != nullptr && w->Visible && !was) ++w->Shows;
  if (w != nullptr) MarkDirty(*w);
  if (w != nullptr && w->Process != kOwnProcess) Log(Event::Shown, hwnd, 0, static_cast<WPARAM>(cmdShow));
  return was;
}

// Changes the z order alone; the foreground stays where it is.
bool SimDesktop::BringWindowToTop(HWND hwnd) {
  if (GetWindow(hwnd) == nullptr) return false;
  Raise(hwnd);
  return true;
}

bool SimDesktop::SetForegroundWindow(HWND hwnd) {
  // Recorded before any check, so refused requests are kept as well, with Succeeded false.
  foregroundRequests_.push_back({now_, hwnd, false});
  Window* w = GetWindow(hwnd);
  if (w == nullptr || !w->Visible || w->MessageOnly) return false;
  DWORD fgThread = 0;
  if (const Window* f = GetWindow(foreground_)) fgThread = f->Thread;
  // One reason is enough: no foreground, our own thread holding it, a lock timeout of 0, or our
  // thread or the target's attached to the foreground thread.
  bool allowed = foreground_ == 0 || fgThread == kOwnThread || lockTimeout_ == 0 || Attached(kOwnThread, fgThread) ||
                 Attached(w->Thread, fgThread);
  if (!allowed) return false;
  SetForeground(hwnd);
  foregroundRequests_.back().Succeeded = true;
  return true;
}

DWORD SimDesktop::GetWindowThreadProcessId(HWND hwnd, DWORD* processId) {
  const Window* w = GetWindow(hwnd);
  if (w == nullptr) {
    if (processId != nullptr) *processId = 0;
    return 0;
  }
  if (processId != nullptr) *processId = w->Process;
  return w->Thread;
}

bool SimDesktop::AttachThreadInput(DWORD idAttach, DWORD idAttachTo, bool attach) {
  ++attachCalls_;
  auto exists = [this](DWORD thread) {
    if (thread == kOwnThread) return true;
    for (const auto& [pid, p] : processes_)
      if (p.Thread == thread && p.Running) return true;
    return false;
  };
  // Applies to detaching too: once the other program no longer runs, the call fails and the pair
  // stays in attached_.
  if (attachFails_ || idAttach == idAttachTo || !exists(idAttach) || !exists(idAttachTo)) return false;
  const std::pair<DWORD, DWORD> pair{idAttach, idAttachTo};
  auto it = std::find(attached_.begin(), attached_.end(), pair);
  if (attach) {
    // A pair is held once however often it is attached, so a single detach ends it.
    if (it == attached_.end()) attached_.push_back(pair);
    return true;
  }
  if (it == attached_.end()) return false;
  attached_.erase(it);
  return true;
}

// Direction matters: attaching 1 to 2 does not make 2 attached to 1.
bool SimDesktop::Attached(DWORD thread, DWORD to) const {
  return std::find(attached_.begin(), attached_.end(), std::pair<DWORD, DWORD>{thread, to}) != attached_.end();
}

bool SimDesktop::SystemParametersInfoA(UINT action, UINT, void* pvParam, UINT winIni) {
  if (action == os::SPI_GETFOREGROUNDLOCKTIMEOUT) {
    if (pvParam == nullptr) return false;
    std::memcpy(pvParam, &lockTimeout_, sizeof lockTimeout_);
    return true;
  }
  if (action == os::SPI_SETFOREGROUNDLOCKTIMEOUT) {
    // When setting, the value travels in the pointer itself, so a null pvParam means a timeout of
    // 0, which lifts the lock. When reading, pvParam is a real address.
    lockTimeout_ = static_cast<DWORD>(reinterpret_cast<std::uintptr_t>(pvParam));
    lockChanges_.push_back({now_, lockTimeout_, winIni});
    return true;
  }
  return false;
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
  w.Thread = kOwnThread;
  w.Process = kOwnProcess;
  w.Proc = proc;
  // NewWindow stores its own copy, so the local w never learns its handle and MarkDirty needs the
  // stored window.
  HWND h = NewWindow(w);
  if (w.Visible) MarkDirty(*GetWindow(h));
  return h;
}

bool SimDesktop::DestroyWindow(HWND hwnd) {
  if (!Own(hwnd)) return false;
  // Pending messages and paints go with the window, so none is left for a dead handle.
  queue_.erase(std::remove_if(queue_.begin(), queue_.end(), [hwnd](const os::MSG& m) { return m.hwnd == hwnd; }),
               queue_.end());
  paints_.erase(hwnd);
  RemoveWindow(hwnd);
  return true;
}

bool SimDesktop::SetWindowNoActivate(HWND hwnd, bool noActivate) {
  // This check must come first: windows_[hwnd] would create an entry for an unknown handle.
  if (!Own(hwnd)) return false;
  windows_[hwnd].NoActivate = noActivate;
  return true;
}

bool SimDesktop::SetWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags) {
  Window* w = GetWindow(hwnd);
  if (w == nullptr || w->Process != kOwnProcess || w->MessageOnly) return false;
  // With both flags set there is nothing to move. With SWP_NOSIZE alone, a window from 0 to 300
  // across passes on the new x and a width of 300.
  if ((flags & (os::SWP_NOMOVE | os::SWP_NOSIZE)) != (os::SWP_NOMOVE | os::SWP_NOSIZE)) {
    const RECT& r = w->Rect;
    const bool keepPlace = (flags & os::SWP_NOMOVE) != 0, keepSize = (flags & os::SWP_NOSIZE) != 0;
    MoveWindow(hwnd, keepPlace ? r.Left : x, keepPlace ? r.Top : y,
               keepSize ? static_cast<int>(static_cast<long long>(r.Right) - r.Left) : cx,
               keepSize ? static_cast<int>(static_cast<long long>(r.Bottom) - r.Top) : cy, true);
  }
  // Other places in the order are not needed here; the window stays where it is.
  if (insertAfter == os::HWND_TOPMOST) {
    // Set before Raise, which reads it to decide how high the window may go.
    w->TopMost = true;
    Raise(hwnd);
  } else if (insertAfter == 0) {
    Raise(hwnd);
  }
  return true;
}

bool SimDesktop::InvalidateRect(HWND hwnd, const RECT* rect) {
  Window* w = GetWindow(hwnd);
  if (w == nullptr) return false;
  // Null means the whole window; a rectangle only enlarges what is already dirty.
  if (rect == nullptr)
    w->InvalidateAll();
  else
    w->Dirty = os::UnionRect(w->Dirty, *rect);
  anyDirty_ = true;
  InputArrived();
  return true;
}

}  // namespace sim
