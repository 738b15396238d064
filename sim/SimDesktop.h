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
// - Two profiles (SetProfile): Wine's rules, the default and the ones below, and Windows' own
//   where they are stricter (docs/windows.md): SetForegroundWindow only for the foreground process,
//   the one that had the last input or where there is no foreground window, and only once the
//   lock time-out since the last input has passed; the lock time-out changed only by such a
//   caller, its SPIF_SENDCHANGE waiting for every program with a shown window; a refused call
//   flashes; sleeps end at a 16 ms tick. Under both a locked session has no foreground window,
//   and the program's stay-on-top windows re-assert their place when another program's window
//   takes the foreground, as the Win32 backend does.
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
//   that hangs answers nothing until its hang is over; one that ends never answers. A slow one
//   (NavProgram::AnswerDelay, SetAnswerDelay) answers each message that long after taking it, and
//   takes the next one only then.
// - GetMessageA can be made to fail (-1) a given number of times, taking no message.
// - A modal box runs its own loop, handling the thread's messages, until the user confirms it
//   (by default one second after it appeared); a box shown after the thread has taken its quit
//   message closes after its first message. An exception that a handler inside the box's loop
//   lets out closes the box and goes on out of MessageBoxA.
// - A window takes characters in its own kind: UTF-16 when its class was registered wide
//   (NavProgram::Unicode, IsWindowUnicode), else bytes of the ANSI code page (1252 or 1250). A
//   character message sent the other way (SendMessageCallbackA to a wide window,
//   SendMessageCallbackW to an ANSI one) is converted through that page; a character it lacks
//   arrives at an ANSI window as '?'.
// - Each scripted program's thread has a keyboard layout (NavProgram::KeyboardLayout, US by
//   default; the program's own thread has US): VkKeyScanExW and MapVirtualKeyExW know the US and
//   the German layout (sim/KeyLayouts.h) and nothing of any other. An inner window made an edit
//   control (NavProgram::EditInner) keeps a text and a caret as Windows' edit control would
//   (sim/EditControl.h).
// - Named objects (CreateMutexA) are the session's: a name stays taken while any handle is open on
//   it, the program's or another program's (HoldNamedObject); GetTickCount reads the virtual clock.
// - Timer resolution: a sleep ends at the system timer's tick (SetSystemTimerTick; 1 ms unless a
//   test says otherwise), or at the program's own finer one while a timeBeginPeriod of it is in
//   force (TimerPeriods.h).
// - Integrity levels (UIPI): a navigation program may run above the program's level
//   (NavProgram::IntegrityLevel). What the program sends or posts to its windows is then refused
//   with ERROR_ACCESS_DENIED, or taken and silently dropped (NavProgram::UipiDropsSilently): no
//   answer, no callback ever. AttachThreadInput with its thread fails. Both levels are readable
//   from the processes' tokens (OpenProcess of it, unless NavProgram::OpenRefused, then
//   OpenProcessToken and GetTokenInformation).
// - When the clock would pass the time limit, or nothing is left to wait for, the desktop
//   expires: the message loop gets its quit, waits return at once and boxes close, so that the
//   program runs out; a test then sees Expired().
// - Monitors are what a test adds (AddMonitor), the first the primary one; with none, no rectangle
//   has a monitor (MonitorFromRect gives 0) and nothing the program places is kept on one.
// - A change of the place, size or show state (shown, hidden, minimised, restored) of one of the
//   program's windows, by anyone, reaches the window's procedure as WM_WINDOWPOSCHANGED with the
//   window's new rectangle, then WM_SIZE (SIZE_MINIMIZED or SIZE_RESTORED) when its size or its
//   minimised state changed and WM_MOVE when its place did, as Windows' default handling of
//   WM_WINDOWPOSCHANGED sends them (ThreadQueue::ReportChange cites Microsoft's documentation).
//   The program's own calls report at once, inside the call. A change by another thread (a
//   scheduled event, Impose, Minimize) is reported when the program next retrieves messages, as a
//   message sent from another thread is, told from the window as it is by then. A change of the z
//   order alone is not reported.
// - Minimising: the user's minimise (Minimize: a tap on the taskbar button of the active window,
//   which is WM_SYSCOMMAND SC_MINIMIZE) minimises the window unless it was made NoMinimize; a
//   ShowWindow with SW_MINIMIZE minimises any window. The desktop never restores a window by
//   itself: the window's own program must. SW_SHOWNA shows a window in the state it is in (a
//   minimised one stays minimised); every other showing command restores it.
// - Carets: each thread has at most one, in one of its windows, made hidden; ShowCaret and
//   HideCaret act on the window that has it only, hiding adds up, and it goes with DestroyCaret or
//   with its window. GetGUIThreadInfo gives its window, GUI_CARETBLINKING while it shows, and its
//   rectangle. Other processes' windows may have child windows (AddChildWindow), which are in no z
//   order and found by no FindWindowW; IsChild knows them.
// - Moving and sizing: WM_SYSCOMMAND SC_MOVE or SC_SIZE sent or posted to one of the program's
//   windows starts the system's move or size loop unless the window was made NoMove; the loop
//   takes the next tap, and its release ends it (WindowTable::SysCommand). No other system
//   command reaches the program's side, as the Win32 backend passes none on.
// - MoveWindow, ShowWindow, BringWindowToTop and SetWindowPos of another program's window wait for
//   that program's thread, which handles them: a program that hangs holds the caller until its
//   hang is over. SetWindowPos with SWP_ASYNCWINDOWPOS and ShowWindowAsync post the request and
//   return at once; the program carries it out once it answers again. SetForegroundWindow waits for
//   a program still busy with an activation (as Wine's did); a program whose activation takes time
//   (NavProgram::ActivateMs) answers nothing meanwhile.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "sim/Clock.h"
#include "os/desktop/DesktopApi.h"
#include "os/GuiApi.h"
#include "sim/ProcessTable.h"
#include "sim/ProfileStore.h"
#include "sim/ThreadQueue.h"
#include "sim/TimerPeriods.h"
#include "sim/WindowTable.h"

