// Mouse input: which window a point reaches, and capture while the button is down.
#include "SimDesktop.h"

#include "Geometry.h"

namespace sim {

HWND SimDesktop::WindowAt(int x, int y, int* cx, int* cy) {
  for (Window* wp : z_) {
    Window& w = *wp;
    if (!w.Visible || w.Minimized || !Contains(w.Rect, x, y)) continue;
    int lx = ClientCoordinate(x, w.Rect.Left, w.BorderWidth), ly = ClientCoordinate(y, w.Rect.Top, w.BorderWidth);
    if (w.Proc != nullptr && w.Layered && !w.Proc->WindowHitTest(lx, ly)) continue;
    *cx = lx;
    *cy = ly;
    return w.Handle;
  }
  return 0;
}

void SimDesktop::MouseInput(UINT msg, int x, int y) {
  int cx = 0, cy = 0;
  HWND h = 0;
  if (capture_ != 0 && msg != os::WM_LBUTTONDOWN) {
    if (Window* w = GetWindow(capture_)) {
      h = capture_;
      // A captured point may lie anywhere on the screen, however far from the window.
      cx = ClientCoordinate(x, w->Rect.Left, w->BorderWidth);
      cy = ClientCoordinate(y, w->Rect.Top, w->BorderWidth);
    }
  } else {
    h = WindowAt(x, y, &cx, &cy);
  }
  if (h == 0) return;
  if (msg == os::WM_LBUTTONDOWN) {
    // Input always may activate: the tapped window takes the foreground, unless it never does.
    if (!windows_[h].NoActivate) SetForeground(h);
    capture_ = h;
  }
  if (msg == os::WM_LBUTTONUP) capture_ = 0;
  if (Own(h)) {
    queue_.push_back({h, msg, 0, os::MakeMouseLParam(cx, cy)});
    InputArrived();
  } else {
    Log(Event::Clicked, h, msg, 0, os::MakeMouseLParam(cx, cy));
  }
}

void SimDesktop::Click(int x, int y) {
  MouseDown(x, y);
  MouseUp(x, y);
}

void SimDesktop::MouseDown(int x, int y) { MouseInput(os::WM_LBUTTONDOWN, x, y); }
void SimDesktop::MouseMove(int x, int y) { MouseInput(os::WM_MOUSEMOVE, x, y); }
void SimDesktop::MouseUp(int x, int y) { MouseInput(os::WM_LBUTTONUP, x, y); }

}  // namespace sim
