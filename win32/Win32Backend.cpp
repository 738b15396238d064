// The backend itself (its windows' states, the exception kept for the caller) and the calls of the
// GUI interface: the program's own windows, its timers, its thread's queue and waits, its boxes.
// Each call goes to the Windows call of the same name.
#include "win32/Win32Backend.h"

#include <string>
#include <vector>

#include "win32/Native.h"
#include "win32/Resources.h"
#include "win32/Touch.h"
#include "win32/Trace.h"
#include "win32/Window.h"
#include "win32/WinApi.h"

namespace win32 {

namespace {

void CopyMsg(const ::MSG& from, os::MSG* to) {
  to->hwnd = ToOs(from.hwnd);
  to->message = from.message;
  to->wParam = from.wParam;
  to->lParam = from.lParam;
  to->time = from.time;
  to->ptX = from.pt.x;
  to->ptY = from.pt.y;
}

::MSG ToNative(const os::MSG& m) {
  ::MSG n{};
  n.hwnd = H(m.hwnd);
  n.message = m.message;
  n.wParam = m.wParam;
  n.lParam = m.lParam;
  n.time = m.time;
  n.pt.x = m.ptX;
  n.pt.y = m.ptY;
  return n;
}

}  // namespace

Win32Backend::Win32Backend() {
  // The shell may hand a launch to COM-based extensions, which want COM on the calling thread.
  comInitialized_ = SUCCEEDED(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE));
}

Win32Backend::~Win32Backend() {
  // The portable objects may be gone already: the windows must not call them any more.
  std::vector<HWND> left;
  for (auto& entry : windows_) {
    entry.second->proc = nullptr;
    left.push_back(H(entry.first));
  }
  for (HWND h : left) Window::Destroy(h);
  windows_.clear();
  StopKeepingOnTop();
  pending_ = nullptr;
  if (comInitialized_) ::CoUninitialize();
}

Win32Backend::Window* Win32Backend::Find(os::HWND hwnd) const {
  auto it = windows_.find(hwnd);
  return it == windows_.end() ? nullptr : it->second.get();
}

void Win32Backend::Forget(os::HWND hwnd) {
  if (restackTarget_ == hwnd) restackTarget_ = 0;  // its message is lost
  windows_.erase(hwnd);
}

void Win32Backend::Keep(std::exception_ptr e) {
  if (pending_) return;
  pending_ = std::move(e);
  // A box's own loop would hold the exception until the user confirms the box: a quit ends the
  // loop at once, and MessageBoxA passes the exception on.
  if (boxDepth_ > 0) ::PostQuitMessage(0);
}

void Win32Backend::RethrowPending() {
  if (!pending_) return;
  std::exception_ptr e = std::move(pending_);
  pending_ = nullptr;
  std::rethrow_exception(e);
}

bool Win32Backend::MoveWindow(os::HWND hwnd, int x, int y, int width, int height, bool repaint) {
  Window* w = Find(hwnd);
  if (w != nullptr) trace::Call(H(hwnd), "movewindow x=%d y=%d w=%d h=%d", x, y, width, height);
  bool done = false;
  if (w != nullptr && w->params.Layered && width > 0 && height > 0 && ::IsWindowVisible(H(hwnd))) {
    RECT r;
    ::GetWindowRect(H(hwnd), &r);
    if (r.right - r.left != width || r.bottom - r.top != height) {
      // Position, size and the picture of the new size in one update: no frame shows the old
      // picture in the new frame.
      w->Compose(width, height);
      POINT p{x, y};
      done = w->surface.HandOver(w->hwnd, &p);
    }
  }
  if (!done) {
    done = ::MoveWindow(H(hwnd), x, y, width, height, repaint ? TRUE : FALSE) != FALSE;
    // A hidden layered window is composed when it is shown; a visible one whose size changed
    // without a new picture is composed again through WM_WINDOWPOSCHANGED.
  }
  RethrowPending();
  return done;
}