namespace sim {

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

// The desktop as the program and the tests see it. Each job's state is a part of its own (the
// clock, the window table, the program's thread queue, the process table, the settings files);
// the calls go to the part whose job they are, and the few that change several parts (a window
// made, moved, shown or destroyed; a message sent; input) are put together here.
class SimDesktop : public os::GuiApi, public os::DesktopApi {
 public:
  static constexpr DWORD kOwnProcess = kProgramProcess;
  static constexpr DWORD kOwnThread = kProgramThread;

  // Installs itself as both interfaces of the OS boundary for its lifetime.
  SimDesktop();
  ~SimDesktop() override;
  SimDesktop(const SimDesktop&) = delete;
  SimDesktop& operator=(const SimDesktop&) = delete;

  // ---- Clock and scheduled events ----
  std::uint64_t Now() const { return clock_.Now(); }
  void At(std::uint64_t time, std::function<void()> action) { clock_.At(time, std::move(action)); }
  void After(std::uint64_t delay, std::function<void()> action) { clock_.After(delay, std::move(action)); }
  void SetTimeLimit(std::uint64_t time) { clock_.SetTimeLimit(time); }
  bool Expired() const { return clock_.Expired(); }
  const std::string& ExpiredWhy() const { return clock_.ExpiredWhy(); }
  // Runs scheduled events up to time without the program's involvement (for tests that drive
  // the desktop alone).
  void RunUntil(std::uint64_t time) { clock_.RunUntil(time); }
  // The same, stopping early, right after the event that makes `done` hold.
  void RunUntil(std::uint64_t time, const std::function<bool()>& done) { clock_.RunUntil(time, done); }

