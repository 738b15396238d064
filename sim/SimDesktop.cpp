#include "SimDesktop.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string_view>

#include "Profile.h"

namespace sim {

namespace {

std::string Upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// Class names compare without regard to the case of A to Z, as the C locale's toupper has it.
// No copies and no library calls: FindWindowA runs this for every window, four times a tick.
constexpr char AsciiUpper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

bool SameText(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  if (a == b) return true;  // the usual case, and a memcmp
  for (std::size_t i = 0; i < a.size(); ++i)
    if (AsciiUpper(a[i]) != AsciiUpper(b[i])) return false;
  return true;
}

bool Contains(const RECT& r, int x, int y) { return x >= r.Left && y >= r.Top && x < r.Right && y < r.Bottom; }

// Records what a window draws; the desktop keeps the last paint of each window.
class RecordingCanvas : public os::Canvas {
 public:
  explicit RecordingCanvas(std::vector<PaintOp>& ops) : ops_(ops) { ops_.clear(); }
  void FillRect(const RECT& r, os::COLORREF color) override { ops_.push_back({PaintOp::Fill, r, {}, false, {}, color}); }
  void DrawEdge(const RECT& r, os::Edge edge) override {
    ops_.push_back({PaintOp::Edge, r, edge == os::Edge::Raised ? "raised" : "sunken", false, {}, 0});
  }
  void DrawText(const RECT& r, std::string_view text, const os::FontDesc& font, bool disabled) override {
    ops_.push_back({PaintOp::Caption, r, std::string(text), disabled, font, font.Color});
  }
  void DrawBitmap(int x, int y, const os::Bitmap& bmp, os::COLORREF transparent) override {
    ops_.push_back({PaintOp::Picture, {x, y, x + bmp.Width, y + bmp.Height}, {}, false, {}, transparent});
  }
  void MarkSolid(const RECT& r) override { ops_.push_back({PaintOp::Solid, r, {}, false, {}, 0}); }

