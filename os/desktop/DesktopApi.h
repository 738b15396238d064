// What the overlay needs of the desktop around it: other programs' windows and the foreground, the
// monitors, waiting and the system version, processes, and settings files through the profile API. The
// overlay (app/) calls it, and so do the two components that reach out of the program for it,
// the process starter and the settings file (desktop/Starter, desktop/IniFiles); always as
// os::Desktop().Call(...).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "os/Os.h"

namespace os {

// SystemParametersInfoA.
inline constexpr UINT SPI_GETFOREGROUNDLOCKTIMEOUT = 0x2000;
inline constexpr UINT SPI_SETFOREGROUNDLOCKTIMEOUT = 0x2001;
inline constexpr UINT SPIF_SENDCHANGE = 2;

// WideCharToMultiByte: the system's ANSI code page.
inline constexpr UINT CP_ACP = 0;
// A character the page lacks becomes the default character, not a look-alike.
inline constexpr DWORD WC_NO_BEST_FIT_CHARS = 0x400;

// Processes.
inline constexpr DWORD STILL_ACTIVE = 259;
inline constexpr DWORD PROCESS_TERMINATE = 0x0001;
inline constexpr DWORD PROCESS_QUERY_INFORMATION = 0x0400;
// Enough to read a process's token, and granted for processes of a higher integrity level too.
inline constexpr DWORD PROCESS_QUERY_LIMITED_INFORMATION = 0x1000;
inline constexpr DWORD TOKEN_QUERY = 0x0008;
// GetTokenInformation's class of the token's mandatory label.
inline constexpr UINT TokenIntegrityLevel = 25;
// The integrity levels, as the last sub-authority of a token's label (its RID).
inline constexpr DWORD SECURITY_MANDATORY_LOW_RID = 0x1000;
inline constexpr DWORD SECURITY_MANDATORY_MEDIUM_RID = 0x2000;
inline constexpr DWORD SECURITY_MANDATORY_HIGH_RID = 0x3000;
inline constexpr DWORD SECURITY_MANDATORY_SYSTEM_RID = 0x4000;
// timeBeginPeriod and timeEndPeriod.
inline constexpr UINT TIMERR_NOERROR = 0;
inline constexpr UINT TIMERR_NOCANDO = 97;
inline constexpr DWORD SYNCHRONIZE = 0x00100000;
inline constexpr DWORD SEE_MASK_NOCLOSEPROCESS = 0x00000040;
// The size of the shell's launch record as the 32-bit program lays it out; a backend passes its
// own native size to the real call.
inline constexpr DWORD SHELLEXECUTEINFO_SIZE = 60;

// GetLastError after CreateMutexA: the name was taken already (the handle is to that object), or
// it is held under rights that give us no handle. After a refused SendMessageCallbackA:
// ERROR_ACCESS_DENIED is the receiver's higher integrity level (UIPI).
inline constexpr DWORD ERROR_ACCESS_DENIED = 5;
inline constexpr DWORD ERROR_ALREADY_EXISTS = 183;
// SetWindowPos of another program's window: the top of its band, and the request posted to the
// window's thread instead of waited for.
inline constexpr HWND HWND_TOP = 0;
inline constexpr UINT SWP_ASYNCWINDOWPOS = 0x4000;

// Monitors.
using HMONITOR = std::uintptr_t;  // 0: none
inline constexpr DWORD MONITOR_DEFAULTTONULL = 0;
inline constexpr DWORD MONITOR_DEFAULTTOPRIMARY = 1;
inline constexpr DWORD MONITOR_DEFAULTTONEAREST = 2;
inline constexpr DWORD MONITORINFOF_PRIMARY = 1;
struct MONITORINFO {
  RECT rcMonitor;  // the whole monitor, in screen coordinates
  RECT rcWork;  // what is left of it for applications: without the taskbar and docked bars
  DWORD dwFlags = 0;
};
// Keyboard layouts (input locale identifiers): the low word the language, the high word the
// physical layout; 0: none.
using HKL = std::uintptr_t;
// MapVirtualKeyExW: a virtual-key code to its scan code (the left-hand key's where there are two).
inline constexpr UINT MAPVK_VK_TO_VSC = 0;
// SendMessageCallbackA's callback: the window and message sent, the caller's data, the answer.
using SENDASYNCPROC = void (*)(HWND hwnd, UINT msg, std::uintptr_t data, LRESULT result);

// GetVersionExA's answer, the three fields that matter to the program.
struct OSVERSIONINFOA {
  DWORD dwMajorVersion = 0;
  DWORD dwMinorVersion = 0;
  DWORD dwPlatformId = 0;  // 1: the 95 family, 2: the NT family
};

// Texts in UTF-16, so that a path in any script launches.
struct SHELLEXECUTEINFOW {
  DWORD cbSize = 0;
  DWORD fMask = 0;
  HWND hwnd = 0;
  const char16_t* lpVerb = nullptr;
  const char16_t* lpFile = nullptr;
  const char16_t* lpParameters = nullptr;
  const char16_t* lpDirectory = nullptr;
  int nShow = 0;
  std::intptr_t hInstApp = 0;  // > 32 on success, else the shell's error code
  HANDLE hProcess = 0;
};

// What ReadWholeFile found at a path.
enum class FileRead : std::uint8_t {
  Read,  // a regular file, its bytes read
  None,  // no regular file there, or it cannot be read
  TooLarge,  // a regular file larger than was asked for, not read
};

// GetGUIThreadInfo: what a thread's windows show, of the fields the overlay reads. The caret is
// the thread's one text caret (one per thread): the window it is in, whether it shows, and where.
// https://learn.microsoft.com/windows/win32/api/winuser/nf-winuser-getguithreadinfo
// https://learn.microsoft.com/windows/win32/api/winuser/ns-winuser-guithreadinfo
inline constexpr DWORD GUI_CARETBLINKING = 0x00000001;  // the caret is shown (not hidden)
struct GUITHREADINFO {
  DWORD flags = 0;
  HWND hwndFocus = 0;  // the window with the keyboard focus
  HWND hwndCaret = 0;  // the window that has the caret, shown or hidden; 0: none
  RECT rcCaret;  // in hwndCaret's client coordinates
};

// Results that Windows gives as BOOL are bool here.
class DesktopApi {
 public:
  virtual ~DesktopApi() = default;

