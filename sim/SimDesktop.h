// The simulated desktop: a deterministic Windows for tests.
//
// Its rules:
// - Time is virtual. Only the program's waits move the clock: Sleep, WaitForSentMessages, and
//   GetMessageA or a modal box with nothing to do, which jump to the next timer or scheduled event. Nothing waits in
//   real time, so a test runs the program "for an hour" in milliseconds.
// - The program under test is process 1 with one thread (1). Every other process is scripted:
//   a stand-in navigation program (NavProgram) or a bare window of some other application.
//   Scheduled events (At, After) are what those other threads and the user do; they run when
//   the clock reaches them, from inside whatever wait the program is in.
// - Windows follow Windows' rules: top-level windows in z order, topmost ones above the rest;
//   one foreground window; a hidden window cannot take the foreground; SetForegroundWindow from
//   a thread that is not the foreground thread fails unless the calling thread or the thread of
//   the window being brought forward has its input attached to the foreground thread, or the
//   foreground lock timeout is 0; AttachThreadInput of a thread to itself fails. A click makes
//   the window it reaches the foreground window, unless that window does not activate
//   (WindowParams::NoActivate): then the foreground and the z order stay as they were.
// - A touch (TouchDown, TouchUp) reaches the window under it as a mouse press, the way the pen
//   and touch service promotes it, with press-and-hold on unless the window opts out (its pen
//   service property, else its answer to WM_TABLET_QUERYSYSTEMGESTURESTATUS, has
//   TABLET_DISABLE_PRESSANDHOLD). Opted out, the press comes at once and the release on lift. Not
//   opted out, nothing comes while the finger is down: lifted before the press-and-hold time, the
//   press and the release come together; held longer, the touch is a right-click and no left
//   press comes at all. Contact feedback is drawn over every touch, and the press-and-hold square
//   over every hold, unless the window turned that feedback off (SetWindowFeedbackSetting, which
//   the system has from version 6.2 on; the program's windows that opt out do so there).
// - Rectangles are 32-bit. An edge that would lie past the first or the last coordinate (a move,
//   a drawn picture) stops there, and so does a client coordinate or extent that does not fit; a
//   tap still reaches the window it lies in, and a captured release reaches the capturing window
//   wherever it is.
// - The program's thread has a real message queue: posted and input messages in order, then the
//   quit request, then painting, then due timers. A message posted to window 0 lands there.
// - A message sent with SendMessageCallbackA waits in the receiving process, behind what was sent
//   there before, until that process answers; its callback runs in the program's next message
//   retrieval (GetMessageA, PeekMessageA, WaitForSentMessages) once the answer is in. A process
//   that hangs answers nothing until its hang is over; one that ends never answers.
// - GetMessageA can be made to fail (-1) a given number of times, taking no message.
// - A modal box runs its own loop, handling the thread's messages, until the user confirms it
//   (by default one second after it appeared); a box shown after the thread has taken its quit
//   message closes after its first message. An exception that a handler inside the box's loop
//   lets out closes the box and goes on out of MessageBoxA.
// - A window takes characters in its own kind: UTF-16 when its class was registered wide
//   (NavProgram::Unicode, IsWindowUnicode), else bytes of the ANSI code page (1252 or 1250). A
//   character message sent the other way (SendMessageA to a wide window, SendMessageW to an ANSI
//   one) is converted through that page; a character it lacks arrives at an ANSI window as '?'.
// - Named objects (CreateMutexA) are the session's: a name stays taken while any handle is open on
//   it, the program's or another program's (HoldNamedObject); GetTickCount reads the virtual clock.
// - When the clock would pass the time limit, or nothing is left to wait for, the desktop
//   expires: the message loop gets its quit, waits return at once and boxes close, so that the
//   program runs out; a test then sees Expired().
// - Monitors are what a test adds (AddMonitor), the first the primary one; with none, no rectangle
//   has a monitor (MonitorFromRect gives 0) and nothing the program places is kept on one.
// - Minimising: the user's minimise (Minimize: a tap on the taskbar button of the active window,
//   which is WM_SYSCOMMAND SC_MINIMIZE) minimises the window unless it was made NoMinimize; a
//   ShowWindow with SW_MINIMIZE minimises any window, and one made NoMinimize is restored,
//   without activation, the next time the program waits.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <queue>
#include <set>
#include <string>
#include <vector>

