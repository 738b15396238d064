// The desktop as a whole: set-up, the calls that change several of its parts, system settings and
// monitors.
#include "sim/SimDesktop.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "os/Unicode.h"
#include "sim/Geometry.h"

namespace sim {

namespace {
// ERROR_INVALID_WINDOW_HANDLE: a send to a window that is not there.
constexpr DWORD kInvalidWindowHandle = 1400;
}  // namespace

SimDesktop::SimDesktop() {
  clock_.OnExpire([this] { queue_.PostQuitMessage(); });
  sysColors_[os::COLOR_BTNFACE] = 0xF0F0F0;
  // As the Win32 backend does through its event hook (win32/Restack.cpp): when another program's
  // window takes the foreground, the program's stay-on-top windows re-assert HWND_TOPMOST, once
  // the program next runs.
  windows_.OnForeignForeground([this] {
    if (reassertScheduled_) return;
    reassertScheduled_ = true;
    clock_.At(clock_.Now(), [this] {
      reassertScheduled_ = false;
      std::vector<HWND> onTop;
      for (const Window* w : windows_.ZOrder())
        if (w->Process == kProgramProcess && w->TopMost && w->Visible) onTop.push_back(w->Handle);
      for (auto it = onTop.rbegin(); it != onTop.rend(); ++it) windows_.Raise(*it);
    });
  });
  os::SetBackend(this, this);
}

// Clears both slots whichever desktop filled them, so two desktops must not be alive at once.
SimDesktop::~SimDesktop() { os::SetBackend(nullptr, nullptr); }

// ---- Windows of any process ----

std::vector<HWND> SimDesktop::ZOrder() const {
  std::vector<HWND> order;
  for (const Window* w : windows_.ZOrder()) order.push_back(w->Handle);
  return order;
}

// Moves a window from outside the program and logs the move only when Place reports success. Moves
// is not counted here.
void SimDesktop::MoveForeign(HWND hwnd, RECT rect) {
  if (windows_.Place(hwnd, rect)) windows_.Log(Event::Moved, hwnd);
}

void SimDesktop::Minimize(HWND hwnd) {
  Window* w = windows_.Get(hwnd);
  // The Win32 backend refuses the system's minimise command for such a window.
  if (w == nullptr || w->MessageOnly || w->NoMinimize) return;
  const WindowShape before = ShapeOf(*w);
  windows_.Show(hwnd, os::SW_MINIMIZE);
  queue_.MarkDirty(*w);
  if (w->Process == kProgramProcess) queue_.WindowChanged(hwnd, before, false);
}

void SimDesktop::Impose(HWND hwnd, RECT rect) {
  Window* w = windows_.Get(hwnd);
  if (w == nullptr) return;
  const WindowShape before = ShapeOf(*w);
  windows_.Place(hwnd, rect);
  queue_.MarkDirty(*w);
  if (w->Process == kProgramProcess) queue_.WindowChanged(hwnd, before, false);
}

// A move, a show or a raise of another thread's window is handled by that thread, and the synchronous
// calls wait for it: a hung program holds the caller for its hang. SetWindowPos with
// SWP_ASYNCWINDOWPOS posts the request instead ("the system posts the request to the thread that
// owns the window. This prevents the calling thread from blocking", the SetWindowPos page), and
// so does ShowWindowAsync ("posts a show-window event to the message queue of the given window",
// its page). SetForegroundWindow of a window whose thread is busy with an activation waits for it
// too: Windows documents no such wait, but Wine 8 held the caller for as long as the program took
// to handle the activation a raise had begun (measured with velto.exe), and the stricter rule is
// the one modelled. It did not wait for a program hung otherwise. (Called from the foreground
// thread, Wine's also waited for the activation the call itself began; that is not modelled, and
// neither is the activation of SetWindowPos without SWP_NOACTIVATE.)
bool SimDesktop::WaitsForOtherThread(HWND hwnd) {
  const Window* w = windows_.Get(hwnd);
  if (w == nullptr) return false;
  if (w->Process != kProgramProcess) processes_.WaitForThread(w->Process);
  return windows_.Get(hwnd) != nullptr;
}

// A change made from a scheduled event is another program's (or the user's): the program's window
// hears of it when the program next retrieves messages. Its own calls tell it at once.
bool SimDesktop::MoveWindow(HWND hwnd, int x, int y, int width, int height, bool) {
  if (!WaitsForOtherThread(hwnd)) return false;
  return Move(hwnd, x, y, width, height);
}

bool SimDesktop::Move(HWND hwnd, int x, int y, int width, int height) {
  Window* w = windows_.Get(hwnd);
  if (w == nullptr) return false;
  const WindowShape before = ShapeOf(*w);
  RECT r{x, y, FarEdge(x, width), FarEdge(y, height)};
  if (r != w->Rect) ++w->Moves;
  windows_.Place(hwnd, r);
  queue_.MarkDirty(*w);
  if (w->Process != kProgramProcess)
    windows_.Log(Event::Moved, hwnd);
  else
    queue_.WindowChanged(hwnd, before, !clock_.InEvent());
  return true;
}

bool SimDesktop::ShowWindow(HWND hwnd, int cmdShow) {
  if (!WaitsForOtherThread(hwnd)) return false;
  return Show(hwnd, cmdShow);
}

bool SimDesktop::ShowWindowAsync(HWND hwnd, int cmdShow) {
  const Window* w = windows_.Get(hwnd);
  if (w == nullptr || w->MessageOnly) return false;
  if (w->Process == kProgramProcess) {
    Show(hwnd, cmdShow);
  } else {
    processes_.WhenAnswering(w->Process, [this, hwnd, cmdShow] { Show(hwnd, cmdShow); });
  }
  return true;
}

bool SimDesktop::Show(HWND hwnd, int cmdShow) {
  Window* w = windows_.Get(hwnd);
  if (w == nullptr || w->MessageOnly) return false;
  const WindowShape before = ShapeOf(*w);
  const bool was = windows_.Show(hwnd, cmdShow);
  queue_.MarkDirty(*w);
  if (w->Process == kProgramProcess) queue_.WindowChanged(hwnd, before, !clock_.InEvent());
  return was;
}

bool SimDesktop::GetWindowRect(HWND hwnd, RECT* rect) {
  if (Window* w = windows_.Get(hwnd)) ++w->Queries;
  return windows_.GetWindowRect(hwnd, rect);
}

bool SimDesktop::IsIconic(HWND hwnd) {
  Window* w = windows_.Get(hwnd);
  if (w != nullptr) ++w->Queries;
  return w != nullptr && w->Minimized;
}

bool SimDesktop::IsWindowVisible(HWND hwnd) {
  const Window* w = windows_.Get(hwnd);
  return w != nullptr && w->Visible;
}

bool SimDesktop::BringWindowToTop(HWND hwnd) {
  if (!WaitsForOtherThread(hwnd)) return false;
  windows_.Raise(hwnd);
  return true;
}

bool SimDesktop::CaretChange(HWND hwnd, bool changed) {
  const Window* w = windows_.Get(hwnd);
  if (changed && caretEventsTold_ && caretWatch_.Changed != nullptr && w != nullptr && w->Thread == caretWatch_.Thread)
    queue_.EventIsDue({0, 0, &SimDesktop::CaretHeard, reinterpret_cast<std::uintptr_t>(this)});
  return changed;
}

void SimDesktop::CaretHeard(HWND, UINT, std::uintptr_t desk, LRESULT) {
  const CaretWatch& watch = reinterpret_cast<SimDesktop*>(desk)->caretWatch_;
  if (watch.Changed != nullptr) watch.Changed(watch.Data);
}

bool SimDesktop::SetForegroundWindow(HWND hwnd) {
  const Window* target = windows_.Get(hwnd);
  if (target != nullptr && target->Process != kProgramProcess && processes_.Activating(target->Process))
    WaitsForOtherThread(hwnd);
  const HWND before = windows_.Foreground();
  const bool r = windows_.SetForegroundWindow(hwnd);
  const Window* w = windows_.Get(hwnd);
  if (r && before != hwnd && w != nullptr && w->Process != kProgramProcess) processes_.Activated(w->Process);
  return r;
}

// An unknown window gives 0 for both thread and process; processId may be null when only the
// thread is wanted.
DWORD SimDesktop::GetWindowThreadProcessId(HWND hwnd, DWORD* processId) {
  const Window* w = windows_.Get(hwnd);
  if (w == nullptr) {
    if (processId != nullptr) *processId = 0;
    return 0;
  }
  if (processId != nullptr) *processId = w->Process;
  return w->Thread;
}

bool SimDesktop::AttachThreadInput(DWORD idAttach, DWORD idAttachTo, bool attach) {
  // UIPI: no attaching to a thread of a higher integrity level ("Access Denied").
  if (processes_.ThreadAboveProgram(idAttach) || processes_.ThreadAboveProgram(idAttachTo)) {
    processes_.SetLastError(os::ERROR_ACCESS_DENIED);
    return false;
  }
  return windows_.AttachThreadInput(idAttach, idAttachTo, attach,
                                    [this](DWORD thread) { return processes_.ThreadRuns(thread); });
}

// ---- The program's own windows ----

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
  w.NoActivate = params.NoActivate;
  w.NoMinimize = params.NoMinimize;
  w.NoMove = params.NoMove;
  w.NoTouchGestures = !params.TouchGestures && !params.MessageOnly;
  if (w.NoTouchGestures) {
    // As the Win32 backend opts out: the property from the start, and the feedback off where
    // the system has the call (the gesture query is answered in SendMessageA).
    w.Props[os::kPenServiceProperty] = os::kNoTouchGestures;
    if (HasFeedbackSetting())
      w.FeedbackOff = {FEEDBACK_TOUCH_CONTACTVISUALIZATION, FEEDBACK_TOUCH_TAP, FEEDBACK_TOUCH_DOUBLETAP,
                       FEEDBACK_TOUCH_PRESSANDHOLD, FEEDBACK_TOUCH_RIGHTTAP};
  }
  w.Thread = kProgramThread;
  w.Process = kProgramProcess;
  w.Proc = proc;
  const bool visible = w.Visible;
  HWND h = windows_.Add(std::move(w));
  if (visible) queue_.MarkDirty(*windows_.Get(h));
  return h;
}

