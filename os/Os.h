// The OS boundary: every call that the program makes of the platform, and nothing else.
//
// Names and argument meanings follow the Windows calls, so that the program's code reads like
// Windows code, but no Windows header is seen here: handles are plain integers, messages plain
// numbers. Two backends implement Backend: the simulated desktop (deterministic tests on Linux)
// and the Win32 backend (the real program). The backend is chosen once, by the entry point,
// with SetBackend; the free functions below forward to it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace os {

using HWND = std::uintptr_t;    // 0: no window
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

struct MSG {
  HWND hwnd = 0;
  UINT message = 0;
  WPARAM wParam = 0;
  LPARAM lParam = 0;
};

// Window messages.
inline constexpr UINT WM_DESTROY = 0x0002;
inline constexpr UINT WM_PAINT = 0x000F;
inline constexpr UINT WM_CLOSE = 0x0010;
inline constexpr UINT WM_QUIT = 0x0012;
inline constexpr UINT WM_SETTINGCHANGE = 0x001A;
inline constexpr UINT WM_KEYDOWN = 0x0100;
inline constexpr UINT WM_KEYUP = 0x0101;
inline constexpr UINT WM_CHAR = 0x0102;
inline constexpr UINT WM_TIMER = 0x0113;
inline constexpr UINT WM_MOUSEMOVE = 0x0200;
inline constexpr UINT WM_LBUTTONDOWN = 0x0201;
inline constexpr UINT WM_LBUTTONUP = 0x0202;
inline constexpr UINT WM_CAPTURECHANGED = 0x0215;
inline constexpr UINT WM_USER = 0x0400;

inline constexpr WPARAM VK_BACK = 8;

// ShowWindow commands.
inline constexpr int SW_HIDE = 0;
inline constexpr int SW_SHOWNORMAL = 1;
inline constexpr int SW_MINIMIZE = 6;
inline constexpr int SW_SHOWNA = 8;
inline constexpr int SW_RESTORE = 9;

// SystemParametersInfoA.
inline constexpr UINT SPI_GETFOREGROUNDLOCKTIMEOUT = 0x2000;
inline constexpr UINT SPI_SETFOREGROUNDLOCKTIMEOUT = 0x2001;
inline constexpr UINT SPIF_SENDCHANGE = 2;

// Processes.
inline constexpr DWORD STILL_ACTIVE = 259;
inline constexpr DWORD PROCESS_TERMINATE = 0x0001;
inline constexpr DWORD PROCESS_QUERY_INFORMATION = 0x0400;
inline constexpr DWORD SYNCHRONIZE = 0x00100000;
inline constexpr DWORD SEE_MASK_NOCLOSEPROCESS = 0x00000040;
// The size of the shell's launch record as the 32-bit program lays it out; a backend passes its
// own native size to the real call.
inline constexpr DWORD SHELLEXECUTEINFO_SIZE = 60;

// Message boxes.
inline constexpr UINT MB_OK = 0x0000;
inline constexpr UINT MB_ICONSTOP = 0x0010;
inline constexpr UINT MB_TASKMODAL = 0x2000;
inline constexpr int IDOK = 1;

inline constexpr int COLOR_BTNFACE = 15;

// GetVersionExA's answer, the three fields that matter to the program.
struct OSVERSIONINFOA {
  DWORD dwMajorVersion = 0;
  DWORD dwMinorVersion = 0;
  DWORD dwPlatformId = 0;  // 1: the 95 family, 2: the NT family
};

struct SHELLEXECUTEINFOA {
  DWORD cbSize = 0;
  DWORD fMask = 0;
  HWND hwnd = 0;
  const char* lpVerb = nullptr;
  const char* lpFile = nullptr;
  const char* lpParameters = nullptr;
  const char* lpDirectory = nullptr;
  int nShow = 0;
  std::intptr_t hInstApp = 0;  // > 32 on success, else the shell's error code
  HANDLE hProcess = 0;
};

// ---- What the component layer needs of the windowing system ----

// What a top-level window is made of. Outer rectangle in screen coordinates.
struct WindowParams {
  std::string ClassName;
  std::string Title;
  RECT Bounds;
  int BorderWidth = 0;           // non-client border on every side, in pixels
  bool Visible = false;
  bool TopMost = false;
  bool Layered = false;          // drawn at Alpha, with KeyColor see-through when ColorKey
  std::uint8_t Alpha = 255;
  bool ColorKey = false;
  COLORREF KeyColor = 0;
  bool AppWindow = false;        // has a taskbar entry
  bool MessageOnly = false;      // never shown, never found by FindWindowA: timers and such
};