#include "DesktopApi.h"
#include "GuiApi.h"

namespace sim {

using os::DWORD;
using os::HANDLE;
using os::HWND;
using os::LPARAM;
using os::LRESULT;
using os::RECT;
using os::UINT;
using os::WPARAM;

// A scripted stand-in navigation program.
struct NavProgram {
  std::string MainClass = "QUE_SUBAPP_WND_CLASS";
  std::string SubClass = "CDP_FIELD_WND";
  bool CreateMain = true;
  bool CreateSub = true;
  std::uint64_t WindowDelay = 300;  // ms from the start to both windows
  RECT Rect{100, 60, 740, 460};  // both windows
  bool IgnoreQuit = false;
  std::uint64_t QuitDelay = 0;  // ms from taking WM_QUIT to the end
  bool Unicode = false;  // its windows' classes are registered wide (IsWindowUnicode)
  int HangOnKeyDown = 0;  // the N-th WM_KEYDOWN (from 1) blocks its sender...
  std::uint64_t HangMs = 0;  // ...this long
};

// What the shell was asked to start.
struct Launch {
  std::uint64_t Time = 0;
  DWORD cbSize = 0;
  DWORD fMask = 0;
  HWND hwnd = 0;
  std::string Verb, File, Parameters, Directory;
  int nShow = 0;
  DWORD ProcessId = 0;  // 0 when nothing was started
};

// One thing that happened to a window of another process.
struct Event {
  enum Kind { Sent, Posted, Moved, Foreground, Shown, Created, Destroyed, Clicked };
  std::uint64_t Time = 0;
  Kind What = Sent;
  HWND Window = 0;
  UINT Msg = 0;
  WPARAM WParam = 0;
  LPARAM LParam = 0;
  RECT Rect;
};

struct Box {
  std::string Caption;
  std::string Text;
  UINT Type = 0;
  std::uint64_t Shown = 0;
  std::optional<std::uint64_t> Closed;
  std::optional<std::uint64_t> ConfirmAt;  // when the user confirms it, once it is on top
  bool ClosedByItself = false;  // closed by the quit rule, not by the user
  bool Abandoned = false;  // closed by an exception that unwound through its loop
};

// One touch, as the pen and touch service handled it.
struct Touch {
  std::uint64_t Down = 0;
  std::optional<std::uint64_t> Up;
  HWND Window = 0;  // the window under it when it came down; 0: none
  bool PressAndHold = false;  // the window had press-and-hold: its press was held back
  bool RightClick = false;  // held past the press-and-hold time, so it came as a right-click
  bool ContactShown = false;  // contact feedback drawn over it
  bool HoldShown = false;  // the press-and-hold square drawn over it
};

// Touch feedback kinds of SetWindowFeedbackSetting.
inline constexpr int FEEDBACK_TOUCH_CONTACTVISUALIZATION = 1;
inline constexpr int FEEDBACK_TOUCH_TAP = 7;
inline constexpr int FEEDBACK_TOUCH_DOUBLETAP = 8;
inline constexpr int FEEDBACK_TOUCH_PRESSANDHOLD = 9;
inline constexpr int FEEDBACK_TOUCH_RIGHTTAP = 10;

struct LockChange {
  std::uint64_t Time = 0;
  DWORD Value = 0;
  UINT Flags = 0;
};

struct Window {
  HWND Handle = 0;
  std::string ClassName;
  std::string Title;
  RECT Rect;
  RECT RestoreRect;
  int BorderWidth = 0;
  bool Visible = false;
  bool Minimized = false;
  bool TopMost = false;
  bool MessageOnly = false;
  bool Layered = false;
  std::uint8_t Alpha = 255;
  bool ColorKey = false;
  os::COLORREF KeyColor = 0;
  bool AppWindow = false;
  bool NoActivate = false;
  bool NoMinimize = false;
  bool NoTouchGestures = false;  // the program's window opted out (WindowParams::TouchGestures off)
  // Window properties (SetProp) by name, and the touch feedback kinds turned off for it.
  std::map<std::string, std::uintptr_t> Props;
  std::set<int> FeedbackOff;
  // Registered wide: takes characters as UTF-16; otherwise in the ANSI code page.
  bool Unicode = false;
  DWORD Thread = 0;
  DWORD Process = 0;
  os::WindowProc* Proc = nullptr;  // the program's own windows only
  // What waits to be repainted, in client coordinates; empty: nothing. After a move or a show
  // it is everything, cut to the client area when the paint comes.
  RECT Dirty;
  int Paints = 0;
  int Shows = 0;  // how often it went from hidden to shown
  int Moves = 0;  // MoveWindow calls on it that changed its rectangle
  // The part of the client area that the last paint repainted, and the union of every paint's
  // since a test last emptied it.
  RECT Painted;
  RECT Repainted;
  void InvalidateAll() { Dirty = {INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX}; }
};

struct Process {
  DWORD Id = 0;
  DWORD Thread = 0;
  bool Running = true;
  DWORD ExitCode = os::STILL_ACTIVE;
  NavProgram Script;
  bool IsNav = false;
  HWND Main = 0;
  HWND Sub = 0;
  bool QuitTaken = false;
  int KeyDowns = 0;
  std::uint64_t BusyUntil = 0;  // not answering until then
  // Messages sent with a callback that wait for the process's turn, in the order sent.
  struct WaitingMessage {
    HWND Window;
    UINT Msg;
    WPARAM WParam;
    LPARAM LParam;
    os::SENDASYNCPROC Callback;
    std::uintptr_t Data;
  };
  std::vector<WaitingMessage> Waiting;
  bool PumpScheduled = false;
};

// One drawing operation of the last paint of a window, as the window drew it: a drawing may
// reach past the paint's rectangle, which the real canvas cuts off.
struct PaintOp {
  enum Kind { Fill, Edge, Caption, Picture, Solid, Opacity };  // Opacity: Color holds the alpha
  Kind What = Fill;
  RECT Rect;
  std::string Text;
  bool Disabled = false;
  os::FontDesc Font;
  os::COLORREF Color = 0;
};

class SimDesktop : public os::GuiApi, public os::DesktopApi {
 public:
  static constexpr DWORD kOwnProcess = 1;
  static constexpr DWORD kOwnThread = 1;