// Only the program's own windows can be destroyed here. The queue is told to forget the handle
// first, while the window still exists, and only then is the window removed.
bool SimDesktop::DestroyWindow(HWND hwnd) {
  if (!windows_.Own(hwnd)) return false;
  queue_.Forget(hwnd);
  windows_.Remove(hwnd);
  return true;
}

bool SimDesktop::SetWindowNoActivate(HWND hwnd, bool noActivate) {
  if (!windows_.Own(hwnd)) return false;
  windows_.Get(hwnd)->NoActivate = noActivate;
  return true;
}

bool SimDesktop::IsWindowTopMost(HWND hwnd) {
  const Window* w = windows_.Get(hwnd);
  return w != nullptr && w->TopMost;
}

bool SimDesktop::SetWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags) {
  const Window* w = windows_.Get(hwnd);
  if (w == nullptr || w->MessageOnly) return false;
  if (w->Process != kProgramProcess) {
    // Of all the order, only the top of its band is needed for another program's window.
    if ((flags & os::SWP_NOZORDER) == 0 && insertAfter != os::HWND_TOP) return false;
    if ((flags & os::SWP_ASYNCWINDOWPOS) != 0) {
      processes_.WhenAnswering(w->Process, [this, hwnd, insertAfter, x, y, cx, cy, flags] {
        Place(hwnd, insertAfter, x, y, cx, cy, flags);
      });
      return true;
    }
    if (!WaitsForOtherThread(hwnd)) return false;
  }
  Place(hwnd, insertAfter, x, y, cx, cy, flags);
  return true;
}

