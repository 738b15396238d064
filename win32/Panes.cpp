/*
 * Under Wine, shows a tall picture as a stack of horizontal bands, each in its own layered popup
 * owned by the main window. Wanted tells whether to do so. ShowWhole builds the popups when the
 * picture's size changes and hands each its band, ShowPart then refreshes just the bands a change
 * touches, and Follow keeps them in step with the owner's place and visibility. Mouse messages on
 * a band are sent on to the owner.
 */
#include "Panes.h"

#include <algorithm>
#include <cstdlib>

#include "Native.h"

namespace win32 {

namespace {

constexpr const char* kPaneClass = "velto.pane";

// The band height; a key row of the unfolded keyboard is about this high.
int BandHeight() {
  const char* v = std::getenv("VELTO_PANE_BAND");
  // Zero, negative or unreadable text falls back to 50, so the height is positive, as the
  // remainder and the loop in ShowWhole need.
  return v != nullptr && std::atoi(v) > 0 ? std::atoi(v) : 50;
}
int BandOffset() {
  const char* v = std::getenv("VELTO_PANE_OFFSET");
  return v != nullptr ? std::atoi(v) : 0;
}

// A tap on a pane is a tap on its owner, in the owner's client coordinates.
LRESULT CALLBACK PaneProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_MOUSEACTIVATE: {
      // The pane itself never takes the activation; the owner takes it as a tap on it would.
      HWND owner = ::GetWindow(hwnd, GW_OWNER);
      if (owner == nullptr) return MA_NOACTIVATE;
      const LRESULT a = ::SendMessageA(owner, WM_MOUSEACTIVATE, reinterpret_cast<WPARAM>(owner), lp);
      if ((a == MA_ACTIVATE || a == MA_ACTIVATEANDEAT) && ::GetForegroundWindow() != owner)
        ::SetForegroundWindow(owner);
      // The owner's wish to swallow the click is kept, but its wish to activate is not passed on,
      // since the owner was already brought forward above.
      return a == MA_ACTIVATEANDEAT || a == MA_NOACTIVATEANDEAT ? MA_NOACTIVATEANDEAT : MA_NOACTIVATE;
    }
    case WM_MOUSEMOVE:
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP: {
      HWND owner = ::GetWindow(hwnd, GW_OWNER);
      if (owner == nullptr) return 0;
      // The casts to short keep the sign: a point left of or above the pane is negative.
      POINT pt{static_cast<short>(LOWORD(lp)), static_cast<short>(HIWORD(lp))};
      ::MapWindowPoints(hwnd, owner, &pt, 1);
      return ::SendMessageA(owner, msg, wp, MAKELPARAM(pt.x, pt.y));
    }
    default: return ::DefWindowProcA(hwnd, msg, wp, lp);
  }
}

bool PaneClass() {
  static const bool registered = [] {
    WNDCLASSEXA wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = &PaneProc;
    wc.hInstance = ::GetModuleHandleA(nullptr);
    wc.hCursor = ::LoadCursorA(nullptr, MAKEINTRESOURCEA(32512));  // the arrow
    wc.lpszClassName = kPaneClass;
    // A class that is already registered counts as success. The result is kept, so a failure is
    // not retried.
    return ::RegisterClassExA(&wc) != 0 || ::GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
  }();
  return registered;
}

// Edges are half-open: bands 0 to 50 and 50 to 100 do not meet.
bool Meets(const RECT& a, const RECT& b) {
  return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

}  // namespace

bool Panes::Wanted(int height) {
  static const bool wine = [] {
    HMODULE ntdll = ::GetModuleHandleA("ntdll.dll");
    return ntdll != nullptr && ::GetProcAddress(ntdll, "wine_get_version") != nullptr &&
           std::getenv("VELTO_NO_PANES") == nullptr;
  }();
  return wine && height >= 3 * BandHeight();
}

void Panes::ShowWhole(HWND owner, const Surface& picture, const RECT& where) {
  const int width = picture.Width(), height = picture.Height();
  if (width != width_ || height != height_) {
    Clear();
    if (!PaneClass()) return;
    const int band = BandHeight(), offset = BandOffset() % band;
    for (int top = 0; top < height;) {
      // An offset shortens the first band only. Height 290, band 50 and offset 20 give cuts at 20,
      // 70, 120, 170, 220, 270 and 290; a negative offset counts as none.
      const int bottom = std::min(height, top == 0 && offset > 0 ? offset : top + band);
      HWND h = ::CreateWindowExA(WS_EX_LAYERED | WS_EX_TOPMOST | WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE, kPaneClass, "",
                                 WS_POPUP, where.left, where.top + top, width, bottom - top, owner, nullptr,
                                 ::GetModuleHandleA(nullptr), nullptr);
      if (h == nullptr) {
        Clear();
        return;
      }
      panes_.push_back({h, RECT{0, top, width, bottom}});
      top = bottom;
    }
    // Stored only once every pane exists, so a failed build is tried again on the next call.
    width_ = width;
    height_ = height;
  }
  const bool visible = ::IsWindowVisible(owner) != FALSE;
  for (const Pane& p : panes_) {
    const POINT at{where.left + p.band.left, where.top + p.band.top};
    picture.HandOver(p.hwnd, &at, nullptr, &p.band);
    if (visible && !::IsWindowVisible(p.hwnd)) ::ShowWindow(p.hwnd, SW_SHOWNOACTIVATE);
  }
}

void Panes::ShowPart(const Surface& picture, const RECT& changed) const {
  for (const Pane& p : panes_)
    if (Meets(p.band, changed)) picture.HandOver(p.hwnd, nullptr, &changed, &p.band);
}

void Panes::Follow(HWND owner) const {
  RECT r;
  if (panes_.empty() || ::GetWindowRect(owner, &r) == FALSE) return;
  const bool visible = ::IsWindowVisible(owner) != FALSE;
  for (const Pane& p : panes_) {
    UINT flags = SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOOWNERZORDER;
    flags |= visible ? SWP_SHOWWINDOW : SWP_HIDEWINDOW;
    ::SetWindowPos(p.hwnd, nullptr, r.left + p.band.left, r.top + p.band.top, 0, 0, flags);
  }
}

void Panes::Clear() {
  // The system destroys them with their window, before it: those are gone already.
  for (const Pane& p : panes_)
    if (::IsWindow(p.hwnd)) ::DestroyWindow(p.hwnd);
  panes_.clear();
  // Forgetting the size makes the next ShowWhole build new panes.
  width_ = height_ = 0;
}

std::vector<HWND> Panes::Windows() const {
  std::vector<HWND> all;
  for (const Pane& p : panes_) all.push_back(p.hwnd);
  return all;
}

}  // namespace win32