 private:
  std::vector<PaintOp>& ops_;
};

const std::vector<PaintOp> kNoPaint;

}  // namespace

SimDesktop::SimDesktop() {
  sysColors_[os::COLOR_BTNFACE] = 0xF0F0F0;
  os::SetBackend(this);
}

SimDesktop::~SimDesktop() { os::SetBackend(nullptr); }

// ---- Clock ----

void SimDesktop::At(std::uint64_t time, std::function<void()> action) {
  scheduled_.push({std::max(time, now_), seq_++, std::move(action)});
}

void SimDesktop::RunUntil(std::uint64_t time) { RunUntil(time, nullptr); }

void SimDesktop::RunUntil(std::uint64_t time, const std::function<bool()>& done) {
  if (expired_) return;
  if (time > limit_) {
    time = limit_;
  }
  while (!scheduled_.empty() && scheduled_.top().Time <= time) {
    Scheduled next = scheduled_.top();
    scheduled_.pop();
    now_ = std::max(now_, next.Time);
    next.Action();
    if (expired_ || (done && done())) return;
  }
  now_ = std::max(now_, time);
}

void SimDesktop::Expire(const std::string& why) {
  if (expired_) return;
  expired_ = true;
  expiredWhy_ = why;
  // The program is told to end once; every wait after this returns at once.
  quitPosted_ = true;
}

bool SimDesktop::WaitForSomething() {
  if (expired_) return false;
  std::optional<std::uint64_t> next;
  if (!scheduled_.empty()) next = scheduled_.top().Time;
  for (const auto& [key, t] : timers_)
    if (!next || t.Due < *next) next = t.Due;
  if (!next) {
    Expire("nothing left to wait for");
    return false;
  }
  if (*next > limit_) {
    RunUntil(limit_);
    Expire("time limit reached");
    return false;
  }
  RunUntil(*next);
  return !expired_;
}

void SimDesktop::Sleep(DWORD milliseconds) {
  ++sleeps_;
  if (expired_) return;
  if (now_ + milliseconds > limit_) {
    RunUntil(limit_);
    Expire("time limit reached");
    return;
  }
  RunUntil(now_ + milliseconds);
}

// ---- Processes ----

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

void SimDesktop::RegisterProgram(std::string command, NavProgram program) {
  programs_[Upper(std::move(command))] = std::move(program);
}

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

DWORD SimDesktop::StartProgram(const NavProgram& program) {
  DWORD pid = NewProcess(true, program);
  StartNav(processes_[pid]);
  return pid;
}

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

Process* SimDesktop::FindProcess(DWORD pid) {
  auto it = processes_.find(pid);
  return it == processes_.end() ? nullptr : &it->second;
}

const Process* SimDesktop::FindProcess(DWORD pid) const {
  auto it = processes_.find(pid);
  return it == processes_.end() ? nullptr : &it->second;
}

void SimDesktop::EndProcessNow(Process& p, DWORD code) {
  if (!p.Running) return;
  p.Running = false;
  p.ExitCode = code;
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
  if (Process* p = FindProcess(pid)) p->BusyUntil = std::max(p->BusyUntil, now_ + ms);
}

void SimDesktop::NavTakesQuit(Process& p) {
  if (p.QuitTaken || p.Script.IgnoreQuit || !p.IsNav) return;
  p.QuitTaken = true;
  DWORD pid = p.Id;
  At(std::max(now_, p.BusyUntil) + p.Script.QuitDelay, [this, pid] { EndProcess(pid, 0); });
}

void SimDesktop::NavReceives(Process& p, HWND hwnd, UINT msg, WPARAM w, LPARAM l, bool sent) {
  Log(sent ? Event::Sent : Event::Posted, hwnd, msg, w, l);
  if (OnDelivered) OnDelivered(events_.back());
  if (msg == os::WM_QUIT) NavTakesQuit(p);
  if (msg == os::WM_KEYDOWN && sent) {
    ++p.KeyDowns;
    if (p.Script.HangOnKeyDown != 0 && p.KeyDowns == p.Script.HangOnKeyDown) p.BusyUntil = now_ + p.Script.HangMs;
  }
}

// ---- Windows ----

HWND SimDesktop::NewWindow(Window w) {
  w.Handle = nextHwnd_;
  nextHwnd_ += 0x10;
  w.RestoreRect = w.Rect;
  HWND h = w.Handle;
  bool messageOnly = w.MessageOnly;
  windows_[h] = std::move(w);
  if (!messageOnly) {
    z_.insert(z_.begin(), h);
    Raise(h);
  }
  return h;
}

void SimDesktop::RemoveWindow(HWND hwnd) {
  z_.erase(std::remove(z_.begin(), z_.end(), hwnd), z_.end());
  for (auto it = timers_.begin(); it != timers_.end();) {
    if (it->first.first == hwnd)
      it = timers_.erase(it);
    else
      ++it;
  }
  windows_.erase(hwnd);
  if (capture_ == hwnd) capture_ = 0;
  if (foreground_ == hwnd) {
    foreground_ = 0;
    FixForeground();
  }
}

void SimDesktop::Raise(HWND hwnd) {
  auto it = std::find(z_.begin(), z_.end(), hwnd);
  if (it == z_.end()) return;
  z_.erase(it);
  bool top = windows_[hwnd].TopMost;
  // Topmost windows stay above all others; within its band the window goes first.
  auto pos = z_.begin();
  if (!top)
    while (pos != z_.end() && windows_[*pos].TopMost) ++pos;
  z_.insert(pos, hwnd);
}

void SimDesktop::Log(Event::Kind kind, HWND hwnd, UINT msg, WPARAM w, LPARAM l) {
  Event e;
  e.Time = now_;
  e.What = kind;
  e.Window = hwnd;
  e.Msg = msg;
  e.WParam = w;
  e.LParam = l;
  if (const Window* win = GetWindow(hwnd)) e.Rect = win->Rect;
  events_.push_back(e);
}

const Window* SimDesktop::GetWindow(HWND hwnd) const {
  auto it = windows_.find(hwnd);
  return it == windows_.end() ? nullptr : &it->second;
}

Window* SimDesktop::GetWindow(HWND hwnd) {
  auto it = windows_.find(hwnd);
  return it == windows_.end() ? nullptr : &it->second;
}

bool SimDesktop::Own(HWND hwnd) const {
  const Window* w = GetWindow(hwnd);
  return w != nullptr && w->Process == kOwnProcess;
}

HWND SimDesktop::OwnWindow(const std::string& className) const {
  for (const auto& [h, w] : windows_)
    if (w.Process == kOwnProcess && !w.MessageOnly && w.ClassName == className) return h;
  return 0;
}

void SimDesktop::MoveForeign(HWND hwnd, RECT rect) {
  Window* w = GetWindow(hwnd);
  if (w == nullptr) return;
  w->Rect = rect;
  w->RestoreRect = rect;
  w->Minimized = false;
  Log(Event::Moved, hwnd);
}

void SimDesktop::DestroyForeign(HWND hwnd) {
  Window* w = GetWindow(hwnd);
  if (w == nullptr || w->Process == kOwnProcess) return;
  if (Process* p = FindProcess(w->Process)) {
    if (p->Main == hwnd) p->Main = 0;
    if (p->Sub == hwnd) p->Sub = 0;
  }
  Log(Event::Destroyed, hwnd);
  RemoveWindow(hwnd);
}

void SimDesktop::MinimizeForeign(HWND hwnd) { ShowWindow(hwnd, os::SW_MINIMIZE); }

std::vector<Event> SimDesktop::MessagesTo(HWND hwnd) const {
  std::vector<Event> out;
  for (const Event& e : events_)
    if (e.Window == hwnd && (e.What == Event::Sent || e.What == Event::Posted)) out.push_back(e);
  return out;
}

const std::vector<PaintOp>& SimDesktop::LastPaint(HWND hwnd) const {
  auto it = paints_.find(hwnd);
  return it == paints_.end() ? kNoPaint : it->second;
}

void SimDesktop::SetForeground(HWND hwnd) {
  if (foreground_ == hwnd) return;
  foreground_ = hwnd;
  Raise(hwnd);
  if (!Own(hwnd)) Log(Event::Foreground, hwnd);
}

void SimDesktop::FixForeground() {
  // The next visible, not minimised window in z order takes the foreground.
  for (HWND h : z_) {
    const Window& w = windows_[h];
    if (w.Visible && !w.Minimized) {
      SetForeground(h);
      return;
    }
  }
}

void SimDesktop::ForceForeground(HWND hwnd) {
  const Window* w = GetWindow(hwnd);
  if (w != nullptr && w->Visible) SetForeground(hwnd);
}

// ---- Input ----

HWND SimDesktop::WindowAt(int x, int y, int* cx, int* cy) {
  for (HWND h : z_) {
    Window& w = windows_[h];
    if (!w.Visible || w.Minimized || !Contains(w.Rect, x, y)) continue;
    int lx = x - w.Rect.Left - w.BorderWidth, ly = y - w.Rect.Top - w.BorderWidth;
    if (w.Proc != nullptr && w.Layered && !w.Proc->WindowHitTest(lx, ly)) continue;
    *cx = lx;
    *cy = ly;
    return h;
  }
  return 0;
}

void SimDesktop::MouseInput(UINT msg, int x, int y) {
  int cx = 0, cy = 0;
  HWND h = 0;
  if (capture_ != 0 && msg != os::WM_LBUTTONDOWN) {
    if (Window* w = GetWindow(capture_)) {
      h = capture_;
      cx = x - w->Rect.Left - w->BorderWidth;
      cy = y - w->Rect.Top - w->BorderWidth;
    }
  } else {
    h = WindowAt(x, y, &cx, &cy);
  }
  if (h == 0) return;
  if (msg == os::WM_LBUTTONDOWN) {
    // Input always may activate: the tapped window takes the foreground.
    SetForeground(h);
    capture_ = h;
  }
  if (msg == os::WM_LBUTTONUP) capture_ = 0;
  if (Own(h)) {
    queue_.push_back({h, msg, 0, os::MakeMouseLParam(cx, cy)});
  } else {
    Log(Event::Clicked, h, msg, 0, os::MakeMouseLParam(cx, cy));
  }
}

void SimDesktop::Click(int x, int y) {
  MouseDown(x, y);
  MouseUp(x, y);
}

void SimDesktop::MouseDown(int x, int y) { MouseInput(os::WM_LBUTTONDOWN, x, y); }
void SimDesktop::MouseMove(int x, int y) { MouseInput(os::WM_MOUSEMOVE, x, y); }
void SimDesktop::MouseUp(int x, int y) { MouseInput(os::WM_LBUTTONUP, x, y); }

// ---- Boxes ----

void SimDesktop::ConfirmBox() {
  if (openBox_ >= 0) boxConfirmed_ = true;
}

int SimDesktop::MessageBoxA(HWND, const char* text, const char* caption, UINT type) {
  Box box;
  box.Caption = caption != nullptr ? caption : "Error";
  box.Text = text != nullptr ? text : "";
  box.Type = type;
  box.Shown = now_;
  boxes_.push_back(box);
  int index = static_cast<int>(boxes_.size()) - 1;
  int outer = openBox_;
  bool outerConfirmed = boxConfirmed_;
  openBox_ = index;
  boxConfirmed_ = false;
  bool byItself = false;
  if (quitTaken_ || expired_) {
    // The box's loop takes the pending quit after handling one message.
    os::MSG msg;
    if (!expired_ && NextMessage(&msg, true) && msg.message != os::WM_QUIT) DispatchMessageA(&msg);
    byItself = true;
  } else {
    // The user confirms the box once its time has come and it is on top: a box shown above it
    // meanwhile delays that.
    std::optional<std::uint64_t> confirmAt;
    if (boxDelay_) {
      confirmAt = now_ + *boxDelay_;
      boxes_.back().ConfirmAt = confirmAt;
      At(*confirmAt, [] {});
    }
    while (!boxConfirmed_ && !(confirmAt && now_ >= *confirmAt)) {
      os::MSG msg;
      if (NextMessage(&msg, true)) {
        if (msg.message == os::WM_QUIT) {
          // A dialog's loop ends on a quit and leaves it for the loop outside.
          PostQuitMessage(static_cast<int>(msg.wParam));
          quitTaken_ = false;
          byItself = true;
          break;
        }
        DispatchMessageA(&msg);
        continue;
      }
      if (!WaitForSomething()) {
        byItself = true;
        break;
      }
    }
  }
  boxes_[static_cast<std::size_t>(index)].Closed = now_;
  boxes_[static_cast<std::size_t>(index)].ClosedByItself = byItself;
  openBox_ = outer;
  boxConfirmed_ = outerConfirmed;
  return os::IDOK;
}

// ---- Calls on windows ----

HWND SimDesktop::FindWindowA(const char* className, const char* windowName) {
  ++findWindowCalls_;
  const std::string_view wanted = className != nullptr ? std::string_view(className) : std::string_view();
  for (HWND h : z_) {
    const Window& w = windows_[h];
    if (className != nullptr && !SameText(w.ClassName, wanted)) continue;
    if (windowName != nullptr && w.Title != windowName) continue;
    return h;
  }
  return 0;
}

LRESULT SimDesktop::SendMessageA(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  Window* w = GetWindow(hwnd);
  if (w == nullptr) return 0;
  if (w->Process == kOwnProcess) return w->Proc != nullptr ? w->Proc->WindowMessage(hwnd, msg, wParam, lParam) : 0;
  Process* p = FindProcess(w->Process);
  if (p == nullptr || !p->Running) return 0;
  const DWORD pid = p->Id;
  // A sent message waits until the receiving thread answers, or until it ends.
  auto gone = [this, pid, hwnd] {
    const Process* q = FindProcess(pid);
    return q == nullptr || !q->Running || GetWindow(hwnd) == nullptr;
  };
  if (Busy(*p)) {
    RunUntil(p->BusyUntil, gone);
    if (gone()) return 0;
  }
  NavReceives(*p, hwnd, msg, wParam, lParam, true);
  if (Busy(*p)) RunUntil(p->BusyUntil, gone);
  return 0;
}

bool SimDesktop::PostMessageA(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (hwnd == 0) {
    queue_.push_back({0, msg, wParam, lParam});
    return true;
  }
  Window* w = GetWindow(hwnd);
  if (w == nullptr) return false;
  if (w->Process == kOwnProcess) {
    queue_.push_back({hwnd, msg, wParam, lParam});
    return true;
  }
  Process* p = FindProcess(w->Process);
  if (p == nullptr || !p->Running) return false;
  NavReceives(*p, hwnd, msg, wParam, lParam, false);
  return true;
}

bool SimDesktop::MoveWindow(HWND hwnd, int x, int y, int width, int height, bool) {
  Window* w = GetWindow(hwnd);
  if (w == nullptr) return false;
  RECT r{x, y, x + std::max(0, width), y + std::max(0, height)};
  w->Rect = r;
  w->RestoreRect = r;
  w->Minimized = false;
  w->Dirty = true;
  if (w->Process != kOwnProcess) Log(Event::Moved, hwnd);
  return true;
}

bool SimDesktop::GetWindowRect(HWND hwnd, RECT* rect) {
  const Window* w = GetWindow(hwnd);
  if (w == nullptr || w->MessageOnly) return false;
  *rect = w->Rect;
  return true;
}

bool SimDesktop::GetClientRect(HWND hwnd, RECT* rect) {
  const Window* w = GetWindow(hwnd);
  if (w == nullptr) return false;
  int cw = std::max(0, w->Rect.Right - w->Rect.Left - 2 * w->BorderWidth);
  int ch = std::max(0, w->Rect.Bottom - w->Rect.Top - 2 * w->BorderWidth);
  *rect = {0, 0, cw, ch};
  return true;
}

bool SimDesktop::IsIconic(HWND hwnd) {
  const Window* w = GetWindow(hwnd);
  return w != nullptr && w->Minimized;
}

bool SimDesktop::IsWindowVisible(HWND hwnd) {
  const Window* w = GetWindow(hwnd);
  return w != nullptr && w->Visible;
}

bool SimDesktop::ShowWindow(HWND hwnd, int cmdShow) {
  Window* w = GetWindow(hwnd);
  if (w == nullptr || w->MessageOnly) return false;
  bool was = w->Visible;
  switch (cmdShow) {
    case os::SW_HIDE:
      w->Visible = false;
      if (foreground_ == hwnd) {
        foreground_ = 0;
        FixForeground();
      }
      break;
    case os::SW_MINIMIZE:
      if (!w->Minimized) {
        w->RestoreRect = w->Rect;
        w->Rect = {-32000, -32000, -32000 + 160, -32000 + 28};
        w->Minimized = true;
      }
      w->Visible = true;
      if (foreground_ == hwnd) {
        foreground_ = 0;
        FixForeground();
      }
      break;
    case os::SW_RESTORE:
    case os::SW_SHOWNORMAL:
    default:
      if (w->Minimized) {
        w->Rect = w->RestoreRect;
        w->Minimized = false;
      }
      w->Visible = true;
      // Showing a window of the foreground program, or the first window of all, activates it.
      if (cmdShow != os::SW_SHOWNA && (foreground_ == 0 || GetWindow(foreground_) == nullptr ||
                                       GetWindow(foreground_)->Thread == w->Thread))
        SetForeground(hwnd);
      break;
  }
  w = GetWindow(hwnd);
  if (w != nullptr) w->Dirty = true;
  if (w != nullptr && w->Process != kOwnProcess) Log(Event::Shown, hwnd, 0, static_cast<WPARAM>(cmdShow));
  return was;
}

bool SimDesktop::BringWindowToTop(HWND hwnd) {
  if (GetWindow(hwnd) == nullptr) return false;
  Raise(hwnd);
  return true;
}

bool SimDesktop::SetForegroundWindow(HWND hwnd) {
  foregroundRequests_.push_back({now_, hwnd, false});
  Window* w = GetWindow(hwnd);
  if (w == nullptr || !w->Visible || w->MessageOnly) return false;
  DWORD fgThread = 0;
  if (const Window* f = GetWindow(foreground_)) fgThread = f->Thread;
  bool allowed = foreground_ == 0 || fgThread == kOwnThread || lockTimeout_ == 0 ||
                 Attached(kOwnThread, fgThread) || Attached(w->Thread, fgThread);
  if (!allowed) return false;
  SetForeground(hwnd);
  foregroundRequests_.back().Succeeded = true;
  return true;
}

DWORD SimDesktop::GetWindowThreadProcessId(HWND hwnd, DWORD* processId) {
  const Window* w = GetWindow(hwnd);
  if (w == nullptr) {
    if (processId != nullptr) *processId = 0;
    return 0;
  }
  if (processId != nullptr) *processId = w->Process;
  return w->Thread;
}

bool SimDesktop::AttachThreadInput(DWORD idAttach, DWORD idAttachTo, bool attach) {
  ++attachCalls_;
  auto exists = [this](DWORD thread) {
    if (thread == kOwnThread) return true;
    for (const auto& [pid, p] : processes_)
      if (p.Thread == thread && p.Running) return true;
    return false;
  };
  if (attachFails_ || idAttach == idAttachTo || !exists(idAttach) || !exists(idAttachTo)) return false;
  const std::pair<DWORD, DWORD> pair{idAttach, idAttachTo};
  auto it = std::find(attached_.begin(), attached_.end(), pair);
  if (attach) {
    if (it == attached_.end()) attached_.push_back(pair);
    return true;
  }
  if (it == attached_.end()) return false;
  attached_.erase(it);
  return true;
}

bool SimDesktop::Attached(DWORD thread, DWORD to) const {
  return std::find(attached_.begin(), attached_.end(), std::pair<DWORD, DWORD>{thread, to}) != attached_.end();
}

bool SimDesktop::SystemParametersInfoA(UINT action, UINT, void* pvParam, UINT winIni) {
  if (action == os::SPI_GETFOREGROUNDLOCKTIMEOUT) {
    if (pvParam == nullptr) return false;
    std::memcpy(pvParam, &lockTimeout_, sizeof lockTimeout_);
    return true;
  }
  if (action == os::SPI_SETFOREGROUNDLOCKTIMEOUT) {
    lockTimeout_ = static_cast<DWORD>(reinterpret_cast<std::uintptr_t>(pvParam));
    lockChanges_.push_back({now_, lockTimeout_, winIni});
    return true;
  }
  return false;
}

// ---- System ----

bool SimDesktop::GetVersionExA(os::OSVERSIONINFOA* info) {
  *info = version_;
  return true;
}

bool SimDesktop::MessageBeep(UINT type) {
  beeps_.push_back(type);
  return true;
}

os::COLORREF SimDesktop::GetSysColor(int index) {
  auto it = sysColors_.find(index);
  return it == sysColors_.end() ? 0 : it->second;
}

// ---- Processes through the shell ----

bool SimDesktop::ShellExecuteExA(os::SHELLEXECUTEINFOA* info) {
  Launch l;
  l.Time = now_;
  l.cbSize = info->cbSize;
  l.fMask = info->fMask;
  l.hwnd = info->hwnd;
  l.Verb = info->lpVerb != nullptr ? info->lpVerb : "";
  l.File = info->lpFile != nullptr ? info->lpFile : "";
  l.Parameters = info->lpParameters != nullptr ? info->lpParameters : "";
  l.Directory = info->lpDirectory != nullptr ? info->lpDirectory : "";
  l.nShow = info->nShow;
  info->hProcess = 0;
  auto it = programs_.find(Upper(l.File));
  if (it == programs_.end()) {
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

HANDLE SimDesktop::OpenProcess(DWORD, bool, DWORD processId) {
  Process* p = FindProcess(processId);
  if (p == nullptr || !p->Running) return 0;
  HANDLE h = nextHandle_;
  nextHandle_ += 4;
  handles_[h] = processId;
  return h;
}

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
  terminations_.push_back({now_, p.Id, exitCode});
  if (!p.Running) return false;
  EndProcessNow(p, exitCode);
  return true;
}

bool SimDesktop::CloseHandle(HANDLE handle) { return handles_.erase(handle) != 0; }

// ---- Settings files ----

DWORD SimDesktop::GetPrivateProfileStringA(const char* section, const char* key, const char* defaultValue,
                                           char* buffer, DWORD size, const char* fileName) {
  if (buffer == nullptr || size == 0) return 0;
  std::string name = fileName != nullptr ? fileName : "";
  if (name.rfind(".\\", 0) == 0 || name.rfind("./", 0) == 0) name = cwd_ + "/" + name.substr(2);
  std::string value = defaultValue != nullptr ? defaultValue : "";
  std::ifstream in(name, std::ios::binary);
  if (in) {
    std::string file;
    in.seekg(0, std::ios::end);
    file.resize(static_cast<std::size_t>(std::max<std::streamoff>(0, in.tellg())));
    in.seekg(0);
    in.read(file.data(), static_cast<std::streamsize>(file.size()));
    if (auto found = FindProfileValue(file, section != nullptr ? section : "", key != nullptr ? key : ""))
      value = *found;
  }
  std::size_t n = std::min<std::size_t>(value.size(), size - 1);
  std::memcpy(buffer, value.data(), n);
  buffer[n] = '\0';
  return static_cast<DWORD>(n);
}

// ---- The program's own windows, timers and queue ----

HWND SimDesktop::CreateWindowA(const os::WindowParams& params, os::WindowProc* proc) {
  Window w;
  w.ClassName = params.ClassName;
  w.Title = params.Title;
  w.Rect = params.Bounds;
  w.BorderWidth = params.BorderWidth;
  w.Visible = params.Visible && !params.MessageOnly;
  w.TopMost = params.TopMost;
  w.MessageOnly = params.MessageOnly;
  w.Layered = params.Layered;
  w.Alpha = params.Alpha;
  w.ColorKey = params.ColorKey;
  w.KeyColor = params.KeyColor;
  w.AppWindow = params.AppWindow;
  w.Thread = kOwnThread;
  w.Process = kOwnProcess;
  w.Proc = proc;
  w.Dirty = w.Visible;
  return NewWindow(w);
}

bool SimDesktop::DestroyWindow(HWND hwnd) {
  if (!Own(hwnd)) return false;
  queue_.erase(std::remove_if(queue_.begin(), queue_.end(), [hwnd](const os::MSG& m) { return m.hwnd == hwnd; }),
               queue_.end());
  paints_.erase(hwnd);
  RemoveWindow(hwnd);
  return true;
}

bool SimDesktop::InvalidateRect(HWND hwnd) {
  Window* w = GetWindow(hwnd);
  if (w == nullptr) return false;
  w->Dirty = true;
  return true;
}

os::UINT_PTR SimDesktop::SetTimer(HWND hwnd, os::UINT_PTR id, UINT elapse) {
  if (!Own(hwnd)) return 0;
  timers_[{hwnd, id}] = {elapse, now_ + std::max<UINT>(elapse, 1)};
  return id;
}

bool SimDesktop::KillTimer(HWND hwnd, os::UINT_PTR id) { return timers_.erase({hwnd, id}) != 0; }

void SimDesktop::PaintDirty() {
  for (auto& [h, w] : windows_) {
    if (!w.Dirty || w.Proc == nullptr) continue;
    w.Dirty = false;
    if (!w.Visible) continue;
    ++w.Paints;
    RecordingCanvas canvas(paints_[h]);
    w.Proc->WindowPaint(canvas);
  }
}

bool SimDesktop::NextMessage(os::MSG* msg, bool remove) {
  if (!queue_.empty()) {
    *msg = queue_.front();
    if (remove) queue_.erase(queue_.begin());
    if (msg->message == os::WM_QUIT && remove) quitTaken_ = true;
    return true;
  }
  if (quitPosted_) {
    *msg = {0, os::WM_QUIT, 0, 0};
    if (remove) {
      quitPosted_ = false;
      quitTaken_ = true;
    }
    return true;
  }
  PaintDirty();
  auto due = timers_.end();
  for (auto it = timers_.begin(); it != timers_.end(); ++it)
    if (it->second.Due <= now_ && (due == timers_.end() || it->second.Due < due->second.Due)) due = it;
  if (due == timers_.end()) return false;
  *msg = {due->first.first, os::WM_TIMER, due->first.second, 0};
  if (remove) due->second.Due = now_ + std::max<UINT>(due->second.Interval, 1);
  return true;
}

bool SimDesktop::GetMessageA(os::MSG* msg) {
  for (;;) {
    if (NextMessage(msg, true)) return msg->message != os::WM_QUIT;
    if (!WaitForSomething()) {
      *msg = {0, os::WM_QUIT, 0, 0};
      return false;
    }
  }
}

bool SimDesktop::PeekMessageA(os::MSG* msg, bool remove) { return NextMessage(msg, remove); }

LRESULT SimDesktop::DispatchMessageA(const os::MSG* msg) {
  Window* w = GetWindow(msg->hwnd);
  if (w == nullptr || w->Proc == nullptr) return 0;
  return w->Proc->WindowMessage(msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

void SimDesktop::PostQuitMessage(int) { quitPosted_ = true; }

}  // namespace sim
