// The calls of the desktop interface about other programs' windows and the system: finding
// windows, messages to them and their answers, their rectangles, the foreground, the monitors, the
// system's version, settings and text conversions. Each goes to the Windows call of the same name.
#include "win32/Win32Backend.h"

#include <memory>

#include "win32/Native.h"
#include "win32/Trace.h"
#include "win32/WinApi.h"

namespace win32 {

os::HWND Win32Backend::FindWindowW(const char16_t* className, const char16_t* windowName) {
  return ToOs(::FindWindowW(W(className), W(windowName)));
}

os::LRESULT Win32Backend::SendMessageA(os::HWND hwnd, os::UINT msg, os::WPARAM wParam, os::LPARAM lParam) {
  LRESULT r = ::SendMessageA(H(hwnd), msg, wParam, lParam);
  trace::Call(H(hwnd), "send msg=%x wp=%llx", msg, static_cast<unsigned long long>(wParam));
  RethrowPending();
  return r;
}

bool Win32Backend::PostMessageA(os::HWND hwnd, os::UINT msg, os::WPARAM wParam, os::LPARAM lParam) {
  return ::PostMessageA(H(hwnd), msg, wParam, lParam) != FALSE;
}

namespace {

// The portable callback rides in the data of the native one, with the caller's data beside it.
struct PendingCallback {
  os::SENDASYNCPROC callback;
  std::uintptr_t data;
};

void CALLBACK Answered(HWND hwnd, UINT msg, ULONG_PTR data, LRESULT result) {
  std::unique_ptr<PendingCallback> pending(reinterpret_cast<PendingCallback*>(data));
  if (pending->callback != nullptr) pending->callback(ToOs(hwnd), msg, pending->data, result);
}

}  // namespace

bool Win32Backend::SendMessageCallbackA(os::HWND hwnd, os::UINT msg, os::WPARAM wParam, os::LPARAM lParam,
                                        os::SENDASYNCPROC callback, std::uintptr_t data) {
  return SendWithCallback(false, hwnd, msg, wParam, lParam, callback, data);
}

bool Win32Backend::SendMessageCallbackW(os::HWND hwnd, os::UINT msg, os::WPARAM wParam, os::LPARAM lParam,
                                        os::SENDASYNCPROC callback, std::uintptr_t data) {
  return SendWithCallback(true, hwnd, msg, wParam, lParam, callback, data);
}

bool Win32Backend::SendWithCallback(bool wide, os::HWND hwnd, os::UINT msg, os::WPARAM wParam, os::LPARAM lParam,
                                    os::SENDASYNCPROC callback, std::uintptr_t data) {
  auto pending = std::make_unique<PendingCallback>(PendingCallback{callback, data});
  const ULONG_PTR record = reinterpret_cast<ULONG_PTR>(pending.get());
  const BOOL ok = wide ? ::SendMessageCallbackW(H(hwnd), msg, wParam, lParam, &Answered, record)
                       : ::SendMessageCallbackA(H(hwnd), msg, wParam, lParam, &Answered, record);
  trace::Call(H(hwnd), "send-callback%s msg=%x wp=%llx ok=%d", wide ? "w" : "", msg,
              static_cast<unsigned long long>(wParam), ok ? 1 : 0);
  const DWORD error = ::GetLastError();
  // Sent, the record goes with the callback; a receiver that ends first leaves it behind.
  if (ok != FALSE) pending.release();
  RethrowPending();
  // The caller asks why a send failed (UIPI's refusal is ERROR_ACCESS_DENIED): the trace and the
  // freed record must not have changed it.
  ::SetLastError(error);
  return ok != FALSE;
}

bool Win32Backend::WaitForSentMessages(os::DWORD milliseconds, const std::function<bool()>& done) {
  const ULONGLONG deadline = ::GetTickCount64() + milliseconds;
  for (;;) {
    if (done()) return true;
    const ULONGLONG now = ::GetTickCount64();
    if (now >= deadline) return false;
    ::MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<DWORD>(deadline - now), QS_SENDMESSAGE);
    // Handles what was sent to us and the callbacks due; nothing posted is taken.
    ::MSG m{};
    ::PeekMessageA(&m, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
    RethrowPending();
  }
}

bool Win32Backend::IsWindowUnicode(os::HWND hwnd) { return ::IsWindowUnicode(H(hwnd)) != FALSE; }

bool Win32Backend::GetWindowRect(os::HWND hwnd, os::RECT* rect) {
  RECT r;
  if (::GetWindowRect(H(hwnd), &r) == FALSE) return false;
  *rect = {r.left, r.top, r.right, r.bottom};
  return true;
}

bool Win32Backend::IsIconic(os::HWND hwnd) { return ::IsIconic(H(hwnd)) != FALSE; }

bool Win32Backend::IsWindowVisible(os::HWND hwnd) { return ::IsWindowVisible(H(hwnd)) != FALSE; }

bool Win32Backend::ShowWindowAsync(os::HWND hwnd, int cmdShow) {
  const bool r = ::ShowWindowAsync(H(hwnd), cmdShow) != FALSE;
  trace::Call(H(hwnd), "showwindowasync cmd=%d ok=%d", cmdShow, r ? 1 : 0);
  if (cmdShow != SW_HIDE && cmdShow != SW_MINIMIZE) AfterForegroundChange(hwnd);
  RethrowPending();
  return r;
}

bool Win32Backend::BringWindowToTop(os::HWND hwnd) {
  bool r = ::BringWindowToTop(H(hwnd)) != FALSE;
  trace::Call(H(hwnd), "bringwindowtotop ok=%d", r ? 1 : 0);
  AfterForegroundChange(hwnd);
  RethrowPending();
  return r;
}

bool Win32Backend::SetForegroundWindow(os::HWND hwnd) {
  bool r = ::SetForegroundWindow(H(hwnd)) != FALSE;
  trace::Call(H(hwnd), "setforegroundwindow ok=%d", r ? 1 : 0);
  AfterForegroundChange(hwnd);
  RethrowPending();
  return r;
}

os::HWND Win32Backend::GetForegroundWindow() { return ToOs(::GetForegroundWindow()); }

os::DWORD Win32Backend::GetWindowThreadProcessId(os::HWND hwnd, os::DWORD* processId) {
  DWORD pid = 0;
  DWORD tid = ::GetWindowThreadProcessId(H(hwnd), &pid);
  if (processId != nullptr) *processId = pid;
  return tid;
}

bool Win32Backend::AttachThreadInput(os::DWORD idAttach, os::DWORD idAttachTo, bool attach) {
  return ::AttachThreadInput(idAttach, idAttachTo, attach ? TRUE : FALSE) != FALSE;
}

bool Win32Backend::SystemParametersInfoA(os::UINT action, os::UINT param, void* pvParam, os::UINT winIni) {
  // SPIF_SENDCHANGE broadcasts WM_SETTINGCHANGE, to our own windows too.
  bool r = ::SystemParametersInfoA(action, param, pvParam, winIni) != FALSE;
  RethrowPending();
  return r;
}

os::HMONITOR Win32Backend::MonitorFromRect(const os::RECT* rect, os::DWORD flags) {
  if (rect == nullptr) return 0;
  const RECT r{rect->Left, rect->Top, rect->Right, rect->Bottom};
  return reinterpret_cast<os::HMONITOR>(::MonitorFromRect(&r, flags));
}

bool Win32Backend::GetMonitorInfoA(os::HMONITOR monitor, os::MONITORINFO* info) {
  ::MONITORINFO m{};
  m.cbSize = sizeof m;
  if (info == nullptr || ::GetMonitorInfoA(reinterpret_cast<HMONITOR>(monitor), &m) == FALSE) return false;
  info->rcMonitor = {m.rcMonitor.left, m.rcMonitor.top, m.rcMonitor.right, m.rcMonitor.bottom};
  info->rcWork = {m.rcWork.left, m.rcWork.top, m.rcWork.right, m.rcWork.bottom};
  info->dwFlags = m.dwFlags;
  return true;
}

void Win32Backend::Sleep(os::DWORD milliseconds) { ::Sleep(milliseconds); }

// winmm is on every Windows since 95; the import costs nothing where the calls are not made.
os::UINT Win32Backend::timeBeginPeriod(os::UINT period) { return ::timeBeginPeriod(period); }
os::UINT Win32Backend::timeEndPeriod(os::UINT period) { return ::timeEndPeriod(period); }

int Win32Backend::WideCharToMultiByte(os::UINT codePage, os::DWORD flags, const char16_t* wide, int wideChars,
                                      char* bytes, int byteCount, const char* defaultChar, bool* usedDefaultChar) {
  BOOL usedDefault = FALSE;
  // UTF-8 and UTF-7 take no default character, and fail when given a place for its use.
  const bool takesDefault = codePage != CP_UTF8 && codePage != CP_UTF7;
  const int n = ::WideCharToMultiByte(codePage, flags, reinterpret_cast<LPCWCH>(wide), wideChars, bytes, byteCount,
                                      takesDefault ? defaultChar : nullptr, takesDefault ? &usedDefault : nullptr);
  if (usedDefaultChar != nullptr) *usedDefaultChar = usedDefault != FALSE;
  return n;
}

int Win32Backend::MultiByteToWideChar(os::UINT codePage, os::DWORD flags, const char* bytes, int byteCount,
                                      char16_t* wide, int wideChars) {
  return ::MultiByteToWideChar(codePage, flags, bytes, byteCount, reinterpret_cast<LPWSTR>(wide), wideChars);
}

bool Win32Backend::GetVersionExA(os::OSVERSIONINFOA* info) {
  ::OSVERSIONINFOA v{};
  v.dwOSVersionInfoSize = sizeof v;
  if (::GetVersionExA(&v) == FALSE) return false;
  info->dwMajorVersion = v.dwMajorVersion;
  info->dwMinorVersion = v.dwMinorVersion;
  info->dwPlatformId = v.dwPlatformId;
  return true;
}

os::HKL Win32Backend::GetKeyboardLayout(os::DWORD threadId) {
  return reinterpret_cast<os::HKL>(::GetKeyboardLayout(threadId));
}

std::int16_t Win32Backend::VkKeyScanExW(char16_t ch, os::HKL layout) {
  return ::VkKeyScanExW(static_cast<WCHAR>(ch), reinterpret_cast<HKL>(layout));
}

os::UINT Win32Backend::MapVirtualKeyExW(os::UINT code, os::UINT mapType, os::HKL layout) {
  return ::MapVirtualKeyExW(code, mapType, reinterpret_cast<HKL>(layout));
}

os::DWORD Win32Backend::GetTickCount() { return ::GetTickCount(); }

}  // namespace win32
