// What another program's thread shows of its text caret, for Keyboard opens=caret.
#include "win32/Native.h"
#include "win32/Trace.h"
#include "win32/Win32Backend.h"

namespace win32 {

bool Win32Backend::IsChild(os::HWND parent, os::HWND hwnd) { return ::IsChild(H(parent), H(hwnd)) != FALSE; }

bool Win32Backend::GetGUIThreadInfo(os::DWORD thread, os::GUITHREADINFO* info) {
  ::GUITHREADINFO native{};
  native.cbSize = sizeof native;
  if (::GetGUIThreadInfo(thread, &native) == FALSE) return false;
  info->flags = native.flags;
  info->hwndFocus = ToOs(native.hwndFocus);
  info->hwndCaret = ToOs(native.hwndCaret);
  info->rcCaret = {native.rcCaret.left, native.rcCaret.top, native.rcCaret.right, native.rcCaret.bottom};
  // Only a change is worth a line: the call comes every tick.
  static os::HWND lastCaret = 0;
  static os::DWORD lastFlags = 0;
  if (info->hwndCaret != lastCaret || (info->flags & GUI_CARETBLINKING) != lastFlags) {
    lastCaret = info->hwndCaret;
    lastFlags = info->flags & GUI_CARETBLINKING;
    trace::Call(native.hwndCaret, "caret shown=%d", lastFlags != 0 ? 1 : 0);
  }
  return true;
}

}  // namespace win32
