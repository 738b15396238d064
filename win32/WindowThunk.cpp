// The window procedure of every window the program makes. The state is the one our own
// CreateWindowEx is making, kept in the window's user data; every message then goes to the
// state's handler. C++ exceptions stop here: they never cross the system's frames.
//
// Any program on the desktop can send any message to our windows, WM_NCCREATE and WM_NCDESTROY
// included. Those two are believed only while our own call makes or destroys that very window.
#include <exception>

#include "win32/Native.h"
#include "win32/Touch.h"
#include "win32/Trace.h"
#include "win32/Window.h"

namespace win32 {

namespace {

// The window whose CreateWindowEx, and the window whose DestroyWindow, runs on this thread now.
thread_local Win32Backend::Window* t_creating = nullptr;
thread_local HWND t_destroying = nullptr;

}  // namespace

Win32Backend::Window::Creation::Creation(Window& w) : outer_(t_creating) { t_creating = &w; }

Win32Backend::Window::Creation::~Creation() { t_creating = outer_; }

bool Win32Backend::Window::Destroy(HWND hwnd) {
  // Properties go before the window does; only our own destruction takes it away, not a
  // WM_DESTROY that someone else sends.
  DropTouchOptOut(hwnd);
  HWND outer = t_destroying;
  t_destroying = hwnd;
  bool done = ::DestroyWindow(hwnd) != FALSE;
  t_destroying = outer;
  return done;
}

LRESULT CALLBACK Win32Backend::Window::Thunk(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  Window* w = reinterpret_cast<Window*>(::GetWindowLongPtrA(hwnd, GWLP_USERDATA));
  if (msg == WM_NCCREATE) {
    // The first of a window that is being made now; a later one, or one with another state,
    // would install whatever pointer its sender chose.
    const auto* made = reinterpret_cast<const CREATESTRUCTA*>(lp);
    if (w != nullptr || t_creating == nullptr || t_creating->hwnd != nullptr || made == nullptr ||
        made->lpCreateParams != t_creating)
      return FALSE;
    w = t_creating;
    w->hwnd = hwnd;
    ::SetWindowLongPtrA(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(w));
  }
  if (w == nullptr) return ::DefWindowProcA(hwnd, msg, wp, lp);
  trace::Message(hwnd, msg, wp, lp);
  Win32Backend* backend = w->backend;
  if (msg == WM_NCDESTROY) {
    // From anyone but our own DestroyWindow it would free the state of a window that lives on.
    if (hwnd != t_destroying) return 0;
    ::SetWindowLongPtrA(hwnd, GWLP_USERDATA, 0);
    backend->Forget(ToOs(hwnd));  // the state goes; w is not touched again
    return ::DefWindowProcA(hwnd, msg, wp, lp);
  }
  try {
    return w->Handle(msg, wp, lp);
  } catch (...) {
    backend->Keep(std::current_exception());
    return 0;
  }
}

}  // namespace win32
