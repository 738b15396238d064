#include "Win32Backend.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>

#include "Resources.h"
#include "WinApi.h"

namespace win32 {

namespace {

// Asks a window to compose itself; posted once however many repaints are asked for meanwhile.
constexpr UINT kRepaintMessage = WM_APP + 0x56;
// Asks for the stay-on-top windows to be put back on top, once things have settled.
constexpr UINT kRestackMessage = WM_APP + 0x57;
// Under Wine, a timer of the stay-on-top windows of their own (the program's timers live on
// windows of their own, so this id is free here), and its interval.
constexpr UINT_PTR kRestackTimer = 0x7654;
constexpr UINT kRestackInterval = 250;

// Wine stacks every window it activates above ours in X, whoever activated it, while Windows'
// own order keeps ours on top; only Wine has this export.
bool RunningUnderWine() {
  HMODULE ntdll = ::GetModuleHandleA("ntdll.dll");
  return ntdll != nullptr && ::GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

HWND H(os::HWND h) { return reinterpret_cast<HWND>(h); }
os::HWND ToOs(HWND h) { return reinterpret_cast<os::HWND>(h); }
HANDLE NativeHandle(os::HANDLE h) { return reinterpret_cast<HANDLE>(h); }
os::HANDLE ToOs(HANDLE h) { return reinterpret_cast<os::HANDLE>(h); }

// COLORREF is 0x00BBGGRR, a 32-bit DIB pixel 0xAARRGGBB.
std::uint32_t ToPixel(os::COLORREF c) {
  return ((c & 0xFFu) << 16) | (c & 0xFF00u) | ((c >> 16) & 0xFFu);
}

int Clamp(long long v) {
  return static_cast<int>(std::clamp<long long>(v, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

RECT Offset(const os::RECT& r, int dx, int dy) {
  return {Clamp(static_cast<long long>(r.Left) + dx), Clamp(static_cast<long long>(r.Top) + dy),
          Clamp(static_cast<long long>(r.Right) + dx), Clamp(static_cast<long long>(r.Bottom) + dy)};
}

RECT Intersect(const RECT& a, const RECT& b) {
  RECT r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
  if (r.right < r.left) r.right = r.left;
  if (r.bottom < r.top) r.bottom = r.top;
  return r;
}

void CopyMsg(const ::MSG& from, os::MSG* to) {
  to->hwnd = ToOs(from.hwnd);
  to->message = from.message;
  to->wParam = from.wParam;
  to->lParam = from.lParam;
}

::MSG ToNative(const os::MSG& m) {
  ::MSG n{};
  n.hwnd = H(m.hwnd);
  n.message = m.message;
  n.wParam = m.wParam;
  n.lParam = m.lParam;
  n.time = ::GetMessageTime();
  DWORD pos = ::GetMessagePos();
  n.pt.x = static_cast<short>(LOWORD(pos));
  n.pt.y = static_cast<short>(HIWORD(pos));
  return n;
}

// Messages of the portable side's contract, and the program's own (WM_USER up to WM_APP).
bool Forwarded(UINT msg) {
  switch (msg) {
    case WM_DESTROY:
    case WM_CLOSE:
    case WM_SETTINGCHANGE:
    case WM_KEYDOWN:
    case WM_KEYUP:
    case WM_CHAR:
    case WM_TIMER:
    case WM_MOUSEMOVE:
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_CAPTURECHANGED: return true;
    default: return msg >= WM_USER && msg < WM_APP;
  }
}

// After the portable side has seen these, the system's own handling still runs. WM_CLOSE is not
// among them: the default would destroy the window, and closing is the program's decision.
bool AlsoDefault(UINT msg) { return msg == WM_DESTROY || msg == WM_SETTINGCHANGE; }

static_assert(sizeof(void*) != 4 || sizeof(::SHELLEXECUTEINFOA) == os::SHELLEXECUTEINFO_SIZE,
              "the portable launch record carries the 32-bit size");

// ---- Fonts ----

// GDI fonts by description; the colour is no part of a GDI font.
struct FontCache {
  ~FontCache() {
    for (auto& entry : fonts) ::DeleteObject(entry.second);
  }

  HFONT Get(const os::FontDesc& d) {
    for (auto& entry : fonts)
      if (SameFont(entry.first, d)) return entry.second;
    LOGFONTA lf{};
    lf.lfHeight = d.Height;
    lf.lfWeight = d.Bold ? FW_BOLD : FW_NORMAL;
    lf.lfItalic = d.Italic ? TRUE : FALSE;
    lf.lfUnderline = d.Underline ? TRUE : FALSE;
    lf.lfStrikeOut = d.StrikeOut ? TRUE : FALSE;
    lf.lfCharSet = DEFAULT_CHARSET;
    lf.lfOutPrecision = OUT_DEFAULT_PRECIS;
    lf.lfClipPrecision = CLIP_DEFAULT_PRECIS;
    // Grey smoothing only: ClearType's colour fringes would not survive the alpha composition.
    lf.lfQuality = ANTIALIASED_QUALITY;
    lf.lfPitchAndFamily = DEFAULT_PITCH | FF_DONTCARE;
    std::size_t n = std::min(d.Name.size(), sizeof lf.lfFaceName - 1);
    std::memcpy(lf.lfFaceName, d.Name.data(), n);
    HFONT font = ::CreateFontIndirectA(&lf);
    if (font == nullptr) font = static_cast<HFONT>(::GetStockObject(DEFAULT_GUI_FONT));
    else fonts.emplace_back(d, font);
    return font;
  }

  static bool SameFont(const os::FontDesc& a, const os::FontDesc& b) {
    return a.Name == b.Name && a.Height == b.Height && a.Bold == b.Bold && a.Italic == b.Italic &&
           a.Underline == b.Underline && a.StrikeOut == b.StrikeOut;
  }

  std::vector<std::pair<os::FontDesc, HFONT>> fonts;
};

FontCache& Fonts() {
  static FontCache cache;
  return cache;
}
}  // namespace

// ---- Windows of the program ----

struct Win32Backend::Window {
  Win32Backend* backend = nullptr;
  os::WindowProc* proc = nullptr;
  os::WindowParams params;
  HWND hwnd = nullptr;
  bool repaintPosted = false;

  // The off-screen picture of the whole window, border included, and which of its pixels take
  // mouse input although they show the key colour.
  HDC dc = nullptr;
  HBITMAP bitmap = nullptr;
  HGDIOBJ oldBitmap = nullptr;
  std::uint32_t* bits = nullptr;
  int width = 0, height = 0;
  bool composed = false;  // the picture shows the current content
  std::vector<std::uint8_t> solid;

  ~Window() { ReleaseBuffer(); }

  void ReleaseBuffer() {
    if (dc != nullptr) {
      ::SelectObject(dc, oldBitmap);
      ::DeleteDC(dc);
    }
    if (bitmap != nullptr) ::DeleteObject(bitmap);
    dc = nullptr;
    bitmap = nullptr;
    bits = nullptr;
    width = height = 0;
    composed = false;
  }

  bool EnsureBuffer(int w, int h) {
    if (dc != nullptr && w == width && h == height) return true;
    ReleaseBuffer();
    if (w <= 0 || h <= 0) return false;
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof bi.bmiHeader;
    bi.bmiHeader.biWidth = w;
    bi.bmiHeader.biHeight = -h;  // rows from the top
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    bi.bmiHeader.biCompression = BI_RGB;
    void* pixels = nullptr;
    bitmap = ::CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &pixels, nullptr, 0);
    if (bitmap == nullptr) return false;
    dc = ::CreateCompatibleDC(nullptr);
    if (dc == nullptr) {
      ::DeleteObject(bitmap);
      bitmap = nullptr;
      return false;
    }
    oldBitmap = ::SelectObject(dc, bitmap);
    bits = static_cast<std::uint32_t*>(pixels);
    width = w;
    height = h;
    solid.assign(static_cast<std::size_t>(w) * static_cast<std::size_t>(h), 0);
    return true;
  }

  int Border() const { return std::max(0, params.BorderWidth); }

  // The client area inside the picture.
  RECT ClientArea() const {
    int b = Border();
    RECT r{b, b, width - b, height - b};
    if (r.right < r.left) r.right = r.left;
    if (r.bottom < r.top) r.bottom = r.top;
    return r;
  }

  os::COLORREF KeyColor() const { return params.ColorKey ? params.KeyColor : ::GetSysColor(COLOR_BTNFACE); }

  void Compose(int w, int h);
  void ApplyAlpha();
  bool Push(const POINT* position);
  void Repaint();
};

namespace {

// Draws into a window's picture; coordinates are client coordinates, clipped to the client area.
class GdiCanvas final : public os::Canvas {
 public:
  explicit GdiCanvas(Win32Backend::Window& w) : w_(w), clip_(w.ClientArea()), dx_(clip_.left), dy_(clip_.top) {
    HRGN rgn = ::CreateRectRgnIndirect(&clip_);
    ::SelectClipRgn(w_.dc, rgn);
    ::DeleteObject(rgn);
    ::SetBkMode(w_.dc, TRANSPARENT);
  }
  ~GdiCanvas() override { ::SelectClipRgn(w_.dc, nullptr); }
  GdiCanvas(const GdiCanvas&) = delete;
  GdiCanvas& operator=(const GdiCanvas&) = delete;

  void FillRect(const os::RECT& r, os::COLORREF color) override {
    RECT d = Offset(r, dx_, dy_);
    ::SetDCBrushColor(w_.dc, color);
    ::FillRect(w_.dc, &d, static_cast<HBRUSH>(::GetStockObject(DC_BRUSH)));
  }

  void DrawEdge(const os::RECT& r, os::Edge edge) override {
    RECT d = Offset(r, dx_, dy_);
    ::DrawEdge(w_.dc, &d, edge == os::Edge::Raised ? EDGE_RAISED : EDGE_SUNKEN, BF_RECT);
  }

  void DrawText(const os::RECT& r, std::string_view text, const os::FontDesc& font, bool disabled) override {
    if (text.empty()) return;
    RECT d = Offset(r, dx_, dy_);
    HGDIOBJ old = ::SelectObject(w_.dc, Fonts().Get(font));
    int n = static_cast<int>(std::min<std::size_t>(text.size(), std::numeric_limits<int>::max()));
    const UINT format = DT_CENTER | DT_VCENTER | DT_SINGLELINE;
    if (disabled) {
      // Embossed, as disabled buttons show their text: a highlight one pixel down and right,
      // the shadow on top.
      RECT lit{d.left + 1, d.top + 1, d.right + 1, d.bottom + 1};
      ::SetTextColor(w_.dc, ::GetSysColor(COLOR_BTNHIGHLIGHT));
      ::DrawTextA(w_.dc, text.data(), n, &lit, format);
      ::SetTextColor(w_.dc, ::GetSysColor(COLOR_BTNSHADOW));
    } else {
      ::SetTextColor(w_.dc, font.Color);
    }
    ::DrawTextA(w_.dc, text.data(), n, &d, format);
    ::SelectObject(w_.dc, old);
  }

  void DrawBitmap(int x, int y, const os::Bitmap& bmp, os::COLORREF transparent) override {
    if (bmp.Width <= 0 || bmp.Height <= 0 ||
        bmp.Pixels.size() < static_cast<std::size_t>(bmp.Width) * static_cast<std::size_t>(bmp.Height))
      return;
    ::GdiFlush();  // the pixels are written directly: GDI's queued work goes first
    RECT area = Intersect(clip_, Offset({x, y, Clamp(static_cast<long long>(x) + bmp.Width),
                                         Clamp(static_cast<long long>(y) + bmp.Height)},
                                        dx_, dy_));
    long long left = static_cast<long long>(x) + dx_, top = static_cast<long long>(y) + dy_;
    for (int wy = area.top; wy < area.bottom; ++wy) {
      auto by = static_cast<int>(wy - top);
      std::uint32_t* row = w_.bits + static_cast<std::size_t>(wy) * static_cast<std::size_t>(w_.width);
      for (int wx = area.left; wx < area.right; ++wx) {
        os::COLORREF c = bmp.At(static_cast<int>(wx - left), by) & 0xFFFFFFu;
        if (c != (transparent & 0xFFFFFFu)) row[wx] = ToPixel(c);
      }
    }
  }

  void MarkSolid(const os::RECT& r) override {
    RECT area = Intersect(clip_, Offset(r, dx_, dy_));
    for (int y = area.top; y < area.bottom; ++y) {
      auto* row = w_.solid.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(w_.width);
      std::fill(row + area.left, row + area.right, std::uint8_t{1});
    }
  }

 private:
  Win32Backend::Window& w_;
  RECT clip_;
  int dx_, dy_;
};

}  // namespace

void Win32Backend::Window::Compose(int w, int h) {
  composed = false;
  if (!EnsureBuffer(w, h)) return;
  std::fill(bits, bits + static_cast<std::size_t>(w) * static_cast<std::size_t>(h), ToPixel(KeyColor()));
  std::fill(solid.begin(), solid.end(), std::uint8_t{0});
  if (proc != nullptr) {
    GdiCanvas canvas(*this);
    proc->WindowPaint(canvas);
  }
  ::GdiFlush();
  if (params.Layered) ApplyAlpha();
  composed = true;
}

namespace {

// A premultiplied pixel of alpha a: each channel v becomes v * a / 255. Looked up, because three
// divisions for each of the unfolded overlay's 356,000 pixels took longer than all the drawing.
class Premultiplier {
 public:
  explicit Premultiplier(std::uint32_t a) : alpha_(a << 24) {
    for (std::uint32_t v = 0; v < 256; ++v) scaled_[v] = static_cast<std::uint8_t>(v * a / 255);
  }
  std::uint32_t operator()(std::uint32_t px) const {
    const std::uint32_t r = scaled_[(px >> 16) & 0xFFu], g = scaled_[(px >> 8) & 0xFFu], b = scaled_[px & 0xFFu];
    return alpha_ | (r << 16) | (g << 8) | b;
  }

 private:
  std::uint32_t alpha_;
  std::array<std::uint8_t, 256> scaled_;
};

}  // namespace

// Per-pixel alpha, premultiplied as the layered-window composition wants it. The key colour is
// see-through; where it lies on something that takes taps it gets alpha 1 instead of 0, which
// still looks see-through but keeps the pixel hit-testable.
void Win32Backend::Window::ApplyAlpha() {
  const std::uint32_t key = ToPixel(params.KeyColor);
  const std::uint32_t alpha = params.Alpha;
  const bool colorKey = params.ColorKey;
  const Premultiplier drawn(alpha);
  // Most pixels show the key colour; theirs are two fixed values.
  const std::uint32_t keyed = Premultiplier(0)(key), keyedSolid = Premultiplier(1)(key);
  const std::size_t n = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint32_t px = bits[i] & 0xFFFFFFu;
    if (colorKey && px == key)
      bits[i] = solid[i] != 0 ? keyedSolid : keyed;
    else
      bits[i] = alpha == 255 ? px | 0xFF000000u : drawn(px);
  }
}

bool Win32Backend::Window::Push(const POINT* position) {
  if (!composed || dc == nullptr) return false;
  SIZE size{width, height};
  POINT source{0, 0};
  BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
  POINT dest{};
  if (position != nullptr) dest = *position;
  return ::UpdateLayeredWindow(hwnd, nullptr, position != nullptr ? &dest : nullptr, &size, dc, &source, 0, &blend,
                               ULW_ALPHA) != FALSE;
}

void Win32Backend::Window::Repaint() {
  if (params.Layered) {
    if (!::IsWindowVisible(hwnd)) {
      composed = false;  // composed when next shown
      return;
    }
    RECT r;
    ::GetWindowRect(hwnd, &r);
    Compose(r.right - r.left, r.bottom - r.top);
    Push(nullptr);
  } else {
    composed = false;
    ::RedrawWindow(hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_FRAME);
  }
}

// The window procedure of every window the program makes: from the handle to our window state,
// and the portable side's messages on to its handler.
struct WindowThunk {
  static LRESULT CALLBACK Proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    Win32Backend::Window* w = nullptr;
    if (msg == WM_NCCREATE) {
      w = static_cast<Win32Backend::Window*>(reinterpret_cast<CREATESTRUCTA*>(lp)->lpCreateParams);
      w->hwnd = hwnd;
      ::SetWindowLongPtrA(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(w));
    } else {
      w = reinterpret_cast<Win32Backend::Window*>(::GetWindowLongPtrA(hwnd, GWLP_USERDATA));
    }
    if (w == nullptr) return ::DefWindowProcA(hwnd, msg, wp, lp);
    Win32Backend* backend = w->backend;
    if (msg == WM_NCDESTROY) {
      ::SetWindowLongPtrA(hwnd, GWLP_USERDATA, 0);
      if (backend->restackTarget_ == ToOs(hwnd)) backend->restackTarget_ = 0;  // its message is lost
      backend->windows_.erase(ToOs(hwnd));  // the state goes; w is not touched again
      return ::DefWindowProcA(hwnd, msg, wp, lp);
    }
    try {
      return Handle(*w, msg, wp, lp);
    } catch (...) {
      backend->Keep(std::current_exception());
      return 0;
    }
  }

  // The portable side's handler; what it throws is kept for the caller of the Windows call.
  // Nothing of the window is touched afterwards: the handler may have destroyed it.
  static LRESULT Forward(Win32Backend::Window& w, UINT msg, WPARAM wp, LPARAM lp) {
    Win32Backend* backend = w.backend;
    os::WindowProc* proc = w.proc;
    if (proc == nullptr) return 0;
    try {
      return proc->WindowMessage(ToOs(w.hwnd), msg, wp, lp);
    } catch (...) {
      backend->Keep(std::current_exception());
      return 0;
    }
  }

  static LRESULT Handle(Win32Backend::Window& w, UINT msg, WPARAM wp, LPARAM lp) {
    HWND hwnd = w.hwnd;
    switch (msg) {
      case WM_TIMER:
        if (wp == kRestackTimer) {
          // Another program's window may have been raised over us without our knowing.
          w.backend->Restack();
          return 0;
        }
        break;
      case WM_NCCALCSIZE: {
        // params.BorderWidth pixels of frame on every side; the rest is client area.
        RECT* r = wp != 0 ? &reinterpret_cast<NCCALCSIZE_PARAMS*>(lp)->rgrc[0] : reinterpret_cast<RECT*>(lp);
        int b = w.Border();
        r->left += b;
        r->top += b;
        r->right = std::max(r->left, r->right - b);
        r->bottom = std::max(r->top, r->bottom - b);
        return 0;
      }
      case WM_ERASEBKGND: return 1;
      case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = ::BeginPaint(hwnd, &ps);
        if (!w.params.Layered && !w.params.MessageOnly) {
          RECT r;
          ::GetWindowRect(hwnd, &r);
          if (!w.composed || w.width != r.right - r.left || w.height != r.bottom - r.top)
            w.Compose(r.right - r.left, r.bottom - r.top);
          if (w.composed) {
            RECT c = w.ClientArea();
            ::BitBlt(dc, 0, 0, c.right - c.left, c.bottom - c.top, w.dc, c.left, c.top, SRCCOPY);
          }
        }
        ::EndPaint(hwnd, &ps);
        return 0;
      }
      case WM_NCPAINT: {
        if (w.params.Layered || w.Border() == 0) return 0;
        RECT r;
        ::GetWindowRect(hwnd, &r);
        if (!w.composed || w.width != r.right - r.left || w.height != r.bottom - r.top)
          w.Compose(r.right - r.left, r.bottom - r.top);
        if (!w.composed) return 0;
        HDC dc = ::GetWindowDC(hwnd);
        RECT c = w.ClientArea();
        ::ExcludeClipRect(dc, c.left, c.top, c.right, c.bottom);
        ::BitBlt(dc, 0, 0, w.width, w.height, w.dc, 0, 0, SRCCOPY);
        ::ReleaseDC(hwnd, dc);
        return 0;
      }
      case WM_WINDOWPOSCHANGED: {
        // A size change that did not come with a picture of the new size (someone else resized
        // us): compose again.
        const auto* pos = reinterpret_cast<const WINDOWPOS*>(lp);
        if (w.params.Layered && (pos->flags & SWP_NOSIZE) == 0 && (pos->cx != w.width || pos->cy != w.height))
          w.backend->InvalidateRect(ToOs(hwnd));
        return ::DefWindowProcA(hwnd, msg, wp, lp);
      }
      case kRepaintMessage:
        w.repaintPosted = false;
        w.Repaint();
        return 0;
      case kRestackMessage:
        w.backend->restackTarget_ = 0;
        w.backend->Restack();
        return 0;
      case WM_ACTIVATEAPP:
        // Another program took the foreground; it may have been raised over us.
        if (wp == FALSE && w.params.TopMost) w.backend->PostRestack();
        return ::DefWindowProcA(hwnd, msg, wp, lp);
      case WM_LBUTTONDOWN:
        // The release then reaches this window wherever it happens.
        ::SetCapture(hwnd);
        return Forward(w, msg, wp, lp);
      case WM_LBUTTONUP: {
        LRESULT r = Forward(w, msg, wp, lp);
        // After the portable side has seen the release, so that the capture change it hears of
        // cancels nothing.
        if (::GetCapture() == hwnd) ::ReleaseCapture();
        return r;
      }
      default: break;
    }
    if (Forwarded(msg)) {
      LRESULT r = Forward(w, msg, wp, lp);
      if (!AlsoDefault(msg)) return r;
    }
    return ::DefWindowProcA(hwnd, msg, wp, lp);
  }
};

// ---- The backend ----

Win32Backend::Win32Backend() {
  // The shell may hand a launch to COM-based extensions, which want COM on the calling thread.
  comInitialized_ = SUCCEEDED(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE));
}