  // ---- Processes ----
  // ShellExecuteExW of this file name (any case) starts program; other names fail as the shell does.
  void RegisterProgram(std::string command, NavProgram program) {
    processes_.RegisterProgram(std::move(command), std::move(program));
  }
  // A navigation program that is already running; its windows appear after its delay.
  DWORD StartProgram(const NavProgram& program) { return processes_.StartProgram(program); }
  // Another application's top-level window, in a process and thread of its own.
  HWND AddForeignWindow(const std::string& className, RECT rect, bool visible = true, bool topMost = false) {
    return processes_.AddForeignWindow(className, rect, visible, topMost);
  }
  // One more top-level window of a process that runs, on its thread (a box or dialog of its own),
  // shown on top of its band.
  HWND AddWindowOf(DWORD pid, const std::string& className, RECT rect) {
    return processes_.AddWindowOf(pid, className, rect);
  }
  // A child window of another process's window, on that window's thread (a text field in it).
  HWND AddChildWindow(HWND parent, const std::string& className, RECT rect) {
    return processes_.AddChildWindow(parent, className, rect);
  }
  // Carets of the scripted programs, made by the thread of hwnd (see ProcessTable for the rules).
  bool CreateCaret(HWND hwnd, int width, int height) {
    return CaretChange(hwnd, processes_.CreateCaret(hwnd, width, height));
  }
  bool SetCaretPos(HWND hwnd, int x, int y) { return processes_.SetCaretPos(hwnd, x, y); }
  bool ShowCaret(HWND hwnd) { return CaretChange(hwnd, processes_.ShowCaret(hwnd)); }
  bool HideCaret(HWND hwnd) { return CaretChange(hwnd, processes_.HideCaret(hwnd)); }
  bool DestroyCaret(HWND hwnd) { return CaretChange(hwnd, processes_.DestroyCaret(hwnd)); }
  // Whether the caret's changes are told to a WatchCaretEvents listener, as Windows tells them
  // (the default); off, as under Wine.
  void SetCaretEvents(bool told) { caretEventsTold_ = told; }
  int GUIThreadInfoCalls() const { return guiThreadInfoCalls_; }
  Process* FindProcess(DWORD pid) { return processes_.Find(pid); }
  const Process* FindProcess(DWORD pid) const { return processes_.Find(pid); }
  const std::vector<Launch>& Launches() const { return processes_.Launches(); }
  void EndProcess(DWORD pid, DWORD exitCode) { processes_.EndProcess(pid, exitCode); }
  // The process stops answering messages for ms from now.
  void Hang(DWORD pid, std::uint64_t ms) { processes_.Hang(pid, ms); }
  // The process answers each message sent to it ms after taking it (NavProgram::AnswerDelay).
  void SetAnswerDelay(DWORD pid, std::uint64_t ms) { processes_.SetAnswerDelay(pid, ms); }
  int OpenHandles() const { return processes_.OpenHandles(); }
  using Termination = sim::Termination;
  const std::vector<Termination>& Terminations() const { return processes_.Terminations(); }

  // ---- Named objects of the session ----
  // Another program of the session holds an object of this name, as a copy of the program that
  // runs already would; with deniedToUs its rights give the program no handle to it.
  void HoldNamedObject(const std::string& name, bool deniedToUs = false) {
    processes_.HoldNamedObject(name, deniedToUs);
  }
  void ReleaseNamedObject(const std::string& name) { processes_.ReleaseNamedObject(name); }
  // Handles open on the object of that name, the program's and others'; 0: no such object.
  int NamedObjectHandles(const std::string& name) const { return processes_.NamedObjectHandles(name); }

  // ---- Windows ----
  const Window* GetWindow(HWND hwnd) const { return windows_.Get(hwnd); }
  Window* GetWindow(HWND hwnd) { return windows_.Get(hwnd); }
  // The program's own visible or hidden top-level window of that class, or 0.
  HWND OwnWindow(const std::string& className) const { return windows_.OwnWindow(className); }
  // The window whose move or size loop of the system's runs (see the rules); 0: none.
  HWND SizeMoveLoop() const { return windows_.SizeMoveLoop(); }
  // Windows of another process, changed from outside (as their own program would).
  void MoveForeign(HWND hwnd, RECT rect);
  void DestroyForeign(HWND hwnd) { processes_.DestroyWindowOf(hwnd); }
  void MinimizeForeign(HWND hwnd) { ShowWindow(hwnd, os::SW_MINIMIZE); }
  // The user's minimise of any window: a tap on its taskbar button while it is active.
  void Minimize(HWND hwnd);
  // The system (a window manager) gives a window a rectangle it did not ask for, from another
  // thread.
  void Impose(HWND hwnd, RECT rect);
  // Called with every message sent or posted to another process's window, as it arrives.
  std::function<void(const Event&)> OnDelivered;
  // Called with every SendMessageA and SendMessageCallbackA the program makes, to whatever window
  // (0 and gone ones too), before anything is delivered.
  std::function<void(HWND, UINT, WPARAM, LPARAM)> OnSend;
  // Every event of other processes' windows, in order.
  const std::vector<Event>& Events() const { return windows_.Events(); }
  // Messages sent or posted to hwnd: (msg, wParam, lParam).
  std::vector<Event> MessagesTo(HWND hwnd) const { return windows_.MessagesTo(hwnd); }
  const std::vector<PaintOp>& LastPaint(HWND hwnd) const { return queue_.LastPaint(hwnd); }
  // Whether LastPaint keeps what each paint draws (the default); without, windows still paint.
  void SetRecordPaint(bool record) { queue_.SetRecordPaint(record); }
  std::vector<HWND> ZOrder() const;
  // A window's client rectangle, as GetClientRect gives it; the program itself never asks.
  bool GetClientRect(HWND hwnd, RECT* rect) const { return windows_.GetClientRect(hwnd, rect); }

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
  void TouchMove(int x, int y);
  void TouchUp(int x, int y);
  const std::vector<Touch>& Touches() const { return touches_; }
  // How long a touch stays down before the system takes it for a press-and-hold.
  void SetPressAndHoldTime(std::uint64_t ms) { pressAndHoldMs_ = ms; }
  // Whether the system has SetWindowFeedbackSetting; by default as its version says (6.2 on).
  bool HasFeedbackSetting() const;