void SimDesktop::Place(HWND hwnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags) {
  Window* w = windows_.Get(hwnd);
  if (w == nullptr) return;
  if ((flags & (os::SWP_NOMOVE | os::SWP_NOSIZE)) != (os::SWP_NOMOVE | os::SWP_NOSIZE)) {
    const RECT& r = w->Rect;
    const bool keepPlace = (flags & os::SWP_NOMOVE) != 0, keepSize = (flags & os::SWP_NOSIZE) != 0;
    Move(hwnd, keepPlace ? r.Left : x, keepPlace ? r.Top : y,
         keepSize ? static_cast<int>(static_cast<long long>(r.Right) - r.Left) : cx,
         keepSize ? static_cast<int>(static_cast<long long>(r.Bottom) - r.Top) : cy);
  }
  // "SWP_HIDEWINDOW: Hides the window", "SWP_SHOWWINDOW: Displays the window" (of SetWindowPos).
  if ((flags & os::SWP_HIDEWINDOW) != 0) Show(hwnd, os::SW_HIDE);
  if ((flags & os::SWP_SHOWWINDOW) != 0) Show(hwnd, os::SW_SHOWNA);
  w = windows_.Get(hwnd);
  if (w == nullptr || (flags & os::SWP_NOZORDER) != 0) return;
  // Other places in the order are not needed here; the window stays where it is.
  const WindowShape before = ShapeOf(*w);
  if (insertAfter == os::HWND_TOPMOST) {
    w->TopMost = true;
    windows_.Raise(hwnd);
  } else if (insertAfter == os::HWND_NOTOPMOST) {
    // "Places the window above all non-topmost windows (that is, behind all topmost windows)"
    // (of SetWindowPos): it leaves the stay-on-top band.
    w->TopMost = false;
  } else if (insertAfter == os::HWND_TOP) {
    windows_.Raise(hwnd);
  }
  if (w->Process == kProgramProcess && before.TopMost != w->TopMost)
    queue_.WindowChanged(hwnd, before, !clock_.InEvent());
}