  // Installs itself as both interfaces of the OS boundary for its lifetime.
  SimDesktop();
  ~SimDesktop() override;
  SimDesktop(const SimDesktop&) = delete;
  SimDesktop& operator=(const SimDesktop&) = delete;

  // ---- Clock and scheduled events ----
  std::uint64_t Now() const { return now_; }
  void At(std::uint64_t time, std::function<void()> action);
  void After(std::uint64_t delay, std::function<void()> action) { At(now_ + delay, std::move(action)); }
  void SetTimeLimit(std::uint64_t time) { limit_ = time; }
  bool Expired() const { return expired_; }
  const std::string& ExpiredWhy() const { return expiredWhy_; }
  // Runs scheduled events up to time without the program's involvement (for tests that drive
  // the desktop alone).
  void RunUntil(std::uint64_t time);
  // The same, stopping early, right after the event that makes `done` hold.
  void RunUntil(std::uint64_t time, const std::function<bool()>& done);

  // ---- Processes ----
  // ShellExecuteExA of this file name (any case) starts program; other names fail as the shell does.
  void RegisterProgram(std::string command, NavProgram program);
  // A navigation program that is already running; its windows appear after its delay.
  DWORD StartProgram(const NavProgram& program);
  // Another application's top-level window, in a process and thread of its own.
  HWND AddForeignWindow(const std::string& className, RECT rect, bool visible = true, bool topMost = false);
  // One more top-level window of a process that runs, on its thread (a box or dialog of its own),
  // shown on top of its band.
  HWND AddWindowOf(DWORD pid, const std::string& className, RECT rect);
  Process* FindProcess(DWORD pid);
  const Process* FindProcess(DWORD pid) const;
  const std::vector<Launch>& Launches() const { return launches_; }
  void EndProcess(DWORD pid, DWORD exitCode);
  // The process stops answering messages for ms from now.
  void Hang(DWORD pid, std::uint64_t ms);
  int OpenHandles() const { return static_cast<int>(handles_.size()); }
  struct Termination {
    std::uint64_t Time;
    DWORD Pid;
    UINT Code;
  };
  const std::vector<Termination>& Terminations() const { return terminations_; }