  // ---- The system's broadcasts to the program's top-level windows ----
  // Sent from the system's thread: each handled when the program next looks at its queue,
  // before what was posted.
  void Broadcast(UINT msg, WPARAM wParam, LPARAM lParam) { queue_.Broadcast(msg, wParam, lParam); }
  void DisplayChange(int width, int height) { Broadcast(os::WM_DISPLAYCHANGE, 32, os::MakeMouseLParam(width, height)); }
  // Waking from sleep or hibernation: every time the automatic resume, then with a user there
  // the resume from suspend.
  void Resume(bool userPresent = true) {
    Broadcast(os::WM_POWERBROADCAST, os::PBT_APMRESUMEAUTOMATIC, 0);
    if (userPresent) Broadcast(os::WM_POWERBROADCAST, os::PBT_APMRESUMESUSPEND, 0);
  }
  void WorkAreaChange() { Broadcast(os::WM_SETTINGCHANGE, os::SPI_SETWORKAREA, 0); }
  // Another program sends the window a message and waits for the answer (SendMessageTimeout):
  // `answered` hears when the program's thread handled it, in its next message retrieval.
  void SendFromOther(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, std::function<void()> answered) {
    queue_.SendFromOther(hwnd, msg, wParam, lParam, std::move(answered));
  }

  // ---- Boxes ----
  const std::vector<Box>& Boxes() const { return queue_.Boxes(); }
  // How long the user takes to confirm a box; nullopt: only ConfirmBox does.
  void SetBoxAutoConfirm(std::optional<std::uint64_t> ms) { queue_.SetBoxAutoConfirm(ms); }
  bool BoxOpen() const { return queue_.BoxOpen(); }
  void ConfirmBox() { queue_.ConfirmBox(); }

  // ---- Whose rules: Wine's (the default) or Windows' own (docs/windows.md) ----
  // Windows' also puts the system timer's tick at 16 ms (Sleep), as on Windows 10 2004 and later
  // for a process that never asks for a finer one; the Wine profile sleeps to the millisecond.
  void SetProfile(DesktopProfile p);
  DesktopProfile GetProfile() const { return windows_.GetProfile(); }
  // The longest the program went without looking at its messages or waiting for input.
  std::uint64_t LongestWithoutMessages() const { return queue_.LongestWithoutMessages(); }
  // Windows ghosts a window whose thread has not retrieved a message for 5 s (IsHungAppWindow).
  static constexpr std::uint64_t kHungAfter = 5000;
  bool EverGhosted() const { return LongestWithoutMessages() >= kHungAfter; }
  // How often a refused SetForegroundWindow flashed hwnd's taskbar button (the Windows profile's).
  int Flashes(HWND hwnd) const;

  // ---- The session ----
  // Locked (or the UAC or Ctrl+Alt+Del screen up): GetForegroundWindow gives 0 and nothing takes
  // the foreground. The unlock tells the program's windows, as WTSRegisterSessionNotification asks.
  void LockSession();
  void UnlockSession();
  // The display comes on again, as a Modern Standby PC wakes: no resume, only the power setting
  // GUID_CONSOLE_DISPLAY_STATE that RegisterPowerSettingNotification asked for.
  void DisplayOn() { Broadcast(os::WM_POWERBROADCAST, os::PBT_POWERSETTINGCHANGE, 0); }
  // The foreground process calls LockSetForegroundWindow.
  void LockSetForegroundWindow(bool lock) { windows_.LockSetForeground(lock); }
  // The window that is active on the user's desktop, locked or not.
  HWND ActiveWindow() const { return windows_.ActiveWindow(); }

