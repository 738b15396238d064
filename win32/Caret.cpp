// What another program's thread shows of its text caret, for Keyboard opens=caret.
#include "win32/Native.h"
#include "win32/Trace.h"
#include "win32/Win32Backend.h"

namespace win32 {

namespace {

// The one caret listened to: its hook, and whom to tell.
HWINEVENTHOOK caretHook = nullptr;
void (*caretChanged)(std::uintptr_t) = nullptr;
std::uintptr_t caretData = 0;

// Called from our own message retrieval; what it calls only asks for a look.
void CALLBACK CaretEvent(HWINEVENTHOOK, DWORD event, HWND hwnd, LONG idObject, LONG, DWORD, DWORD) {
  if (idObject != OBJID_CARET || caretChanged == nullptr) return;
  trace::Call(hwnd, "caret event %lx", static_cast<unsigned long>(event));
  caretChanged(caretData);
}

}  // namespace

// Made, destroyed, shown, hidden: EVENT_OBJECT_CREATE to EVENT_OBJECT_HIDE. Its moves
// (EVENT_OBJECT_LOCATIONCHANGE, with every key typed) change nothing the overlay acts on.
bool Win32Backend::WatchCaretEvents(os::DWORD thread, void (*changed)(std::uintptr_t), std::uintptr_t data) {
  if (caretHook != nullptr) ::UnhookWinEvent(caretHook);
  caretHook = nullptr;
  caretChanged = changed;
  caretData = data;
  if (thread == 0 || changed == nullptr) return false;
  caretHook =
      ::SetWinEventHook(EVENT_OBJECT_CREATE, EVENT_OBJECT_HIDE, nullptr, &CaretEvent, 0, thread, WINEVENT_OUTOFCONTEXT);
  trace::Call(nullptr, "caret hook %d", caretHook != nullptr ? 1 : 0);
  return caretHook != nullptr;
}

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
