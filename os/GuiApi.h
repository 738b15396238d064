// What the component layer needs of the platform: windows of the program's own thread, painted
// through a Canvas and fed through a WindowProc, window timers, the thread's message queue,
// modal message boxes, the beep and the system colours. The component layer (gui/) and the
// keyboard control call it, as os::Gui().Call(...).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "os/Os.h"
#include "os/Unicode.h"

namespace os {

struct MSG {
  HWND hwnd = 0;
  UINT message = 0;
  WPARAM wParam = 0;
  LPARAM lParam = 0;
  // When the message was queued and where the cursor was, as the queue recorded them; carried
  // back to DispatchMessage and TranslateMessage, so that they need not be asked for again.
  DWORD time = 0;
  std::int32_t ptX = 0;
  std::int32_t ptY = 0;
};

// Message boxes.
inline constexpr UINT MB_OK = 0x0000;
inline constexpr UINT MB_ICONSTOP = 0x0010;
inline constexpr UINT MB_TASKMODAL = 0x2000;
inline constexpr int IDOK = 1;

inline constexpr int COLOR_BTNFACE = 15;

// MsgWaitForMultipleObjectsEx.
inline constexpr DWORD WAIT_OBJECT_0 = 0;
inline constexpr DWORD WAIT_TIMEOUT = 258;
inline constexpr DWORD WAIT_FAILED = 0xFFFFFFFF;
inline constexpr DWORD INFINITE = 0xFFFFFFFF;
inline constexpr DWORD QS_ALLINPUT = 0x04FF;  // every kind of input; a backend adds what its system has more
inline constexpr DWORD MWMO_WAITALL = 0x0001;
inline constexpr DWORD MWMO_INPUTAVAILABLE = 0x0004;
// The answer to WM_TABLET_QUERYSYSTEMGESTURESTATUS, and the value of the window property the pen
// and touch service reads, of a window whose touches are plain presses: no press-and-hold (which
// holds every press back until the finger lifts and turns a long one into a right-click), no
// pen-tap or barrel feedback, no flicks.
inline constexpr UINT TABLET_DISABLE_PRESSANDHOLD = 0x00000001;
inline constexpr UINT TABLET_DISABLE_PENTAPFEEDBACK = 0x00000008;
inline constexpr UINT TABLET_DISABLE_PENBARRELFEEDBACK = 0x00000010;
inline constexpr UINT TABLET_DISABLE_FLICKS = 0x00010000;
inline constexpr UINT kNoTouchGestures = TABLET_DISABLE_PRESSANDHOLD | TABLET_DISABLE_PENTAPFEEDBACK |
                                         TABLET_DISABLE_PENBARRELFEEDBACK | TABLET_DISABLE_FLICKS;
inline constexpr const char* kPenServiceProperty = "MicrosoftTabletPenServiceProperty";

// SetWindowPos: where the window goes in the z order, and what stays as it is.
inline constexpr HWND HWND_TOPMOST = static_cast<HWND>(-1);
inline constexpr HWND HWND_NOTOPMOST = static_cast<HWND>(-2);
inline constexpr UINT SWP_NOSIZE = 0x0001;
inline constexpr UINT SWP_NOMOVE = 0x0002;
inline constexpr UINT SWP_NOZORDER = 0x0004;
inline constexpr UINT SWP_NOACTIVATE = 0x0010;
inline constexpr UINT SWP_SHOWWINDOW = 0x0040;
inline constexpr UINT SWP_HIDEWINDOW = 0x0080;

// What WM_WINDOWPOSCHANGED points to (its lParam) once a window's place, size, show state or
// place in the z order has changed, whoever changed it: the outer rectangle it has now, and in
// flags what did not change (SWP_NOMOVE, SWP_NOSIZE, SWP_NOZORDER) or that it was shown or hidden.
struct WINDOWPOS {
  HWND hwnd = 0;
  HWND hwndInsertAfter = 0;
  int x = 0;
  int y = 0;
  int cx = 0;
  int cy = 0;
  UINT flags = 0;
};

// What a top-level window is made of. Outer rectangle in screen coordinates.
struct WindowParams {
  std::string ClassName;
  std::string Title;
  RECT Bounds;
  int BorderWidth = 0;  // non-client border on every side, in pixels
  bool Visible = false;
  bool TopMost = false;
  bool Layered = false;  // drawn at Alpha, with KeyColor see-through when ColorKey
  std::uint8_t Alpha = 255;
  bool ColorKey = false;
  COLORREF KeyColor = 0;
  bool AppWindow = false;  // has a taskbar entry
  bool MessageOnly = false;  // never shown, never found by FindWindowW: timers and such
  bool NoActivate = false;  // a click on it leaves the foreground where it was
  // The system's minimise command (WM_SYSCOMMAND SC_MINIMIZE: the taskbar's minimise of the
  // active window) is refused. A minimise that comes another way (ShowWindow from another
  // program) reaches the window as its WM_WINDOWPOSCHANGED and WM_SIZE, like any other change.
  bool NoMinimize = false;
  // Has no frame to be moved or sized by: the system's move and size commands (WM_SYSCOMMAND
  // SC_MOVE, SC_SIZE, which any program can post) are refused, so no loop of the system's takes
  // the next tap. The program itself still places it.
  bool NoMove = false;
  // Whether the system's touch gestures and touch feedback apply to the window. Off (the
  // default), a touch is a press at once, as a mouse's is: the window answers the gesture query
  // and carries the pen service's property with kNoTouchGestures, and has the touch feedback
  // turned off where the system has the call.
  bool TouchGestures = false;
};

struct FontDesc {
  std::string Name = "Tahoma";
  int Height = -11;  // negative: character height in pixels, as Windows has it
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
  // The same through the wide text call, for text held as UTF-16: every letter shows as itself,
  // whatever the system's ANSI code page. A canvas without a wide call of its own draws the
  // text's UTF-8 through DrawText.
  virtual void DrawTextW(const RECT& r, std::u16string_view text, const FontDesc& font, bool disabled) {
    DrawText(r, Utf8Of(text), font, disabled);
  }
  // The picture at (x, y); its pixels of colour transparent are not drawn.
  virtual void DrawBitmap(int x, int y, const Bitmap& bmp, COLORREF transparent) = 0;
  // Marks r as taking mouse input even where it shows the window's key colour.
  virtual void MarkSolid(const RECT& r) = 0;
  // Marks r as shown at alpha (255: hiding what is underneath) instead of the window's own
  // alpha; the key colour stays see-through there. The last mark of a pixel counts. A canvas of
  // a window without per-pixel alpha ignores it.
  virtual void MarkOpacity(const RECT& r, std::uint8_t alpha) {
    (void)r;
    (void)alpha;
  }
  // The part of the window being repainted; what is drawn outside it is lost, so a painter may
  // leave out whatever lies wholly outside. Everything, unless the canvas says otherwise.
  virtual RECT ClipRect() const { return {INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX}; }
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

// Results that Windows gives as BOOL are bool here.
class GuiApi {
 public:
  virtual ~GuiApi() = default;