Win32Backend::~Win32Backend() {
  // The portable objects may be gone already: the windows must not call them any more.
  std::vector<HWND> left;
  for (auto& entry : windows_) {
    entry.second->proc = nullptr;
    left.push_back(H(entry.first));
  }
  for (HWND h : left) ::DestroyWindow(h);
  windows_.clear();
  pending_ = nullptr;
  if (comInitialized_) ::CoUninitialize();
}

Win32Backend::Window* Win32Backend::Find(os::HWND hwnd) const {
  auto it = windows_.find(hwnd);
  return it == windows_.end() ? nullptr : it->second.get();
}

void Win32Backend::Keep(std::exception_ptr e) {
  if (!pending_) pending_ = std::move(e);
}

void Win32Backend::RethrowPending() {
  if (!pending_) return;
  std::exception_ptr e = std::move(pending_);
  pending_ = nullptr;
  std::rethrow_exception(e);
}

// Wine stacks the X window of every newly activated window above all others, our stay-on-top
// windows included, while the Windows z-order keeps them on top. Only a real change of our
// window's z-order makes Wine raise it again, hence the round trip through the normal band. On
// Windows this changes nothing that shows.
void Win32Backend::Restack() {
  const UINT flags = SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_NOOWNERZORDER;
  std::vector<HWND> onTop;
  for (auto& entry : windows_) {
    const Window& w = *entry.second;
    if (w.params.TopMost && !w.params.MessageOnly && ::IsWindowVisible(w.hwnd)) onTop.push_back(w.hwnd);
  }
  for (HWND h : onTop) {
    ::SetWindowPos(h, HWND_NOTOPMOST, 0, 0, 0, 0, flags);
    ::SetWindowPos(h, HWND_TOPMOST, 0, 0, 0, 0, flags);
  }
}

