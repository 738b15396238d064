#include "ExtCtrls.h"

#include "Forms.h"

namespace gui {

TCustomPanel::TCustomPanel(TComponent* owner) : TWinControl(owner) {}

void TCustomPanel::SetBevelInner(TBevelCut v) {
  FBevelInner = v;
  Invalidate();
}

void TCustomPanel::SetBevelOuter(TBevelCut v) {
  FBevelOuter = v;
  Invalidate();
}

void TCustomPanel::SetBevelWidth(int v) {
  FBevelWidth = v;
  Invalidate();
}

void TCustomPanel::SetBorderWidth(int v) {
  FBorderWidth = v;
  Invalidate();
}

void TCustomPanel::Resize() {
  if (auto handler = OnResize) handler(this);
}

void TCustomPanel::PaintBackground(os::Canvas& canvas, int x, int y) {
  TWinControl::PaintBackground(canvas, x, y);
  os::RECT r{x, y, x + Width(), y + Height()};
  auto bevel = [&](TBevelCut cut) {
    if (cut == TBevelCut::bvNone) return;
    for (int i = 0; i < FBevelWidth && r.Right - r.Left > 2 && r.Bottom - r.Top > 2; ++i) {
      if (cut != TBevelCut::bvSpace) canvas.DrawEdge(r, cut == TBevelCut::bvRaised ? os::Edge::Raised : os::Edge::Sunken);
      r = {r.Left + 1, r.Top + 1, r.Right - 1, r.Bottom - 1};
    }
  };
  bevel(FBevelOuter);
  r = {r.Left + FBorderWidth, r.Top + FBorderWidth, r.Right - FBorderWidth, r.Bottom - FBorderWidth};
  bevel(FBevelInner);
}

TTimer::TTimer(TComponent* owner) : TComponent(owner) {}

TTimer::~TTimer() {
  if (FWindow != 0) {
    if (FRunning) os::Api().KillTimer(FWindow, 1);
    os::Api().DestroyWindow(FWindow);
  }
}

void TTimer::SetEnabled(bool enabled) {
  FEnabled = enabled;
  UpdateTimer();
}

void TTimer::SetInterval(os::UINT interval) {
  FInterval = interval;
  UpdateTimer();
}

void TTimer::SetOnTimer(TNotifyEvent handler) {
  OnTimer = std::move(handler);
  UpdateTimer();
}

void TTimer::UpdateTimer() {
  if (FRunning) {
    os::Api().KillTimer(FWindow, 1);
    FRunning = false;
  }
  if (!FEnabled || FInterval == 0 || !OnTimer) return;
  if (FWindow == 0) {
    os::WindowParams p;
    p.ClassName = "TTimerWindow";
    p.MessageOnly = true;
    FWindow = os::Api().CreateWindowA(p, this);
  }
  FRunning = os::Api().SetTimer(FWindow, 1, FInterval) != 0;
}

os::LRESULT TTimer::WindowMessage(os::HWND, os::UINT msg, os::WPARAM, os::LPARAM) {
  if (msg == os::WM_TIMER && FRunning) {
    try {
      if (auto handler = OnTimer) handler(this);
    } catch (...) {
      if (Application != nullptr) Application->HandleException(this);
    }
  }
  return 0;
}

}  // namespace gui
