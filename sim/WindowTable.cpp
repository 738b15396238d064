// The window table: z order, the foreground and its rules, and the calls that read or place windows.
#include "sim/WindowTable.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "os/Unicode.h"
#include "os/desktop/DesktopApi.h"
#include "sim/Geometry.h"

namespace sim {

namespace {

// Class names compare without regard to the case of A to Z, as the C locale's toupper has it.
// No copies and no library calls: FindWindowW runs this for every window, four times a tick.
constexpr char16_t AsciiUpper(char16_t c) {
  return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - u'a' + u'A') : c;
}

// The offset can fall on an address that is not a multiple of eight, so the bytes are copied out
// with memcpy instead of read through a cast pointer.
std::uint64_t Word(const char* bytes, std::size_t at) {
  std::uint64_t w;
  std::memcpy(&w, bytes + at, sizeof w);
  return w;
}

// The word loop can only prove equality. A difference there may be one of case alone, so it falls
// through to the loop that folds each character.
bool SameText(std::u16string_view a, std::u16string_view b) {
  const std::size_t n = a.size();
  if (n != b.size()) return false;
  const std::size_t bytes = n * sizeof(char16_t);
  // Under eight bytes, that is up to three characters, bytes - 8 would wrap round to a huge
  // offset, so short names go straight to the character loop.
  if (bytes >= 8) {
    // Equal as they stand is the usual case: eight bytes at a time, the last eight overlapping the
    // ones before, and no memcmp, which a fuzzer intercepts and records on every call.
    const char* pa = reinterpret_cast<const char*>(a.data());
    const char* pb = reinterpret_cast<const char*>(b.data());
    bool same = true;
    // Five characters are 10 bytes: the first step reads bytes 0 to 7, the second min(8, 2) = 2,
    // so bytes 2 to 9, and nothing past the end is read.
    for (std::size_t i = 0; same && i < bytes; i += 8)
      same = Word(pa, std::min(i, bytes - 8)) == Word(pb, std::min(i, bytes - 8));
    if (same) return true;
  }
  for (std::size_t i = 0; i < n; ++i)
    if (AsciiUpper(a[i]) != AsciiUpper(b[i])) return false;
  return true;
}

}  // namespace

HWND WindowTable::Add(Window w) {
  w.Handle = nextHwnd_;
  nextHwnd_ += kHwndStep;
  w.RestoreRect = w.Rect;
  w.ClassNameW = os::Utf16Of(w.ClassName);
  HWND h = w.Handle;
  Window& stored = windows_[h] = std::move(w);
  byHandle_.push_back(&stored);
  if (!stored.MessageOnly && stored.Parent == 0) {
    z_.insert(z_.begin(), &stored);
    Raise(h);
  }
  return h;
}

void WindowTable::Remove(HWND hwnd) {
  z_.erase(std::remove_if(z_.begin(), z_.end(), [hwnd](const Window* w) { return w->Handle == hwnd; }), z_.end());
  if (Window* w = Get(hwnd)) byHandle_[(w->Handle - kFirstHwnd) / kHwndStep] = nullptr;
  windows_.erase(hwnd);
  if (capture_ == hwnd) capture_ = 0;
  if (sizeMove_ == hwnd) sizeMove_ = 0;
  if (foreground_ == hwnd) {
    foreground_ = 0;
    FixForeground();
  }
}

void WindowTable::SysCommand(HWND hwnd, WPARAM command) {
  const Window* w = Get(hwnd);
  const WPARAM code = command & 0xFFF0;
  if (w == nullptr || w->MessageOnly || w->NoMove || (code != os::SC_MOVE && code != os::SC_SIZE)) return;
  sizeMove_ = hwnd;
  capture_ = 0;  // the loop takes the mouse
}

void WindowTable::Raise(HWND hwnd) {
  auto it = std::find_if(z_.begin(), z_.end(), [hwnd](const Window* w) { return w->Handle == hwnd; });
  if (it == z_.end()) return;
  Window* raised = *it;
  z_.erase(it);
  // Topmost windows stay above all others; within its band the window goes first.
  auto pos = z_.begin();
  // With topmost T1 and T2 over A and B, raising B gives T1, T2, B, A; raising T2 gives T2, T1, A,
  // B.
  if (!raised->TopMost)
    while (pos != z_.end() && (*pos)->TopMost) ++pos;
  z_.insert(pos, raised);
}

void WindowTable::Log(Event::Kind kind, HWND hwnd, UINT msg, WPARAM w, LPARAM l) {
  Event e;
  e.Time = clock_.Now();
  e.What = kind;
  e.Window = hwnd;
  e.Msg = msg;
  e.WParam = w;
  e.LParam = l;
  // The rectangle is a copy from the moment of logging, so later moves don't alter the entry; for
  // an unknown handle it keeps its default.
  if (const Window* win = Get(hwnd)) e.Rect = win->Rect;
  events_.push_back(e);
}