  // ---- Named objects of the session ----
  // Another program of the session holds an object of this name, as a copy of the program that
  // runs already would; with deniedToUs its rights give the program no handle to it.
  void HoldNamedObject(const std::string& name, bool deniedToUs = false);
  void ReleaseNamedObject(const std::string& name);
  // Handles open on the object of that name, the program's and others'; 0: no such object.
  int NamedObjectHandles(const std::string& name) const;

  // ---- Windows ----
  const Window* GetWindow(HWND hwnd) const;
  Window* GetWindow(HWND hwnd);
  // The program's own visible or hidden top-level window of that class, or 0.
  HWND OwnWindow(const std::string& className) const;
  // Windows of another process, changed from outside (as their own program would).
  void MoveForeign(HWND hwnd, RECT rect);
  void DestroyForeign(HWND hwnd);
  void MinimizeForeign(HWND hwnd);
  // The user's minimise of any window: a tap on its taskbar button while it is active.
  void Minimize(HWND hwnd);
  // The system (a window manager) gives a window a rectangle it did not ask for.
  void Impose(HWND hwnd, RECT rect);
  // Called with every message sent or posted to another process's window, as it arrives.
  std::function<void(const Event&)> OnDelivered;
  // Called with every SendMessageA and SendMessageCallbackA the program makes, to whatever window
  // (0 and gone ones too), before anything is delivered.
  std::function<void(HWND, UINT, WPARAM, LPARAM)> OnSend;
  // Every event of other processes' windows, in order.
  const std::vector<Event>& Events() const { return events_; }
  // Messages sent or posted to hwnd: (msg, wParam, lParam), a character as the window takes it
  // (converted between the ANSI code page and UTF-16 where sender and window differ).
  std::vector<Event> MessagesTo(HWND hwnd) const;
  const std::vector<PaintOp>& LastPaint(HWND hwnd) const;
  // Whether LastPaint keeps what each paint draws (the default); without, windows still paint.
  void SetRecordPaint(bool record) { recordPaint_ = record; }
  std::vector<HWND> ZOrder() const;
  // A window's client rectangle, as GetClientRect gives it; the program itself never asks.
  bool GetClientRect(HWND hwnd, RECT* rect) const;

  // ---- Input ----
  // A tap at a screen point: press and release. It goes to the topmost visible window there
  // that takes input at that point, and makes that window the foreground window unless it does
  // not activate.
  void Click(int x, int y);
  void MouseDown(int x, int y);
  void MouseMove(int x, int y);
  void MouseUp(int x, int y);
  // The close request of a taskbar entry or of another program.
  void RequestClose(HWND hwnd) { PostMessageA(hwnd, os::WM_CLOSE, 0, 0); }
  // A finger on the touch screen, and lifted again (see the rules above). One at a time.
  void TouchDown(int x, int y);
  void TouchUp(int x, int y);
  const std::vector<Touch>& Touches() const { return touches_; }
  // How long a touch stays down before the system takes it for a press-and-hold.
  void SetPressAndHoldTime(std::uint64_t ms) { pressAndHoldMs_ = ms; }
  // Whether the system has SetWindowFeedbackSetting; by default as its version says (6.2 on).
  bool HasFeedbackSetting() const;

