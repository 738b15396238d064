// Keeping the stay-on-top windows on top under Wine.
//
// Wine stacks the X window of every newly activated window above all others, our stay-on-top
// windows included, while the Windows z-order keeps them on top. So ours are put back on top:
// after the program's own calls that may bring another window to the front, when another program
// takes the foreground, and, under Wine only, on a timer of their own. On Windows this changes
// nothing that shows.
#include <vector>

#include "Native.h"
#include "Window.h"

namespace win32 {

namespace {

// Asks for the stay-on-top windows to be put back on top, once things have settled.
constexpr UINT kRestackMessage = WM_APP + 0x57;
// Under Wine, a timer of the stay-on-top windows of their own (the program's timers live on
// windows of their own, so this id is free here), and its interval.
constexpr UINT_PTR kRestackTimer = 0x7654;
constexpr UINT kRestackInterval = 250;

// Only Wine has this export.
bool RunningUnderWine() {
  HMODULE ntdll = ::GetModuleHandleA("ntdll.dll");
  return ntdll != nullptr && ::GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

}  // namespace

// Only a real change of our window's z-order makes Wine raise it again, hence the round trip
// through the normal band.
void Win32Backend::Restack() {
  const UINT flags = SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_NOOWNERZORDER;
  std::vector<HWND> onTop;
  for (auto& entry : windows_) {
    const Window& w = *entry.second;
    if (w.params.TopMost && !w.params.MessageOnly && ::IsWindowVisible(w.hwnd)) onTop.push_back(w.hwnd);
  }
  for (HWND h : onTop) {
    ::SetWindowPos(h, HWND_NOTOPMOST, 0, 0, 0, 0, flags);
    ::SetWindowPos(h, HWND_TOPMOST, 0, 0, 0, 0, flags);
  }
}

void Win32Backend::PostRestack() {
  if (restackTarget_ != 0) return;
  for (auto& entry : windows_) {
    const Window& w = *entry.second;
    if (w.params.TopMost && !w.params.MessageOnly) {
      if (::PostMessageA(w.hwnd, kRestackMessage, 0, 0) != FALSE) restackTarget_ = entry.first;
      return;
    }
  }
}

// After a call that may have brought another window to the front: on top again at once, and
// once more when the other program has finished its activation.
void Win32Backend::AfterForegroundChange(os::HWND hwnd) {
  if (Find(hwnd) != nullptr) return;
  Restack();
  PostRestack();
}

void Win32Backend::StartRestackTimer(const Window& w) {
  if (w.params.TopMost && !w.params.MessageOnly && RunningUnderWine())
    ::SetTimer(w.hwnd, kRestackTimer, kRestackInterval, nullptr);
}

bool Win32Backend::RestackMessage(const Window& w, os::UINT msg, os::WPARAM wp) {
  switch (msg) {
    case WM_TIMER:
      if (wp != kRestackTimer) return false;
      // Another program's window may have been raised over us without our knowing.
      Restack();
      return true;
    case kRestackMessage:
      restackTarget_ = 0;
      Restack();
      return true;
    case WM_ACTIVATEAPP:
      // Another program took the foreground; it may have been raised over us.
      if (wp == FALSE && w.params.TopMost) PostRestack();
      return false;  // the system's handling still runs
    default: return false;
  }
}

}  // namespace win32