  // ---- Foreground rules ----
  void SetForegroundLockTimeout(DWORD ms) { windows_.SetForegroundLockTimeout(ms); }
  DWORD ForegroundLockTimeout() const { return windows_.ForegroundLockTimeout(); }
  const std::vector<LockChange>& LockChanges() const { return windows_.LockChanges(); }
  void SetAttachFails(bool fails) { windows_.SetAttachFails(fails); }
  int AttachCalls() const { return windows_.AttachCalls(); }
  // Every window SetForegroundWindow was asked for, in order, with whether it succeeded.
  using ForegroundRequest = sim::ForegroundRequest;
  const std::vector<ForegroundRequest>& ForegroundRequests() const { return windows_.ForegroundRequests(); }
  int FindWindowCalls() const { return windows_.FindWindowCalls(); }
  // Gives the foreground to a window, as the user would.
  void ForceForeground(HWND hwnd) { windows_.ForceForeground(hwnd); }

  // ---- Monitors ----
  // A monitor and its work area, both in screen coordinates; the first is the primary one.
  void AddMonitor(RECT monitor, RECT work);
  void AddMonitor(RECT monitor) { AddMonitor(monitor, monitor); }

  // ---- Screen density ----
  // How the program's process is aware of DPI (from its manifest, or what this Windows grants of
  // it), the system DPI (LogPixels; 96 unless set) and each monitor's own (the system DPI unless
  // set). Rules, by Microsoft's pages of GetDpiForMonitor and GetSystemDpiForProcess:
  // - GetDpiForMonitor answers 96 to an unaware process, the system DPI to a system-aware one and
  //   the monitor's own DPI to a per-monitor-aware one; it fails before Windows 8.1 (version 6.3),
  //   which lacks it, and for a handle that names no monitor.
  // - GetDpiForSystem answers 96 to an unaware process and the system DPI to any other.
  // - SetMonitorDpi changes a monitor's DPI; a per-monitor-aware process's windows are sent
  //   WM_DPICHANGED (the new DPI in both words of wParam; no suggested rectangle, which the program
  //   does not use). The WM_DPICHANGED page says the message concerns per-monitor-aware windows
  //   only, so the others are sent nothing. (The model does not tell monitors apart here.)
  enum class DpiAwareness { Unaware, System, PerMonitor };
  void SetDpiAwareness(DpiAwareness awareness) { dpiAwareness_ = awareness; }
  void SetSystemDpi(UINT dpi) { systemDpi_ = dpi; }
  void SetMonitorDpi(std::size_t index, UINT dpi);