void Win32Backend::PostRestack() {
  if (restackTarget_ != 0) return;
  for (auto& entry : windows_) {
    const Window& w = *entry.second;
    if (w.params.TopMost && !w.params.MessageOnly) {
      if (::PostMessageA(w.hwnd, kRestackMessage, 0, 0) != FALSE) restackTarget_ = entry.first;
      return;
    }
  }
}

// After a call that may have brought another window to the front: on top again at once, and
// once more when the other program has finished its activation.
void Win32Backend::AfterForegroundChange(os::HWND hwnd) {
  if (Find(hwnd) != nullptr) return;
  Restack();
  PostRestack();
}

os::HWND Win32Backend::FindWindowA(const char* className, const char* windowName) {
  return ToOs(::FindWindowA(className, windowName));
}

os::LRESULT Win32Backend::SendMessageA(os::HWND hwnd, os::UINT msg, os::WPARAM wParam, os::LPARAM lParam) {
  LRESULT r = ::SendMessageA(H(hwnd), msg, wParam, lParam);
  RethrowPending();
  return r;
}

bool Win32Backend::PostMessageA(os::HWND hwnd, os::UINT msg, os::WPARAM wParam, os::LPARAM lParam) {
  return ::PostMessageA(H(hwnd), msg, wParam, lParam) != FALSE;
}