  // ---- The system's broadcasts to the program's top-level windows ----
  // Sent from the system's thread: each handled when the program next looks at its queue,
  // before what was posted.
  void Broadcast(UINT msg, WPARAM wParam, LPARAM lParam);
  void DisplayChange(int width, int height) { Broadcast(os::WM_DISPLAYCHANGE, 32, os::MakeMouseLParam(width, height)); }
  // Waking from sleep or hibernation: every time the automatic resume, then with a user there
  // the resume from suspend.
  void Resume(bool userPresent = true) {
    Broadcast(os::WM_POWERBROADCAST, os::PBT_APMRESUMEAUTOMATIC, 0);
    if (userPresent) Broadcast(os::WM_POWERBROADCAST, os::PBT_APMRESUMESUSPEND, 0);
  }
  void WorkAreaChange() { Broadcast(os::WM_SETTINGCHANGE, os::SPI_SETWORKAREA, 0); }

  // ---- Boxes ----
  const std::vector<Box>& Boxes() const { return boxes_; }
  // How long the user takes to confirm a box; nullopt: only ConfirmBox does.
  void SetBoxAutoConfirm(std::optional<std::uint64_t> ms) { boxDelay_ = ms; }
  bool BoxOpen() const { return openBox_ >= 0; }
  void ConfirmBox();

  // ---- Foreground rules ----
  void SetForegroundLockTimeout(DWORD ms) { lockTimeout_ = ms; }
  DWORD ForegroundLockTimeout() const { return lockTimeout_; }
  const std::vector<LockChange>& LockChanges() const { return lockChanges_; }
  void SetAttachFails(bool fails) { attachFails_ = fails; }
  int AttachCalls() const { return attachCalls_; }
  // Every window SetForegroundWindow was asked for, in order, with whether it succeeded.
  struct ForegroundRequest {
    std::uint64_t Time;
    HWND Window;
    bool Succeeded;
  };
  const std::vector<ForegroundRequest>& ForegroundRequests() const { return foregroundRequests_; }
  int FindWindowCalls() const { return findWindowCalls_; }
  // Gives the foreground to a window, as the user would.
  void ForceForeground(HWND hwnd);

  // ---- Monitors ----
  // A monitor and its work area, both in screen coordinates; the first is the primary one.
  void AddMonitor(RECT monitor, RECT work);
  void AddMonitor(RECT monitor) { AddMonitor(monitor, monitor); }

  // ---- System ----
  void SetVersion(DWORD platformId, DWORD major, DWORD minor) { version_ = {major, minor, platformId}; }
  // GetTickCount gives the clock plus this, cut to 32 bits as the real count wraps.
  void SetTickCountBase(DWORD base) { tickBase_ = base; }
  int BeepCount() const { return static_cast<int>(beeps_.size()); }
  const std::vector<UINT>& Beeps() const { return beeps_; }
  // The folder that relative settings-file names are read from (a real folder on disk).
  void SetCurrentDirectory(std::string dir) { cwd_ = std::move(dir); }
  // A settings file held in memory, under a name as the program passes it (".\VELTO.INI" is taken
  // in the current folder, as on disk): the profile read takes these bytes and touches no disk.
  // nullopt is whatever reads as no file there: nothing, a folder, a file that cannot be read.
  void SetProfileFile(const std::string& fileName, std::optional<std::string> bytes);
  void SetSysColor(int index, os::COLORREF color) { sysColors_[index] = color; }
  // The system's ANSI code page: 1252 (Western, the default) or 1250 (Central European).
  void SetAnsiCodePage(UINT codePage) { ansiCodePage_ = codePage; }
  int Sleeps() const { return sleeps_; }
  int ThreadMessagesPending() const { return static_cast<int>(queue_.size()); }
  // The next n retrievals fail and take nothing: GetMessageA gives -1, a PeekMessageA that removes
  // gives false. GetMessageCalls counts both kinds of retrieval.
  void FailGetMessage(int n) { failGetMessage_ = n; }
  int GetMessageCalls() const { return getMessageCalls_; }
  // Callbacks of SendMessageCallbackA whose answer is in but that have not run yet, and those
  // still waiting for their receiver.
  int CallbacksDue() const { return static_cast<int>(callbacksDue_.size()); }
  // The program's timers that run, by interval (in the order they are kept).
  std::vector<UINT> TimerIntervals() const;
  // The program's message-only windows.
  int MessageOnlyWindows() const;
  // Every MsgWaitForMultipleObjectsEx that waits on a handle fails, as for a handle without the
  // right to wait on it.
  void SetWaitFails(bool fails) { waitFails_ = fails; }
  // MsgWaitForMultipleObjectsEx calls, and how many of them gave a handle.
  int Waits() const { return waits_; }
  int WaitsSignalled() const { return waitsSignalled_; }

