// The OS boundary, one interface per user:
// - GuiApi (GuiApi.h): what the component layer needs to run windows of its own: those windows,
//   their painting, timers, the thread's message queue, message boxes, the beep and the system
//   colours.
// - DesktopApi (DesktopApi.h): what the overlay needs of the desktop around it: other programs'
//   windows, the foreground, the monitors, waiting, the system version, processes and the profile API.
// Between them they hold the platform calls the program makes, and nothing more; a program
// without the overlay's desktop needs runs on a backend that implements GuiApi alone.
//
// Names and argument meanings follow the Windows calls, so that the program's code reads like
// Windows code, but no Windows header is seen here: handles are plain integers, messages plain
// numbers. Two backends implement both interfaces: the simulated desktop (deterministic tests on
// Linux) and the Win32 backend (the real program). The entry point chooses the backend once,
// with SetBackend; every call then names the interface it crosses: os::Gui().CreateWindowA(...),
// os::Desktop().FindWindowW(...).
//
// This header is what both interfaces speak.
#pragma once

#include <cstdint>

namespace os {

using HWND = std::uintptr_t;  // 0: no window
using HANDLE = std::uintptr_t;  // 0: no handle
using DWORD = std::uint32_t;
using UINT = std::uint32_t;
using UINT_PTR = std::uintptr_t;
using WPARAM = std::uintptr_t;
using LPARAM = std::intptr_t;
using LRESULT = std::intptr_t;
using COLORREF = std::uint32_t;  // 0x00BBGGRR

struct RECT {
  std::int32_t Left = 0, Top = 0, Right = 0, Bottom = 0;
  friend bool operator==(const RECT&, const RECT&) = default;
};

inline bool IsRectEmpty(const RECT& r) { return r.Right <= r.Left || r.Bottom <= r.Top; }
// The smallest rectangle holding both; an empty one adds nothing.
inline RECT UnionRect(const RECT& a, const RECT& b) {
  if (IsRectEmpty(a)) return b;
  if (IsRectEmpty(b)) return a;
  return {a.Left < b.Left ? a.Left : b.Left, a.Top < b.Top ? a.Top : b.Top, a.Right > b.Right ? a.Right : b.Right,
          a.Bottom > b.Bottom ? a.Bottom : b.Bottom};
}
// What the two have in common; empty (all zero) when nothing.
inline RECT IntersectRect(const RECT& a, const RECT& b) {
  RECT r{a.Left > b.Left ? a.Left : b.Left, a.Top > b.Top ? a.Top : b.Top, a.Right < b.Right ? a.Right : b.Right,
         a.Bottom < b.Bottom ? a.Bottom : b.Bottom};
  return IsRectEmpty(r) ? RECT{} : r;
}

// Window messages: the ones our windows take, and the ones the overlay sends to others.
inline constexpr UINT WM_NULL = 0x0000;
inline constexpr UINT WM_DESTROY = 0x0002;
inline constexpr UINT WM_MOVE = 0x0003;
inline constexpr UINT WM_SIZE = 0x0005;
inline constexpr UINT WM_PAINT = 0x000F;
inline constexpr UINT WM_CLOSE = 0x0010;
inline constexpr UINT WM_QUIT = 0x0012;
inline constexpr UINT WM_SHOWWINDOW = 0x0018;
inline constexpr UINT WM_SETTINGCHANGE = 0x001A;
inline constexpr UINT WM_WINDOWPOSCHANGED = 0x0047;
inline constexpr UINT WM_STYLECHANGED = 0x007D;
inline constexpr UINT WM_DISPLAYCHANGE = 0x007E;
// A window's monitor has another density now; wParam's low word is its new DPI.
inline constexpr UINT WM_DPICHANGED = 0x02E0;
inline constexpr UINT WM_KEYDOWN = 0x0100;
inline constexpr UINT WM_KEYUP = 0x0101;
inline constexpr UINT WM_CHAR = 0x0102;
inline constexpr UINT WM_SYSCOMMAND = 0x0112;
inline constexpr UINT WM_TIMER = 0x0113;
inline constexpr UINT WM_MOUSEMOVE = 0x0200;
inline constexpr UINT WM_LBUTTONDOWN = 0x0201;
inline constexpr UINT WM_LBUTTONUP = 0x0202;
inline constexpr UINT WM_RBUTTONDOWN = 0x0204;
inline constexpr UINT WM_RBUTTONUP = 0x0205;
inline constexpr UINT WM_CAPTURECHANGED = 0x0215;
inline constexpr UINT WM_POWERBROADCAST = 0x0218;
inline constexpr UINT WM_WTSSESSION_CHANGE = 0x02B1;
inline constexpr UINT WM_TABLET_QUERYSYSTEMGESTURESTATUS = 0x02CC;
inline constexpr UINT WM_USER = 0x0400;

inline constexpr WPARAM VK_BACK = 8;
inline constexpr WPARAM VK_RETURN = 0x0D;
inline constexpr WPARAM VK_SHIFT = 0x10;
inline constexpr WPARAM VK_ESCAPE = 0x1B;
inline constexpr WPARAM VK_END = 0x23;
inline constexpr WPARAM VK_HOME = 0x24;
inline constexpr WPARAM VK_LEFT = 0x25;
inline constexpr WPARAM VK_RIGHT = 0x27;
inline constexpr WPARAM VK_DELETE = 0x2E;

// WM_SYSCOMMAND's command (its low four bits are the system's own), and WM_SIZE's kind.
inline constexpr WPARAM SC_SIZE = 0xF000;
inline constexpr WPARAM SC_MOVE = 0xF010;
inline constexpr WPARAM SC_MINIMIZE = 0xF020;
inline constexpr WPARAM SIZE_RESTORED = 0;
inline constexpr WPARAM SIZE_MINIMIZED = 1;
// What WM_POWERBROADCAST reports: the system suspends, or it resumed (every time, and once more
// when a user is there).
inline constexpr WPARAM PBT_APMSUSPEND = 0x0004;
inline constexpr WPARAM PBT_APMRESUMESUSPEND = 0x0007;
inline constexpr WPARAM PBT_APMRESUMEAUTOMATIC = 0x0012;
// A power setting the window registered for changed (RegisterPowerSettingNotification); the
// program registers the console's display state only, so this is the display going on, off or dim.
inline constexpr WPARAM PBT_POWERSETTINGCHANGE = 0x8013;
// What WM_WTSSESSION_CHANGE reports (WTSRegisterSessionNotification): the session is back on
// the console, reached remotely, or unlocked; and locked.
inline constexpr WPARAM WTS_CONSOLE_CONNECT = 0x1;
inline constexpr WPARAM WTS_REMOTE_CONNECT = 0x3;
inline constexpr WPARAM WTS_SESSION_LOCK = 0x7;
inline constexpr WPARAM WTS_SESSION_UNLOCK = 0x8;
// The WM_SETTINGCHANGE of a new work area (the taskbar moved or changed size).
inline constexpr WPARAM SPI_SETWORKAREA = 0x002F;

// ShowWindow commands.
inline constexpr int SW_HIDE = 0;
inline constexpr int SW_SHOWNORMAL = 1;
inline constexpr int SW_SHOWNOACTIVATE = 4;
inline constexpr int SW_MINIMIZE = 6;
inline constexpr int SW_SHOWNA = 8;
inline constexpr int SW_RESTORE = 9;

class GuiApi;
class DesktopApi;

// Chooses the backend, once, from the entry point; nullptr for either leaves it unset, and a
// call through an unset interface ends the program. Usually one object implements both.
void SetBackend(GuiApi* gui, DesktopApi* desktop);

// What SetBackend chose. Gui() and Desktop() read it inline: a tracking tick crosses the boundary
// a dozen times, and a call to a function for each was a cost of its own.
namespace backend {
extern GuiApi* gui;
extern DesktopApi* desktop;
[[noreturn]] void Unset(const char* what);
}  // namespace backend

}  // namespace os