  // ---- System ----
  void SetVersion(DWORD platformId, DWORD major, DWORD minor) { version_ = {major, minor, platformId}; }
  // GetTickCount gives the clock plus this, cut to 32 bits as the real count wraps.
  void SetTickCountBase(DWORD base) { tickBase_ = base; }
  int BeepCount() const { return static_cast<int>(beeps_.size()); }
  const std::vector<UINT>& Beeps() const { return beeps_; }
  // The folder that relative settings-file names are read from (a real folder on disk).
  void SetCurrentDirectory(std::string dir) { profiles_.SetCurrentDirectory(std::move(dir)); }
  // A settings file held in memory, under a name as the program passes it (".\VELTO.INI" is taken
  // in the current folder, as on disk): the profile read takes these bytes and touches no disk.
  // nullopt is whatever reads as no file there: nothing, a folder, a file that cannot be read.
  void SetProfileFile(const std::string& fileName, std::optional<std::string> bytes) {
    profiles_.SetFile(fileName, std::move(bytes));
  }
  void SetSysColor(int index, os::COLORREF color) { sysColors_[index] = color; }
  // The system's ANSI code page: 1252 (Western, the default) or 1250 (Central European).
  void SetAnsiCodePage(UINT codePage) { ansiCodePage_ = codePage; }
  int Sleeps() const { return clock_.Sleeps(); }
  // The system timer's tick while the program asks for no finer one: 1 sleeps to the
  // millisecond; about 15.6 (here 16) is Windows' own default, which since Windows 10 2004 a
  // process keeps unless it calls timeBeginPeriod itself (see TimerPeriods.h).
  void SetSystemTimerTick(std::uint64_t ms) { clock_.SetTick(ms); }
  std::uint64_t TimerTick() const { return clock_.Tick(); }
  // The program's timeBeginPeriod and timeEndPeriod calls that succeeded, and the periods in force.
  int TimerPeriodsBegun() const { return timerPeriods_.Begun(); }
  int TimerPeriodsEnded() const { return timerPeriods_.Ended(); }
  int TimerPeriodsInForce() const { return timerPeriods_.InForce(); }
  // The program's own integrity level (NavProgram::IntegrityLevel gives the others theirs).
  void SetProgramIntegrityLevel(DWORD rid) { processes_.SetProgramIntegrityLevel(rid); }
  int ThreadMessagesPending() const { return queue_.Pending(); }
  // The next n retrievals fail and take nothing: GetMessageA gives -1, a PeekMessageA that removes
  // gives false. GetMessageCalls counts both kinds of retrieval.
  void FailGetMessage(int n) { queue_.FailGetMessage(n); }
  int GetMessageCalls() const { return queue_.GetMessageCalls(); }
  // Callbacks of SendMessageCallbackA whose answer is in but that have not run yet, and those
  // still waiting for their receiver.
  int CallbacksDue() const { return queue_.CallbacksDue(); }
  // The program's timers that run, by interval (in the order they are kept).
  std::vector<UINT> TimerIntervals() const { return queue_.TimerIntervals(); }
  // The program's message-only windows.
  int MessageOnlyWindows() const { return windows_.MessageOnlyWindows(); }
  // Every MsgWaitForMultipleObjectsEx that waits on a handle fails, as for a handle without the
  // right to wait on it.
  void SetWaitFails(bool fails) { processes_.SetWaitFails(fails); }
  // MsgWaitForMultipleObjectsEx calls, and how many of them gave a handle.
  int Waits() const { return processes_.Waits(); }
  int WaitsSignalled() const { return processes_.WaitsSignalled(); }

  // ---- os::GuiApi and os::DesktopApi: windows of any process ----
  bool MoveWindow(HWND hwnd, int x, int y, int width, int height, bool repaint) override;
  bool ShowWindow(HWND hwnd, int cmdShow) override;
  bool PostMessageA(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) override;

  // ---- os::GuiApi ----
  HWND CreateWindowA(const os::WindowParams& params, os::WindowProc* proc) override;
  bool DestroyWindow(HWND hwnd) override;
  bool InvalidateRect(HWND hwnd, const RECT* rect) override { return queue_.InvalidateRect(hwnd, rect); }
  bool SetWindowNoActivate(HWND hwnd, bool noActivate) override;
  bool IsWindowTopMost(HWND hwnd) override;
  bool SetWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags) override;
  os::UINT_PTR SetTimer(HWND hwnd, os::UINT_PTR id, UINT elapse) override { return queue_.SetTimer(hwnd, id, elapse); }
  bool KillTimer(HWND hwnd, os::UINT_PTR id) override { return queue_.KillTimer(hwnd, id); }
  int GetMessageA(os::MSG* msg) override { return queue_.GetMessageA(msg); }
  bool PeekMessageA(os::MSG* msg, bool remove) override { return queue_.PeekMessageA(msg, remove); }
  bool TranslateMessage(const os::MSG*) override { return false; }
  LRESULT DispatchMessageA(const os::MSG* msg) override { return queue_.DispatchMessageA(msg); }
  void PostQuitMessage(int) override { queue_.PostQuitMessage(); }
  DWORD MsgWaitForMultipleObjectsEx(DWORD count, const HANDLE* handles, DWORD milliseconds, DWORD wakeMask,
                                    DWORD flags) override {
    return processes_.MsgWaitForMultipleObjectsEx(count, handles, milliseconds, wakeMask, flags);
  }
  int MessageBoxA(HWND, const char* text, const char* caption, UINT type) override {
    return queue_.MessageBoxA(text, caption, type);
  }
  bool MessageBeep(UINT type) override;
  os::COLORREF GetSysColor(int index) override;

