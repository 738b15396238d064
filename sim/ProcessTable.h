// The other processes of the simulated desktop: the scripted navigation programs and bare
// windows of other applications, the messages they are sent and how they answer, the shell,
// process handles and the waits on them, and the session's named objects.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "sim/Clock.h"
#include "os/desktop/DesktopApi.h"
#include "sim/EditControl.h"
#include "sim/KeyLayouts.h"
#include "sim/ThreadQueue.h"
#include "sim/WindowTable.h"

namespace sim {

using os::HANDLE;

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
  std::uint64_t HangAfterWindows = 0;  // ms it stops answering for right after showing its windows
  std::uint64_t ActivateMs = 0;  // how long it takes to handle each activation of one of its windows
  // Runs out of the program's reach (another user's, or with higher rights): OpenProcess of it
  // is refused. A handle from its launch is still given.
  bool OpenRefused = false;
  std::uint64_t AnswerDelay = 0;  // ms it takes over each message it is sent before it answers
  // Its integrity level, the RID of its token's label. Above the program's, UIPI keeps the
  // program's messages from it (SendMessage page: "only to message queues of threads in processes
  // of lesser or equal integrity level") and AttachThreadInput to its thread fails.
  DWORD IntegrityLevel = os::SECURITY_MANDATORY_MEDIUM_RID;
  // How UIPI keeps them: refused, with ERROR_ACCESS_DENIED (SendMessage page, remarks), or taken
  // and dropped, so that the send succeeds and no answer ever comes ("return success but silently
  // drop the window message", the UIPI write-up on Microsoft's blog).
  bool UipiDropsSilently = false;
  os::HKL KeyboardLayout = kLayoutUs;  // its thread's (GetKeyboardLayout); a test may change it
  // Its inner window is an edit control (sim/EditControl.h) that starts with this text, the caret
  // before the first character.
  bool EditInner = false;
  std::u16string EditText;
};

// What UIPI does with a message the program sends or posts to another process's window.
enum class Uipi : std::uint8_t { Passes, Refused, Dropped };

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

struct Termination {
  std::uint64_t Time;
  DWORD Pid;
  UINT Code;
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
  EditControl Edit;  // the inner window's text and caret, with NavProgram::EditInner
  std::uint64_t BusyUntil = 0;  // not answering until then
  std::uint64_t ActivatingUntil = 0;  // busy with an activation until then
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
  // The thread's caret: one per thread, in one of its windows, made hidden.
  struct Caret {
    HWND Window = 0;  // 0: none
    RECT Rect;  // client coordinates of Window
    int Hidden = 0;  // hides not yet undone by a show
  } Caret;
};

class ProcessTable {
 public:
  // The clock for hangs and delays, the window table for the processes' windows, the program's
  // queue for the answers to its sent messages and the shell's box; onDelivered hears every
  // message a process receives.
  ProcessTable(Clock& clock, WindowTable& windows, ThreadQueue& queue,
               const std::function<void(const Event&)>& onDelivered)
      : clock_(clock), windows_(windows), queue_(queue), onDelivered_(onDelivered) {}
  ProcessTable(const ProcessTable&) = delete;
  ProcessTable& operator=(const ProcessTable&) = delete;

  // ---- Processes ----
  void RegisterProgram(std::string command, NavProgram program);
  DWORD StartProgram(const NavProgram& program);
  HWND AddForeignWindow(const std::string& className, RECT rect, bool visible, bool topMost);
  HWND AddWindowOf(DWORD pid, const std::string& className, RECT rect);
  // A child window of parent, in its process and thread; rect in the parent's client coordinates.
  HWND AddChildWindow(HWND parent, const std::string& className, RECT rect);
  bool IsChild(HWND parent, HWND hwnd) const;

