// The window procedure of every window the program makes. The state comes with the create
// parameters and is kept in the window's user data; every message then goes to the state's
// handler. C++ exceptions stop here: they never cross the system's frames.
#include <exception>

#include "Native.h"
#include "Trace.h"
#include "Window.h"

namespace win32 {

LRESULT CALLBACK Win32Backend::Window::Thunk(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  Window* w = nullptr;
  if (msg == WM_NCCREATE) {
    w = static_cast<Window*>(reinterpret_cast<CREATESTRUCTA*>(lp)->lpCreateParams);
    w->hwnd = hwnd;
    ::SetWindowLongPtrA(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(w));
  } else {
    w = reinterpret_cast<Window*>(::GetWindowLongPtrA(hwnd, GWLP_USERDATA));
  }
  if (w == nullptr) return ::DefWindowProcA(hwnd, msg, wp, lp);
  trace::Message(hwnd, msg, wp, lp);
  Win32Backend* backend = w->backend;
  if (msg == WM_NCDESTROY) {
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