  // Windows of the program's own thread. MoveWindow and ShowWindow (and PostMessageA below) are
  // DesktopApi's calls too, there for other programs' windows; a backend that implements both has
  // one of each.
  virtual HWND CreateWindowA(const WindowParams& params, WindowProc* proc) = 0;
  virtual bool DestroyWindow(HWND hwnd) = 0;
  virtual bool MoveWindow(HWND hwnd, int x, int y, int width, int height, bool repaint) = 0;
  virtual bool ShowWindow(HWND hwnd, int cmdShow) = 0;
  // Asks for a repaint of rect (client coordinates), or of the whole window when rect is null.
  // Requests made before the repaint comes add up to the smallest rectangle holding them all.
  virtual bool InvalidateRect(HWND hwnd, const RECT* rect) = 0;
  // Changes WindowParams::NoActivate of a window already made.
  virtual bool SetWindowNoActivate(HWND hwnd, bool noActivate) = 0;
  // The z order of one of the program's windows; with HWND_TOPMOST it goes first of all the
  // stay-on-top windows. Position and size as given unless SWP_NOMOVE, SWP_NOSIZE.
  virtual bool SetWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags) = 0;
  // Whether the window is in the stay-on-top band now (its WS_EX_TOPMOST), whoever put it there.
  virtual bool IsWindowTopMost(HWND hwnd) = 0;

  // Timers and the thread's message queue.
  virtual UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapse) = 0;
  virtual bool KillTimer(HWND hwnd, UINT_PTR id) = 0;
  // As Windows' BOOL: positive for a message, 0 when it took WM_QUIT, -1 when retrieving failed
  // (the message is then not taken; Wine fails so on a message too large to hand over).
  virtual int GetMessageA(MSG* msg) = 0;
  virtual bool PeekMessageA(MSG* msg, bool remove) = 0;
  virtual bool TranslateMessage(const MSG* msg) = 0;
  virtual LRESULT DispatchMessageA(const MSG* msg) = 0;
  // Puts a message in the queue of the window's thread, behind what is there: for work that must
  // wait until the call under way (the system's, or the program's own) is over. DesktopApi's call
  // too, there for other programs' windows.
  virtual bool PostMessageA(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) = 0;
  virtual void PostQuitMessage(int exitCode) = 0;
  // DesktopApi's call too; here for the loop's pause after a failed retrieval.
  virtual void Sleep(DWORD milliseconds) = 0;
  // Waits until one of the handles is signalled (a process that has ended) or the thread's queue
  // has input of a kind in wakeMask, or until milliseconds have passed. Input counts only when it
  // came after the last look into the queue (GetMessageA, PeekMessageA), unless flags hold
  // MWMO_INPUTAVAILABLE: then whatever is there counts. WAIT_OBJECT_0 + i: handles[i], the first
  // one signalled (MWMO_WAITALL: all of them, WAIT_OBJECT_0); WAIT_OBJECT_0 + count: input;
  // WAIT_TIMEOUT; WAIT_FAILED when a handle is not one to wait on. Nothing is dispatched here.
  virtual DWORD MsgWaitForMultipleObjectsEx(DWORD count, const HANDLE* handles, DWORD milliseconds, DWORD wakeMask,
                                            DWORD flags) = 0;

  // Modal message box; returns the button pressed. Runs its own message loop on the calling
  // thread, so timers and other messages of the thread are handled while it is up. A box shown
  // after the thread has taken a quit message closes by itself after its first message.
  virtual int MessageBoxA(HWND owner, const char* text, const char* caption, UINT type) = 0;
  virtual bool MessageBeep(UINT type) = 0;
  virtual COLORREF GetSysColor(int index) = 0;
};

// The interface in force, as the entry point chose it.
inline GuiApi& Gui() {
  if (backend::gui == nullptr) backend::Unset("GUI");
  return *backend::gui;
}

}  // namespace os