bool Win32Backend::MoveWindow(os::HWND hwnd, int x, int y, int width, int height, bool repaint) {
  Window* w = Find(hwnd);
  bool done = false;
  if (w != nullptr && w->params.Layered && width > 0 && height > 0 && ::IsWindowVisible(H(hwnd))) {
    RECT r;
    ::GetWindowRect(H(hwnd), &r);
    if (r.right - r.left != width || r.bottom - r.top != height) {
      // Position, size and the picture of the new size in one update: no frame shows the old
      // picture in the new frame.
      w->Compose(width, height);
      POINT p{x, y};
      done = w->Push(&p);
    }
  }
  if (!done) {
    done = ::MoveWindow(H(hwnd), x, y, width, height, repaint ? TRUE : FALSE) != FALSE;
    // A hidden layered window is composed when it is shown; a visible one whose size changed
    // without a new picture is composed again through WM_WINDOWPOSCHANGED.
  }
  RethrowPending();
  return done;
}

bool Win32Backend::GetWindowRect(os::HWND hwnd, os::RECT* rect) {
  RECT r;
  if (::GetWindowRect(H(hwnd), &r) == FALSE) return false;
  *rect = {r.left, r.top, r.right, r.bottom};
  return true;
}

bool Win32Backend::IsIconic(os::HWND hwnd) { return ::IsIconic(H(hwnd)) != FALSE; }