// ---- Messages to any window ----

// A character between a sender and a window of different kinds is converted by the system,
// through the ANSI code page: a character the page lacks reaches an ANSI window as '?'.
WPARAM SimDesktop::CharAsReceived(const Window& w, UINT msg, WPARAM wParam, bool wide) const {
  // Only WM_CHAR carries a character in wParam that needs converting; wide tells which kind of
  // call sent it. Between sender and window of the same kind it passes unchanged.
  if (msg != os::WM_CHAR || wide == w.Unicode) return wParam;
  // For example, 0x2026 sent by a wide call reaches an ANSI window as 0x85, and the byte 0x85 sent
  // by an ANSI call reaches a Unicode window as 0x2026.
  if (wide) return WideToAnsi(static_cast<char16_t>(wParam & 0xFFFF)).value_or('?');
  return AnsiToWide(static_cast<unsigned char>(wParam & 0xFF));
}

HWND SimDesktop::FindWindowW(const char16_t* className, const char16_t* windowName) {
  return windows_.FindWindowW(className, windowName);
}

bool SimDesktop::IsWindowUnicode(HWND hwnd) {
  const Window* w = windows_.Get(hwnd);
  return w != nullptr && w->Unicode;
}

LRESULT SimDesktop::SendMessageA(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (OnSend) OnSend(hwnd, msg, wParam, lParam);
  Window* w = windows_.Get(hwnd);
  if (w == nullptr) return 0;
  wParam = CharAsReceived(*w, msg, wParam, false);
  if (w->Process == kProgramProcess) {
    // The Win32 backend answers the gesture query for the window, as it was made.
    if (msg == os::WM_TABLET_QUERYSYSTEMGESTURESTATUS && !w->MessageOnly)
      return w->NoTouchGestures ? static_cast<LRESULT>(os::kNoTouchGestures) : 0;
    if (msg == os::WM_SYSCOMMAND) {
      windows_.SysCommand(hwnd, wParam);
      return 0;
    }
    return w->Proc != nullptr ? w->Proc->WindowMessage(hwnd, msg, wParam, lParam) : 0;
  }
  if (Blocked(*w)) return 0;
  processes_.Send(*w, msg, wParam, lParam);
  return 0;
}

bool SimDesktop::SendMessageCallbackA(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, os::SENDASYNCPROC callback,
                                      std::uintptr_t data) {
  return SendWithCallback(hwnd, msg, wParam, lParam, callback, data, false);
}

bool SimDesktop::SendMessageCallbackW(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, os::SENDASYNCPROC callback,
                                      std::uintptr_t data) {
  return SendWithCallback(hwnd, msg, wParam, lParam, callback, data, true);
}