  // ---- os::GuiApi and os::DesktopApi: windows of any process ----
  bool MoveWindow(HWND hwnd, int x, int y, int width, int height, bool repaint) override;
  bool ShowWindow(HWND hwnd, int cmdShow) override;

  // ---- os::GuiApi ----
  HWND CreateWindowA(const os::WindowParams& params, os::WindowProc* proc) override;
  bool DestroyWindow(HWND hwnd) override;
  bool InvalidateRect(HWND hwnd, const RECT* rect) override;
  bool SetWindowNoActivate(HWND hwnd, bool noActivate) override;
  bool SetWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags) override;
  os::UINT_PTR SetTimer(HWND hwnd, os::UINT_PTR id, UINT elapse) override;
  bool KillTimer(HWND hwnd, os::UINT_PTR id) override;
  int GetMessageA(os::MSG* msg) override;
  bool PeekMessageA(os::MSG* msg, bool remove) override;
  bool TranslateMessage(const os::MSG*) override { return false; }
  LRESULT DispatchMessageA(const os::MSG* msg) override;
  void PostQuitMessage(int exitCode) override;
  DWORD MsgWaitForMultipleObjectsEx(DWORD count, const HANDLE* handles, DWORD milliseconds, DWORD wakeMask,
                                    DWORD flags) override;
  int MessageBoxA(HWND owner, const char* text, const char* caption, UINT type) override;
  bool MessageBeep(UINT type) override;
  os::COLORREF GetSysColor(int index) override;

  // ---- os::DesktopApi ----
  HWND FindWindowA(const char* className, const char* windowName) override;
  LRESULT SendMessageA(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) override;
  bool PostMessageA(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) override;
  bool SendMessageCallbackA(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, os::SENDASYNCPROC callback,
                            std::uintptr_t data) override;
  bool WaitForSentMessages(DWORD milliseconds, const std::function<bool()>& done) override;
  bool SendMessageCallbackW(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, os::SENDASYNCPROC callback,
                            std::uintptr_t data) override;
  bool IsWindowUnicode(HWND hwnd) override;
  bool GetWindowRect(HWND hwnd, RECT* rect) override;
  bool IsIconic(HWND hwnd) override;
  bool BringWindowToTop(HWND hwnd) override;
  bool SetForegroundWindow(HWND hwnd) override;
  HWND GetForegroundWindow() override { return foreground_; }
  DWORD GetWindowThreadProcessId(HWND hwnd, DWORD* processId) override;
  bool AttachThreadInput(DWORD idAttach, DWORD idAttachTo, bool attach) override;
  bool SystemParametersInfoA(UINT action, UINT param, void* pvParam, UINT winIni) override;
  os::HMONITOR MonitorFromRect(const RECT* rect, DWORD flags) override;
  bool GetMonitorInfoA(os::HMONITOR monitor, os::MONITORINFO* info) override;
  void Sleep(DWORD milliseconds) override;
  int WideCharToMultiByte(UINT codePage, DWORD flags, const char16_t* wide, int wideChars, char* bytes, int byteCount,
                          const char* defaultChar, bool* usedDefaultChar) override;
  bool GetVersionExA(os::OSVERSIONINFOA* info) override;
  bool ShellExecuteExA(os::SHELLEXECUTEINFOA* info) override;
  HANDLE OpenProcess(DWORD access, bool inheritHandle, DWORD processId) override;
  bool GetExitCodeProcess(HANDLE process, DWORD* exitCode) override;
  bool TerminateProcess(HANDLE process, UINT exitCode) override;
  bool CloseHandle(HANDLE handle) override;
  HANDLE CreateMutexA(void* securityAttributes, bool initialOwner, const char* name) override;
  DWORD GetLastError() override { return lastError_; }
  DWORD GetTickCount() override { return static_cast<DWORD>(now_ + tickBase_); }
  DWORD GetPrivateProfileStringA(const char* section, const char* key, const char* defaultValue, char* buffer,
                                 DWORD size, const char* fileName) override;

