// The real platform: both interfaces of the OS boundary, os::GuiApi and os::DesktopApi, each call
// on the Windows function of the same name (ANSI API).
//
// By job: the backend itself and the GUI interface's calls in Win32Backend.cpp; the desktop
// interface's calls about windows and the system in DesktopCalls.cpp, about processes and files
// in Processes.cpp and about another thread's text caret in Caret.cpp; a window's off-screen
// picture, its canvas and its hand-over to the system in Surface.h; a window's state and its
// message handling in Window.h, reached from the window procedure in WindowThunk.cpp; the
// stay-on-top upkeep in Restack.cpp; the opt-out of the system's touch gestures and feedback in
// Touch.cpp.
//
// Rules of this backend:
// - Handles cross the boundary as plain integers; nothing of <windows.h> shows in this header.
// - The program's windows are drawn off-screen: the whole window (border and client) is composed
//   into a 32-bit bitmap and handed to the system in one piece, so nothing ever flickers. A
//   layered window gets per-pixel alpha: the key colour is see-through and, outside the areas
//   marked solid, click-through as well.
// - Repaint requests are coalesced: the first one posts a private message to the window, and the
//   window is composed once when that message arrives.
// - C++ exceptions never cross a Windows frame. The window procedure keeps the first one it
//   catches, and the call that ran the procedure rethrows it once the Windows call has returned.
//   Until then no handler of the program runs, and a message box whose loop ran the procedure
//   ends at once, so that the exception goes on out of MessageBoxA without waiting for the user.
// - Under Wine, stay-on-top windows are put back on top after the program brings another window
//   to the front, once that window's program has handled it, and when another program's window
//   takes the focus or ours loses the activation: Wine raises the window that takes the focus
//   over them. A few more times shortly after each such change, and never while nothing changes.
// - A message box shown after the thread's message loop has taken its quit message closes by
//   itself after its first message, as the program's shutdown relies on.
#pragma once

#include <cstdint>
#include <exception>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>

#include "os/desktop/DesktopApi.h"
#include "os/GuiApi.h"

namespace win32 {

class Win32Backend : public os::GuiApi, public os::DesktopApi {
 public:
  Win32Backend();
  ~Win32Backend() override;
  Win32Backend(const Win32Backend&) = delete;
  Win32Backend& operator=(const Win32Backend&) = delete;

  // Both interfaces: the program's own windows get their picture along, other windows are
  // plainly moved and shown.
  bool MoveWindow(os::HWND hwnd, int x, int y, int width, int height, bool repaint) override;
  bool ShowWindow(os::HWND hwnd, int cmdShow) override;
  bool SetWindowPos(os::HWND hwnd, os::HWND insertAfter, int x, int y, int cx, int cy, os::UINT flags) override;
  bool PostMessageA(os::HWND hwnd, os::UINT msg, os::WPARAM wParam, os::LPARAM lParam) override;

  // os::GuiApi.
  os::HWND CreateWindowA(const os::WindowParams& params, os::WindowProc* proc) override;
  bool DestroyWindow(os::HWND hwnd) override;
  bool InvalidateRect(os::HWND hwnd, const os::RECT* rect) override;
  bool SetWindowNoActivate(os::HWND hwnd, bool noActivate) override;
  bool IsWindowTopMost(os::HWND hwnd) override;
  os::UINT_PTR SetTimer(os::HWND hwnd, os::UINT_PTR id, os::UINT elapse) override;
  bool KillTimer(os::HWND hwnd, os::UINT_PTR id) override;
  int GetMessageA(os::MSG* msg) override;
  bool PeekMessageA(os::MSG* msg, bool remove) override;
  bool TranslateMessage(const os::MSG* msg) override;
  os::LRESULT DispatchMessageA(const os::MSG* msg) override;
  void PostQuitMessage(int exitCode) override;
  os::DWORD MsgWaitForMultipleObjectsEx(os::DWORD count, const os::HANDLE* handles, os::DWORD milliseconds,
                                        os::DWORD wakeMask, os::DWORD flags) override;
  int MessageBoxA(os::HWND owner, const char* text, const char* caption, os::UINT type) override;
  bool MessageBeep(os::UINT type) override;
  os::COLORREF GetSysColor(int index) override;

