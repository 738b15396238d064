// The simulated desktop's window table: every window of every process, the z order, the
// foreground and its rules, mouse capture, and the log of what happened to other processes'
// windows.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "sim/Clock.h"
#include "os/GuiApi.h"

namespace sim {

using os::DWORD;
using os::HWND;
using os::LPARAM;
using os::LRESULT;
using os::RECT;
using os::UINT;
using os::WPARAM;

// The program under test: one process with one thread.
inline constexpr DWORD kProgramProcess = 1;
inline constexpr DWORD kProgramThread = 1;

// One thing that happened to a window of another process.
struct Event {
  // Flashed: a SetForegroundWindow for the window was refused, and its taskbar button flashes.
  enum Kind { Sent, Posted, Moved, Foreground, Shown, Created, Destroyed, Clicked, Flashed };
  std::uint64_t Time = 0;
  Kind What = Sent;
  HWND Window = 0;
  UINT Msg = 0;
  WPARAM WParam = 0;
  LPARAM LParam = 0;
  RECT Rect;
};

// Whose rules the desktop follows where Windows and Wine differ (docs/windows.md lists them).
// Wine: the rules the desktop had before it knew Windows' own, kinder than Windows where Wine is.
// Windows: every rule as Microsoft documents it, each with its source beside it.
enum class DesktopProfile { Wine, Windows };

struct LockChange {
  std::uint64_t Time = 0;
  DWORD Value = 0;
  UINT Flags = 0;
  std::uint64_t Held = 0;  // how long its broadcast held the caller (the Windows profile's)
};

// A window SetForegroundWindow was asked for, with whether it succeeded.
struct ForegroundRequest {
  std::uint64_t Time;
  HWND Window;
  bool Succeeded;
};

struct Window {
  HWND Handle = 0;
  std::string ClassName;
  std::u16string ClassNameW;  // the same in UTF-16, as FindWindowW compares it; made by Add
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
  bool NoMove = false;  // refuses the system's move and size commands
  bool NoTouchGestures = false;  // the program's window opted out (WindowParams::TouchGestures off)
  // Window properties (SetProp) by name, and the touch feedback kinds turned off for it.
  std::map<std::string, std::uintptr_t> Props;
  std::set<int> FeedbackOff;
  // Registered wide: takes characters as UTF-16; otherwise in the ANSI code page.
  bool Unicode = false;
  DWORD Thread = 0;
  DWORD Process = 0;
  // A child window's parent; 0: a top-level window. Children are in no z order of their own
  // here: nothing finds, shows or clicks them but through their parent's program.
  HWND Parent = 0;
  os::WindowProc* Proc = nullptr;  // the program's own windows only
  // What waits to be repainted, in client coordinates; empty: nothing. After a move or a show
  // it is everything, cut to the client area when the paint comes.
  RECT Dirty;
  int Paints = 0;
  int Shows = 0;  // how often it went from hidden to shown
  int Moves = 0;  // MoveWindow calls on it that changed its rectangle
  int Queries = 0;  // GetWindowRect and IsIconic calls on it
  // The part of the client area that the last paint repainted, and the union of every paint's
  // since a test last emptied it.
  RECT Painted;
  RECT Repainted;
  void InvalidateAll() { Dirty = {INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX}; }
};

class WindowTable {
 public:
  // The clock stamps the log and the foreground requests.
  explicit WindowTable(const Clock& clock) : clock_(clock) {}
  WindowTable(const WindowTable&) = delete;
  WindowTable& operator=(const WindowTable&) = delete;

  // Takes the window in, gives it its handle, and puts it first in its band.
  HWND Add(Window w);
  // Takes the window out of the table, the order, the capture and the foreground.
  void Remove(HWND hwnd);
  const Window* Get(HWND hwnd) const;
  Window* Get(HWND hwnd);
  // Whether the window is one of the program's own.
  bool Own(HWND hwnd) const;
  // Every window by handle, in the order of making.
  std::map<HWND, Window>& All() { return windows_; }
  const std::map<HWND, Window>& All() const { return windows_; }
  // Front first; message-only windows are not in it.
  const std::vector<Window*>& ZOrder() const { return z_; }
  HWND OwnWindow(const std::string& className) const;
  int MessageOnlyWindows() const;

  void Raise(HWND hwnd);
  void Log(Event::Kind kind, HWND hwnd, UINT msg = 0, WPARAM w = 0, LPARAM l = 0);
  const std::vector<Event>& Events() const { return events_; }
  std::vector<Event> MessagesTo(HWND hwnd) const;

  // ---- Placement, as the calls on windows make it ----
  // The window's new rectangle, kept for its restore as well unless it is minimised; false when
  // there is no such window.
  bool Place(HWND hwnd, RECT rect);
  // What ShowWindow does to the window table; the window's visibility before.
  bool Show(HWND hwnd, int cmdShow);
  bool GetWindowRect(HWND hwnd, RECT* rect) const;
  bool GetClientRect(HWND hwnd, RECT* rect) const;
  HWND FindWindowW(const char16_t* className, const char16_t* windowName);
  // The same with names in UTF-8, as the tests write them.
  HWND FindWindowA(const char* className, const char* windowName);
  int FindWindowCalls() const { return findWindowCalls_; }

  // ---- The rules ----
  void SetProfile(DesktopProfile p) { profile_ = p; }
  DesktopProfile GetProfile() const { return profile_; }