  // ---- os::DesktopApi ----
  HWND FindWindowW(const char16_t* className, const char16_t* windowName) override;
  // The same with names in UTF-8, as the tests write them.
  HWND FindWindowA(const char* className, const char* windowName) {
    return windows_.FindWindowA(className, windowName);
  }
  LRESULT SendMessageA(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) override;
  bool SendMessageCallbackA(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, os::SENDASYNCPROC callback,
                            std::uintptr_t data) override;
  bool SendMessageCallbackW(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, os::SENDASYNCPROC callback,
                            std::uintptr_t data) override;
  bool IsWindowUnicode(HWND hwnd) override;
  bool WaitForSentMessages(DWORD milliseconds, const std::function<bool()>& done) override {
    return queue_.WaitForSentMessages(milliseconds, done);
  }
  bool GetWindowRect(HWND hwnd, RECT* rect) override;
  bool IsIconic(HWND hwnd) override;
  bool ShowWindowAsync(HWND hwnd, int cmdShow) override;
  bool IsWindowVisible(HWND hwnd) override;
  bool IsChild(HWND parent, HWND hwnd) override { return processes_.IsChild(parent, hwnd); }
  bool GetGUIThreadInfo(DWORD thread, os::GUITHREADINFO* info) override {
    ++guiThreadInfoCalls_;
    return processes_.GetGUIThreadInfo(thread, info);
  }
  bool WatchCaretEvents(DWORD thread, void (*changed)(std::uintptr_t), std::uintptr_t data) override {
    caretWatch_ = {thread, changed, data};
    return caretEventsTold_ && thread != 0 && changed != nullptr;
  }
  bool BringWindowToTop(HWND hwnd) override;
  bool SetForegroundWindow(HWND hwnd) override;
  HWND GetForegroundWindow() override { return windows_.Foreground(); }
  DWORD GetWindowThreadProcessId(HWND hwnd, DWORD* processId) override;
  bool AttachThreadInput(DWORD idAttach, DWORD idAttachTo, bool attach) override;
  bool SystemParametersInfoA(UINT action, UINT, void* pvParam, UINT winIni) override;
  os::HMONITOR MonitorFromRect(const RECT* rect, DWORD flags) override;
  bool GetMonitorInfoA(os::HMONITOR monitor, os::MONITORINFO* info) override;
  bool GetDpiForMonitor(os::HMONITOR monitor, UINT* dpi) override;
  UINT GetDpiForSystem() override;
  void Sleep(DWORD milliseconds) override { clock_.Sleep(milliseconds); }
  UINT timeBeginPeriod(UINT period) override { return timerPeriods_.Begin(period); }
  UINT timeEndPeriod(UINT period) override { return timerPeriods_.End(period); }
  bool GetVersionExA(os::OSVERSIONINFOA* info) override;
  // A scripted program's thread has its NavProgram::KeyboardLayout, the program's thread (0 too)
  // the US layout; any other thread none (0).
  os::HKL GetKeyboardLayout(DWORD threadId) override;
  std::int16_t VkKeyScanExW(char16_t ch, os::HKL layout) override { return VkKeyScan(ch, layout); }
  UINT MapVirtualKeyExW(UINT code, UINT mapType, os::HKL layout) override {
    return mapType == os::MAPVK_VK_TO_VSC ? ScanCodeOf(code, layout) : 0;
  }
  int WideCharToMultiByte(UINT codePage, DWORD flags, const char16_t* wide, int wideChars, char* bytes, int byteCount,
                          const char* defaultChar, bool* usedDefaultChar) override;
  int MultiByteToWideChar(UINT codePage, DWORD flags, const char* bytes, int byteCount, char16_t* wide,
                          int wideChars) override;
  bool ShellExecuteExW(os::SHELLEXECUTEINFOW* info) override { return processes_.ShellExecuteExW(info); }
  HANDLE OpenProcess(DWORD, bool, DWORD processId) override { return processes_.OpenProcess(processId); }
  bool GetExitCodeProcess(HANDLE process, DWORD* exitCode) override {
    return processes_.GetExitCodeProcess(process, exitCode);
  }
  bool TerminateProcess(HANDLE process, UINT exitCode) override {
    return processes_.TerminateProcess(process, exitCode);
  }
  bool CloseHandle(HANDLE handle) override { return processes_.CloseHandle(handle); }
  HANDLE GetCurrentProcess() override { return ProcessTable::kCurrentProcess; }
  bool OpenProcessToken(HANDLE process, DWORD, HANDLE* token) override {
    return processes_.OpenProcessToken(process, token);
  }
  bool GetTokenInformation(HANDLE token, UINT infoClass, DWORD* integrityLevel) override {
    return infoClass == os::TokenIntegrityLevel && processes_.GetTokenIntegrityLevel(token, integrityLevel);
  }
  HANDLE CreateMutexA(void*, bool, const char* name) override { return processes_.CreateMutexA(name); }
  DWORD GetLastError() override { return processes_.LastError(); }
  DWORD GetTickCount() override { return static_cast<DWORD>(clock_.Now() + tickBase_); }
  DWORD GetPrivateProfileStringA(const char* section, const char* key, const char* defaultValue, char* buffer,
                                 DWORD size, const char* fileName) override {
    return profiles_.GetPrivateProfileStringA(section, key, defaultValue, buffer, size, fileName);
  }
  os::FileRead ReadWholeFile(const char16_t* path, std::size_t maxBytes, std::string* bytes) override {
    return profiles_.ReadWholeFile(path, maxBytes, bytes);
  }

