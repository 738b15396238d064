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
  Invalidate();
}

void TPushControl::MouseMove(int x, int y) {
  if (!FTracking) return;
  bool inside = Inside(x, y);
  if (inside != FPressed) {
    FPressed = inside;
    Invalidate();
  }
}

void TPushControl::MouseUp(int x, int y) {
  if (!FTracking) return;
  FTracking = false;
  FPressed = false;
  Invalidate();
  // Nothing of this button is touched after the click: its handler may replace it.
  if (Inside(x, y) && Enabled()) Click();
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
    text = {rtl::SatAdd(text.Left, 1), rtl::SatAdd(text.Top, 1), rtl::SatAdd(text.Right, 1), rtl::SatAdd(text.Bottom, 1)};
  }
  canvas.DrawText(text, Caption(), Font().Desc(), !Enabled());
}

}  // namespace gui
