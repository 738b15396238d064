// Other processes: the scripted navigation program, bare foreign windows, the shell and
// process handles.
#include "SimDesktop.h"

#include <algorithm>
#include <cctype>

namespace sim {

namespace {

// The cast keeps bytes above 127 from reaching std::toupper as negative values, for which it is
// undefined.
std::string Upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

}  // namespace

// Process and thread ids come from one counter that moves by 4, so a thread id, being the process
// id plus one, never equals a process id handed out here.
DWORD SimDesktop::NewProcess(bool nav, const NavProgram& script) {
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

// The key is folded to upper case just as ShellExecuteExA folds the file it looks up; a repeated
// command overwrites the previous program.
void SimDesktop::RegisterProgram(std::string command, NavProgram program) {
  programs_[Upper(std::move(command))] = std::move(program);
}

// Schedules the windows rather than making them now, so Main and Sub stay 0 for WindowDelay. The
// lambda keeps the id instead of the reference and checks that the process still runs when the
// time comes.
void SimDesktop::StartNav(Process& p) {
  DWORD pid = p.Id;
  At(now_ + p.Script.WindowDelay, [this, pid] {
    Process* proc = FindProcess(pid);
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
      HWND h = NewWindow(w);
      Log(Event::Created, h);
      // A program that has just started may take the foreground with its first windows.
      SetForeground(h);
      return h;
    };
    if (proc->Script.CreateMain) proc->Main = make(proc->Script.MainClass, "Garmin Mobile PC");
    if (proc->Script.CreateSub) proc->Sub = make(proc->Script.SubClass, "");
  });
}

// The id is usable at once, for instance to end the process before its windows appear.
DWORD SimDesktop::StartProgram(const NavProgram& program) {
  DWORD pid = NewProcess(true, program);
  StartNav(processes_[pid]);
  return pid;
}

// Unlike AddWindowOf, it starts a new process for the window and logs no Created event.
HWND SimDesktop::AddForeignWindow(const std::string& className, RECT rect, bool visible, bool topMost) {
  DWORD pid = NewProcess(false, {});
  Window w;
  w.ClassName = className;
  w.Rect = rect;
  w.Visible = visible;
  w.TopMost = topMost;
  w.Thread = processes_[pid].Thread;
  w.Process = pid;
  return NewWindow(w);
}

// Gives 0 for an unknown or ended process. Main and Sub are left alone, so the window is an extra
// one.
HWND SimDesktop::AddWindowOf(DWORD pid, const std::string& className, RECT rect) {
  const Process* p = FindProcess(pid);
  if (p == nullptr || !p->Running) return 0;
  Window w;
  w.ClassName = className;
  w.Rect = rect;
  w.Visible = true;
  w.Thread = p->Thread;
  w.Process = pid;
  const HWND h = NewWindow(w);
  Log(Event::Created, h);
  return h;
}

Process* SimDesktop::FindProcess(DWORD pid) {
  auto it = processes_.find(pid);
  return it == processes_.end() ? nullptr : &it->second;
}

const Process* SimDesktop::FindProcess(DWORD pid) const {
  auto it = processes_.find(pid);
  return it == processes_.end() ? nullptr : &it->second;
}

// Does nothing for a process that has already ended, which keeps its first exit code. The entry is
// kept, so open handles can still ask for that code.
void SimDesktop::EndProcessNow(Process& p, DWORD code) {
  if (!p.Running) return;
  p.Running = false;
  p.ExitCode = code;
  // Gathered before any removal, since RemoveWindow would otherwise alter windows_ during the
  // walk.
  std::vector<HWND> mine;
  for (const auto& [h, w] : windows_)
    if (w.Process == p.Id) mine.push_back(h);
  for (HWND h : mine) {
    Log(Event::Destroyed, h);
    RemoveWindow(h);
  }
  p.Main = p.Sub = 0;
}

void SimDesktop::EndProcess(DWORD pid, DWORD exitCode) {
  if (Process* p = FindProcess(pid)) EndProcessNow(*p, exitCode);
}

void SimDesktop::Hang(DWORD pid, std::uint64_t ms) {
  // Takes the later of the two ends, so a short hang can't cut off a longer one already running.
  if (Process* p = FindProcess(pid)) p->BusyUntil = std::max(p->BusyUntil, now_ + ms);
}

void SimDesktop::NavTakesQuit(Process& p) {
  // A second WM_QUIT, a script that ignores it and a bare foreign process all stop here.
  if (p.QuitTaken || p.Script.IgnoreQuit || !p.IsNav) return;
  p.QuitTaken = true;
  DWORD pid = p.Id;
  // A hung program quits after its hang: at 2000, busy until 2600 with a QuitDelay of 100, it ends
  // at 2700. EndProcess finds it by id and does nothing if it has ended earlier.
  At(std::max(now_, p.BusyUntil) + p.Script.QuitDelay, [this, pid] { EndProcess(pid, 0); });
}

void SimDesktop::NavReceives(Process& p, HWND hwnd, UINT msg, WPARAM w, LPARAM l, bool sent) {
  Log(sent ? Event::Sent : Event::Posted, hwnd, msg, w, l);
  // Passes the event that Log has just added, so the two lines must stay in this order.
  if (OnDelivered) OnDelivered(events_.back());
  if (msg == os::WM_QUIT) NavTakesQuit(p);
  // Key-downs that were posted don't count towards HangOnKeyDown, and 0 there turns the hang off.
  if (msg == os::WM_KEYDOWN && sent) {
    ++p.KeyDowns;
    if (p.Script.HangOnKeyDown != 0 && p.KeyDowns == p.Script.HangOnKeyDown) p.BusyUntil = now_ + p.Script.HangMs;
  }
}

// ---- Through the shell ----

bool SimDesktop::ShellExecuteExA(os::SHELLEXECUTEINFOA* info) {
  Launch l;
  l.Time = now_;
  l.cbSize = info->cbSize;
  l.fMask = info->fMask;
  l.hwnd = info->hwnd;
  // A std::string can't be built from a null pointer, so absent texts are stored as empty ones.
  l.Verb = info->lpVerb != nullptr ? info->lpVerb : "";
  l.File = info->lpFile != nullptr ? info->lpFile : "";
  l.Parameters = info->lpParameters != nullptr ? info->lpParameters : "";
  l.Directory = info->lpDirectory != nullptr ? info->lpDirectory : "";
  l.nShow = info->nShow;
  // Cleared up front, so that a failed launch, or one without SEE_MASK_NOCLOSEPROCESS, leaves no
  // stale handle behind.
  info->hProcess = 0;
  auto it = programs_.find(Upper(l.File));
  if (it == programs_.end()) {
    // Stored ahead of the box, which waits; the entry keeps ProcessId 0 because nothing was
    // started.
    launches_.push_back(l);
    // The shell reports a missing file in a box of its own and waits for it.
    MessageBoxA(info->hwnd, "File not found.", "Error", os::MB_OK);
    info->hInstApp = 2;
    return false;
  }
  DWORD pid = NewProcess(true, it->second);
  l.ProcessId = pid;
  launches_.push_back(l);
  StartNav(processes_[pid]);
  info->hInstApp = 33;
  if ((info->fMask & os::SEE_MASK_NOCLOSEPROCESS) != 0) {
    HANDLE h = nextHandle_;
    nextHandle_ += 4;
    handles_[h] = pid;
    info->hProcess = h;
  }
  return true;
}

// Every call gives a fresh handle, even for the same process, and each needs its own CloseHandle.
// An ended process can't be opened, though handles from before its end keep working.
HANDLE SimDesktop::OpenProcess(DWORD, bool, DWORD processId) {
  Process* p = FindProcess(processId);
  if (p == nullptr || !p->Running) return 0;
  HANDLE h = nextHandle_;
  nextHandle_ += 4;
  handles_[h] = processId;
  return h;
}

// While the process runs, the code is STILL_ACTIVE, the value a Process starts with.
bool SimDesktop::GetExitCodeProcess(HANDLE process, DWORD* exitCode) {
  auto it = handles_.find(process);
  if (it == handles_.end()) return false;
  *exitCode = processes_[it->second].ExitCode;
  return true;
}

bool SimDesktop::TerminateProcess(HANDLE process, UINT exitCode) {
  auto it = handles_.find(process);
  if (it == handles_.end()) return false;
  Process& p = processes_[it->second];
  // Logged before the Running check, so attempts on ended processes count as well; an unknown
  // handle leaves no record.
  terminations_.push_back({now_, p.Id, exitCode});
  if (!p.Running) return false;
  EndProcessNow(p, exitCode);
  return true;
}

// Closing a process handle leaves the process running. A handle found in neither map, such as one
// already closed, gives false.
bool SimDesktop::CloseHandle(HANDLE handle) {
  if (handles_.erase(handle) != 0) return true;
  auto it = namedHandles_.find(handle);
  if (it == namedHandles_.end()) return false;
  auto object = named_.find(it->second);
  // The last handle takes the object with it, and the name is free again.
  if (object != named_.end() && --object->second.Handles == 0) named_.erase(object);
  namedHandles_.erase(it);
  return true;
}

// ---- Named objects ----

HANDLE SimDesktop::CreateMutexA(void*, bool, const char* name) {
  const std::string key = name != nullptr ? name : "";
  // A denied name returns before the count is raised, so there is nothing to close afterwards.
  if (const auto it = named_.find(key); it != named_.end() && it->second.DeniedToUs) {
    lastError_ = os::ERROR_ACCESS_DENIED;
    return 0;
  }
  NamedObject& object = named_[key];
  // As Windows has it: a name already taken gives a handle to that object, and says so.
  lastError_ = object.Handles > 0 ? os::ERROR_ALREADY_EXISTS : 0;
  // The first call for a free name brings the count to 1 with error 0; a second makes it 2 and
  // reports ERROR_ALREADY_EXISTS.
  ++object.Handles;
  HANDLE h = nextHandle_;
  nextHandle_ += 4;
  namedHandles_[h] = key;
  return h;
}

// Stands for a holder elsewhere: the count rises, but no handle is made. A later hold without
// denial doesn't lift an earlier one.
void SimDesktop::HoldNamedObject(const std::string& name, bool deniedToUs) {
  NamedObject& object = named_[name];
  ++object.Handles;
  object.DeniedToUs = object.DeniedToUs || deniedToUs;
}

// Drops one count, and the name becomes free at zero. An unknown name is ignored.
void SimDesktop::ReleaseNamedObject(const std::string& name) {
  auto it = named_.find(name);
  if (it != named_.end() && --it->second.Handles == 0) named_.erase(it);
}

int SimDesktop::NamedObjectHandles(const std::string& name) const {
  const auto it = named_.find(name);
  return it == named_.end() ? 0 : it->second.Handles;
}

}  // namespace sim