bool Win32Backend::ShowWindow(os::HWND hwnd, int cmdShow) {
  Window* w = Find(hwnd);
  if (w != nullptr && w->params.Layered && cmdShow != SW_HIDE && !::IsWindowVisible(H(hwnd))) {
    // The picture goes first, so that the window appears with its content.
    RECT r;
    ::GetWindowRect(H(hwnd), &r);
    w->Compose(r.right - r.left, r.bottom - r.top);
    w->Push(nullptr);
  }
  bool wasVisible = ::ShowWindow(H(hwnd), cmdShow) != FALSE;
  if (cmdShow != SW_HIDE && cmdShow != SW_MINIMIZE) AfterForegroundChange(hwnd);
  RethrowPending();
  return wasVisible;
}

bool Win32Backend::BringWindowToTop(os::HWND hwnd) {
  bool r = ::BringWindowToTop(H(hwnd)) != FALSE;
  AfterForegroundChange(hwnd);
  RethrowPending();
  return r;
}

bool Win32Backend::SetForegroundWindow(os::HWND hwnd) {
  bool r = ::SetForegroundWindow(H(hwnd)) != FALSE;
  AfterForegroundChange(hwnd);
  RethrowPending();
  return r;
}

os::HWND Win32Backend::GetForegroundWindow() { return ToOs(::GetForegroundWindow()); }

