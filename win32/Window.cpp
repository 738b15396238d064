#include "win32/Window.h"

#include <algorithm>
#include <exception>
#include <limits>

#include "win32/Native.h"

namespace win32 {

namespace {

// Messages of the portable side's contract, and the program's own (WM_USER up to WM_APP).
bool Forwarded(UINT msg) {
  switch (msg) {
    case WM_DESTROY:
    case WM_SIZE:
    case WM_SHOWWINDOW:
    case WM_STYLECHANGED:
    case WM_CLOSE:
    case WM_SETTINGCHANGE:
    case WM_DISPLAYCHANGE:
    case WM_DPICHANGED:
    case WM_POWERBROADCAST:
    case WM_WTSSESSION_CHANGE:
    case WM_KEYDOWN:
    case WM_KEYUP:
    case WM_CHAR:
    case WM_TIMER:
    case WM_MOUSEMOVE:
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_CAPTURECHANGED: return true;
    default: return msg >= WM_USER && msg < WM_APP;
  }
}

// After the portable side has seen these, the system's own handling still runs. WM_CLOSE is not
// among them: the default would destroy the window, and closing is the program's decision.
bool AlsoDefault(UINT msg) {
  return msg == WM_DESTROY || msg == WM_SETTINGCHANGE || msg == WM_DISPLAYCHANGE || msg == WM_POWERBROADCAST ||
         msg == WM_SHOWWINDOW || msg == WM_STYLECHANGED;
}

bool Empty(const RECT& r) { return r.right <= r.left || r.bottom <= r.top; }

SurfaceLook LookOf(const os::WindowParams& p) { return {p.BorderWidth, p.Layered, p.Alpha, p.ColorKey, p.KeyColor}; }

}  // namespace

Win32Backend::Window::Window(Win32Backend& owner, os::WindowProc* handler, const os::WindowParams& made)
    : backend(&owner), proc(handler), params(made), surface(LookOf(made)) {}

void Win32Backend::Window::Compose(int width, int height) {
  dirty = {};  // all of it is new
  if (surface.Resize(width, height)) surface.Compose(proc);
}

void Win32Backend::Window::Invalidate(const RECT* part) {
  constexpr int kFar = std::numeric_limits<int>::max() / 2;
  const RECT all{-kFar, -kFar, kFar, kFar};
  const RECT add = part != nullptr ? *part : all;
  if (Empty(add)) return;
  if (Empty(dirty)) {
    dirty = add;
  } else {
    dirty = {std::min(dirty.left, add.left), std::min(dirty.top, add.top), std::max(dirty.right, add.right),
             std::max(dirty.bottom, add.bottom)};
  }
}

void Win32Backend::Window::Repaint() {
  const RECT changed = dirty;
  dirty = {};
  if (params.Layered) {
    if (!::IsWindowVisible(hwnd)) {
      surface.Invalidate();  // composed when next shown
      return;
    }
    RECT r;
    ::GetWindowRect(hwnd, &r);
    const int width = r.right - r.left, height = r.bottom - r.top;
    if (surface.ComposedAt(width, height)) {
      // A press repaints one key: under Wine, handing over the whole picture costs about twice
      // the part, and on Windows many times more.
      if (Empty(changed)) return;
      surface.Compose(proc, &changed);
      surface.HandOver(hwnd, nullptr, &changed);
    } else {
      Compose(width, height);
      surface.HandOver(hwnd, nullptr);
    }
  } else {
    surface.Invalidate();
    ::RedrawWindow(hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_FRAME);
  }
}

LRESULT Win32Backend::Window::Forward(UINT msg, WPARAM wp, LPARAM lp) {
  Win32Backend* owner = backend;
  os::WindowProc* handler = proc;
  // While an exception is on its way out, nothing more of the program runs.
  if (handler == nullptr || owner->pending_) return 0;
  try {
    return handler->WindowMessage(ToOs(hwnd), msg, wp, lp);
  } catch (...) {
    owner->Keep(std::current_exception());
    return 0;
  }
}

LRESULT Win32Backend::Window::Handle(UINT msg, WPARAM wp, LPARAM lp) {
  if (backend->RestackMessage(*this, msg, wp)) return 0;
  switch (msg) {
    case WM_NCCALCSIZE: return OnNcCalcSize(wp, lp);
    case WM_ERASEBKGND: return 1;  // the picture covers all of it
    case WM_PAINT: return OnPaint();
    case WM_NCPAINT: return OnNcPaint();
    case WM_WINDOWPOSCHANGED: return OnWindowPosChanged(wp, lp);
    case WM_MOUSEACTIVATE: return OnMouseActivate(wp, lp);
    case os::WM_TABLET_QUERYSYSTEMGESTURESTATUS: return OnGestureQuery(wp, lp);
    case kRepaintMessage: return OnRepaintMessage();
    case WM_SYSCOMMAND: return OnSysCommand(wp, lp);
    case WM_LBUTTONDOWN: return OnLButtonDown(wp, lp);
    case WM_LBUTTONUP: return OnLButtonUp(wp, lp);
    default: return OnOther(msg, wp, lp);
  }
}

LRESULT Win32Backend::Window::OnNcCalcSize(WPARAM wp, LPARAM lp) {
  // params.BorderWidth pixels of frame on every side; the rest is client area. The system
  // always gives a rectangle: a message without one is not the system's.
  if (lp == 0) return 0;
  RECT* r = wp != 0 ? &reinterpret_cast<NCCALCSIZE_PARAMS*>(lp)->rgrc[0] : reinterpret_cast<RECT*>(lp);
  int b = surface.Border();
  r->left += b;
  r->top += b;
  r->right = std::max(r->left, r->right - b);
  r->bottom = std::max(r->top, r->bottom - b);
  return 0;
}

LRESULT Win32Backend::Window::OnPaint() {
  PAINTSTRUCT ps;
  HDC dc = ::BeginPaint(hwnd, &ps);
  if (!params.Layered && !params.MessageOnly) {
    RECT r;
    ::GetWindowRect(hwnd, &r);
    if (!surface.ComposedAt(r.right - r.left, r.bottom - r.top)) Compose(r.right - r.left, r.bottom - r.top);
    if (surface.Composed()) surface.CopyClient(dc);
  }
  ::EndPaint(hwnd, &ps);
  return 0;
}

LRESULT Win32Backend::Window::OnNcPaint() {
  if (params.Layered || surface.Border() == 0) return 0;
  RECT r;
  ::GetWindowRect(hwnd, &r);
  if (!surface.ComposedAt(r.right - r.left, r.bottom - r.top)) Compose(r.right - r.left, r.bottom - r.top);
  if (!surface.Composed()) return 0;
  HDC dc = ::GetWindowDC(hwnd);
  surface.CopyFrame(dc);
  ::ReleaseDC(hwnd, dc);
  return 0;
}

LRESULT Win32Backend::Window::OnWindowPosChanged(WPARAM wp, LPARAM lp) {
  // A size change that did not come with a picture of the new size (someone else resized
  // us): compose again. A message without a record is not the system's: nothing changed.
  if (lp == 0) return 0;
  const auto* pos = reinterpret_cast<const WINDOWPOS*>(lp);
  if (params.Layered && (pos->flags & SWP_NOSIZE) == 0 && (pos->cx != surface.Width() || pos->cy != surface.Height()))
    backend->InvalidateRect(ToOs(hwnd), nullptr);
  // The portable side hears of every change, its own moves and anyone else's, in its own record.
  const os::WINDOWPOS portable{ToOs(pos->hwnd), ToOs(pos->hwndInsertAfter), pos->x, pos->y, pos->cx, pos->cy,
                               pos->flags};
  // A copy: after Forward this window may be gone.
  const HWND self = hwnd;
  Forward(WM_WINDOWPOSCHANGED, wp, reinterpret_cast<LPARAM>(&portable));
  // Sends WM_SIZE (which the portable side takes too) and WM_MOVE.
  return ::DefWindowProcA(self, WM_WINDOWPOSCHANGED, wp, lp);
}

LRESULT Win32Backend::Window::OnMouseActivate(WPARAM wp, LPARAM lp) {
  // A window that does not activate still takes the click itself.
  if (params.NoActivate) return MA_NOACTIVATE;
  return ::DefWindowProcA(hwnd, WM_MOUSEACTIVATE, wp, lp);
}

LRESULT Win32Backend::Window::OnGestureQuery(WPARAM wp, LPARAM lp) {
  // Asked per touch with a time-out: the answer comes from what the window was made with.
  if (!params.TouchGestures && !params.MessageOnly) return static_cast<LRESULT>(os::kNoTouchGestures);
  return ::DefWindowProcA(hwnd, os::WM_TABLET_QUERYSYSTEMGESTURESTATUS, wp, lp);
}

LRESULT Win32Backend::Window::OnRepaintMessage() {
  repaintPosted = false;
  Repaint();
  return 0;
}

LRESULT Win32Backend::Window::OnSysCommand(WPARAM wp, LPARAM lp) {
  // The taskbar button of the active window, and any program, minimise through this.
  if (params.NoMinimize && (wp & 0xFFF0) == SC_MINIMIZE) return 0;
  // The system's move and size loops take the mouse until a button's release: a window that has
  // nothing to move them by would lose the next tap to them.
  if (params.NoMove && ((wp & 0xFFF0) == SC_MOVE || (wp & 0xFFF0) == SC_SIZE)) return 0;
  return ::DefWindowProcA(hwnd, WM_SYSCOMMAND, wp, lp);
}

LRESULT Win32Backend::Window::OnLButtonDown(WPARAM wp, LPARAM lp) {
  // The release then reaches this window wherever it happens. Only a press of the real
  // button: one that another program posted or sent, with no button down, would hold the
  // capture, and the next tap on another window would come here.
  if ((wp & MK_LBUTTON) != 0 && ::GetKeyState(VK_LBUTTON) < 0) ::SetCapture(hwnd);
  return Forward(WM_LBUTTONDOWN, wp, lp);
}

LRESULT Win32Backend::Window::OnLButtonUp(WPARAM wp, LPARAM lp) {
  // A copy: after Forward this window may be gone.
  const HWND self = hwnd;
  LRESULT r = Forward(WM_LBUTTONUP, wp, lp);
  // After the portable side has seen the release, so that the capture change it hears of
  // cancels nothing.
  if (::GetCapture() == self) ::ReleaseCapture();
  return r;
}

LRESULT Win32Backend::Window::OnOther(UINT msg, WPARAM wp, LPARAM lp) {
  // A copy: after Forward this window may be gone.
  const HWND self = hwnd;
  if (Forwarded(msg)) {
    LRESULT r = Forward(msg, wp, lp);
    if (!AlsoDefault(msg)) return r;
  }
  return ::DefWindowProcA(self, msg, wp, lp);
}

}  // namespace win32