struct FontDesc {
  std::string Name = "Tahoma";
  int Height = -11;              // negative: character height in pixels, as Windows has it
  bool Bold = false;
  bool Italic = false;
  bool Underline = false;
  bool StrikeOut = false;
  COLORREF Color = 0;
  friend bool operator==(const FontDesc&, const FontDesc&) = default;
};

// A 24-bit picture, rows from the top, pixel (x, y) at Pixels[y * Width + x].
struct Bitmap {
  int Width = 0;
  int Height = 0;
  std::vector<COLORREF> Pixels;
  COLORREF At(int x, int y) const { return Pixels[static_cast<std::size_t>(y * Width + x)]; }
};

enum class Edge { Raised, Sunken };

// Where a window's content is drawn; coordinates are client coordinates.
class Canvas {
 public:
  virtual ~Canvas() = default;
  virtual void FillRect(const RECT& r, COLORREF color) = 0;
  // A 3D frame of two pixels inside r, as buttons have it.
  virtual void DrawEdge(const RECT& r, Edge edge) = 0;
  // One line of text centred in r; "&&" shows as one ampersand, a single "&" underlines the
  // next letter. Disabled text is drawn embossed in the system's grey.
  virtual void DrawText(const RECT& r, std::string_view text, const FontDesc& font, bool disabled) = 0;
  // The picture at (x, y); its pixels of colour transparent are not drawn.
  virtual void DrawBitmap(int x, int y, const Bitmap& bmp, COLORREF transparent) = 0;
  // Marks r as taking mouse input even where it shows the window's key colour.
  virtual void MarkSolid(const RECT& r) = 0;
};

// The program's side of a window: messages arrive here, painting is asked for here.
class WindowProc {
 public:
  virtual ~WindowProc() = default;
  virtual LRESULT WindowMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) = 0;
  virtual void WindowPaint(Canvas& canvas) = 0;
  // Whether the client point takes mouse input (otherwise it goes to the window underneath).
  virtual bool WindowHitTest(int x, int y) = 0;
};

// Packs and unpacks client coordinates of mouse messages as Windows does (signed 16 bits each).
inline LPARAM MakeMouseLParam(int x, int y) {
  return static_cast<LPARAM>((static_cast<std::uint32_t>(static_cast<std::uint16_t>(y)) << 16) |
                             static_cast<std::uint16_t>(x));
}
inline int MouseX(LPARAM lp) { return static_cast<std::int16_t>(static_cast<std::uint32_t>(lp) & 0xFFFF); }
inline int MouseY(LPARAM lp) { return static_cast<std::int16_t>((static_cast<std::uint32_t>(lp) >> 16) & 0xFFFF); }

// The platform. Results that Windows gives as BOOL are bool here.
class Backend {
 public:
  virtual ~Backend() = default;

  // Windows of any process.
  virtual HWND FindWindowA(const char* className, const char* windowName) = 0;
  virtual LRESULT SendMessageA(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) = 0;
  virtual bool PostMessageA(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) = 0;
  virtual bool MoveWindow(HWND hwnd, int x, int y, int width, int height, bool repaint) = 0;
  virtual bool GetWindowRect(HWND hwnd, RECT* rect) = 0;
  virtual bool IsIconic(HWND hwnd) = 0;
  virtual bool ShowWindow(HWND hwnd, int cmdShow) = 0;
  virtual bool BringWindowToTop(HWND hwnd) = 0;
  virtual bool SetForegroundWindow(HWND hwnd) = 0;
  virtual HWND GetForegroundWindow() = 0;
  virtual DWORD GetWindowThreadProcessId(HWND hwnd, DWORD* processId) = 0;
  virtual bool AttachThreadInput(DWORD idAttach, DWORD idAttachTo, bool attach) = 0;
  virtual bool SystemParametersInfoA(UINT action, UINT param, void* pvParam, UINT winIni) = 0;

  // System.
  virtual void Sleep(DWORD milliseconds) = 0;
  virtual DWORD GetTickCount() = 0;
  virtual bool GetVersionExA(OSVERSIONINFOA* info) = 0;
  virtual bool MessageBeep(UINT type) = 0;
  virtual COLORREF GetSysColor(int index) = 0;
  virtual DWORD GetCurrentThreadId() = 0;
  virtual DWORD GetCurrentProcessId() = 0;