os::DWORD Win32Backend::GetWindowThreadProcessId(os::HWND hwnd, os::DWORD* processId) {
  DWORD pid = 0;
  DWORD tid = ::GetWindowThreadProcessId(H(hwnd), &pid);
  if (processId != nullptr) *processId = pid;
  return tid;
}

bool Win32Backend::AttachThreadInput(os::DWORD idAttach, os::DWORD idAttachTo, bool attach) {
  return ::AttachThreadInput(idAttach, idAttachTo, attach ? TRUE : FALSE) != FALSE;
}

bool Win32Backend::SystemParametersInfoA(os::UINT action, os::UINT param, void* pvParam, os::UINT winIni) {
  // SPIF_SENDCHANGE broadcasts WM_SETTINGCHANGE, to our own windows too.
  bool r = ::SystemParametersInfoA(action, param, pvParam, winIni) != FALSE;
  RethrowPending();
  return r;
}

void Win32Backend::Sleep(os::DWORD milliseconds) { ::Sleep(milliseconds); }

os::DWORD Win32Backend::GetTickCount() { return ::GetTickCount(); }

bool Win32Backend::GetVersionExA(os::OSVERSIONINFOA* info) {
  ::OSVERSIONINFOA v{};
  v.dwOSVersionInfoSize = sizeof v;
  if (::GetVersionExA(&v) == FALSE) return false;
  info->dwMajorVersion = v.dwMajorVersion;
  info->dwMinorVersion = v.dwMinorVersion;
  info->dwPlatformId = v.dwPlatformId;
  return true;
}