  // ---- Carets, as the scripted programs make them (the Windows calls of the same names, made
  // by the thread of hwnd) ----
  bool CreateCaret(HWND hwnd, int width, int height);
  bool SetCaretPos(HWND hwnd, int x, int y);
  bool ShowCaret(HWND hwnd);
  bool HideCaret(HWND hwnd);
  bool DestroyCaret(HWND hwnd);
  bool GetGUIThreadInfo(DWORD thread, os::GUITHREADINFO* info) const;
  Process* Find(DWORD pid);
  const Process* Find(DWORD pid) const;
  // The process whose thread that is; null for the program's and for none.
  Process* FindByThread(DWORD thread);
  // Whether a thread of that id runs: the program's, or a running process's.
  bool ThreadRuns(DWORD thread) const {
    if (thread == kProgramThread) return true;
    for (const auto& [pid, p] : processes_)
      if (p.Thread == thread && p.Running) return true;
    return false;
  }
  const std::vector<Launch>& Launches() const { return launches_; }
  void EndProcess(DWORD pid, DWORD exitCode);
  void Hang(DWORD pid, std::uint64_t ms);
  // A request that another thread handles itself (a move, a raise, a show of its window), made
  // the way that waits for it: returns once that thread takes messages again, or has ended.
  void WaitForThread(DWORD pid);
  // The same request posted instead: runs once the thread takes messages, now if it does; never
  // if the process ends first.
  void WhenAnswering(DWORD pid, std::function<void()> request);
  // One of the process's windows was activated: it handles that for its ActivateMs.
  void Activated(DWORD pid);
  // Whether the process is still handling an activation.
  bool Activating(DWORD pid) const;
  // When every process with a top-level window shown will have answered what is sent to it now:
  // a broadcast that waits for each window lasts until then.
  std::uint64_t AllAnsweredAt() const;
  // From now on the process takes ms over each message sent to it before it answers (0: at once).
  void SetAnswerDelay(DWORD pid, std::uint64_t ms) {
    if (Process* p = Find(pid)) p->Script.AnswerDelay = ms;
  }
  // Another process's window is destroyed by its own program.
  void DestroyWindowOf(HWND hwnd);
  int OpenHandles() const { return static_cast<int>(handles_.size()); }
  const std::vector<Termination>& Terminations() const { return terminations_; }

  // ---- Integrity levels ----
  // The program's own level (by default medium, as a program the user starts).
  void SetProgramIntegrityLevel(DWORD rid) { programLevel_ = rid; }
  Uipi UipiOf(const Window& w) const;
  // Whether the thread belongs to a running process above the program's level.
  bool ThreadAboveProgram(DWORD thread) const;
  // GetCurrentProcess's handle; OpenProcessToken of it or of a process handle; the level of a token.
  static constexpr HANDLE kCurrentProcess = static_cast<HANDLE>(-1);
  bool OpenProcessToken(HANDLE process, HANDLE* token);
  bool GetTokenIntegrityLevel(HANDLE token, DWORD* rid) const;
  // What a failed call of the program's leaves for GetLastError.
  void SetLastError(DWORD error) { lastError_ = error; }

  // ---- Messages to another process's window ----
  // Sent: returns once the process has answered, or is gone.
  void Send(const Window& w, UINT msg, WPARAM wParam, LPARAM lParam);
  // Sent with a callback: waits in the process behind what was sent there before.
  void SendWithCallback(const Window& w, UINT msg, WPARAM wParam, LPARAM lParam, os::SENDASYNCPROC callback,
                        std::uintptr_t data);
  bool Post(const Window& w, UINT msg, WPARAM wParam, LPARAM lParam);

  // ---- The shell, handles and waits ----
  // The texts are kept as UTF-8.
  bool ShellExecuteExW(os::SHELLEXECUTEINFOW* info);
  HANDLE OpenProcess(DWORD processId);
  bool GetExitCodeProcess(HANDLE process, DWORD* exitCode);
  bool TerminateProcess(HANDLE process, UINT exitCode);
  bool CloseHandle(HANDLE handle);
  DWORD MsgWaitForMultipleObjectsEx(DWORD count, const HANDLE* handles, DWORD milliseconds, DWORD wakeMask,
                                    DWORD flags);
  void SetWaitFails(bool fails) { waitFails_ = fails; }
  int Waits() const { return waits_; }
  int WaitsSignalled() const { return waitsSignalled_; }

  // ---- Named objects of the session ----
  HANDLE CreateMutexA(const char* name);
  DWORD LastError() const { return lastError_; }
  void HoldNamedObject(const std::string& name, bool deniedToUs);
  void ReleaseNamedObject(const std::string& name);
  int NamedObjectHandles(const std::string& name) const;

 private:
  void Receives(Process& p, HWND hwnd, UINT msg, WPARAM w, LPARAM l, bool sent);
  void TakesQuit(Process& p);
  void StartNav(Process& p);
  void EndNow(Process& p, DWORD code);
  DWORD NewProcess(bool nav, const NavProgram& script);
  bool Busy(const Process& p) const { return p.BusyUntil > clock_.Now(); }
  // Hands what waits for the process to it while it answers.
  void PumpWaiting(DWORD pid);
  HANDLE NewHandle();
  Process* ProcessOf(HWND hwnd);
  // The window goes, its children first, and with it the caret it has.
  void RemoveWindow(HWND hwnd);

  Clock& clock_;
  WindowTable& windows_;
  ThreadQueue& queue_;
  const std::function<void(const Event&)>& onDelivered_;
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
  DWORD lastError_ = 0;  // set by CreateMutexA, and by a send or post that failed
  DWORD programLevel_ = os::SECURITY_MANDATORY_MEDIUM_RID;
  std::map<HANDLE, DWORD> tokens_;  // by handle: the process (kProgramProcess: the program's own)
  bool waitFails_ = false;
  int waits_ = 0;
  int waitsSignalled_ = 0;
};

}  // namespace sim