  // Windows of any process. MoveWindow, ShowWindow, SetWindowPos and PostMessageA are GuiApi's
  // calls too, there for the program's own windows; a backend that implements both has one of each.
  // MoveWindow, ShowWindow, BringWindowToTop and SetWindowPos of another thread's window wait
  // until that thread has handled the request, however long it hangs; SetWindowPos with
  // SWP_ASYNCWINDOWPOS and ShowWindowAsync post it to that thread and return at once.
  // Names in UTF-16: a class registered in the ANSI code page is found by the same letters.
  virtual HWND FindWindowW(const char16_t* className, const char16_t* windowName) = 0;
  virtual LRESULT SendMessageA(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) = 0;
  virtual bool PostMessageA(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) = 0;
  // Hands the message to the window's thread and returns at once; the receiver handles it in
  // its turn, after what was sent to it before, however long it takes. callback runs on this
  // thread once the receiver has answered, inside a later message retrieval of this thread
  // (GetMessageA, PeekMessageA, WaitForSentMessages). False when there is no such window.
  virtual bool SendMessageCallbackA(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, SENDASYNCPROC callback,
                                    std::uintptr_t data) = 0;
  // Waits until done() holds, for at most milliseconds, handling meanwhile only what other
  // threads send to this one and the callbacks that come due (MsgWaitForMultipleObjects on
  // QS_SENDMESSAGE, then PeekMessageA with PM_QS_SENDMESSAGE): posted messages and input stay
  // queued, as they do while a SendMessageA waits. Returns done().
  virtual bool WaitForSentMessages(DWORD milliseconds, const std::function<bool()>& done) = 0;
  // SendMessageCallbackA's twin whose character message carries UTF-16; IsWindowUnicode says whether the window's class
  // was registered wide, so that it takes characters as UTF-16 rather than in the ANSI code page.
  virtual bool SendMessageCallbackW(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, SENDASYNCPROC callback,
                                    std::uintptr_t data) = 0;
  virtual bool IsWindowUnicode(HWND hwnd) = 0;
  virtual bool MoveWindow(HWND hwnd, int x, int y, int width, int height, bool repaint) = 0;
  virtual bool GetWindowRect(HWND hwnd, RECT* rect) = 0;
  virtual bool IsIconic(HWND hwnd) = 0;
  // Whether the window is shown (a minimised one is); a hidden or missing one is not.
  virtual bool IsWindowVisible(HWND hwnd) = 0;
  virtual bool ShowWindow(HWND hwnd, int cmdShow) = 0;
  // Whether hwnd is a child (or a child's child) of parent.
  virtual bool IsChild(HWND parent, HWND hwnd) = 0;
  // Of another process's thread too; false when there is no such thread (or it has no queue).
  virtual bool GetGUIThreadInfo(DWORD thread, GUITHREADINFO* info) = 0;
  // Has changed(data) run on this thread, from inside a later message retrieval, whenever the
  // system tells other programs that thread's caret was made, shown, hidden or destroyed (Windows'
  // out-of-context WinEvents of OBJID_CARET; Wine 8 tells nothing). One thread at a time; thread 0
  // stops it. False when nothing listens.
  virtual bool WatchCaretEvents(DWORD thread, void (*changed)(std::uintptr_t data), std::uintptr_t data) = 0;
  virtual bool SetWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags) = 0;
  virtual bool ShowWindowAsync(HWND hwnd, int cmdShow) = 0;

  // The foreground, and the timeout that guards it.
  virtual bool BringWindowToTop(HWND hwnd) = 0;
  virtual bool SetForegroundWindow(HWND hwnd) = 0;
  virtual HWND GetForegroundWindow() = 0;
  virtual DWORD GetWindowThreadProcessId(HWND hwnd, DWORD* processId) = 0;
  virtual bool AttachThreadInput(DWORD idAttach, DWORD idAttachTo, bool attach) = 0;
  virtual bool SystemParametersInfoA(UINT action, UINT param, void* pvParam, UINT winIni) = 0;

