// Other processes: the scripted navigation program, bare foreign windows, the messages they take,
// the shell, process handles and the waits on them, and named objects.
#include "sim/ProcessTable.h"

#include <algorithm>
#include <cctype>
#include "os/Unicode.h"

namespace sim {

namespace {

// The cast to unsigned char matters: std::toupper is undefined for the negative values that a
// plain char may hold for bytes above 0x7F.
std::string Upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

}  // namespace

// Process handles, tokens and mutex handles all draw on this one counter, so a value is in one
// table at most and CloseHandle can tell its kind by looking.
HANDLE ProcessTable::NewHandle() {
  HANDLE h = nextHandle_;
  nextHandle_ += 4;
  return h;
}

// The process and its one thread take neighbouring ids and the counter moves on by 4: with
// nextPid_ at 1000 the process is 1000, its thread 1001, and the next process 1004.
DWORD ProcessTable::NewProcess(bool nav, const NavProgram& script) {
  Process p;
  p.Id = nextPid_;
  p.Thread = nextPid_ + 1;
  nextPid_ += 4;
  p.IsNav = nav;
  p.Script = script;
  DWORD id = p.Id;
  processes_[id] = p;
  return id;
}

// The command is kept in upper case, as ShellExecuteExW looks it up. Registering it again replaces
// the earlier program.
void ProcessTable::RegisterProgram(std::string command, NavProgram program) {
  programs_[Upper(std::move(command))] = std::move(program);
}

// Only schedules the windows; they appear once WindowDelay has passed on the clock. The callback
// keeps the process id and looks the process up again, since it may have ended by then, in which
// case no window is made.
void ProcessTable::StartNav(Process& p) {
  DWORD pid = p.Id;
  clock_.At(clock_.Now() + p.Script.WindowDelay, [this, pid] {
    Process* proc = Find(pid);
    if (proc == nullptr || !proc->Running) return;
    auto make = [&](const std::string& cls, const char* title) {
      Window w;
      w.ClassName = cls;
      w.Title = title;
      w.Rect = proc->Script.Rect;
      w.Visible = true;
      w.Unicode = proc->Script.Unicode;
      w.Thread = proc->Thread;
      w.Process = proc->Id;
      HWND h = windows_.Add(w);
      windows_.Log(Event::Created, h);
      // A program that has just started may take the foreground with its first windows.
      windows_.SetForeground(h);
      return h;
    };
    if (proc->Script.CreateMain) proc->Main = make(proc->Script.MainClass, "Garmin Mobile PC");
    if (proc->Script.CreateSub) {
      proc->Sub = make(proc->Script.SubClass, "");
      proc->Edit = {proc->Script.EditText, 0};
    }
    // The hang counts from the moment the windows exist, not from the start of the program.
    if (proc->Script.HangAfterWindows > 0) Hang(pid, proc->Script.HangAfterWindows);
  });
}

DWORD ProcessTable::StartProgram(const NavProgram& program) {
  DWORD pid = NewProcess(true, program);
  StartNav(processes_[pid]);
  return pid;
}

// Each foreign window gets a process of its own. That process is no navigation program, so
// TakesQuit ignores a WM_QUIT sent to it. No Created event is logged, unlike in AddWindowOf.
HWND ProcessTable::AddForeignWindow(const std::string& className, RECT rect, bool visible, bool topMost) {
  DWORD pid = NewProcess(false, {});
  Window w;
  w.ClassName = className;
  w.Rect = rect;
  w.Visible = visible;
  w.TopMost = topMost;
  w.Thread = processes_[pid].Thread;
  w.Process = pid;
  return windows_.Add(w);
}

HWND ProcessTable::AddWindowOf(DWORD pid, const std::string& className, RECT rect) {
  const Process* p = Find(pid);
  if (p == nullptr || !p->Running) return 0;
  Window w;
  w.ClassName = className;
  w.Rect = rect;
  w.Visible = true;
  w.Thread = p->Thread;
  w.Process = pid;
  const HWND h = windows_.Add(w);
  windows_.Log(Event::Created, h);
  return h;
}

// The child shares its parent's thread and process, so a hang of the parent's process holds up
// messages to the child too. Parents that are unknown or belong to the program itself are refused
// with 0.
HWND ProcessTable::AddChildWindow(HWND parent, const std::string& className, RECT rect) {
  const Window* top = windows_.Get(parent);
  if (top == nullptr || top->Process == kProgramProcess) return 0;
  Window w;
  w.ClassName = className;
  w.Rect = rect;
  w.Visible = true;
  w.Thread = top->Thread;
  w.Process = top->Process;
  w.Parent = parent;
  return windows_.Add(w);
}

// Climbs the chain of parents, so a grandchild counts as well, but a window is not its own child.
bool ProcessTable::IsChild(HWND parent, HWND hwnd) const {
  const Window* w = windows_.Get(hwnd);
  while (w != nullptr && w->Parent != 0) {
    if (w->Parent == parent) return true;
    w = windows_.Get(w->Parent);
  }
  return false;
}

Process* ProcessTable::ProcessOf(HWND hwnd) {
  const Window* w = windows_.Get(hwnd);
  return w == nullptr ? nullptr : Find(w->Process);
}

// Children go first, each with its own subtree, so their Destroyed events come before the
// parent's. They are gathered in a list beforehand because removing a window changes the table
// being walked.
void ProcessTable::RemoveWindow(HWND hwnd) {
  std::vector<HWND> children;
  for (const auto& [h, w] : windows_.All())
    if (w.Parent == hwnd) children.push_back(h);
  for (HWND child : children) RemoveWindow(child);
  // This must come before the window leaves the table: ProcessOf finds the process through the
  // window's entry. The process must not keep the handle of a window that is gone.
  if (Process* p = ProcessOf(hwnd)) {
    if (p->Main == hwnd) p->Main = 0;
    if (p->Sub == hwnd) p->Sub = 0;
    if (p->Caret.Window == hwnd) p->Caret = {};
  }
  windows_.Log(Event::Destroyed, hwnd);
  windows_.Remove(hwnd);
}

void ProcessTable::DestroyWindowOf(HWND hwnd) {
  const Window* w = windows_.Get(hwnd);
  if (w == nullptr || w->Process == kProgramProcess) return;
  RemoveWindow(hwnd);
}

// ---- Carets ----
// A thread has one caret. CreateCaret replaces the one it had, wherever that was, and makes the new
// one hidden; ShowCaret and HideCaret act only on the window that has it, and hiding adds up: as
// many shows as hides bring it back. DestroyCaret takes it away, as does the end of its window.
// GetGUIThreadInfo gives its window (shown or hidden), GUI_CARETBLINKING while it is shown, and
// its rectangle in that window's client coordinates.
// https://learn.microsoft.com/windows/win32/api/winuser/nf-winuser-createcaret
// https://learn.microsoft.com/windows/win32/api/winuser/nf-winuser-showcaret
// https://learn.microsoft.com/windows/win32/api/winuser/nf-winuser-hidecaret
// https://learn.microsoft.com/windows/win32/api/winuser/nf-winuser-getguithreadinfo
// https://learn.microsoft.com/windows/win32/api/winuser/ns-winuser-guithreadinfo

bool ProcessTable::CreateCaret(HWND hwnd, int width, int height) {
  // The new caret lies at the client area's origin with a hide count of 1, so one ShowCaret is
  // enough to bring it up.
  Process* p = ProcessOf(hwnd);
  if (p == nullptr || !p->Running || p->Id == kProgramProcess) return false;
  // A width or height of 0 is the system's border width: one pixel here.
  p->Caret = {hwnd, {0, 0, std::max(width, 1), std::max(height, 1)}, 1};
  return true;
}

bool ProcessTable::SetCaretPos(HWND hwnd, int x, int y) {
  Process* p = ProcessOf(hwnd);
  if (p == nullptr || p->Caret.Window != hwnd) return false;
  // The right side is worked out from the old rectangle before it is stored, so the size stays:
  // {10, 5, 12, 21} moved to (30, 40) becomes {30, 40, 32, 56}.
  RECT& r = p->Caret.Rect;
  r = {x, y, x + (r.Right - r.Left), y + (r.Bottom - r.Top)};
  return true;
}

bool ProcessTable::ShowCaret(HWND hwnd) {
  Process* p = ProcessOf(hwnd);
  if (p == nullptr || p->Caret.Window != hwnd) return false;
  // The count stops at 0, so extra shows are not saved up against later hides. After two hides of
  // a shown caret the first show leaves 1, still hidden, and the second leaves 0.
  if (p->Caret.Hidden > 0) --p->Caret.Hidden;
  return true;
}

bool ProcessTable::HideCaret(HWND hwnd) {
  Process* p = ProcessOf(hwnd);
  if (p == nullptr || p->Caret.Window != hwnd) return false;
  ++p->Caret.Hidden;
  return true;
}

// Any window of the process will do here: the caret goes even if another of its windows has it.
bool ProcessTable::DestroyCaret(HWND hwnd) {
  Process* p = ProcessOf(hwnd);
  if (p == nullptr || p->Caret.Window == 0) return false;
  p->Caret = {};
  return true;
}

bool ProcessTable::GetGUIThreadInfo(DWORD thread, os::GUITHREADINFO* info) const {
  if (!ThreadRuns(thread)) return false;
  *info = {};
  for (const auto& [pid, p] : processes_) {
    if (p.Thread != thread || !p.Running) continue;
    info->hwndCaret = p.Caret.Window;
    if (p.Caret.Window != 0) info->rcCaret = p.Caret.Rect;
    if (p.Caret.Window != 0 && p.Caret.Hidden == 0) info->flags |= os::GUI_CARETBLINKING;
  }
  return true;
}

Process* ProcessTable::Find(DWORD pid) {
  auto it = processes_.find(pid);
  return it == processes_.end() ? nullptr : &it->second;
}

// Finds ended processes too; a caller that needs a live one must look at Running.
Process* ProcessTable::FindByThread(DWORD thread) {
  for (auto& [pid, p] : processes_)
    if (p.Thread == thread) return &p;
  return nullptr;
}

const Process* ProcessTable::Find(DWORD pid) const {
  auto it = processes_.find(pid);
  return it == processes_.end() ? nullptr : &it->second;
}

// Only the first end counts: a later call returns at once and leaves the exit code alone. The
// record stays in the table, so handles to the process can still be waited on and read.
void ProcessTable::EndNow(Process& p, DWORD code) {
  if (!p.Running) return;
  p.Running = false;
  p.ExitCode = code;
  std::vector<HWND> mine;
  // Top-level windows are enough, as RemoveWindow takes their children along. Listing children too
  // would have them removed twice.
  for (const auto& [h, w] : windows_.All())
    if (w.Process == p.Id && w.Parent == 0) mine.push_back(h);
  for (HWND h : mine) RemoveWindow(h);
  p.Main = p.Sub = 0;
  p.Caret = {};
}

void ProcessTable::EndProcess(DWORD pid, DWORD exitCode) {
  if (Process* p = Find(pid)) EndNow(*p, exitCode);
}

// A hang never shortens one under way: with the thread busy until 5000, a hang of 1000 begun at
// 3000 leaves it at 5000, and one of 4000 makes it 7000.
void ProcessTable::Hang(DWORD pid, std::uint64_t ms) {
  if (Process* p = Find(pid)) p->BusyUntil = std::max(p->BusyUntil, clock_.Now() + ms);
}

// Lets the simulated clock run until the thread is free, or stops early if the process ends
// meanwhile.
void ProcessTable::WaitForThread(DWORD pid) {
  const Process* p = Find(pid);
  if (p == nullptr || !p->Running || !Busy(*p)) return;
  clock_.RunUntil(p->BusyUntil, [this, pid] {
    const Process* q = Find(pid);
    return q == nullptr || !q->Running;
  });
}

// Runs the request at once if the thread is free, else when its hang is over. If the process has
// ended by then the request is dropped, so a caller can't count on it being run.
void ProcessTable::WhenAnswering(DWORD pid, std::function<void()> request) {
  const Process* p = Find(pid);
  if (p == nullptr || !p->Running) return;
  if (!Busy(*p)) {
    request();
    return;
  }
  // A hang may be made longer meanwhile: look again when this one is over.
  clock_.At(p->BusyUntil,
            [this, pid, request = std::move(request)]() mutable { WhenAnswering(pid, std::move(request)); });
}

void ProcessTable::Activated(DWORD pid) {
  Process* p = Find(pid);
  if (p == nullptr || !p->Running || p->Script.ActivateMs == 0) return;
  Hang(pid, p->Script.ActivateMs);
  // Taken from BusyUntil rather than from ActivateMs, so an older, longer hang stretches the
  // activation: at 1000, busy until 4000 and with an ActivateMs of 500, it lasts until 4000.
  p->ActivatingUntil = p->BusyUntil;
}

bool ProcessTable::Activating(DWORD pid) const {
  const Process* p = Find(pid);
  return p != nullptr && p->Running && p->ActivatingUntil > clock_.Now();
}

// The end is fixed when the quit is taken: at 1000, busy until 1200 and with a QuitDelay of 300,
// the process ends at 1500. A hang that begins later doesn't move it, and a second quit changes
// nothing.
void ProcessTable::TakesQuit(Process& p) {
  if (p.QuitTaken || p.Script.IgnoreQuit || !p.IsNav) return;
  p.QuitTaken = true;
  DWORD pid = p.Id;
  clock_.At(std::max(clock_.Now(), p.BusyUntil) + p.Script.QuitDelay, [this, pid] { EndProcess(pid, 0); });
}

// The one place where a message reaches another process, whether posted or sent. It doesn't wait
// for a busy thread itself; Send and PumpWaiting see to that before they call it.
void ProcessTable::Receives(Process& p, HWND hwnd, UINT msg, WPARAM w, LPARAM l, bool sent) {
  windows_.Log(sent ? Event::Sent : Event::Posted, hwnd, msg, w, l);
  // The hook is handed the last event in the log, so it has to run straight after the Log call,
  // before anything else is logged.
  if (onDelivered_) onDelivered_(windows_.Events().back());
  if (msg == os::WM_QUIT) TakesQuit(p);
  if (p.Script.EditInner && hwnd == p.Sub) p.Edit.Receives(msg, w);
  // Posted key-downs are not counted. Counting starts at 1, so a HangOnKeyDown of 3 hangs on the
  // third one sent, and 0 means no such hang.
  if (msg == os::WM_KEYDOWN && sent) {
    ++p.KeyDowns;
    if (p.Script.HangOnKeyDown != 0 && p.KeyDowns == p.Script.HangOnKeyDown)
      p.BusyUntil = clock_.Now() + p.Script.HangMs;
  }
  // A slow program: busy with each message it is sent for a while, so what comes after waits.
  if (sent) p.BusyUntil = std::max(p.BusyUntil, clock_.Now() + p.Script.AnswerDelay);
}

// ---- Messages ----

void ProcessTable::Send(const Window& w, UINT msg, WPARAM wParam, LPARAM lParam) {
  // The handle and the process id are copied because the clock runs below, and what it runs may
  // remove the window that w refers to.
  const HWND hwnd = w.Handle;
  Process* p = Find(w.Process);
  if (p == nullptr || !p->Running) return;
  const DWORD pid = p->Id;
  // A sent message waits until the receiving thread answers, or until it ends.
  auto gone = [this, pid, hwnd] {
    const Process* q = Find(pid);
    return q == nullptr || !q->Running || windows_.Get(hwnd) == nullptr;
  };
  // There are two waits: here for the thread to become free, and after Receives for it to finish
  // with the message. Sent at 300 to a thread busy until 500, with an AnswerDelay of 50, the
  // message arrives at 500 and Send returns at 550.
  if (Busy(*p)) {
    clock_.RunUntil(p->BusyUntil, gone);
    if (gone()) return;
  }
  Receives(*p, hwnd, msg, wParam, lParam, true);
  if (Busy(*p)) clock_.RunUntil(p->BusyUntil, gone);
}

void ProcessTable::SendWithCallback(const Window& w, UINT msg, WPARAM wParam, LPARAM lParam, os::SENDASYNCPROC callback,
                                    std::uintptr_t data) {
  Process* p = Find(w.Process);
  if (p == nullptr || !p->Running) return;
  // The message joins the list even when the thread is free, so it can't overtake earlier ones
  // still waiting. PumpWaiting then delivers it at once if nothing holds it up.
  p->Waiting.push_back({w.Handle, msg, wParam, lParam, callback, data});
  PumpWaiting(p->Id);
}

// Delivers waiting messages in the order they were sent, for as long as the thread is free. With
// an AnswerDelay, each one makes the thread busy again, so the rest follow one at a time from the
// clock.
void ProcessTable::PumpWaiting(DWORD pid) {
  Process* p = Find(pid);
  if (p == nullptr) return;
  while (p->Running && !p->Waiting.empty() && !Busy(*p)) {
    // Copied and taken off the list before delivery, so that a pump started while Receives runs
    // can't deliver the same message again.
    const Process::WaitingMessage m = p->Waiting.front();
    p->Waiting.erase(p->Waiting.begin());
    if (windows_.Get(m.Window) == nullptr) continue;  // gone with its window: no answer comes
    Receives(*p, m.Window, m.Msg, m.WParam, m.LParam, true);
    // Looked up afresh, since the hook in Receives may have ended the process; then no callback
    // comes for this message.
    p = Find(pid);
    if (p == nullptr || !p->Running) return;
    // The answer is in once the handler has returned, after a hang it began.
    const CallbackDue due{m.Window, m.Msg, m.Callback, m.Data};
    if (Busy(*p))
      clock_.At(p->BusyUntil, [this, due] { queue_.CallbackIsDue(due); });
    else
      queue_.CallbackIsDue(due);
  }
  // PumpScheduled keeps it to one pending call, however many messages are added meanwhile. The
  // flag is cleared before that call pumps, so that it can schedule the next one if the thread is
  // still busy.
  if (p->Running && !p->Waiting.empty() && !p->PumpScheduled) {
    p->PumpScheduled = true;
    clock_.At(p->BusyUntil, [this, pid] {
      if (Process* q = Find(pid)) q->PumpScheduled = false;
      PumpWaiting(pid);
    });
  }
}

// Doesn't wait for a busy thread: the message is logged and takes effect right away. False means
// that the process has ended or isn't known.
bool ProcessTable::Post(const Window& w, UINT msg, WPARAM wParam, LPARAM lParam) {
  Process* p = Find(w.Process);
  if (p == nullptr || !p->Running) return false;
  Receives(*p, w.Handle, msg, wParam, lParam, false);
  return true;
}

// ---- Through the shell ----

bool ProcessTable::ShellExecuteExW(os::SHELLEXECUTEINFOW* info) {
  auto text = [](const char16_t* wide) { return wide != nullptr ? os::Utf8Of(wide) : std::string(); };
  Launch l;
  l.Time = clock_.Now();
  l.cbSize = info->cbSize;
  l.fMask = info->fMask;
  l.hwnd = info->hwnd;
  l.Verb = text(info->lpVerb);
  l.File = text(info->lpFile);
  l.Parameters = text(info->lpParameters);
  l.Directory = text(info->lpDirectory);
  l.nShow = info->nShow;
  // Cleared first, so that a failed launch, or one that didn't ask for a handle, leaves no old
  // value behind.
  info->hProcess = 0;
  // The whole file string has to match a registered command, path included; only case is ignored.
  auto it = programs_.find(Upper(l.File));
  if (it == programs_.end()) {
    // Recorded before the message box, so the failed launch is already in the list while the box
    // is up.
    launches_.push_back(l);
    // The shell reports a missing file in a box of its own and waits for it.
    queue_.MessageBoxA("File not found.", "Error", os::MB_OK);
    info->hInstApp = 2;
    return false;
  }
  DWORD pid = NewProcess(true, it->second);
  l.ProcessId = pid;
  launches_.push_back(l);
  StartNav(processes_[pid]);
  // By ShellExecuteEx's convention a value above 32 means success.
  info->hInstApp = 33;
  if ((info->fMask & os::SEE_MASK_NOCLOSEPROCESS) != 0) {
    HANDLE h = NewHandle();
    handles_[h] = pid;
    info->hProcess = h;
  }
  return true;
}

// Each call gives a handle of its own, to be closed by itself. An ended process can't be opened,
// but a handle opened earlier stays valid after the end.
HANDLE ProcessTable::OpenProcess(DWORD processId) {
  Process* p = Find(processId);
  if (p == nullptr || !p->Running || p->Script.OpenRefused) return 0;
  HANDLE h = NewHandle();
  handles_[h] = processId;
  return h;
}

bool ProcessTable::GetExitCodeProcess(HANDLE process, DWORD* exitCode) {
  auto it = handles_.find(process);
  if (it == handles_.end()) return false;
  *exitCode = processes_[it->second].ExitCode;
  return true;
}

bool ProcessTable::TerminateProcess(HANDLE process, UINT exitCode) {
  auto it = handles_.find(process);
  if (it == handles_.end()) return false;
  Process& p = processes_[it->second];
  // Recorded before the check, so an attempt on a process that has already ended is listed too,
  // although it returns false.
  terminations_.push_back({clock_.Now(), p.Id, exitCode});
  if (!p.Running) return false;
  EndNow(p, exitCode);
  return true;
}

bool ProcessTable::CloseHandle(HANDLE handle) {
  if (handles_.erase(handle) != 0 || tokens_.erase(handle) != 0) return true;
  // Several handles may name one object: with one from CreateMutexA and one hold from
  // HoldNamedObject the count is 2, and closing the handle leaves 1, so the name stays taken.
  auto it = namedHandles_.find(handle);
  if (it == namedHandles_.end()) return false;
  auto object = named_.find(it->second);
  // The last handle takes the object with it, and the name is free again.
  if (object != named_.end() && --object->second.Handles == 0) named_.erase(object);
  namedHandles_.erase(it);
  return true;
}

// Every kind of input is one kind here: a wake mask of any bits waits for all of it.
std::uint64_t ProcessTable::AllAnsweredAt() const {
  // The latest time at which a running process with a visible window becomes free, and never
  // earlier than now. At 1000, with a shown one busy until 1500 and a hidden one until 3000, the
  // result is 1500.
  std::uint64_t at = clock_.Now();
  for (const auto& [pid, p] : processes_) {
    if (!p.Running) continue;
    bool shown = false;
    for (const Window* w : windows_.ZOrder()) shown = shown || (w->Process == pid && w->Visible);
    if (shown) at = std::max(at, p.BusyUntil);
  }
  return at;
}

DWORD ProcessTable::MsgWaitForMultipleObjectsEx(DWORD count, const HANDLE* handles, DWORD milliseconds, DWORD wakeMask,
                                                DWORD flags) {
  ++waits_;
  // Only process handles can be waited on here: a token or a mutex handle makes the wait fail.
  for (DWORD i = 0; i < count; ++i)
    if (handles_.count(handles[i]) == 0) return os::WAIT_FAILED;
  if (count > 0 && waitFails_) return os::WAIT_FAILED;
  // A process handle is signalled once the process has ended.
  auto signalled = [this](HANDLE h) {
    const Process* p = Find(handles_.at(h));
    return p == nullptr || !p->Running;
  };
  const bool onlyNew = (flags & os::MWMO_INPUTAVAILABLE) == 0;
  const std::uint64_t until = milliseconds == os::INFINITE ? UINT64_MAX : clock_.Now() + milliseconds;
  for (;;) {
    // Handles are looked at before input, so an ended process wins when both are there, and among
    // several the lowest index wins. With two handles, results 0 and 1 past WAIT_OBJECT_0 are the
    // processes and 2 is input.
    if (count > 0) {
      if ((flags & os::MWMO_WAITALL) != 0) {
        if (std::all_of(handles, handles + count, signalled)) {
          ++waitsSignalled_;
          return os::WAIT_OBJECT_0;
        }
      } else {
        for (DWORD i = 0; i < count; ++i) {
          if (signalled(handles[i])) {
            ++waitsSignalled_;
            return os::WAIT_OBJECT_0 + i;
          }
        }
      }
    }
    if (wakeMask != 0 && queue_.InputThere(onlyNew)) return os::WAIT_OBJECT_0 + count;
    // Comes after the checks, so a timeout of 0 still looks at the handles and the input once
    // before it gives up.
    if (clock_.Now() >= until) return os::WAIT_TIMEOUT;
    if (!queue_.WaitForSomething(until)) {
      // The desktop expired: the loop gets its quit, as from GetMessageA.
      queue_.PostQuitMessage();
      return os::WAIT_OBJECT_0 + count;
    }
  }
}

// ---- Integrity levels ----

Uipi ProcessTable::UipiOf(const Window& w) const {
  // Only a strictly higher level blocks messages; an equal one passes, as does a window whose
  // process isn't in the table.
  const Process* p = Find(w.Process);
  if (p == nullptr || p->Script.IntegrityLevel <= programLevel_) return Uipi::Passes;
  return p->Script.UipiDropsSilently ? Uipi::Dropped : Uipi::Refused;
}

bool ProcessTable::ThreadAboveProgram(DWORD thread) const {
  for (const auto& [pid, p] : processes_)
    if (p.Thread == thread && p.Running) return p.Script.IntegrityLevel > programLevel_;
  return false;
}

bool ProcessTable::OpenProcessToken(HANDLE process, HANDLE* token) {
  // The pseudo-handle for the current process isn't in handles_, so it is mapped straight to the
  // program's own id, for which GetTokenIntegrityLevel answers with programLevel_.
  DWORD pid = kProgramProcess;
  if (process != kCurrentProcess) {
    const auto it = handles_.find(process);
    if (it == handles_.end()) return false;
    pid = it->second;
  }
  const HANDLE h = NewHandle();
  tokens_[h] = pid;
  *token = h;
  return true;
}

bool ProcessTable::GetTokenIntegrityLevel(HANDLE token, DWORD* rid) const {
  const auto it = tokens_.find(token);
  if (it == tokens_.end()) return false;
  if (it->second == kProgramProcess) {
    *rid = programLevel_;
    return true;
  }
  const Process* p = Find(it->second);
  if (p == nullptr) return false;
  *rid = p->Script.IntegrityLevel;
  return true;
}

// ---- Named objects ----

HANDLE ProcessTable::CreateMutexA(const char* name) {
  const std::string key = name != nullptr ? name : "";
  // Checked with find before the entry is touched, so a refused call neither creates the object
  // nor adds to its count.
  if (const auto it = named_.find(key); it != named_.end() && it->second.DeniedToUs) {
    lastError_ = os::ERROR_ACCESS_DENIED;
    return 0;
  }
  NamedObject& object = named_[key];
  // As Windows has it: a name already taken gives a handle to that object, and says so.
  lastError_ = object.Handles > 0 ? os::ERROR_ALREADY_EXISTS : 0;
  ++object.Handles;
  HANDLE h = NewHandle();
  namedHandles_[h] = key;
  return h;
}

// Stands for a holder outside the program: it counts like a handle, but there is no value to
// close, so ReleaseNamedObject has to undo it. Once denied, the name stays denied until the object
// is gone.
void ProcessTable::HoldNamedObject(const std::string& name, bool deniedToUs) {
  NamedObject& object = named_[name];
  ++object.Handles;
  object.DeniedToUs = object.DeniedToUs || deniedToUs;
}

void ProcessTable::ReleaseNamedObject(const std::string& name) {
  auto it = named_.find(name);
  if (it != named_.end() && --it->second.Handles == 0) named_.erase(it);
}

int ProcessTable::NamedObjectHandles(const std::string& name) const {
  const auto it = named_.find(name);
  return it == named_.end() ? 0 : it->second.Handles;
}

}  // namespace sim