bool SimDesktop::SendWithCallback(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, os::SENDASYNCPROC callback,
                                  std::uintptr_t data, bool wide) {
  if (OnSend) OnSend(hwnd, msg, wParam, lParam);
  Window* w = windows_.Get(hwnd);
  if (w == nullptr) {
    processes_.SetLastError(kInvalidWindowHandle);
    return false;
  }
  wParam = CharAsReceived(*w, msg, wParam, wide);
  if (w->Process == kProgramProcess) {
    if (msg == os::WM_SYSCOMMAND) windows_.SysCommand(hwnd, wParam);
    const LRESULT r =
        msg != os::WM_SYSCOMMAND && w->Proc != nullptr ? w->Proc->WindowMessage(hwnd, msg, wParam, lParam) : 0;
    if (callback != nullptr) callback(hwnd, msg, data, r);
    return true;
  }
  if (Blocked(*w)) return processes_.UipiOf(*w) == Uipi::Dropped;
  processes_.SendWithCallback(*w, msg, wParam, lParam, callback, data);
  return true;
}

bool SimDesktop::Blocked(const Window& w) {
  switch (processes_.UipiOf(w)) {
    case Uipi::Passes: return false;
    case Uipi::Refused: processes_.SetLastError(os::ERROR_ACCESS_DENIED); return true;
    case Uipi::Dropped: return true;
  }
  return false;
}

bool SimDesktop::PostMessageA(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (hwnd == 0) {
    queue_.Post(0, msg, wParam, lParam);
    return true;
  }
  Window* w = windows_.Get(hwnd);
  if (w == nullptr) return false;
  if (w->Process == kProgramProcess) {
    queue_.Post(hwnd, msg, wParam, lParam);
    return true;
  }
  if (Blocked(*w)) return processes_.UipiOf(*w) == Uipi::Dropped;
  return processes_.Post(*w, msg, wParam, lParam);
}

// ---- Whose rules, and the session ----

void SimDesktop::SetProfile(DesktopProfile p) {
  windows_.SetProfile(p);
  // timeBeginPeriod: "Windows 10, version 2004 ... no longer affects global timer resolution":
  // a process that never asks keeps the default tick of about 15.6 ms, here 16.
  clock_.SetTick(p == DesktopProfile::Windows ? 16 : 1);
}

int SimDesktop::Flashes(HWND hwnd) const {
  int n = 0;
  for (const Event& e : windows_.Events()) n += e.What == Event::Flashed && e.Window == hwnd ? 1 : 0;
  return n;
}

void SimDesktop::LockSession() { windows_.SetSessionLocked(true); }

void SimDesktop::UnlockSession() {
  windows_.SetSessionLocked(false);
  Broadcast(os::WM_WTSSESSION_CHANGE, os::WTS_SESSION_UNLOCK, 1);
}

bool SimDesktop::SystemParametersInfoA(UINT action, UINT, void* pvParam, UINT winIni) {
  if (!windows_.SystemParametersInfoA(action, pvParam, winIni)) return false;
  if (action == os::SPI_SETFOREGROUNDLOCKTIMEOUT && (winIni & os::SPIF_SENDCHANGE) != 0 &&
      windows_.GetProfile() == DesktopProfile::Windows) {
    // SPIF_SENDCHANGE broadcasts WM_SETTINGCHANGE to every top-level window and waits for each
    // (SystemParametersInfo): one that does not answer holds the call until it does.
    const std::uint64_t from = clock_.Now();
    clock_.RunUntil(processes_.AllAnsweredAt());
    windows_.HeldLastChange(clock_.Now() - from);
  }
  return true;
}

// ---- System ----

bool SimDesktop::GetVersionExA(os::OSVERSIONINFOA* info) {
  *info = version_;
  return true;
}

os::HKL SimDesktop::GetKeyboardLayout(DWORD threadId) {
  if (threadId == 0 || threadId == kOwnThread) return kLayoutUs;
  const Process* p = processes_.FindByThread(threadId);
  return p != nullptr && p->Running ? p->Script.KeyboardLayout : 0;
}

