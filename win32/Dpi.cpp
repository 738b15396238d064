// Screen density. The manifest declares per-monitor awareness (v2, with per-monitor v1 and system
// awareness for the Windows before it), so the DPI calls answer with each monitor's own density
// where this Windows has it. Both calls are looked up at run time: GetDpiForMonitor (shcore.dll)
// came with Windows 8.1 and GetDpiForSystem with Windows 10 1607, and an import of either would
// keep the program from starting on the Windows before them.
#include "win32/Native.h"

#include "win32/Win32Backend.h"

namespace win32 {

namespace {

using DpiForMonitor = HRESULT(WINAPI*)(HMONITOR, int, UINT*, UINT*);
using DpiForSystem = UINT(WINAPI*)();

DpiForMonitor MonitorCall() {
  static const DpiForMonitor call = [] {
    // A system library, found in the system folder only.
    HMODULE shcore = ::LoadLibraryExA("shcore.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    FARPROC f = shcore != nullptr ? ::GetProcAddress(shcore, "GetDpiForMonitor") : nullptr;
    DpiForMonitor typed;
    static_assert(sizeof typed == sizeof f);
    std::memcpy(&typed, &f, sizeof typed);
    return typed;
  }();
  return call;
}

}  // namespace

bool Win32Backend::GetDpiForMonitor(os::HMONITOR monitor, os::UINT* dpi) {
  const DpiForMonitor call = MonitorCall();
  if (call == nullptr || dpi == nullptr) return false;
  UINT x = 0, y = 0;
  constexpr int kEffectiveDpi = 0;  // MDT_EFFECTIVE_DPI: what the user set, as scaling uses it
  if (call(reinterpret_cast<HMONITOR>(monitor), kEffectiveDpi, &x, &y) != S_OK || y == 0) return false;
  *dpi = y;
  return true;
}

os::UINT Win32Backend::GetDpiForSystem() {
  static const DpiForSystem call = User32Function<DpiForSystem>("GetDpiForSystem");
  if (call != nullptr) return call();
  // Before Windows 10 1607: the screen's logical pixels per inch, which is the system DPI.
  HDC screen = ::GetDC(nullptr);
  if (screen == nullptr) return 96;
  const int dpi = ::GetDeviceCaps(screen, LOGPIXELSY);
  ::ReleaseDC(nullptr, screen);
  return dpi > 0 ? static_cast<os::UINT>(dpi) : 96;
}

}  // namespace win32
