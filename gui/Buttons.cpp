#include "Buttons.h"

#include "Rtl.h"

namespace gui {

TSpeedButton::TSpeedButton(TComponent* owner) : TPushControl(owner) {
  FWidth = 23;
  FHeight = 22;
}

void TSpeedButton::SetFlat(bool flat) {
  if (flat == FFlat) return;
  FFlat = flat;
  Invalidate();
}

void TPushControl::MouseDown(int x, int y) {
  if (!Enabled() || !Inside(x, y)) return;
  FTracking = true;
  FPressed = true;
  FHeld = true;
  FClickCancelled = false;
  Invalidate();
  THandlerScope scope;  // the handler may release this very control
  if (auto handler = OnPress) handler(this);
}

void TPushControl::MouseMove(int x, int y) {
  if (!FTracking) return;
  bool inside = Inside(x, y);
  if (inside != FPressed) {
    FPressed = inside;
    Invalidate();
  }
  if (!inside) EndHold();
}

void TPushControl::MouseUp(int x, int y) {
  if (!FTracking) return;
  FTracking = false;
  FPressed = false;
  Invalidate();
  EndHold();
  // Nothing of this button is touched after the click: its handler may replace it.
  if (Inside(x, y) && Enabled() && !FClickCancelled) Click();
}

void TPushControl::Retire() {
  OnPress = nullptr;
  OnRelease = nullptr;
  TGraphicControl::Retire();
}

void TPushControl::EndHold() {
  if (!FHeld) return;
  FHeld = false;
  THandlerScope scope;
  if (auto handler = OnRelease) handler(this);
}

bool TSpeedButton::HitSolid(int, int) const { return Visible() && Width() > 0 && Height() > 0; }

void TSpeedButton::Paint(os::Canvas& canvas, int x, int y) {
  if (Width() <= 0 || Height() <= 0) return;
  os::RECT r{x, y, rtl::SatAdd(x, Width()), rtl::SatAdd(y, Height())};
  canvas.MarkSolid(r);
  canvas.FillRect(r, ColorToRGB(clBtnFace));
  if (Pressed())
    canvas.DrawEdge(r, os::Edge::Sunken);
  else if (!FFlat)
    canvas.DrawEdge(r, os::Edge::Raised);
  os::RECT text = r;
  if (Pressed()) {
    text = {rtl::SatAdd(text.Left, 1), rtl::SatAdd(text.Top, 1), rtl::SatAdd(text.Right, 1),
            rtl::SatAdd(text.Bottom, 1)};
  }
  canvas.DrawTextW(text, WideCaption(), Font().Desc(), !Enabled());
}

}  // namespace gui