bool Win32Backend::ShowWindow(os::HWND hwnd, int cmdShow) {
  Window* w = Find(hwnd);
  if (w != nullptr && w->params.Layered && cmdShow != SW_HIDE && !::IsWindowVisible(H(hwnd))) {
    // The picture goes first, so that the window appears with its content.
    RECT r;
    ::GetWindowRect(H(hwnd), &r);
    w->Compose(r.right - r.left, r.bottom - r.top);
    w->surface.HandOver(w->hwnd, nullptr);
  }
  bool wasVisible = ::ShowWindow(H(hwnd), cmdShow) != FALSE;
  if (cmdShow != SW_HIDE && cmdShow != SW_MINIMIZE) AfterForegroundChange(hwnd);
  RethrowPending();
  return wasVisible;
}

bool Win32Backend::MessageBeep(os::UINT type) {
  trace::Call(nullptr, "messagebeep %u", type);
  return ::MessageBeep(type) != FALSE;
}

os::COLORREF Win32Backend::GetSysColor(int index) { return ::GetSysColor(index); }

int Win32Backend::MessageBoxA(os::HWND owner, const char* text, const char* caption, os::UINT type) {
  // Once the loop has taken its quit message, the box's own loop gets one at once: it ends
  // after its first message and posts the quit again for whoever loops next.
  const bool quitBefore = quitTaken_;
  if (quitBefore) ::PostQuitMessage(0);
  ++boxDepth_;
  int r = ::MessageBoxA(H(owner), text, caption, type);
  --boxDepth_;
  if (pending_ && !quitBefore) {
    // The quit that ended the box for the exception was ours, not the program's: take it back.
    ::MSG m{};
    ::PeekMessageA(&m, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE);
  }
  RethrowPending();
  return r;
}

os::HWND Win32Backend::CreateWindowA(const os::WindowParams& params, os::WindowProc* proc) {
  HINSTANCE instance = ::GetModuleHandleA(nullptr);
  // Windows never finds message-only windows by class; Wine does, unless the class name is one
  // that nobody asks for.
  const std::string className = params.MessageOnly ? "velto.message." + params.ClassName : params.ClassName;
  if (classes_.count(className) == 0) {
    WNDCLASSEXA wc{};
    wc.cbSize = sizeof wc;
    // No CS_DBLCLKS: two quick taps on a key are two presses, not a double click.
    wc.style = 0;
    wc.lpfnWndProc = &Window::Thunk;
    wc.hInstance = instance;
    wc.hIcon = ::LoadIconA(instance, MAKEINTRESOURCEA(VELTO_ICON));
    wc.hCursor = ::LoadCursorA(nullptr, MAKEINTRESOURCEA(32512));  // the arrow
    wc.lpszClassName = className.c_str();
    if (::RegisterClassExA(&wc) == 0 && ::GetLastError() != ERROR_CLASS_ALREADY_EXISTS) return 0;
    classes_.insert(className);
  }

  auto state = std::make_unique<Window>(*this, proc, params);
  Window* w = state.get();

  HWND hwnd = nullptr;
  Window::Creation creating(*w);
  if (params.MessageOnly) {
    hwnd = ::CreateWindowExA(0, className.c_str(), params.Title.c_str(), 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, instance,
                             w);
  } else {
    DWORD ex = 0;
    if (params.TopMost) ex |= WS_EX_TOPMOST;
    ex |= params.AppWindow ? WS_EX_APPWINDOW : WS_EX_TOOLWINDOW;
    if (params.Layered) ex |= WS_EX_LAYERED;
    if (params.NoActivate) ex |= WS_EX_NOACTIVATE;
    // No caption and no frame; the system menu only gives the taskbar entry its Close.
    DWORD style = WS_POPUP | WS_SYSMENU;
    const os::RECT& b = params.Bounds;
    hwnd = ::CreateWindowExA(ex, className.c_str(), params.Title.c_str(), style, b.Left, b.Top,
                             Clamp(static_cast<long long>(b.Right) - b.Left),
                             Clamp(static_cast<long long>(b.Bottom) - b.Top), nullptr, nullptr, instance, w);
  }
  if (hwnd == nullptr) {
    RethrowPending();
    return 0;
  }
  windows_.emplace(ToOs(hwnd), std::move(state));
  if (!params.TouchGestures && !params.MessageOnly) OptOutOfTouchGestures(hwnd);
  KeepOnTop(*w);
  if (params.Visible && !params.MessageOnly) ShowWindow(ToOs(hwnd), SW_SHOWNORMAL);
  RethrowPending();
  return ToOs(hwnd);
}