 private:
  // ---- SimDesktop.cpp: windows of any process ----
  // Waits for the window's thread when it is another program's; false when the window is gone.
  bool WaitsForOtherThread(HWND hwnd);
  // The request itself, in whichever thread handles it.
  bool Move(HWND hwnd, int x, int y, int width, int height);
  bool Show(HWND hwnd, int cmdShow);
  void Place(HWND hwnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags);

  // ---- Input.cpp: mouse and touch input ----
  HWND WindowAt(int x, int y, int* cx, int* cy);
  void MouseInput(UINT msg, int x, int y);
  // The window's touch gestures as the pen and touch service learns them.
  UINT GestureStatus(HWND hwnd, int cx, int cy);
  bool ShowsFeedback(HWND hwnd, int kind) const;

  // The parts, each after those it needs.
  Clock clock_;
  WindowTable windows_{clock_};
  ThreadQueue queue_{clock_, windows_};
  ProcessTable processes_{clock_, windows_, queue_, OnDelivered};
  TimerPeriods timerPeriods_{clock_};
  ProfileStore profiles_;

  std::vector<Touch> touches_;
  bool touching_ = false;
  int touchX_ = 0, touchY_ = 0;  // where the finger came down
  std::uint64_t pressAndHoldMs_ = 1000;

  // ---- SimDesktop.cpp: system settings and monitors ----
  // A byte of the ANSI code page as UTF-16, and back (nullopt: the page has no such character).
  char16_t AnsiToWide(unsigned char byte) const;
  std::optional<unsigned char> WideToAnsi(char16_t wide) const;
  WPARAM CharAsReceived(const Window& w, UINT msg, WPARAM wParam, bool wide) const;
  bool SendWithCallback(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, os::SENDASYNCPROC callback,
                        std::uintptr_t data, bool wide);
  // Whether UIPI keeps the program's message from the window, setting the error of a refusal.
  bool Blocked(const Window& w);
  UINT ansiCodePage_ = 1252;
  bool reassertScheduled_ = false;
  os::OSVERSIONINFOA version_{6, 1, 2};
  DWORD tickBase_ = 0;
  std::vector<UINT> beeps_;
  int guiThreadInfoCalls_ = 0;
  // ---- SimDesktop.cpp: the caret's events, told in the program's next message retrieval ----
  bool CaretChange(HWND hwnd, bool changed);
  static void CaretHeard(HWND, UINT, std::uintptr_t desk, LRESULT);
  struct CaretWatch {
    DWORD Thread = 0;
    void (*Changed)(std::uintptr_t) = nullptr;
    std::uintptr_t Data = 0;
  } caretWatch_;
  bool caretEventsTold_ = true;
  std::map<int, os::COLORREF> sysColors_;
  std::vector<os::MONITORINFO> monitors_;
  std::vector<UINT> monitorDpi_;  // 0: the system DPI
  DpiAwareness dpiAwareness_ = DpiAwareness::System;  // what the manifest's dpiAware gives everywhere
  UINT systemDpi_ = 96;
};

}  // namespace sim