bool Win32Backend::MessageBeep(os::UINT type) { return ::MessageBeep(type) != FALSE; }

os::COLORREF Win32Backend::GetSysColor(int index) { return ::GetSysColor(index); }

os::DWORD Win32Backend::GetCurrentThreadId() { return ::GetCurrentThreadId(); }

os::DWORD Win32Backend::GetCurrentProcessId() { return ::GetCurrentProcessId(); }

bool Win32Backend::ShellExecuteExA(os::SHELLEXECUTEINFOA* info) {
  // The native record with its native size; the portable one keeps the size it was given.
  ::SHELLEXECUTEINFOA sei{};
  sei.cbSize = sizeof sei;
  sei.fMask = info->fMask;
  sei.hwnd = H(info->hwnd);
  sei.lpVerb = info->lpVerb;
  sei.lpFile = info->lpFile;
  sei.lpParameters = info->lpParameters;
  sei.lpDirectory = info->lpDirectory;
  sei.nShow = info->nShow;
  sei.hInstApp = reinterpret_cast<HINSTANCE>(info->hInstApp);
  sei.hProcess = NativeHandle(info->hProcess);
  // The shell's error box runs a modal loop on this thread.
  bool ok = ::ShellExecuteExA(&sei) != FALSE;
  info->fMask = sei.fMask;
  info->hwnd = ToOs(sei.hwnd);
  info->lpVerb = sei.lpVerb;
  info->lpFile = sei.lpFile;
  info->lpParameters = sei.lpParameters;
  info->lpDirectory = sei.lpDirectory;
  info->nShow = sei.nShow;
  info->hInstApp = reinterpret_cast<std::intptr_t>(sei.hInstApp);
  info->hProcess = ToOs(sei.hProcess);
  RethrowPending();
  return ok;
}

os::HANDLE Win32Backend::OpenProcess(os::DWORD access, bool inheritHandle, os::DWORD processId) {
  return ToOs(::OpenProcess(access, inheritHandle ? TRUE : FALSE, processId));
}

bool Win32Backend::GetExitCodeProcess(os::HANDLE process, os::DWORD* exitCode) {
  DWORD code = 0;
  if (::GetExitCodeProcess(NativeHandle(process), &code) == FALSE) return false;
  if (exitCode != nullptr) *exitCode = code;
  return true;
}

bool Win32Backend::TerminateProcess(os::HANDLE process, os::UINT exitCode) {
  return ::TerminateProcess(NativeHandle(process), exitCode) != FALSE;
}

bool Win32Backend::CloseHandle(os::HANDLE handle) { return ::CloseHandle(NativeHandle(handle)) != FALSE; }

os::DWORD Win32Backend::GetPrivateProfileStringA(const char* section, const char* key, const char* defaultValue,
                                                 char* buffer, os::DWORD size, const char* fileName) {
  return ::GetPrivateProfileStringA(section, key, defaultValue, buffer, size, fileName);
}

int Win32Backend::MessageBoxA(os::HWND owner, const char* text, const char* caption, os::UINT type) {
  // Once the loop has taken its quit message, the box's own loop gets one at once: it ends
  // after its first message and posts the quit again for whoever loops next.
  if (quitTaken_) ::PostQuitMessage(0);
  int r = ::MessageBoxA(H(owner), text, caption, type);
  RethrowPending();
  return r;
}