namespace {

// Bytes 0x80 to 0xFF of the two code pages, as Windows maps them (a byte the page leaves
// undefined maps to the code point of the same number).
constexpr char16_t kWestern[128] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160, 0x2039, 0x0152,
    0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x02DC, 0x2122,
    0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178, 0x00A0, 0x00A1, 0x00A2, 0x00A3, 0x00A4, 0x00A5, 0x00A6,
    0x00A7, 0x00A8, 0x00A9, 0x00AA, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x00AF, 0x00B0, 0x00B1, 0x00B2, 0x00B3,
    0x00B4, 0x00B5, 0x00B6, 0x00B7, 0x00B8, 0x00B9, 0x00BA, 0x00BB, 0x00BC, 0x00BD, 0x00BE, 0x00BF, 0x00C0,
    0x00C1, 0x00C2, 0x00C3, 0x00C4, 0x00C5, 0x00C6, 0x00C7, 0x00C8, 0x00C9, 0x00CA, 0x00CB, 0x00CC, 0x00CD,
    0x00CE, 0x00CF, 0x00D0, 0x00D1, 0x00D2, 0x00D3, 0x00D4, 0x00D5, 0x00D6, 0x00D7, 0x00D8, 0x00D9, 0x00DA,
    0x00DB, 0x00DC, 0x00DD, 0x00DE, 0x00DF, 0x00E0, 0x00E1, 0x00E2, 0x00E3, 0x00E4, 0x00E5, 0x00E6, 0x00E7,
    0x00E8, 0x00E9, 0x00EA, 0x00EB, 0x00EC, 0x00ED, 0x00EE, 0x00EF, 0x00F0, 0x00F1, 0x00F2, 0x00F3, 0x00F4,
    0x00F5, 0x00F6, 0x00F7, 0x00F8, 0x00F9, 0x00FA, 0x00FB, 0x00FC, 0x00FD, 0x00FE, 0x00FF,
};
// Laid out like kWestern, by byte minus 0x80, so both tables must keep exactly 128 entries in byte
// order.
constexpr char16_t kCentralEuropean[128] = {
    0x20AC, 0x0081, 0x201A, 0x0083, 0x201E, 0x2026, 0x2020, 0x2021, 0x0088, 0x2030, 0x0160, 0x2039, 0x015A,
    0x0164, 0x017D, 0x0179, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x0098, 0x2122,
    0x0161, 0x203A, 0x015B, 0x0165, 0x017E, 0x017A, 0x00A0, 0x02C7, 0x02D8, 0x0141, 0x00A4, 0x0104, 0x00A6,
    0x00A7, 0x00A8, 0x00A9, 0x015E, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x017B, 0x00B0, 0x00B1, 0x02DB, 0x0142,
    0x00B4, 0x00B5, 0x00B6, 0x00B7, 0x00B8, 0x0105, 0x015F, 0x00BB, 0x013D, 0x02DD, 0x013E, 0x017C, 0x0154,
    0x00C1, 0x00C2, 0x0102, 0x00C4, 0x0139, 0x0106, 0x00C7, 0x010C, 0x00C9, 0x0118, 0x00CB, 0x011A, 0x00CD,
    0x00CE, 0x010E, 0x0110, 0x0143, 0x0147, 0x00D3, 0x00D4, 0x0150, 0x00D6, 0x00D7, 0x0158, 0x016E, 0x00DA,
    0x0170, 0x00DC, 0x00DD, 0x0162, 0x00DF, 0x0155, 0x00E1, 0x00E2, 0x0103, 0x00E4, 0x013A, 0x0107, 0x00E7,
    0x010D, 0x00E9, 0x0119, 0x00EB, 0x011B, 0x00ED, 0x00EE, 0x010F, 0x0111, 0x0144, 0x0148, 0x00F3, 0x00F4,
    0x0151, 0x00F6, 0x00F7, 0x0159, 0x016F, 0x00FA, 0x0171, 0x00FC, 0x00FD, 0x0163, 0x02D9,
};

}  // namespace

// The lower half is the same in both pages. Above it the byte indexes the table: 0x85 - 0x80 = 5,
// which holds 0x2026. Code page 1250 selects kCentralEuropean; any other value selects kWestern.
char16_t SimDesktop::AnsiToWide(unsigned char byte) const {
  if (byte < 0x80) return byte;
  return (ansiCodePage_ == 1250 ? kCentralEuropean : kWestern)[byte - 0x80];
}

