// Keeping the stay-on-top windows on top under Wine.
//
// Without a window manager Wine raises the X window of every window that takes the focus above
// all others, our stay-on-top windows included, while the Windows z-order keeps them on top; a
// tap there would reach the window that took the focus. So ours are put back on top whenever
// that can have happened: after the program's own calls that may bring another window to the
// front, once the other program has handled them; when another program's window takes the focus;
// when ours loses the activation; and a few times shortly after each of those, for Wine's later
// raise of a window shown anew. Nothing runs while nothing changes. On Windows the stay-on-top
// order holds by itself, and none of this runs.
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

// Another program's window took the focus, which is when Wine raises it over ours. Called from our
// own message retrieval, so only a message is posted here.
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

void Win32Backend::PostRestack() {
  if (restackTarget_ != 0 || !RunningUnderWine()) return;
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
  if (!w.params.TopMost || w.params.MessageOnly || !RunningUnderWine() || focusHook_ != 0 || focusListener != nullptr)
    return;
  focusHook_ = reinterpret_cast<std::uintptr_t>(::SetWinEventHook(EVENT_OBJECT_FOCUS, EVENT_OBJECT_FOCUS, nullptr,
                                                                  &OtherTookFocus, 0, 0,
                                                                  WINEVENT_OUTOFCONTEXT | WINEVENT_SKIPOWNPROCESS));
  if (focusHook_ != 0) focusListener = this;
  trace::Call(w.hwnd, "focus hook %d", focusHook_ != 0 ? 1 : 0);
}

void Win32Backend::StopKeepingOnTop() {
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
      // The program now in front is told of its activation before it takes the focus, which is
      // when Wine raises it: once it answers, it is done.
      SettleThenRestack(GetForegroundWindow());
      return true;
    case WM_ACTIVATEAPP:
      // Another program took the foreground; Wine raises its window over ours.
      if (wp == FALSE && w.params.TopMost) PostRestack();
      return false;  // the system's handling still runs
    default: return false;
  }
}

}  // namespace win32