// The name must match exactly, case included, unlike in FindWindowW. Of several matches the oldest
// wins, as the map runs by rising handle.
HWND WindowTable::OwnWindow(const std::string& className) const {
  for (const auto& [h, w] : windows_)
    if (w.Process == kProgramProcess && !w.MessageOnly && w.ClassName == className) return h;
  return 0;
}

int WindowTable::MessageOnlyWindows() const {
  int n = 0;
  for (const auto& [h, w] : windows_) n += w.Process == kProgramProcess && w.MessageOnly ? 1 : 0;
  return n;
}

std::vector<Event> WindowTable::MessagesTo(HWND hwnd) const {
  std::vector<Event> out;
  for (const Event& e : events_)
    if (e.Window == hwnd && (e.What == Event::Sent || e.What == Event::Posted)) out.push_back(e);
  return out;
}

bool WindowTable::Place(HWND hwnd, RECT rect) {
  Window* w = Get(hwnd);
  if (w == nullptr) return false;
  // A minimised window stays so: it moves its minimised self, and comes back where it was.
  w->Rect = rect;
  if (!w->Minimized) w->RestoreRect = rect;
  return true;
}

void WindowTable::SetForeground(HWND hwnd) {
  if (foreground_ == hwnd) return;
  foreground_ = hwnd;
  Raise(hwnd);
  if (hwnd != 0 && !Own(hwnd)) {
    Log(Event::Foreground, hwnd);
    if (onForeignForeground_) onForeignForeground_();
  }
}

void WindowTable::FixForeground() {
  // The next visible, not minimised window in z order takes the foreground.
  for (const Window* w : z_) {
    if (w->Visible && !w->Minimized) {
      // SetForeground reorders z_ through Raise, which invalidates this loop's iterators, so the
      // loop must be left at once.
      SetForeground(w->Handle);
      return;
    }
  }
}

void WindowTable::ForceForeground(HWND hwnd) {
  const Window* w = Get(hwnd);
  if (w == nullptr || !w->Visible) return;
  NoteInput(w->Thread, true);
  SetForeground(hwnd);
}

// A null name matches anything. The frontmost match wins, hidden windows included; class names
// ignore ASCII case, titles don't.
HWND WindowTable::FindWindowW(const char16_t* className, const char16_t* windowName) {
  ++findWindowCalls_;
  const std::u16string_view wanted = className != nullptr ? std::u16string_view(className) : std::u16string_view();
  // Titles are kept in UTF-8; only the second start's lookup of the overlay names one.
  const std::string title = windowName != nullptr ? os::Utf8Of(windowName) : std::string();
  for (const Window* w : z_) {
    if (className != nullptr && !SameText(w->ClassNameW, wanted)) continue;
    if (windowName != nullptr && w->Title != title) continue;
    return w->Handle;
  }
  return 0;
}

HWND WindowTable::FindWindowA(const char* className, const char* windowName) {
  const std::u16string cls = className != nullptr ? os::Utf16Of(className) : std::u16string();
  const std::u16string title = windowName != nullptr ? os::Utf16Of(windowName) : std::u16string();
  // Null stays null here, since an empty string would match only an empty name.
  return FindWindowW(className != nullptr ? cls.c_str() : nullptr, windowName != nullptr ? title.c_str() : nullptr);
}

bool WindowTable::GetWindowRect(HWND hwnd, RECT* rect) const {
  const Window* w = Get(hwnd);
  if (w == nullptr || w->MessageOnly) return false;
  *rect = w->Rect;
  return true;
}

bool WindowTable::GetClientRect(HWND hwnd, RECT* rect) const {
  const Window* w = Get(hwnd);
  if (w == nullptr) return false;
  *rect = {0, 0, ClientExtent(w->Rect.Left, w->Rect.Right, w->BorderWidth),
           ClientExtent(w->Rect.Top, w->Rect.Bottom, w->BorderWidth)};
  return true;
}

bool WindowTable::Show(HWND hwnd, int cmdShow) {
  Window* w = Get(hwnd);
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
      // SW_SHOWNA shows the window as it is: a minimised one stays minimised.
      if (w->Minimized && cmdShow != os::SW_SHOWNA) {
        w->Rect = w->RestoreRect;
        w->Minimized = false;
      }
      w->Visible = true;
      // Showing a window of the foreground program, or the first window of all, activates it.
      if (cmdShow != os::SW_SHOWNA && cmdShow != os::SW_SHOWNOACTIVATE &&
          (foreground_ == 0 || Get(foreground_) == nullptr || Get(foreground_)->Thread == w->Thread))
        SetForeground(hwnd);
      break;
  }
  if (w->Visible && !was) ++w->Shows;
  if (w->Process != kProgramProcess) Log(Event::Shown, hwnd, 0, static_cast<WPARAM>(cmdShow));
  return was;
}