  // os::DesktopApi.
  os::HWND FindWindowW(const char16_t* className, const char16_t* windowName) override;
  os::LRESULT SendMessageA(os::HWND hwnd, os::UINT msg, os::WPARAM wParam, os::LPARAM lParam) override;
  bool SendMessageCallbackA(os::HWND hwnd, os::UINT msg, os::WPARAM wParam, os::LPARAM lParam,
                            os::SENDASYNCPROC callback, std::uintptr_t data) override;
  bool WaitForSentMessages(os::DWORD milliseconds, const std::function<bool()>& done) override;
  bool SendMessageCallbackW(os::HWND hwnd, os::UINT msg, os::WPARAM wParam, os::LPARAM lParam,
                            os::SENDASYNCPROC callback, std::uintptr_t data) override;
  bool IsWindowUnicode(os::HWND hwnd) override;
  bool GetWindowRect(os::HWND hwnd, os::RECT* rect) override;
  bool IsIconic(os::HWND hwnd) override;
  bool ShowWindowAsync(os::HWND hwnd, int cmdShow) override;
  bool IsWindowVisible(os::HWND hwnd) override;
  bool BringWindowToTop(os::HWND hwnd) override;
  bool SetForegroundWindow(os::HWND hwnd) override;
  os::HWND GetForegroundWindow() override;
  os::DWORD GetWindowThreadProcessId(os::HWND hwnd, os::DWORD* processId) override;
  bool AttachThreadInput(os::DWORD idAttach, os::DWORD idAttachTo, bool attach) override;
  bool SystemParametersInfoA(os::UINT action, os::UINT param, void* pvParam, os::UINT winIni) override;
  os::HMONITOR MonitorFromRect(const os::RECT* rect, os::DWORD flags) override;
  bool GetMonitorInfoA(os::HMONITOR monitor, os::MONITORINFO* info) override;
  bool GetDpiForMonitor(os::HMONITOR monitor, os::UINT* dpi) override;  // Dpi.cpp
  os::UINT GetDpiForSystem() override;
  void Sleep(os::DWORD milliseconds) override;
  os::UINT timeBeginPeriod(os::UINT period) override;
  os::UINT timeEndPeriod(os::UINT period) override;
  int WideCharToMultiByte(os::UINT codePage, os::DWORD flags, const char16_t* wide, int wideChars, char* bytes,
                          int byteCount, const char* defaultChar, bool* usedDefaultChar) override;
  int MultiByteToWideChar(os::UINT codePage, os::DWORD flags, const char* bytes, int byteCount, char16_t* wide,
                          int wideChars) override;
  bool GetVersionExA(os::OSVERSIONINFOA* info) override;
  os::HKL GetKeyboardLayout(os::DWORD threadId) override;
  std::int16_t VkKeyScanExW(char16_t ch, os::HKL layout) override;
  os::UINT MapVirtualKeyExW(os::UINT code, os::UINT mapType, os::HKL layout) override;
  bool ShellExecuteExW(os::SHELLEXECUTEINFOW* info) override;
  os::HANDLE OpenProcess(os::DWORD access, bool inheritHandle, os::DWORD processId) override;
  os::HANDLE GetCurrentProcess() override;
  bool OpenProcessToken(os::HANDLE process, os::DWORD desiredAccess, os::HANDLE* token) override;
  bool GetTokenInformation(os::HANDLE token, os::UINT infoClass, os::DWORD* integrityLevel) override;
  bool GetExitCodeProcess(os::HANDLE process, os::DWORD* exitCode) override;
  bool TerminateProcess(os::HANDLE process, os::UINT exitCode) override;
  bool CloseHandle(os::HANDLE handle) override;
  os::HANDLE CreateMutexA(void* securityAttributes, bool initialOwner, const char* name) override;
  os::DWORD GetLastError() override;
  os::DWORD GetTickCount() override;
  os::DWORD GetPrivateProfileStringA(const char* section, const char* key, const char* defaultValue, char* buffer,
                                     os::DWORD size, const char* fileName) override;
  os::FileRead ReadWholeFile(const char16_t* path, std::size_t maxBytes, std::string* bytes) override;
  // Another thread's caret (Caret.cpp).
  bool IsChild(os::HWND parent, os::HWND hwnd) override;
  bool GetGUIThreadInfo(os::DWORD thread, os::GUITHREADINFO* info) override;
  bool WatchCaretEvents(os::DWORD thread, void (*changed)(std::uintptr_t data), std::uintptr_t data) override;

  // True once GetMessageA or a removing PeekMessageA has taken WM_QUIT.
  bool QuitTaken() const { return quitTaken_; }

  // A window's state and its messages (Window.h).
  struct Window;

  // Asks for the stay-on-top windows to be put back on top: under Wine once things have settled
  // (a restack), on Windows at once (HWND_TOPMOST again); called when another program's window
  // takes the focus (Wine) or the foreground (Windows).
  void PostRestack();

 private:
  bool SendWithCallback(bool wide, os::HWND hwnd, os::UINT msg, os::WPARAM wParam, os::LPARAM lParam,
                        os::SENDASYNCPROC callback, std::uintptr_t data);
  Window* Find(os::HWND hwnd) const;
  // The window has had its last message: its state goes.
  void Forget(os::HWND hwnd);

  // Keeping the stay-on-top windows on top (Restack.cpp): the restack under Wine, HWND_TOPMOST
  // again on Windows.
  void Restack();
  void ReassertTopMost();
  void SettleThenRestack(os::HWND other);
  void AfterForegroundChange(os::HWND hwnd);
  // For a new window: if it stays on top, from now on we hear of other programs' focus changes.
  void KeepOnTop(const Window& w);
  void StopKeepingOnTop();
  // Ends the session and power-setting notifications of the window that asked for them.
  void StopNotifications();
  // True if msg was the restacking's own and nothing else is to handle it.
  bool RestackMessage(const Window& w, os::UINT msg, os::WPARAM wp);

  // Keeps the first exception that the window procedure caught, until RethrowPending.
  void Keep(std::exception_ptr e);
  void RethrowPending();

  std::unordered_map<os::HWND, std::unique_ptr<Window>> windows_;
  std::set<std::string> classes_;
  std::exception_ptr pending_;
  int boxDepth_ = 0;  // message boxes open, each with its own loop
  bool quitTaken_ = false;
  os::HWND restackTarget_ = 0;  // the window that has a restack message coming
  std::size_t followUp_ = 0;  // which of the follow-up restacks comes next
  std::uintptr_t focusHook_ = 0;  // hears of other programs' focus (Wine) or foreground (Windows) changes
  os::HWND sessionWindow_ = 0;  // the window WTSRegisterSessionNotification was called for
  std::uintptr_t powerNotify_ = 0;  // RegisterPowerSettingNotification's handle
  os::HWND spacer_ = 0;  // the hidden stay-on-top window that ours are put ahead of
  bool comInitialized_ = false;
  bool pointerInput_ = true;  // the system takes the touch and pointer input bits of a wait
};

}  // namespace win32