// Windows reads the style on a click; Wine does not, and goes by the answer to WM_MOUSEACTIVATE,
// which the window gives from the same flag (Window.cpp). WS_EX_APPWINDOW stays, and with it the
// taskbar entry that WS_EX_NOACTIVATE alone would take away.
bool Win32Backend::SetWindowNoActivate(os::HWND hwnd, bool noActivate) {
  Window* w = Find(hwnd);
  if (w == nullptr || w->params.MessageOnly) return false;
  w->params.NoActivate = noActivate;
  LONG_PTR ex = ::GetWindowLongPtrA(H(hwnd), GWL_EXSTYLE);
  ex = noActivate ? (ex | WS_EX_NOACTIVATE) : (ex & ~static_cast<LONG_PTR>(WS_EX_NOACTIVATE));
  ::SetWindowLongPtrA(H(hwnd), GWL_EXSTYLE, ex);
  RethrowPending();
  return true;
}

bool Win32Backend::IsWindowTopMost(os::HWND hwnd) {
  return (::GetWindowLongPtrA(H(hwnd), GWL_EXSTYLE) & WS_EX_TOPMOST) != 0;
}

bool Win32Backend::SetWindowPos(os::HWND hwnd, os::HWND insertAfter, int x, int y, int cx, int cy, os::UINT flags) {
  bool r = ::SetWindowPos(H(hwnd), H(insertAfter), x, y, cx, cy, flags) != FALSE;
  const Window* w = Find(hwnd);
  if (w == nullptr) {
    trace::Call(H(hwnd), "setwindowpos after=%llx flags=%x ok=%d",
                static_cast<unsigned long long>(reinterpret_cast<UINT_PTR>(H(insertAfter))), flags, r ? 1 : 0);
    // Another program's window brought to the front: ours go back on top once it is there.
    if ((flags & SWP_NOZORDER) == 0) AfterForegroundChange(hwnd);
  }
  // Under Wine the X stacking follows only a real change of place: ours goes on top there too,
  // and again shortly after, as after any other change of the order.
  if (w != nullptr && w->params.TopMost && H(insertAfter) == HWND_TOPMOST) SettleThenRestack(0);
  RethrowPending();
  return r;
}

bool Win32Backend::DestroyWindow(os::HWND hwnd) {
  bool r = Window::Destroy(H(hwnd));
  RethrowPending();
  return r;
}

bool Win32Backend::InvalidateRect(os::HWND hwnd, const os::RECT* rect) {
  Window* w = Find(hwnd);
  if (w == nullptr || w->params.MessageOnly) return ::InvalidateRect(H(hwnd), nullptr, TRUE) != FALSE;
  if (rect != nullptr) {
    // From client coordinates to the picture's, which has the frame around the client area.
    const int b = w->surface.Border();
    const RECT part{Clamp(static_cast<long long>(rect->Left) + b), Clamp(static_cast<long long>(rect->Top) + b),
                    Clamp(static_cast<long long>(rect->Right) + b), Clamp(static_cast<long long>(rect->Bottom) + b)};
    w->Invalidate(&part);
  } else {
    w->Invalidate(nullptr);
  }
  if (!w->repaintPosted) w->repaintPosted = ::PostMessageA(w->hwnd, kRepaintMessage, 0, 0) != FALSE;
  return true;
}