// Searches AnsiToWide backwards, so the two directions agree for whichever page is set. Returns
// nullopt for a character the page lacks, and the callers choose the replacement.
std::optional<unsigned char> SimDesktop::WideToAnsi(char16_t wide) const {
  if (wide < 0x80) return static_cast<unsigned char>(wide);
  // The counter is an int because an unsigned char would wrap from 0xFF to 0 and the loop would
  // never end.
  for (int b = 0x80; b <= 0xFF; ++b)
    if (AnsiToWide(static_cast<unsigned char>(b)) == wide) return static_cast<unsigned char>(b);
  return std::nullopt;
}

// The ANSI code page only, one byte a character, as the single-byte pages are; always without
// look-alikes (WC_NO_BEST_FIT_CHARS).
int SimDesktop::WideCharToMultiByte(UINT codePage, DWORD, const char16_t* wide, int wideChars, char* bytes,
                                    int byteCount, const char* defaultChar, bool* usedDefaultChar) {
  // The length must be given: a negative count, which Windows takes to mean a terminated string,
  // is refused with 0. No terminator is added to the output.
  if (codePage != os::CP_ACP || wide == nullptr || wideChars < 0) return 0;
  if (usedDefaultChar != nullptr) *usedDefaultChar = false;
  // A byteCount of 0 asks for the size needed. As each char16_t gives one byte, that is wideChars
  // itself. Nothing is converted, so usedDefaultChar stays false here even if the text has
  // characters the page lacks.
  if (byteCount == 0) return wideChars;
  // A buffer too small for the whole text gets nothing written, not a part of it.
  if (byteCount < wideChars) return 0;
  for (int i = 0; i < wideChars; ++i) {
    const std::optional<unsigned char> b = WideToAnsi(wide[i]);
    // Once set, the flag stays set for the rest of the text, so it tells whether at least one
    // character was replaced. Each half of a surrogate pair is looked up, and replaced, on its
    // own.
    if (!b && usedDefaultChar != nullptr) *usedDefaultChar = true;
    bytes[i] = b ? static_cast<char>(*b) : (defaultChar != nullptr ? *defaultChar : '?');
  }
  return wideChars;
}

// The way back, with the same conventions: wideChars of 0 asks for the length, a short buffer
// gives 0 with nothing written, and the length must be given. It has no replacement character,
// because every byte maps to something in either table.
int SimDesktop::MultiByteToWideChar(UINT codePage, DWORD, const char* bytes, int byteCount, char16_t* wide,
                                    int wideChars) {
  if (codePage != os::CP_ACP || bytes == nullptr || byteCount < 0) return 0;
  if (wideChars == 0) return byteCount;
  if (wide == nullptr || wideChars < byteCount) return 0;
  for (int i = 0; i < byteCount; ++i) wide[i] = AnsiToWide(static_cast<unsigned char>(bytes[i]));
  return byteCount;
}

// Makes no sound; the type is recorded in the order of the calls.
bool SimDesktop::MessageBeep(UINT type) {
  beeps_.push_back(type);
  return true;
}

os::COLORREF SimDesktop::GetSysColor(int index) {
  // Uses find so that asking for an unknown colour does not add an entry for it.
  auto it = sysColors_.find(index);
  return it == sysColors_.end() ? 0 : it->second;
}

// ---- Monitors ----

namespace {

// A monitor's handle is this value plus its index in monitors_, so 0 is left to mean no monitor.
// Handles stay valid only as long as the order of monitors_ does not change.
constexpr os::HMONITOR kFirstMonitor = 0x20001;

// How far apart two rectangles are along one axis; 0 where they overlap.
std::int64_t Gap(std::int32_t aFrom, std::int32_t aTo, std::int32_t bFrom, std::int32_t bTo) {
  return std::max<std::int64_t>({0, std::int64_t{bFrom} - aTo, std::int64_t{aFrom} - bTo});
}

// The length two spans have in common: for 0..100 and 60..200 it is 100 - 60 = 40. Spans that only
// touch, or lie apart, give 0.
std::int64_t Overlap(std::int32_t aFrom, std::int32_t aTo, std::int32_t bFrom, std::int32_t bTo) {
  return std::max<std::int64_t>(0, std::int64_t{std::min(aTo, bTo)} - std::max(aFrom, bFrom));
}

}  // namespace