 private:
  // The state is grouped by job; each group's calls live in the file named above it.

  // ---- Clock.cpp: virtual time and scheduled events ----
  struct Scheduled {
    std::uint64_t Time;
    std::uint64_t Seq;
    std::function<void()> Action;
  };
  struct Later {
    bool operator()(const Scheduled& a, const Scheduled& b) const {
      return a.Time != b.Time ? a.Time > b.Time : a.Seq > b.Seq;
    }
  };
  // Moves the clock to the next thing to wait for, but not past until; false when the desktop
  // expired.
  bool WaitForSomething(std::uint64_t until = UINT64_MAX);
  void Expire(const std::string& why);

  std::uint64_t now_ = 0;
  std::uint64_t limit_ = 10ull * 60 * 1000;
  bool expired_ = false;
  std::string expiredWhy_;
  std::uint64_t seq_ = 0;
  std::priority_queue<Scheduled, std::vector<Scheduled>, Later> scheduled_;
  int sleeps_ = 0;

  // ---- Windows.cpp: the window table, z order and the foreground ----
  HWND NewWindow(Window w);
  void RemoveWindow(HWND hwnd);
  void Raise(HWND hwnd);
  void Log(Event::Kind kind, HWND hwnd, UINT msg = 0, WPARAM w = 0, LPARAM l = 0);
  void SetForeground(HWND hwnd);
  void FixForeground();
  bool Own(HWND hwnd) const;
  bool Attached(DWORD thread, DWORD to) const;

  std::map<HWND, Window> windows_;
  // Front first; message-only windows are not in it. Pointers into windows_, whose entries stay
  // where they are: a walk in z order (FindWindowA, four times a tick) looks nothing up.
  std::vector<Window*> z_;
  // Every window ever made, by its place in the order of making (nullptr once it is gone): handles
  // are given out in steps, so a lookup by handle (a dozen a tick) is an index, not a tree search.
  static constexpr HWND kFirstHwnd = 0x10010, kHwndStep = 0x10;
  std::vector<Window*> byHandle_;
  HWND nextHwnd_ = kFirstHwnd;
  HWND foreground_ = 0;
  std::vector<Event> events_;
  DWORD lockTimeout_ = 200000;
  std::vector<LockChange> lockChanges_;
  // Pairs of attached threads, each once. A vector: a correcting tick attaches and detaches, and
  // a set would allocate a node each time.
  std::vector<std::pair<DWORD, DWORD>> attached_;
  bool attachFails_ = false;
  int attachCalls_ = 0;
  std::vector<ForegroundRequest> foregroundRequests_;
  int findWindowCalls_ = 0;

  // ---- Input.cpp: mouse input ----
  HWND WindowAt(int x, int y, int* cx, int* cy);
  void MouseInput(UINT msg, int x, int y);

  // The window's touch gestures as the pen and touch service learns them.
  UINT GestureStatus(HWND hwnd, int cx, int cy);
  bool ShowsFeedback(HWND hwnd, int kind) const;

  HWND capture_ = 0;
  std::vector<Touch> touches_;
  bool touching_ = false;
  int touchX_ = 0, touchY_ = 0;  // where the finger came down
  std::uint64_t pressAndHoldMs_ = 1000;

  // ---- Queue.cpp: a message sent ANSI or wide ----
  LRESULT Send(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, bool wide);
  bool SendWithCallback(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, os::SENDASYNCPROC callback,
                        std::uintptr_t data, bool wide);
  WPARAM CharAsReceived(const Window& w, UINT msg, WPARAM wParam, bool wide) const;

