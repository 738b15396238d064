#include "app/Foreground.h"

#include <cstdint>

#include "os/GuiApi.h"
#include "os/desktop/DesktopApi.h"

namespace {

TWindowsVersion gVersion;

}  // namespace

void ReadWindowsVersion() {
  os::OSVERSIONINFOA info;
  if (os::Desktop().GetVersionExA(&info)) gVersion = {info.dwPlatformId, info.dwMajorVersion, info.dwMinorVersion};
}

const TWindowsVersion& WindowsVersion() { return gVersion; }

namespace {

bool UseThreadAttach(const TWindowsVersion& v) {
  if (v.Platform == 2) return v.Major > 4;
  if (v.Platform == 1) return v.Major > 4 || (v.Major == 4 && v.Minor > 0);
  return false;
}

// Lowers the system's foreground lock timeout to 0 for its lifetime and then puts back the value
// it read, however the scope is left. When the value cannot be read nothing is lowered.
// Both changes are announced to every top-level window, and the announcement waits for each. The
// SetForegroundWindow inside has just begun the navigation program's activation, which a slow
// program takes seconds over: the value is put back all the same, announced only where `answers`
// says the program takes it.
class ForegroundLockLift {
 public:
  explicit ForegroundLockLift(const std::function<bool()>& answers) : answers_(answers) {
    if (!os::Desktop().SystemParametersInfoA(os::SPI_GETFOREGROUNDLOCKTIMEOUT, 0, &saved_, 0)) return;
    lowered_ = true;
    os::Desktop().SystemParametersInfoA(os::SPI_SETFOREGROUNDLOCKTIMEOUT, 0, nullptr, os::SPIF_SENDCHANGE);
  }
  ~ForegroundLockLift() {
    if (lowered_)
      os::Desktop().SystemParametersInfoA(os::SPI_SETFOREGROUNDLOCKTIMEOUT, 0,
                                          reinterpret_cast<void*>(static_cast<std::uintptr_t>(saved_)),
                                          answers_() ? os::SPIF_SENDCHANGE : 0);
  }
  ForegroundLockLift(const ForegroundLockLift&) = delete;
  ForegroundLockLift& operator=(const ForegroundLockLift&) = delete;

 private:
  const std::function<bool()>& answers_;
  os::DWORD saved_ = 0;
  bool lowered_ = false;
};

// BringWindowToTop's raise, activation included, posted to the window's thread: the program
// handles it in its turn, and one slow to handle its activation does not hold the overlay
// meanwhile. The activation must stay here: under Wine a SetForegroundWindow that begins it waits
// until the program has handled it, while one after the program has answered finds it done.
void RaiseAsync(os::HWND wnd) {
  os::Desktop().SetWindowPos(wnd, os::HWND_TOP, 0, 0, 0, 0, os::SWP_NOMOVE | os::SWP_NOSIZE | os::SWP_ASYNCWINDOWPOS);
}

}  // namespace

bool ForceForeground(os::HWND wnd, bool mayLiftLock, const std::function<bool()>& answers) {
  if (os::Desktop().IsIconic(wnd)) os::Desktop().ShowWindowAsync(wnd, os::SW_RESTORE);
  if (os::Desktop().GetForegroundWindow() == wnd) return true;
  // Only to a program that has answered a message sent after everything asked of it before.
  const auto foreground = [&] { return answers() && os::Desktop().SetForegroundWindow(wnd); };
  if (UseThreadAttach(WindowsVersion())) {
    os::DWORD foregroundThread = os::Desktop().GetWindowThreadProcessId(os::Desktop().GetForegroundWindow(), nullptr);
    os::DWORD wndThread = os::Desktop().GetWindowThreadProcessId(wnd, nullptr);
    bool success = false;
    if (os::Desktop().AttachThreadInput(wndThread, foregroundThread, true)) {
      RaiseAsync(wnd);
      foreground();
      os::Desktop().AttachThreadInput(wndThread, foregroundThread, false);
      success = os::Desktop().GetForegroundWindow() == wnd;
    }
    // The lift announces both its changes to every window, the program's too: only to one that
    // answers, and then nothing is asked of it before the SetForegroundWindow.
    if (!success && mayLiftLock && answers()) {
      ForegroundLockLift lift(answers);
      RaiseAsync(wnd);
      os::Desktop().SetForegroundWindow(wnd);
    }
  } else {
    RaiseAsync(wnd);
    foreground();
  }
  return os::Desktop().GetForegroundWindow() == wnd;
}
