// Mouse and touch input: which window a point reaches, capture while the button is down, and how
// the pen and touch service turns a touch into mouse input.
#include "sim/SimDesktop.h"

#include "sim/Geometry.h"

namespace sim {

HWND SimDesktop::WindowAt(int x, int y, int* cx, int* cy) {
  for (Window* wp : windows_.ZOrder()) {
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
  if (windows_.SizeMoveLoop() != 0) {
    // The system's move or size loop has the mouse: the tap goes to it, and its release ends it.
    if (msg == os::WM_LBUTTONUP) windows_.EndSizeMove();
    return;
  }
  int cx = 0, cy = 0;
  HWND h = 0;
  if (const HWND capture = windows_.Capture(); capture != 0 && msg != os::WM_LBUTTONDOWN) {
    if (Window* w = windows_.Get(capture)) {
      h = capture;
      // A captured point may lie anywhere on the screen, however far from the window.
      cx = ClientCoordinate(x, w->Rect.Left, w->BorderWidth);
      cy = ClientCoordinate(y, w->Rect.Top, w->BorderWidth);
    }
  } else {
    h = WindowAt(x, y, &cx, &cy);
  }
  if (h == 0) return;
  if (msg == os::WM_LBUTTONDOWN || msg == os::WM_RBUTTONDOWN) {
    // The last input event is the tapped window's thread's, whether it activates or not.
    windows_.NoteInput(windows_.Get(h)->Thread, !windows_.Get(h)->NoActivate);
    // Input always may activate: the tapped window takes the foreground, unless it never does.
    if (!windows_.Get(h)->NoActivate) windows_.SetForeground(h);
    if (msg == os::WM_LBUTTONDOWN) windows_.SetCapture(h);
  }
  if (msg == os::WM_LBUTTONUP) windows_.SetCapture(0);
  if (windows_.Own(h)) {
    queue_.Post(h, msg, 0, os::MakeMouseLParam(cx, cy));
  } else {
    windows_.Log(Event::Clicked, h, msg, 0, os::MakeMouseLParam(cx, cy));
  }
}

void SimDesktop::Click(int x, int y) {
  MouseDown(x, y);
  MouseUp(x, y);
}

void SimDesktop::MouseDown(int x, int y) { MouseInput(os::WM_LBUTTONDOWN, x, y); }
void SimDesktop::MouseMove(int x, int y) { MouseInput(os::WM_MOUSEMOVE, x, y); }
void SimDesktop::MouseUp(int x, int y) { MouseInput(os::WM_LBUTTONUP, x, y); }

// ---- Touch ----

bool SimDesktop::HasFeedbackSetting() const {
  return version_.dwMajorVersion > 6 || (version_.dwMajorVersion == 6 && version_.dwMinorVersion >= 2);
}

UINT SimDesktop::GestureStatus(HWND hwnd, int cx, int cy) {
  const Window* w = windows_.Get(hwnd);
  // The scripted programs never opt out, and are not told of the query either.
  if (w == nullptr || w->Process != kOwnProcess) return 0;
  if (auto it = w->Props.find(os::kPenServiceProperty); it != w->Props.end()) return static_cast<UINT>(it->second);
  return static_cast<UINT>(SendMessageA(hwnd, os::WM_TABLET_QUERYSYSTEMGESTURESTATUS, 0, os::MakeMouseLParam(cx, cy)));
}

bool SimDesktop::ShowsFeedback(HWND hwnd, int kind) const {
  const Window* w = windows_.Get(hwnd);
  return w == nullptr || w->FeedbackOff.count(kind) == 0;
}

void SimDesktop::TouchDown(int x, int y) {
  if (touching_) return;
  touching_ = true;
  touchX_ = x;
  touchY_ = y;
  Touch t;
  t.Down = clock_.Now();
  int cx = 0, cy = 0;
  t.Window = WindowAt(x, y, &cx, &cy);
  if (t.Window != 0) {
    t.PressAndHold = (GestureStatus(t.Window, cx, cy) & os::TABLET_DISABLE_PRESSANDHOLD) == 0;
    t.ContactShown = ShowsFeedback(t.Window, FEEDBACK_TOUCH_CONTACTVISUALIZATION);
  }
  touches_.push_back(t);
  // With press-and-hold the press waits: it may yet turn out to be a right-click.
  if (t.Window != 0 && !t.PressAndHold) MouseInput(os::WM_LBUTTONDOWN, x, y);
}

// While press-and-hold holds the press back, the finger's moves are the service's to judge, not
// the window's: nothing comes.
void SimDesktop::TouchMove(int x, int y) {
  if (!touching_) return;
  const Touch& t = touches_.back();
  if (t.Window != 0 && !t.PressAndHold) MouseInput(os::WM_MOUSEMOVE, x, y);
}

void SimDesktop::TouchUp(int x, int y) {
  if (!touching_) return;
  touching_ = false;
  Touch& t = touches_.back();
  t.Up = clock_.Now();
  if (t.Window == 0) return;
  if (!t.PressAndHold) {
    MouseInput(os::WM_LBUTTONUP, x, y);
    return;
  }
  if (clock_.Now() - t.Down >= pressAndHoldMs_) {
    t.RightClick = true;
    t.HoldShown = ShowsFeedback(t.Window, FEEDBACK_TOUCH_PRESSANDHOLD);
    MouseInput(os::WM_RBUTTONDOWN, touchX_, touchY_);
    MouseInput(os::WM_RBUTTONUP, touchX_, touchY_);
    return;
  }
  MouseInput(os::WM_LBUTTONDOWN, touchX_, touchY_);
  MouseInput(os::WM_LBUTTONUP, x, y);
}

}  // namespace sim