  // Monitors: the one that has the largest part of rect (or, by flags, the nearest or the primary
  // one when none has any), and its rectangles.
  virtual HMONITOR MonitorFromRect(const RECT* rect, DWORD flags) = 0;
  virtual bool GetMonitorInfoA(HMONITOR monitor, MONITORINFO* info) = 0;
  // Screen density, in dots per inch (96 is 100 %), as this process is allowed to see it
  // (GetDpiForMonitor's effective DPI): the monitor's own when the process is aware of each
  // monitor, the system DPI when aware of the system's only, 96 when unaware. False where the call
  // is missing (before Windows 8.1) or refuses the monitor.
  virtual bool GetDpiForMonitor(HMONITOR monitor, UINT* dpi) = 0;
  // The system DPI as this process sees it (96 when unaware), by the best call this Windows has.
  virtual UINT GetDpiForSystem() = 0;

  // System.
  virtual void Sleep(DWORD milliseconds) = 0;
  // The timer resolution, in milliseconds, that this process asks for until the matching
  // timeEndPeriod: Sleep and the other waits end that finely. TIMERR_NOERROR, or TIMERR_NOCANDO
  // for a period out of range (or, for timeEndPeriod, none begun).
  virtual UINT timeBeginPeriod(UINT period) = 0;
  virtual UINT timeEndPeriod(UINT period) = 0;
  // UTF-16 to a code page (CP_ACP: the system's ANSI one); a character the page lacks becomes its
  // default character, '?', and sets *usedDefaultChar. The bytes written, 0 on failure.
  virtual int WideCharToMultiByte(UINT codePage, DWORD flags, const char16_t* wide, int wideChars, char* bytes,
                                  int byteCount, const char* defaultChar, bool* usedDefaultChar) = 0;
  // A code page (CP_ACP: the system's ANSI one) to UTF-16: the units written, or with wideChars
  // 0 the units needed; 0 on failure.
  virtual int MultiByteToWideChar(UINT codePage, DWORD flags, const char* bytes, int byteCount, char16_t* wide,
                                  int wideChars) = 0;
  virtual bool GetVersionExA(OSVERSIONINFOA* info) = 0;
  // The keyboard layout of a thread (0: this one's).
  virtual HKL GetKeyboardLayout(DWORD threadId) = 0;
  // The key that types ch in the layout: the low byte its virtual-key code, the high byte the
  // shift state (1 Shift, 2 Ctrl, 4 Alt); -1 when no key of the layout types it.
  virtual std::int16_t VkKeyScanExW(char16_t ch, HKL layout) = 0;
  // MAPVK_VK_TO_VSC: a virtual-key code's scan code in the layout; 0 when it has none.
  virtual UINT MapVirtualKeyExW(UINT code, UINT mapType, HKL layout) = 0;

  // Processes.
  virtual bool ShellExecuteExW(SHELLEXECUTEINFOW* info) = 0;
  virtual HANDLE OpenProcess(DWORD access, bool inheritHandle, DWORD processId) = 0;
  virtual bool GetExitCodeProcess(HANDLE process, DWORD* exitCode) = 0;
  virtual bool TerminateProcess(HANDLE process, UINT exitCode) = 0;
  virtual bool CloseHandle(HANDLE handle) = 0;
  // This process, as a handle that needs no closing.
  virtual HANDLE GetCurrentProcess() = 0;
  // The process's access token (TOKEN_QUERY is all the program asks for); CloseHandle closes it.
  virtual bool OpenProcessToken(HANDLE process, DWORD desiredAccess, HANDLE* token) = 0;
  // Of the token's information, the class TokenIntegrityLevel only: its mandatory label's last
  // sub-authority, the SECURITY_MANDATORY_*_RID. False where the system has no integrity levels.
  virtual bool GetTokenInformation(HANDLE token, UINT infoClass, DWORD* integrityLevel) = 0;

  // Named objects of the user's session (a name under Local\); CloseHandle lets go of them.
  // GetLastError is what the last CreateMutexA or send left.
  virtual HANDLE CreateMutexA(void* securityAttributes, bool initialOwner, const char* name) = 0;
  virtual DWORD GetLastError() = 0;

  // Milliseconds since the system started; wraps after 49.7 days, so only differences count.
  virtual DWORD GetTickCount() = 0;

  // Settings files: the Windows profile API.
  virtual DWORD GetPrivateProfileStringA(const char* section, const char* key, const char* defaultValue, char* buffer,
                                         DWORD size, const char* fileName) = 0;
  // The bytes of the regular file at path (CreateFileW for reading, shared with other readers
  // and writers, then ReadFile to its end), unless there is none, it cannot be read, or it is
  // larger than maxBytes (its size is all that is looked at then).
  virtual FileRead ReadWholeFile(const char16_t* path, std::size_t maxBytes, std::string* bytes) = 0;
};

// The interface in force, as the entry point chose it.
inline DesktopApi& Desktop() {
  if (backend::desktop == nullptr) backend::Unset("desktop");
  return *backend::desktop;
}

}  // namespace os