  // ---- Processes.cpp: other processes, the shell and handles ----
  void NavReceives(Process& p, HWND hwnd, UINT msg, WPARAM w, LPARAM l, bool sent);
  void NavTakesQuit(Process& p);
  void StartNav(Process& p);
  void EndProcessNow(Process& p, DWORD code);
  DWORD NewProcess(bool nav, const NavProgram& script);
  bool Busy(const Process& p) const { return p.BusyUntil > now_; }
  // Hands what waits for the process to it while it answers.
  void PumpWaiting(DWORD pid);

  std::map<DWORD, Process> processes_;
  DWORD nextPid_ = 100;
  std::map<std::string, NavProgram> programs_;  // by upper-case file name
  std::vector<Launch> launches_;
  std::map<HANDLE, DWORD> handles_;
  HANDLE nextHandle_ = 0x100;
  std::vector<Termination> terminations_;
  struct NamedObject {
    int Handles = 0;  // the program's and others' together
    bool DeniedToUs = false;
  };
  std::map<std::string, NamedObject> named_;  // by name, case and all
  std::map<HANDLE, std::string> namedHandles_;  // the program's handles on them
  DWORD lastError_ = 0;  // set by CreateMutexA only
  bool waitFails_ = false;
  int waits_ = 0;
  int waitsSignalled_ = 0;

  // ---- Queue.cpp: the program's messages, timers, painting and boxes ----
  struct Timer {
    HWND Window = 0;
    os::UINT_PTR Id = 0;
    UINT Interval = 0;
    std::uint64_t Due = 0;
  };
  // The next message by Windows' order, or nothing. Runs the callbacks that are due first.
  bool NextMessage(os::MSG* msg, bool remove);
  void RunCallbacks();
  // Whether a look into the queue would find something: a message, the quit, a repaint, a due timer;
  // with onlyNew, only what came after the last look.
  bool InputThere(bool onlyNew) const;
  void InputArrived() { ++inputSerial_; }
  void MarkDirty(Window& w);
  void PaintDirty();

  std::vector<os::MSG> queue_;
  std::vector<os::MSG> sent_;  // sent from the system's thread, not yet handled
  bool quitPosted_ = false;
  bool quitTaken_ = false;
  int failGetMessage_ = 0;
  int getMessageCalls_ = 0;
  struct CallbackDue {
    HWND Window;
    UINT Msg;
    os::SENDASYNCPROC Callback;
    std::uintptr_t Data;
  };
  std::vector<CallbackDue> callbacksDue_;
  // By window and id. Every peek at an empty queue and every wait walks them all: a few, side by side.
  std::vector<Timer> timers_;
  std::map<HWND, std::vector<PaintOp>> paints_;
  bool recordPaint_ = true;
  bool anyDirty_ = false;  // some window may be dirty
  // Input that came (a message, the quit, a repaint) counts up; a look into the queue notes how far,
  // and when: a timer due after that is new as well.
  std::uint64_t inputSerial_ = 0;
  std::uint64_t lookSerial_ = 0;
  std::uint64_t lookTime_ = 0;
  std::vector<Box> boxes_;
  int openBox_ = -1;
  bool boxConfirmed_ = false;
  std::optional<std::uint64_t> boxDelay_ = 1000;

  // ---- SimDesktop.cpp: system settings and settings files ----
  // A byte of the ANSI code page as UTF-16, and back (nullopt: the page has no such character).
  char16_t AnsiToWide(unsigned char byte) const;
  std::optional<unsigned char> WideToAnsi(char16_t wide) const;
  os::OSVERSIONINFOA version_{6, 1, 2};
  UINT ansiCodePage_ = 1252;
  DWORD tickBase_ = 0;
  std::vector<UINT> beeps_;
  std::string cwd_ = ".";
  std::string PathOf(const std::string& fileName) const;
  std::map<std::string, std::optional<std::string>> memoryFiles_;  // by path
  std::map<int, os::COLORREF> sysColors_;
  std::vector<os::MONITORINFO> monitors_;
};

}  // namespace sim