  // ---- The foreground ----
  // What GetForegroundWindow gives: nothing while the session is locked (KB 118624).
  HWND Foreground() const { return sessionLocked_ ? 0 : foreground_; }
  // The window that is active on the user's desktop, locked or not (for the tests).
  HWND ActiveWindow() const { return foreground_; }
  // The user's input reached a window of this thread: the last input event is that thread's.
  // activates: the input changes the foreground, which ends a LockSetForegroundWindow.
  void NoteInput(DWORD thread, bool activates);
  DWORD LastInputThread() const { return lastInputThread_; }
  // The foreground process called LockSetForegroundWindow(LSFW_LOCK), or LSFW_UNLOCK.
  void LockSetForeground(bool lock) { foregroundLocked_ = lock; }
  // The session is locked (or the UAC or Ctrl+Alt+Del screen is up): the secure desktop has the input.
  void SetSessionLocked(bool locked) { sessionLocked_ = locked; }
  bool SessionLocked() const { return sessionLocked_; }
  // Whether the program's thread may change the foreground now, the lock time-out aside.
  bool ProgramMayChangeForeground() const;
  void SetForeground(HWND hwnd);
  // The user's: any visible window.
  void ForceForeground(HWND hwnd);
  bool SetForegroundWindow(HWND hwnd);
  const std::vector<ForegroundRequest>& ForegroundRequests() const { return foregroundRequests_; }
  // threadRuns(id): whether a thread of that id exists (the process table knows).
  template <typename ThreadRuns>
  bool AttachThreadInput(DWORD idAttach, DWORD idAttachTo, bool attach, const ThreadRuns& threadRuns) {
    ++attachCalls_;
    if (attachFails_ || idAttach == idAttachTo || !threadRuns(idAttach) || !threadRuns(idAttachTo)) return false;
    return Attach(idAttach, idAttachTo, attach);
  }
  void SetAttachFails(bool fails) { attachFails_ = fails; }
  int AttachCalls() const { return attachCalls_; }
  bool SystemParametersInfoA(UINT action, void* pvParam, UINT winIni);
  void SetForegroundLockTimeout(DWORD ms) { lockTimeout_ = ms; }
  DWORD ForegroundLockTimeout() const { return lockTimeout_; }
  const std::vector<LockChange>& LockChanges() const { return lockChanges_; }
  void HeldLastChange(std::uint64_t ms) {
    if (!lockChanges_.empty()) lockChanges_.back().Held = ms;
  }
  // Called when a window of another process takes the foreground.
  void OnForeignForeground(std::function<void()> f) { onForeignForeground_ = std::move(f); }

  // ---- Mouse capture, while the button is down ----
  HWND Capture() const { return capture_; }
  void SetCapture(HWND hwnd) { capture_ = hwnd; }

  // ---- The system's move and size loop ----
  // WM_SYSCOMMAND reaching one of the program's windows, which the Win32 backend never hands to
  // the program's side: SC_MOVE or SC_SIZE (the low four bits aside) starts the system's loop
  // unless the window refuses it (WindowParams::NoMove); other commands change nothing here.
  // As DefWindowProc's loop does, it holds the mouse until a button's release: the next tap
  // ends it and reaches no window. (Under Wine, and on Windows when the command comes from the
  // keyboard or another program, the window also follows the mouse meanwhile; not modelled.)
  // https://learn.microsoft.com/windows/win32/menurc/wm-syscommand
  void SysCommand(HWND hwnd, WPARAM command);
  // The window whose loop runs; 0: none.
  HWND SizeMoveLoop() const { return sizeMove_; }
  void EndSizeMove() { sizeMove_ = 0; }

 private:
  void FixForeground();
  bool LockTimeoutExpired() const;
  bool Attach(DWORD idAttach, DWORD idAttachTo, bool attach);
  bool Attached(DWORD thread, DWORD to) const;

  const Clock& clock_;
  std::map<HWND, Window> windows_;
  // Pointers into windows_, whose entries stay where they are: a walk in z order (FindWindowA,
  // four times a tick) looks nothing up.
  std::vector<Window*> z_;
  // Every window ever made, by its place in the order of making (nullptr once it is gone): handles
  // are given out in steps, so a lookup by handle (a dozen a tick) is an index, not a tree search.
  static constexpr HWND kFirstHwnd = 0x10010, kHwndStep = 0x10;
  std::vector<Window*> byHandle_;
  HWND nextHwnd_ = kFirstHwnd;
  HWND foreground_ = 0;
  HWND capture_ = 0;
  HWND sizeMove_ = 0;
  std::vector<Event> events_;
  DWORD lockTimeout_ = 200000;
  std::vector<LockChange> lockChanges_;
  // Pairs of attached threads, each once. A vector: a correcting tick attaches and detaches, and
  // a set would allocate a node each time.
  std::vector<std::pair<DWORD, DWORD>> attached_;
  bool attachFails_ = false;
  int attachCalls_ = 0;
  std::vector<ForegroundRequest> foregroundRequests_;
  DesktopProfile profile_ = DesktopProfile::Wine;
  DWORD lastInputThread_ = 0;  // 0: no input yet
  std::uint64_t lastInputTime_ = 0;
  bool foregroundLocked_ = false;
  bool sessionLocked_ = false;
  std::function<void()> onForeignForeground_;
  int findWindowCalls_ = 0;
};

// Inline: a lookup by handle runs a dozen times a tick.
inline const Window* WindowTable::Get(HWND hwnd) const {
  if (hwnd < kFirstHwnd || (hwnd - kFirstHwnd) % kHwndStep != 0) return nullptr;
  const HWND i = (hwnd - kFirstHwnd) / kHwndStep;
  return i < byHandle_.size() ? byHandle_[i] : nullptr;
}

inline Window* WindowTable::Get(HWND hwnd) {
  return const_cast<Window*>(static_cast<const WindowTable*>(this)->Get(hwnd));
}

inline bool WindowTable::Own(HWND hwnd) const {
  const Window* w = Get(hwnd);
  return w != nullptr && w->Process == kProgramProcess;
}

}  // namespace sim
