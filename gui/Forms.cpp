// The form: its window and what it asks of it (bounds, shown, minimised or not, kept as asked),
// the messages of its window, and the routing of taps to its controls.
#include "gui/Forms.h"

#include <algorithm>

#include "gui/ExtCtrls.h"
#include "rtl/Rtl.h"

namespace gui {

// ---- TForm ----

TForm::TForm(TComponent* owner) : TWinControl(owner) {
  FVisible = false;
  FWidth = 320;
  FHeight = 240;
}

TForm::~TForm() {
  if (FHandle != 0) os::Gui().DestroyWindow(FHandle);
  FHandle = 0;
}

namespace {

// The form's own message: the undo of what the system did to its window, once that is over. A
// copy from another program only makes the form compare again.
constexpr os::UINT CM_KEEPWINDOW = os::WM_USER + 0x0B01;
// How long after an undo the next waits at least: the pace the overlay's tracking tick had.
constexpr os::UINT kKeepQuiet = 100;

}  // namespace

int TForm::ClientWidth() const { return rtl::Sub(Width(), rtl::Mul(2, FBorderWidth)); }
int TForm::ClientHeight() const { return rtl::Sub(Height(), rtl::Mul(2, FBorderWidth)); }

void TForm::SetClientWidth(int v) { SetBounds(Left(), Top(), rtl::Add(v, rtl::Mul(2, FBorderWidth)), Height()); }
void TForm::SetClientHeight(int v) { SetBounds(Left(), Top(), Width(), rtl::Add(v, rtl::Mul(2, FBorderWidth))); }

void TForm::SetClientBounds(int left, int top, int clientWidth, int clientHeight) {
  const int frame = rtl::Mul(2, FBorderWidth);
  SetBounds(left, top, rtl::Add(clientWidth, frame), rtl::Add(clientHeight, frame));
}

void TForm::Reposition() {
  if (FHandle == 0) return;
  FWindowRect = AskedRect();
  os::Gui().MoveWindow(FHandle, Left(), Top(), Width(), Height(), true);
}

void TForm::SetBounds(int left, int top, int width, int height) {
  bool changed = left != Left() || top != Top() || width != Width() || height != Height();
  // What is asked is set before the move: the move's own report is then no change to undo.
  TWinControl::SetBounds(left, top, width, height);
  if (changed && FHandle != 0) {
    FWindowRect = AskedRect();
    os::Gui().MoveWindow(FHandle, left, top, width, height, true);
  }
}

os::RECT TForm::AskedRect() const {
  return {Left(), Top(), rtl::SatAdd(Left(), Width()), rtl::SatAdd(Top(), Height())};
}

bool TForm::WindowAsAsked() const {
  if (!FVisible) return true;  // a hidden window's place is nobody's concern
  if (!FShown) return false;  // hidden by someone else
  if (FFormStyle == TFormStyle::fsStayOnTop && !FTopMost) return false;
  if (FIconic) return FMinimizable;  // a minimised window has no place of its own
  return !FKeepBounds || FWindowRect == AskedRect();
}

void TForm::WindowChanged(os::HWND hwnd) {
  if (FKeepPosted || WindowAsAsked()) return;
  FKeepPosted = os::Gui().PostMessageA(hwnd, CM_KEEPWINDOW, 0, 0);
}

void TForm::KeepWindow() {
  if (FHandle == 0 || WindowAsAsked()) return;
  if (FKeepQuiet != nullptr && FKeepQuiet->Enabled()) return;  // its end looks again
  if (!FShown) {
    // Shown as it was, without activation; the show's own report says so if it did not take.
    FShown = true;
    os::Gui().ShowWindow(FHandle, os::SW_SHOWNA);
  }
  if (FFormStyle == TFormStyle::fsStayOnTop && !FTopMost) {
    FTopMost = true;
    RestoreTopMost();
  }
  if (FIconic) {
    // The restore's own report says so if it did not take.
    FIconic = false;
    os::Gui().ShowWindow(FHandle, os::SW_SHOWNOACTIVATE);
  }
  if (!FIconic && FKeepBounds && FWindowRect != AskedRect()) Reposition();
  if (FKeepQuiet == nullptr) {
    FKeepQuiet = std::make_unique<TTimer>(nullptr);
    FKeepQuiet->SetEnabled(false);
    FKeepQuiet->SetInterval(kKeepQuiet);
    FKeepQuiet->SetOnTimer([this](TObject*) {
      FKeepQuiet->SetEnabled(false);
      KeepWindow();
    });
  }
  FKeepQuiet->SetEnabled(true);
}

void TForm::SetVisible(bool visible) {
  if (visible == FVisible) return;
  FVisible = visible;
  FShown = visible;
  if (FHandle != 0) os::Gui().ShowWindow(FHandle, visible ? os::SW_SHOWNORMAL : os::SW_HIDE);
}

void TForm::SetActivateOnClick(bool v) {
  if (v == FActivateOnClick) return;
  FActivateOnClick = v;
  if (FHandle != 0) os::Gui().SetWindowNoActivate(FHandle, !v);
}

void TForm::SetCaption(const std::string& caption) { FCaption = caption; }

void TForm::RestoreTopMost() {
  if (FHandle == 0 || FFormStyle != TFormStyle::fsStayOnTop) return;
  os::Gui().SetWindowPos(FHandle, os::HWND_TOPMOST, 0, 0, 0, 0, os::SWP_NOMOVE | os::SWP_NOSIZE | os::SWP_NOACTIVATE);
}

void TForm::Close() {
  if (Application != nullptr && Application->MainForm() == this)
    Application->Terminate();
  else
    Hide();
}

void TForm::AfterConstruction() {
  os::WindowParams p;
  p.ClassName = FWindowClassName;
  p.Title = Caption();
  p.Bounds = {Left(), Top(), rtl::Add(Left(), Width()), rtl::Add(Top(), Height())};
  p.BorderWidth = FBorderStyle == TFormBorderStyle::bsNone ? FBorderWidth : FBorderWidth + 1;
  p.Visible = false;
  p.TopMost = FFormStyle == TFormStyle::fsStayOnTop;
  p.Layered = FAlphaBlend || FTransparentColor;
  p.Alpha = FAlphaBlend ? FAlphaBlendValue : 255;
  p.ColorKey = FTransparentColor;
  p.KeyColor = ColorToRGB(FTransparentColorValue);
  p.AppWindow = true;
  p.NoActivate = !FActivateOnClick;
  p.NoMinimize = !FMinimizable;
  p.NoMove = !FMovable;
  p.TouchGestures = FTouchGestures;
  FWindowRect = p.Bounds;
  FTopMost = p.TopMost;
  FHandle = os::Gui().CreateWindowA(p, this);
  try {
    if (auto handler = OnCreate) handler(this);
  } catch (...) {
    if (Application != nullptr) Application->HandleException(this);
  }
  if (FVisible) os::Gui().ShowWindow(FHandle, os::SW_SHOWNORMAL);
}

void TForm::BeforeDestruction() {
  if (FDestroyed) return;
  FDestroyed = true;
  Hide();
  try {
    if (auto handler = OnDestroy) handler(this);
  } catch (const EHalt&) {
    // The exit processing is under way already: the halt only ends this handler.
  } catch (...) {
    if (Application != nullptr) Application->HandleException(this);
  }
}

// The form's controls are placed in its client coordinates, which is what the window takes.
// Building a key set asks for the same few places hundreds of times before the paint comes.
void TForm::RequestRepaint(const os::RECT* r) {
  if (HoldsRequest() || FHandle == 0) return;
  constexpr os::RECT kAll{INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX};
  const os::RECT& asked = FRepaintAsked;
  const os::RECT& want = r != nullptr ? *r : kAll;
  if (!os::IsRectEmpty(asked) && want.Left >= asked.Left && want.Top >= asked.Top && want.Right <= asked.Right &&
      want.Bottom <= asked.Bottom)
    return;
  FRepaintAsked = os::UnionRect(asked, want);
  os::Gui().InvalidateRect(FHandle, r);
}

void TForm::Notification(TComponent* component, TOperation operation) {
  TWinControl::Notification(component, operation);
  if (operation == TOperation::opRemove && component == FCapture) FCapture = nullptr;
}

void TForm::SetCapture(TControl* control) {
  if (FCapture == control) return;
  if (FCapture != nullptr) RemoveFreeNotification(FCapture);
  FCapture = control;
  if (FCapture != nullptr) FreeNotification(FCapture);
}

void TForm::DispatchMouse(os::UINT msg, int x, int y) {
  TControl* target = FCapture;
  if (msg == os::WM_LBUTTONDOWN) {
    // A press whose release never came (it ended outside every window of ours) ends now.
    if (TControl* stale = FCapture) {
      SetCapture(nullptr);
      stale->MouseUp(-1, -1);
    }
    target = ControlAtPos(x, y, false);
    SetCapture(target);
  }
  if (target == nullptr) return;
  int ox = 0, oy = 0;
  target->WindowOrigin(ox, oy);
  int lx = rtl::SatSub(x, ox), ly = rtl::SatSub(y, oy);
  switch (msg) {
    case os::WM_LBUTTONDOWN: target->MouseDown(lx, ly); break;
    case os::WM_MOUSEMOVE: target->MouseMove(lx, ly); break;
    case os::WM_LBUTTONUP:
      SetCapture(nullptr);
      target->MouseUp(lx, ly);
      break;
    default: break;
  }
}

namespace {

// What can have moved other windows or taken stay-on-top windows' place from them.
bool DesktopChanged(os::UINT msg, os::WPARAM wParam) {
  switch (msg) {
    case os::WM_DISPLAYCHANGE: return true;
    // A resume, and the display's state changing: a Modern Standby PC wakes with that alone. Only
    // the display state is registered for, so the setting itself need not be read (another
    // program may send this message with any lParam); off and dimmed count too, harmlessly.
    case os::WM_POWERBROADCAST:
      return wParam == os::PBT_APMRESUMEAUTOMATIC || wParam == os::PBT_APMRESUMESUSPEND ||
             wParam == os::PBT_POWERSETTINGCHANGE;
    // The session unlocked or connected again: whatever happened meanwhile happened unseen.
    case os::WM_WTSSESSION_CHANGE:
      return wParam == os::WTS_SESSION_UNLOCK || wParam == os::WTS_CONSOLE_CONNECT || wParam == os::WTS_REMOTE_CONNECT;
    // Not any setting: the foreground correction itself announces the lock timeout's changes.
    case os::WM_SETTINGCHANGE: return wParam == os::SPI_SETWORKAREA;
    default: return false;
  }
}

}  // namespace

os::LRESULT TForm::WindowMessage(os::HWND hwnd, os::UINT msg, os::WPARAM wParam, os::LPARAM lParam) {
  THandlerScope scope;
  try {
    if (DesktopChanged(msg, wParam)) {
      if (auto handler = OnDesktopChange) handler(this);
      return 0;
    }
    switch (msg) {
      case os::WM_DPICHANGED:
        // The window's place and size are the handler's to decide, not the system's suggestion.
        if (auto handler = OnDpiChange) handler(this);
        return 0;
      case os::WM_CLOSE: Close(); break;
      case os::WM_LBUTTONDOWN:
        if (auto handler = OnMouseDown) handler(this);
        DispatchMouse(msg, os::MouseX(lParam), os::MouseY(lParam));
        break;
      case os::WM_MOUSEMOVE:
      case os::WM_LBUTTONUP: DispatchMouse(msg, os::MouseX(lParam), os::MouseY(lParam)); break;
      case os::WM_CAPTURECHANGED:
        // Bringing the navigation windows back in front can take the capture away in the middle
        // of a tap; the release still reaches us, under the finger, and completes the press.
        break;
      case os::WM_WINDOWPOSCHANGED:
        // The system always gives a record: a message without one is nobody's report.
        if (lParam != 0) {
          const auto& pos = *reinterpret_cast<const os::WINDOWPOS*>(lParam);
          os::RECT& r = FWindowRect;
          const int width = (pos.flags & os::SWP_NOSIZE) == 0 ? pos.cx : rtl::SatSub(r.Right, r.Left);
          const int height = (pos.flags & os::SWP_NOSIZE) == 0 ? pos.cy : rtl::SatSub(r.Bottom, r.Top);
          if ((pos.flags & os::SWP_NOMOVE) == 0) r = {pos.x, pos.y, r.Right, r.Bottom};
          r = {r.Left, r.Top, rtl::SatAdd(r.Left, width), rtl::SatAdd(r.Top, height)};
          if ((pos.flags & os::SWP_HIDEWINDOW) != 0) FShown = false;
          if ((pos.flags & os::SWP_SHOWWINDOW) != 0) FShown = true;
          // A change of place in the z order may have taken the window out of the stay-on-top band.
          if ((pos.flags & os::SWP_NOZORDER) == 0) FTopMost = os::Gui().IsWindowTopMost(hwnd);
          WindowChanged(hwnd);
        }
        break;
      case os::WM_SHOWWINDOW:
        // Sent before the change; a copy from another program changes nothing but a look again.
        FShown = wParam != 0;
        WindowChanged(hwnd);
        break;
      case os::WM_STYLECHANGED:
        FTopMost = os::Gui().IsWindowTopMost(hwnd);
        WindowChanged(hwnd);
        break;
      case os::WM_SIZE:
        FIconic = wParam == os::SIZE_MINIMIZED;
        WindowChanged(hwnd);
        break;
      case CM_KEEPWINDOW:
        FKeepPosted = false;
        KeepWindow();
        break;
      case os::WM_KEYDOWN:
        if (auto handler = OnKeyDown) {
          auto key = static_cast<std::uint16_t>(wParam);
          handler(this, key, TShiftState{});
        }
        break;
      default: break;
    }
  } catch (const std::exception& e) {
    if (Application != nullptr) Application->HandleException(this, e);
  } catch (...) {
    if (Application != nullptr) Application->HandleException(this);
  }
  return 0;
}

void TForm::WindowPaint(os::Canvas& canvas) {
  // The paint covers at least what was asked (the system adds its own requests).
  FRepaintAsked = {};
  TWinControl::Paint(canvas, 0, 0);
}

bool TForm::WindowHitTest(int x, int y) { return HitSolid(x, y); }

}  // namespace gui
