#include "app/Foreground.h"

#include <cstdint>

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
class ForegroundLockLift {
 public:
  ForegroundLockLift() {
    if (!os::Desktop().SystemParametersInfoA(os::SPI_GETFOREGROUNDLOCKTIMEOUT, 0, &saved_, 0)) return;
    lowered_ = true;
    os::Desktop().SystemParametersInfoA(os::SPI_SETFOREGROUNDLOCKTIMEOUT, 0, nullptr, os::SPIF_SENDCHANGE);
  }
  ~ForegroundLockLift() {
    if (lowered_)
      os::Desktop().SystemParametersInfoA(os::SPI_SETFOREGROUNDLOCKTIMEOUT, 0,
                                          reinterpret_cast<void*>(static_cast<std::uintptr_t>(saved_)),
                                          os::SPIF_SENDCHANGE);
  }
  ForegroundLockLift(const ForegroundLockLift&) = delete;
  ForegroundLockLift& operator=(const ForegroundLockLift&) = delete;

 private:
  os::DWORD saved_ = 0;
  bool lowered_ = false;
};

}  // namespace

bool ForceForeground(os::HWND wnd, bool mayLiftLock) {
  if (os::Desktop().IsIconic(wnd)) os::Desktop().ShowWindow(wnd, os::SW_RESTORE);
  if (os::Desktop().GetForegroundWindow() == wnd) return true;
  if (UseThreadAttach(WindowsVersion())) {
    os::DWORD foregroundThread = os::Desktop().GetWindowThreadProcessId(os::Desktop().GetForegroundWindow(), nullptr);
    os::DWORD wndThread = os::Desktop().GetWindowThreadProcessId(wnd, nullptr);
    bool success = false;
    if (os::Desktop().AttachThreadInput(wndThread, foregroundThread, true)) {
      os::Desktop().BringWindowToTop(wnd);
      os::Desktop().SetForegroundWindow(wnd);
      os::Desktop().AttachThreadInput(wndThread, foregroundThread, false);
      success = os::Desktop().GetForegroundWindow() == wnd;
    }
    if (!success && mayLiftLock) {
      ForegroundLockLift lift;
      os::Desktop().BringWindowToTop(wnd);
      os::Desktop().SetForegroundWindow(wnd);
    }
  } else {
    os::Desktop().BringWindowToTop(wnd);
    os::Desktop().SetForegroundWindow(wnd);
  }
  return os::Desktop().GetForegroundWindow() == wnd;
}
