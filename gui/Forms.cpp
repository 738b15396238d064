#include "Forms.h"

#include "Rtl.h"

namespace gui {

TApplication* Application = nullptr;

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

int TForm::ClientWidth() const { return rtl::Sub(Width(), rtl::Mul(2, FBorderWidth)); }
int TForm::ClientHeight() const { return rtl::Sub(Height(), rtl::Mul(2, FBorderWidth)); }

void TForm::SetClientWidth(int v) { SetBounds(Left(), Top(), rtl::Add(v, rtl::Mul(2, FBorderWidth)), Height()); }
void TForm::SetClientHeight(int v) { SetBounds(Left(), Top(), Width(), rtl::Add(v, rtl::Mul(2, FBorderWidth))); }

void TForm::SetBounds(int left, int top, int width, int height) {
  bool changed = left != Left() || top != Top() || width != Width() || height != Height();
  TWinControl::SetBounds(left, top, width, height);
  if (changed && FHandle != 0) os::Gui().MoveWindow(FHandle, left, top, width, height, true);
}

void TForm::SetVisible(bool visible) {
  if (visible == FVisible) return;
  FVisible = visible;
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
  p.TouchGestures = FTouchGestures;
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
    case os::WM_POWERBROADCAST: return wParam == os::PBT_APMRESUMEAUTOMATIC || wParam == os::PBT_APMRESUMESUSPEND;
    // Not any setting: the foreground correction itself announces the lock timeout's changes.
    case os::WM_SETTINGCHANGE: return wParam == os::SPI_SETWORKAREA;
    default: return false;
  }
}

}  // namespace

os::LRESULT TForm::WindowMessage(os::HWND, os::UINT msg, os::WPARAM wParam, os::LPARAM lParam) {
  THandlerScope scope;
  try {
    if (DesktopChanged(msg, wParam)) {
      if (auto handler = OnDesktopChange) handler(this);
      return 0;
    }
    switch (msg) {
      case os::WM_CLOSE: Close(); break;
      case os::WM_LBUTTONDOWN:
      case os::WM_MOUSEMOVE:
      case os::WM_LBUTTONUP: DispatchMouse(msg, os::MouseX(lParam), os::MouseY(lParam)); break;
      case os::WM_CAPTURECHANGED:
        // Bringing the navigation windows back in front can take the capture away in the middle
        // of a tap; the release still reaches us, under the finger, and completes the press.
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

// ---- TApplication ----

TApplication::TApplication() : TComponent(nullptr) { Application = this; }

TApplication::~TApplication() {
  // The forms go while the application object is still whole: their destroy handlers use it.
  DestroyComponents();
  if (Application == this) Application = nullptr;
}

bool TApplication::Dispatch(const os::MSG& msg) {
  os::Gui().TranslateMessage(&msg);
  os::Gui().DispatchMessageA(&msg);
  return true;
}

void TApplication::Run() {
  while (!FTerminated) {
    try {
      HandleMessage();
    } catch (const std::exception& e) {
      HandleException(this, e);
    } catch (...) {
      HandleException(this);  // passes the failure exit on to the program entry
    }
  }
}

void TApplication::HandleMessage() {
  os::MSG msg;
  if (!os::Gui().GetMessageA(&msg)) {
    FTerminated = true;
    return;
  }
  Dispatch(msg);
}

void TApplication::ProcessMessages() {
  os::MSG msg;
  while (os::Gui().PeekMessageA(&msg, true)) {
    if (msg.message == os::WM_QUIT) {
      FTerminated = true;
      continue;
    }
    Dispatch(msg);
  }
}

void TApplication::Terminate() { os::Gui().PostQuitMessage(0); }

void TApplication::Halt() { throw EHalt{}; }

int TApplication::MessageBox(const std::string& text, os::UINT flags) {
  return os::Gui().MessageBoxA(0, text.c_str(), FTitle.c_str(), flags | os::MB_TASKMODAL);
}

void TApplication::HandleException(TObject* sender) {
  try {
    throw;
  } catch (const EHalt&) {
    throw;
  } catch (const std::exception& e) {
    HandleException(sender, e);
  } catch (...) {
  }
}

void TApplication::HandleException(TObject* sender, const std::exception& e) {
  if (FShowingException) return;
  FShowingException = true;
  try {
    if (auto handler = OnException)
      handler(sender, e);
    else
      ShowException(e);
  } catch (const EHalt&) {
    FShowingException = false;
    throw;
  } catch (...) {
    // A fault while reporting a fault is dropped: the loop must go on.
  }
  FShowingException = false;
}

void TApplication::ShowException(const std::exception& e) { MessageBox(e.what(), os::MB_OK | os::MB_ICONSTOP); }

}  // namespace gui