void WindowTable::NoteInput(DWORD thread, bool activates) {
  lastInputThread_ = thread;
  lastInputTime_ = clock_.Now();
  if (!activates) return;
  // "The system automatically enables calls to SetForegroundWindow if the user ... takes some
  // action that causes the system itself to change the foreground window." (LockSetForegroundWindow)
  foregroundLocked_ = false;
}

// SPI_SETFOREGROUNDLOCKTIMEOUT: "the amount of time following user input ... during which the
// system will not allow applications to force themselves into the foreground" (SystemParametersInfo).
// Before any input there is nothing to count from.
bool WindowTable::LockTimeoutExpired() const {
  return lastInputThread_ == 0 || clock_.Now() - lastInputTime_ >= lockTimeout_;
}

// The SetForegroundWindow page's remarks: the foreground process has not called
// LockSetForegroundWindow, and at least one of: the caller is the foreground process, it received
// the last input event, there is no foreground window. A thread whose input is attached to the
// foreground thread shares its input state (AttachThreadInput), so it counts as the foreground
// process; the thread of the window brought forward being attached gives the caller nothing.
bool WindowTable::ProgramMayChangeForeground() const {
  const Window* f = Get(foreground_);
  const DWORD fgThread = f != nullptr ? f->Thread : 0;
  const bool ours = f != nullptr && f->Process == kProgramProcess;
  if (foregroundLocked_ && !ours) return false;
  return f == nullptr || ours || lastInputThread_ == kProgramThread || Attached(kProgramThread, fgThread);
}

bool WindowTable::SetForegroundWindow(HWND hwnd) {
  foregroundRequests_.push_back({clock_.Now(), hwnd, false});
  Window* w = Get(hwnd);
  if (w == nullptr || !w->Visible || w->MessageOnly) return false;
  bool allowed = false;
  if (profile_ == DesktopProfile::Windows) {
    // Two stored versions of the SetForegroundWindow page disagree on whether the expired lock
    // time-out is required or one condition among the others; the stricter one is modelled:
    // required. While the session is locked the user's desktop takes no foreground at all.
    allowed = !sessionLocked_ && LockTimeoutExpired() && ProgramMayChangeForeground();
  } else {
    DWORD fgThread = 0;
    if (const Window* f = Get(foreground_)) fgThread = f->Thread;
    allowed = foreground_ == 0 || fgThread == kProgramThread || lockTimeout_ == 0 ||
              Attached(kProgramThread, fgThread) || Attached(w->Thread, fgThread);
  }
  if (!allowed) {
    // "Otherwise the target window's taskbar button flashes" (SetForegroundWindow, remarks).
    if (profile_ == DesktopProfile::Windows && !Own(hwnd)) Log(Event::Flashed, hwnd);
    return false;
  }
  SetForeground(hwnd);
  foregroundRequests_.back().Succeeded = true;
  return true;
}

bool WindowTable::Attach(DWORD idAttach, DWORD idAttachTo, bool attach) {
  const std::pair<DWORD, DWORD> pair{idAttach, idAttachTo};
  auto it = std::find(attached_.begin(), attached_.end(), pair);
  if (attach) {
    // Attaching twice keeps one pair, so a single detach undoes both and a second detach returns
    // false.
    if (it == attached_.end()) attached_.push_back(pair);
    return true;
  }
  if (it == attached_.end()) return false;
  attached_.erase(it);
  return true;
}

bool WindowTable::Attached(DWORD thread, DWORD to) const {
  return std::find(attached_.begin(), attached_.end(), std::pair<DWORD, DWORD>{thread, to}) != attached_.end();
}

bool WindowTable::SystemParametersInfoA(UINT action, void* pvParam, UINT winIni) {
  if (action == os::SPI_GETFOREGROUNDLOCKTIMEOUT) {
    if (pvParam == nullptr) return false;
    std::memcpy(pvParam, &lockTimeout_, sizeof lockTimeout_);
    return true;
  }
  if (action == os::SPI_SETFOREGROUNDLOCKTIMEOUT) {
    // "The calling thread must be able to change the foreground window, otherwise the call fails"
    // (SystemParametersInfo). The time-out itself is what the call changes, so it is not asked.
    if (profile_ == DesktopProfile::Windows && (sessionLocked_ || !ProgramMayChangeForeground())) return false;
    lockTimeout_ = static_cast<DWORD>(reinterpret_cast<std::uintptr_t>(pvParam));
    lockChanges_.push_back({clock_.Now(), lockTimeout_, winIni});
    return true;
  }
  return false;
}

}  // namespace sim