os::UINT_PTR Win32Backend::SetTimer(os::HWND hwnd, os::UINT_PTR id, os::UINT elapse) {
  return ::SetTimer(H(hwnd), id, elapse, nullptr);
}

bool Win32Backend::KillTimer(os::HWND hwnd, os::UINT_PTR id) { return ::KillTimer(H(hwnd), id) != FALSE; }

int Win32Backend::GetMessageA(os::MSG* msg) {
  ::MSG m{};
  BOOL r = ::GetMessageA(&m, nullptr, 0, 0);
  if (r == -1) {
    // No quit: nothing was taken (Wine fails so on a message too large to hand over).
    RethrowPending();
    return -1;
  }
  CopyMsg(m, msg);
  if (r == 0) {
    quitTaken_ = true;
    return 0;
  }
  // A fault of a message sent to us from elsewhere while we waited stays pending: it comes out
  // of the DispatchMessageA that follows, and the message taken here is not lost.
  return 1;
}

bool Win32Backend::PeekMessageA(os::MSG* msg, bool remove) {
  ::MSG m{};
  if (::PeekMessageA(&m, nullptr, 0, 0, remove ? PM_REMOVE : PM_NOREMOVE) == FALSE) {
    RethrowPending();
    return false;
  }
  CopyMsg(m, msg);
  if (remove && m.message == WM_QUIT) quitTaken_ = true;
  return true;
}

bool Win32Backend::TranslateMessage(const os::MSG* msg) {
  // Only key messages are translated: the others would cost three calls of the system each.
  if (msg->message != WM_KEYDOWN && msg->message != WM_KEYUP && msg->message != WM_SYSKEYDOWN &&
      msg->message != WM_SYSKEYUP)
    return false;
  ::MSG m = ToNative(*msg);
  return ::TranslateMessage(&m) != FALSE;
}

os::LRESULT Win32Backend::DispatchMessageA(const os::MSG* msg) {
  ::MSG m = ToNative(*msg);
  LRESULT r = ::DispatchMessageA(&m);
  RethrowPending();
  return r;
}

void Win32Backend::PostQuitMessage(int exitCode) { ::PostQuitMessage(exitCode); }

os::DWORD Win32Backend::MsgWaitForMultipleObjectsEx(os::DWORD count, const os::HANDLE* handles, os::DWORD milliseconds,
                                                    os::DWORD wakeMask, os::DWORD flags) {
  HANDLE native[MAXIMUM_WAIT_OBJECTS];
  if (count >= MAXIMUM_WAIT_OBJECTS || (count > 0 && handles == nullptr)) return WAIT_FAILED;
  for (os::DWORD i = 0; i < count; ++i) native[i] = NativeHandle(handles[i]);
  // A tap on a touch screen (Windows 8 on) is touch and pointer input, which only those bits wait
  // for; the systems before refuse them. (The names are macros of <windows.h>, whose all-input
  // mask depends on the system version built for.)
  constexpr DWORD kAllInput = 0x04FF;  // os::QS_ALLINPUT
  constexpr DWORD kPointer = 0x0800 | 0x1000;  // QS_TOUCH | QS_POINTER
  const bool all = (wakeMask & kAllInput) == kAllInput;
  DWORD r = ::MsgWaitForMultipleObjectsEx(count, native, milliseconds,
                                          all && pointerInput_ ? wakeMask | kPointer : wakeMask, flags);
  if (r == WAIT_FAILED && all && pointerInput_ && ::GetLastError() == ERROR_INVALID_PARAMETER) {
    pointerInput_ = false;
    r = ::MsgWaitForMultipleObjectsEx(count, native, milliseconds, wakeMask, flags);
  }
  // The system's own window events, handled while waiting, may have run one of our windows.
  RethrowPending();
  return r;
}

}  // namespace win32
