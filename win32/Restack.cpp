// Keeping the stay-on-top windows on top: on Windows and under Wine alike they re-assert
// HWND_TOPMOST when another program's window takes the foreground (an activated stay-on-top
// window, the taskbar when tapped, goes above ours), when the session is unlocked and when the
// display comes on again (the last two reach the form as desktop changes); under Wine they are
// also restacked, as follows.
//
// Without a window manager Wine raises the X window of every window that takes the focus above
// all others, our stay-on-top windows included, while the Windows z-order keeps them on top; a
// tap there would reach the window that took the focus. So ours are put back on top whenever
// that can have happened: after the program's own calls that may bring another window to the
// front, once the other program has handled them; when another program's window takes the focus;
// when ours loses the activation; and a few times shortly after each of those, for Wine's later
// raise of a window shown anew. Nothing runs while nothing changes. On Windows the stay-on-top
// order holds against the raise of a window that is not stay-on-top, and the restack does not run.
#include <array>
#include <vector>

#include "win32/Native.h"
#include "win32/Trace.h"
#include "win32/Window.h"

namespace win32 {

namespace {

// Asks for the stay-on-top windows to be put back on top, once another program's activation has
// run its course.
constexpr UINT kRestackMessage = WM_APP + 0x57;
// How long we wait for another program to finish handling what we asked of it before we put our
// windows back on top all the same; only a program that does not answer waits this long, and no
// longer than the overlay waits for a key's answer (the follow-ups restack later anyway).
constexpr UINT kSettleTimeout = 250;
// Wine raises a window that is shown anew once more when X reports it mapped, later than
// anything we hear of: after each change our windows are put back on top a few more times, at
// these delays, and then no more until the next change. A timer of the stay-on-top window of its
// own (the program's timers live on a window of their own, so this id is free there).
constexpr UINT_PTR kFollowUpTimer = 0x7654;
constexpr std::array<UINT, 3> kFollowUps{50, 200, 800};

// Only Wine has this export.
bool RunningUnderWine() {
  static const bool wine = [] {
    HMODULE ntdll = ::GetModuleHandleA("ntdll.dll");
    return ntdll != nullptr && ::GetProcAddress(ntdll, "wine_get_version") != nullptr;
  }();
  return wine;
}

// The backend that hears of other programs' focus changes; there is one per program.
Win32Backend* focusListener = nullptr;

// The console's display going on, off or dim (RegisterPowerSettingNotification): a Modern
// Standby PC may wake without any WM_POWERBROADCAST resume. Spelled out here: the library that
// defines it is not otherwise needed.
constexpr GUID kConsoleDisplayState = {0x6fe69556, 0x704a, 0x47a0, {0x8f, 0x24, 0xc2, 0x8d, 0x93, 0x6f, 0xda, 0x47}};

// Looked up at run time: Windows XP has no RegisterPowerSettingNotification, and an import of
// it would keep the program from starting there; wtsapi32 is loaded only for its two calls.
using RegisterSessionFn = BOOL(WINAPI*)(HWND, DWORD);
using UnregisterSessionFn = BOOL(WINAPI*)(HWND);
using RegisterPowerFn = HANDLE(WINAPI*)(HANDLE, const GUID*, DWORD);
using UnregisterPowerFn = BOOL(WINAPI*)(HANDLE);

template <typename Fn>
Fn Lookup(HMODULE module, const char* name) {
  return module != nullptr ? reinterpret_cast<Fn>(reinterpret_cast<void (*)()>(::GetProcAddress(module, name)))
                           : nullptr;
}

HMODULE SessionLibrary() {
  static const HMODULE wtsapi = ::LoadLibraryA("wtsapi32.dll");
  return wtsapi;
}

// Another program's window took the focus (Wine) or the foreground (Windows), which is when it
// can have gone above ours. Called from our own message retrieval, so only a message is posted.
void CALLBACK OtherTookFocus(HWINEVENTHOOK, DWORD, HWND hwnd, LONG, LONG, DWORD, DWORD) {
  trace::Call(hwnd, "focus event");
  if (focusListener != nullptr) focusListener->PostRestack();
}

}  // namespace

// Only a real change of our window's place makes Wine raise it again. It is moved ahead of a
// hidden stay-on-top window put first for the purpose, so that at no moment is any shown window
// ahead of ours (a round trip through the normal band let the inner navigation window be).
void Win32Backend::Restack() {
  if (!RunningUnderWine()) return;
  const UINT flags = SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_NOOWNERZORDER;
  std::vector<HWND> onTop;
  for (auto& entry : windows_) {
    const Window& w = *entry.second;
    if (w.params.TopMost && !w.params.MessageOnly && ::IsWindowVisible(w.hwnd)) onTop.push_back(w.hwnd);
  }
  if (onTop.empty()) return;
  if (spacer_ == 0)
    spacer_ = ToOs(::CreateWindowExA(WS_EX_TOPMOST | WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE, "STATIC", "", WS_POPUP, 0, 0,
                                     0, 0, nullptr, nullptr, ::GetModuleHandleA(nullptr), nullptr));
  for (HWND h : onTop) {
    if (spacer_ != 0)
      ::SetWindowPos(H(spacer_), HWND_TOPMOST, 0, 0, 0, 0, flags);
    else
      ::SetWindowPos(h, HWND_NOTOPMOST, 0, 0, 0, 0, flags);
    ::SetWindowPos(h, HWND_TOPMOST, 0, 0, 0, 0, flags);
    trace::Call(h, "restacked");
  }
}

// On Windows: each stay-on-top window of ours is put first of the stay-on-top windows again.
void Win32Backend::ReassertTopMost() {
  const UINT flags = SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_NOOWNERZORDER;
  for (auto& entry : windows_) {
    const Window& w = *entry.second;
    if (w.params.TopMost && !w.params.MessageOnly && ::IsWindowVisible(w.hwnd)) {
      ::SetWindowPos(w.hwnd, HWND_TOPMOST, 0, 0, 0, 0, flags);
      trace::Call(w.hwnd, "topmost again");
    }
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

// Another program handles a foreground or stacking request in its own thread, and its window
// takes the focus there, later than our call returns. A message sent after the request is handled
// after it: once it is answered, the raise is done and ours comes last.
void Win32Backend::SettleThenRestack(os::HWND other) {
  if (!RunningUnderWine()) return;
  if (other != 0 && Find(other) == nullptr) {
    DWORD_PTR ignored = 0;
    ::SendMessageTimeoutA(H(other), WM_NULL, 0, 0, SMTO_ABORTIFHUNG, kSettleTimeout, &ignored);
    trace::Call(H(other), "settled");
  }
  Restack();
  for (auto& entry : windows_) {
    const Window& w = *entry.second;
    if (w.params.TopMost && !w.params.MessageOnly) {
      followUp_ = 0;
      ::SetTimer(w.hwnd, kFollowUpTimer, kFollowUps[0], nullptr);
      return;
    }
  }
}

// After a call that may have brought another window to the front.
void Win32Backend::AfterForegroundChange(os::HWND hwnd) {
  if (Find(hwnd) != nullptr) return;
  SettleThenRestack(hwnd);
}

void Win32Backend::KeepOnTop(const Window& w) {
  if (!w.params.TopMost || w.params.MessageOnly || focusHook_ != 0 || focusListener != nullptr) return;
  // Wine raises a window in X when it takes the focus; Windows puts an activated stay-on-top
  // window above ours when it takes the foreground.
  const DWORD event = RunningUnderWine() ? EVENT_OBJECT_FOCUS : EVENT_SYSTEM_FOREGROUND;
  focusHook_ = reinterpret_cast<std::uintptr_t>(
      ::SetWinEventHook(event, event, nullptr, &OtherTookFocus, 0, 0, WINEVENT_OUTOFCONTEXT | WINEVENT_SKIPOWNPROCESS));
  if (focusHook_ != 0) focusListener = this;
  trace::Call(w.hwnd, "focus hook %d", focusHook_ != 0 ? 1 : 0);
  // The session's unlock (WM_WTSSESSION_CHANGE) and the display's state (WM_POWERBROADCAST with
  // PBT_POWERSETTINGCHANGE) reach this window, where they count as desktop changes.
  if (const auto registerSession = Lookup<RegisterSessionFn>(SessionLibrary(), "WTSRegisterSessionNotification"))
    if (registerSession(w.hwnd, 0 /* NOTIFY_FOR_THIS_SESSION */) != FALSE) sessionWindow_ = ToOs(w.hwnd);
  if (const auto registerPower =
          Lookup<RegisterPowerFn>(::GetModuleHandleA("user32.dll"), "RegisterPowerSettingNotification"))
    powerNotify_ = reinterpret_cast<std::uintptr_t>(
        registerPower(w.hwnd, &kConsoleDisplayState, 0 /* DEVICE_NOTIFY_WINDOW_HANDLE */));
  trace::Call(w.hwnd, "session %d power %d", sessionWindow_ != 0 ? 1 : 0, powerNotify_ != 0 ? 1 : 0);
}

// Before the window that was registered goes: both registrations name it.
void Win32Backend::StopNotifications() {
  if (sessionWindow_ != 0)
    if (const auto unregister = Lookup<UnregisterSessionFn>(SessionLibrary(), "WTSUnRegisterSessionNotification"))
      unregister(H(sessionWindow_));
  sessionWindow_ = 0;
  if (powerNotify_ != 0)
    if (const auto unregister =
            Lookup<UnregisterPowerFn>(::GetModuleHandleA("user32.dll"), "UnregisterPowerSettingNotification"))
      unregister(reinterpret_cast<HANDLE>(powerNotify_));
  powerNotify_ = 0;
}

void Win32Backend::StopKeepingOnTop() {
  StopNotifications();
  if (focusHook_ != 0) {
    ::UnhookWinEvent(reinterpret_cast<HWINEVENTHOOK>(focusHook_));
    focusHook_ = 0;
    focusListener = nullptr;
  }
  if (spacer_ != 0) ::DestroyWindow(H(spacer_));
  spacer_ = 0;
}

bool Win32Backend::RestackMessage(const Window& w, os::UINT msg, os::WPARAM wp) {
  switch (msg) {
    case WM_TIMER:
      if (wp != kFollowUpTimer) return false;
      trace::Call(w.hwnd, "follow-up %u", static_cast<unsigned>(followUp_));
      ::KillTimer(w.hwnd, kFollowUpTimer);
      Restack();
      if (++followUp_ < kFollowUps.size()) ::SetTimer(w.hwnd, kFollowUpTimer, kFollowUps[followUp_], nullptr);
      return true;
    case kRestackMessage:
      trace::Call(w.hwnd, "restack posted");
      restackTarget_ = 0;
      if (!RunningUnderWine()) {
        ReassertTopMost();
        return true;
      }
      // The program now in front is told of its activation before it takes the focus, which is
      // when Wine raises it: once it answers, it is done.
      SettleThenRestack(GetForegroundWindow());
      return true;
    case WM_ACTIVATEAPP:
      // Another program took the foreground; Wine raises its window over ours, and on Windows a
      // stay-on-top one goes above ours.
      if (wp == FALSE && w.params.TopMost) PostRestack();
      return false;  // the system's handling still runs
    case WM_DESTROY:
      if (ToOs(w.hwnd) == sessionWindow_) StopNotifications();
      return false;
    default: return false;
  }
}

}  // namespace win32