void SimDesktop::AddMonitor(RECT monitor, RECT work) {
  os::MONITORINFO m;
  m.rcMonitor = monitor;
  m.rcWork = work;
  m.dwFlags = monitors_.empty() ? os::MONITORINFOF_PRIMARY : 0;
  monitors_.push_back(m);
  monitorDpi_.push_back(0);
}

bool SimDesktop::GetDpiForMonitor(os::HMONITOR monitor, UINT* dpi) {
  const bool has = version_.dwMajorVersion > 6 || (version_.dwMajorVersion == 6 && version_.dwMinorVersion >= 3);
  if (!has || dpi == nullptr || monitor < kFirstMonitor || monitor - kFirstMonitor >= monitors_.size()) return false;
  const UINT own = monitorDpi_[monitor - kFirstMonitor];
  switch (dpiAwareness_) {
    case DpiAwareness::Unaware: *dpi = 96; break;
    case DpiAwareness::System: *dpi = systemDpi_; break;
    case DpiAwareness::PerMonitor: *dpi = own != 0 ? own : systemDpi_; break;
  }
  return true;
}

UINT SimDesktop::GetDpiForSystem() { return dpiAwareness_ == DpiAwareness::Unaware ? 96 : systemDpi_; }

void SimDesktop::SetMonitorDpi(std::size_t index, UINT dpi) {
  monitorDpi_.at(index) = dpi;
  if (dpiAwareness_ != DpiAwareness::PerMonitor) return;
  // Handled at the next look at the queue, like the system's other announcements.
  Broadcast(os::WM_DPICHANGED, (static_cast<os::WPARAM>(dpi) << 16) | dpi, 0);
}

os::HMONITOR SimDesktop::MonitorFromRect(const RECT* rect, DWORD flags) {
  if (rect == nullptr || monitors_.empty()) return 0;
  // The largest common area wins; without any, the nearest (sum of the gaps along both axes).
  std::size_t best = 0;
  std::uint64_t bestArea = 0;  // two spans of up to 2^32 each: the product fits unsigned
  for (std::size_t i = 0; i < monitors_.size(); ++i) {
    const RECT& m = monitors_[i].rcMonitor;
    const std::uint64_t area = static_cast<std::uint64_t>(Overlap(rect->Left, rect->Right, m.Left, m.Right)) *
                               static_cast<std::uint64_t>(Overlap(rect->Top, rect->Bottom, m.Top, m.Bottom));
    // Strictly greater, so of two monitors sharing equal areas with the rectangle the one added
    // first wins.
    if (area > bestArea) {
      best = i;
      bestArea = area;
    }
  }
  // From here on no monitor shares an area with the rectangle, and the flags decide. Flags other
  // than the two tested below mean the nearest monitor.
  if (bestArea > 0) return kFirstMonitor + best;
  if (flags == os::MONITOR_DEFAULTTONULL) return 0;
  if (flags == os::MONITOR_DEFAULTTOPRIMARY) return kFirstMonitor;
  // A sum of two gaps is far below INT64_MAX, so the first monitor always replaces this start
  // value. Ties again go to the earlier monitor.
  std::int64_t nearest = INT64_MAX;
  for (std::size_t i = 0; i < monitors_.size(); ++i) {
    const RECT& m = monitors_[i].rcMonitor;
    const std::int64_t gap =
        Gap(rect->Left, rect->Right, m.Left, m.Right) + Gap(rect->Top, rect->Bottom, m.Top, m.Bottom);
    if (gap < nearest) {
      nearest = gap;
      best = i;
    }
  }
  return kFirstMonitor + best;
}

bool SimDesktop::GetMonitorInfoA(os::HMONITOR monitor, os::MONITORINFO* info) {
  // The lower bound is tested before the subtraction, so that the index cannot wrap. With two
  // monitors 0x20001 and 0x20002 are accepted, while 0x20003 gives index 2 and is refused.
  if (info == nullptr || monitor < kFirstMonitor || monitor - kFirstMonitor >= monitors_.size()) return false;
  *info = monitors_[monitor - kFirstMonitor];
  return true;
}

}  // namespace sim