  // Processes.
  virtual bool ShellExecuteExA(SHELLEXECUTEINFOA* info) = 0;
  virtual HANDLE OpenProcess(DWORD access, bool inheritHandle, DWORD processId) = 0;
  virtual bool GetExitCodeProcess(HANDLE process, DWORD* exitCode) = 0;
  virtual bool TerminateProcess(HANDLE process, UINT exitCode) = 0;
  virtual bool CloseHandle(HANDLE handle) = 0;

  // Settings files: the Windows profile API.
  virtual DWORD GetPrivateProfileStringA(const char* section, const char* key, const char* defaultValue,
                                         char* buffer, DWORD size, const char* fileName) = 0;

  // Modal message box; returns the button pressed. Runs its own message loop on the calling
  // thread, so timers and other messages of the thread are handled while it is up. A box shown
  // after the thread has taken a quit message closes by itself after its first message.
  virtual int MessageBoxA(HWND owner, const char* text, const char* caption, UINT type) = 0;

  // Windows of the program's own thread, for the component layer.
  virtual HWND CreateWindowA(const WindowParams& params, WindowProc* proc) = 0;
  virtual bool DestroyWindow(HWND hwnd) = 0;
  virtual bool IsWindowVisible(HWND hwnd) = 0;
  virtual bool InvalidateRect(HWND hwnd) = 0;
  virtual bool GetClientRect(HWND hwnd, RECT* rect) = 0;

  // Timers and the thread's message queue.
  virtual UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapse) = 0;
  virtual bool KillTimer(HWND hwnd, UINT_PTR id) = 0;
  virtual bool GetMessageA(MSG* msg) = 0;  // false when it took WM_QUIT
  virtual bool PeekMessageA(MSG* msg, bool remove) = 0;
  virtual bool TranslateMessage(const MSG* msg) = 0;
  virtual LRESULT DispatchMessageA(const MSG* msg) = 0;
  virtual void PostQuitMessage(int exitCode) = 0;
};

// The backend in force; set once by the entry point.
void SetBackend(Backend* backend);
Backend& Api();

// The Windows calls, by their own names.
inline HWND FindWindowA(const char* c, const char* w) { return Api().FindWindowA(c, w); }
inline LRESULT SendMessageA(HWND h, UINT m, WPARAM w, LPARAM l) { return Api().SendMessageA(h, m, w, l); }
inline bool PostMessageA(HWND h, UINT m, WPARAM w, LPARAM l) { return Api().PostMessageA(h, m, w, l); }
inline bool MoveWindow(HWND h, int x, int y, int w, int ht, bool r) { return Api().MoveWindow(h, x, y, w, ht, r); }
inline bool GetWindowRect(HWND h, RECT* r) { return Api().GetWindowRect(h, r); }
inline bool IsIconic(HWND h) { return Api().IsIconic(h); }
inline bool ShowWindow(HWND h, int c) { return Api().ShowWindow(h, c); }
inline bool BringWindowToTop(HWND h) { return Api().BringWindowToTop(h); }
inline bool SetForegroundWindow(HWND h) { return Api().SetForegroundWindow(h); }
inline HWND GetForegroundWindow() { return Api().GetForegroundWindow(); }
inline DWORD GetWindowThreadProcessId(HWND h, DWORD* p) { return Api().GetWindowThreadProcessId(h, p); }
inline bool AttachThreadInput(DWORD a, DWORD t, bool f) { return Api().AttachThreadInput(a, t, f); }
inline bool SystemParametersInfoA(UINT a, UINT p, void* v, UINT w) { return Api().SystemParametersInfoA(a, p, v, w); }
inline void Sleep(DWORD ms) { Api().Sleep(ms); }
inline bool GetVersionExA(OSVERSIONINFOA* v) { return Api().GetVersionExA(v); }
inline bool MessageBeep(UINT t) { return Api().MessageBeep(t); }
inline bool ShellExecuteExA(SHELLEXECUTEINFOA* i) { return Api().ShellExecuteExA(i); }
inline bool GetExitCodeProcess(HANDLE h, DWORD* c) { return Api().GetExitCodeProcess(h, c); }
inline bool TerminateProcess(HANDLE h, UINT c) { return Api().TerminateProcess(h, c); }

}  // namespace os