os::HWND Win32Backend::CreateWindowA(const os::WindowParams& params, os::WindowProc* proc) {
  HINSTANCE instance = ::GetModuleHandleA(nullptr);
  // Windows never finds message-only windows by class; Wine does, unless the class name is one
  // that nobody asks for.
  const std::string className = params.MessageOnly ? "velto.message." + params.ClassName : params.ClassName;
  if (classes_.count(className) == 0) {
    WNDCLASSEXA wc{};
    wc.cbSize = sizeof wc;
    // No CS_DBLCLKS: two quick taps on a key are two presses, not a double click.
    wc.style = 0;
    wc.lpfnWndProc = &WindowThunk::Proc;
    wc.hInstance = instance;
    wc.hIcon = ::LoadIconA(instance, MAKEINTRESOURCEA(VELTO_ICON));
    wc.hCursor = ::LoadCursorA(nullptr, MAKEINTRESOURCEA(32512));  // the arrow
    wc.lpszClassName = className.c_str();
    if (::RegisterClassExA(&wc) == 0 && ::GetLastError() != ERROR_CLASS_ALREADY_EXISTS) return 0;
    classes_.insert(className);
  }

  auto state = std::make_unique<Window>();
  state->backend = this;
  state->proc = proc;
  state->params = params;
  Window* w = state.get();

  HWND hwnd = nullptr;
  if (params.MessageOnly) {
    hwnd = ::CreateWindowExA(0, className.c_str(), params.Title.c_str(), 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                             instance, w);
  } else {
    DWORD ex = 0;
    if (params.TopMost) ex |= WS_EX_TOPMOST;
    ex |= params.AppWindow ? WS_EX_APPWINDOW : WS_EX_TOOLWINDOW;
    if (params.Layered) ex |= WS_EX_LAYERED;
    // No caption and no frame; the system menu only gives the taskbar entry its Close.
    DWORD style = WS_POPUP | WS_SYSMENU;
    const os::RECT& b = params.Bounds;
    hwnd = ::CreateWindowExA(ex, className.c_str(), params.Title.c_str(), style, b.Left, b.Top,
                             Clamp(static_cast<long long>(b.Right) - b.Left),
                             Clamp(static_cast<long long>(b.Bottom) - b.Top), nullptr, nullptr, instance, w);
  }
  if (hwnd == nullptr) {
    RethrowPending();
    return 0;
  }
  windows_.emplace(ToOs(hwnd), std::move(state));
  if (params.TopMost && !params.MessageOnly && RunningUnderWine()) ::SetTimer(hwnd, kRestackTimer, kRestackInterval, nullptr);
  if (params.Visible && !params.MessageOnly) ShowWindow(ToOs(hwnd), SW_SHOWNORMAL);
  RethrowPending();
  return ToOs(hwnd);
}

bool Win32Backend::DestroyWindow(os::HWND hwnd) {
  bool r = ::DestroyWindow(H(hwnd)) != FALSE;
  RethrowPending();
  return r;
}

bool Win32Backend::IsWindowVisible(os::HWND hwnd) { return ::IsWindowVisible(H(hwnd)) != FALSE; }

bool Win32Backend::InvalidateRect(os::HWND hwnd) {
  Window* w = Find(hwnd);
  if (w == nullptr || w->params.MessageOnly) return ::InvalidateRect(H(hwnd), nullptr, TRUE) != FALSE;
  if (!w->repaintPosted) w->repaintPosted = ::PostMessageA(w->hwnd, kRepaintMessage, 0, 0) != FALSE;
  return true;
}

bool Win32Backend::GetClientRect(os::HWND hwnd, os::RECT* rect) {
  RECT r;
  if (::GetClientRect(H(hwnd), &r) == FALSE) return false;
  *rect = {r.left, r.top, r.right, r.bottom};
  return true;
}

os::UINT_PTR Win32Backend::SetTimer(os::HWND hwnd, os::UINT_PTR id, os::UINT elapse) {
  return ::SetTimer(H(hwnd), id, elapse, nullptr);
}

bool Win32Backend::KillTimer(os::HWND hwnd, os::UINT_PTR id) { return ::KillTimer(H(hwnd), id) != FALSE; }

bool Win32Backend::GetMessageA(os::MSG* msg) {
  ::MSG m{};
  BOOL r = ::GetMessageA(&m, nullptr, 0, 0);
  if (r == -1) return false;
  CopyMsg(m, msg);
  if (r == 0) {
    quitTaken_ = true;
    return false;
  }
  // A fault of a message sent to us from elsewhere while we waited stays pending: it comes out
  // of the DispatchMessageA that follows, and the message taken here is not lost.
  return true;
}

bool Win32Backend::PeekMessageA(os::MSG* msg, bool remove) {
  ::MSG m{};
  if (::PeekMessageA(&m, nullptr, 0, 0, remove ? PM_REMOVE : PM_NOREMOVE) == FALSE) {
    RethrowPending();
    return false;
  }
  CopyMsg(m, msg);
  if (remove && m.message == WM_QUIT) quitTaken_ = true;
  return true;
}

bool Win32Backend::TranslateMessage(const os::MSG* msg) {
  ::MSG m = ToNative(*msg);
  return ::TranslateMessage(&m) != FALSE;
}

os::LRESULT Win32Backend::DispatchMessageA(const os::MSG* msg) {
  ::MSG m = ToNative(*msg);
  LRESULT r = ::DispatchMessageA(&m);
  RethrowPending();
  return r;
}

void Win32Backend::PostQuitMessage(int exitCode) { ::PostQuitMessage(exitCode); }

}  // namespace win32
