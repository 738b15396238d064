#include "gui/Buttons.h"

#include <algorithm>

#include "rtl/Rtl.h"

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

void TSpeedButton::SetLook(const TButtonLook& look) {
  if (look == FLook) return;
  FLook = look;
  Invalidate();
}

void TPushControl::MouseDown(int x, int y) {
  if (!Enabled() || !Inside(x, y)) return;
  FTracking = true;
  FPressed = true;
  FHeld = true;
  // Cleared before OnPress runs, so a CancelClick made inside that handler lasts until the
  // release.
  FClickCancelled = false;
  Invalidate();
  THandlerScope scope;  // the handler may release this very control
  // The handler is called through a local copy, since Retire may empty OnPress while it is still
  // running.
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
  Track(x, y, false);
}

void TPushControl::MouseUp(int x, int y) {
  if (!FTracking) return;
  FTracking = false;
  FPressed = false;
  Invalidate();
  EndHold();
  Track(x, y, true);
  // Nothing of this button is touched after the click: its handler may replace it.
  if (Inside(x, y) && Enabled() && !FClickCancelled) Click();
}

void TPushControl::ShowPressed(bool pressed) {
  if (pressed == FPressed) return;
  FPressed = pressed;
  Invalidate();
}

void TPushControl::Track(int x, int y, bool lifted) {
  THandlerScope scope;
  if (auto handler = OnTrack) handler(this, x, y, lifted);
}

void TPushControl::Retire() {
  OnPress = nullptr;
  OnRelease = nullptr;
  OnTrack = nullptr;
  TGraphicControl::Retire();
}

void TPushControl::EndHold() {
  if (!FHeld) return;
  // Cleared before the handler runs, so a nested call cannot report the same release twice.
  FHeld = false;
  THandlerScope scope;
  if (auto handler = OnRelease) handler(this);
}

bool TSpeedButton::HitSolid(int, int) const { return Visible() && Width() > 0 && Height() > 0; }

void TSpeedButton::Paint(os::Canvas& canvas, int x, int y) {
  if (Width() <= 0 || Height() <= 0) return;
  os::RECT r{x, y, rtl::SatAdd(x, Width()), rtl::SatAdd(y, Height())};
  canvas.MarkSolid(r);
  if (FLook.OwnColours) {
    PaintOwnLook(canvas, r);
    return;
  }
  canvas.FillRect(r, ColorToRGB(clBtnFace));
  if (Pressed() || !FFlat) {
    // The system's edge is two pixels; a wider one is that edge again, each further in, the
    // last flush with the inner side.
    const int width = std::max(FLook.EdgeWidth, 2);
    for (int inset = 0;; inset += 2) {
      const int at = std::min(inset, width - 2);
      canvas.DrawEdge(
          {rtl::SatAdd(r.Left, at), rtl::SatAdd(r.Top, at), rtl::SatSub(r.Right, at), rtl::SatSub(r.Bottom, at)},
          Pressed() ? os::Edge::Sunken : os::Edge::Raised);
      if (at == width - 2) break;
    }
  }
  os::RECT text = r;
  if (Pressed()) {
    text = {rtl::SatAdd(text.Left, 1), rtl::SatAdd(text.Top, 1), rtl::SatAdd(text.Right, 1),
            rtl::SatAdd(text.Bottom, 1)};
  }
  canvas.DrawTextW(text, WideCaption(), Font().Desc(), !Enabled());
}

// The edges are EdgeWidth pixels wide, two as the system's; pressed, the face changes colour too, so a
// press shows on a face the map does not shine through.
void TSpeedButton::PaintOwnLook(os::Canvas& canvas, const os::RECT& r) {
  if (FLook.Opacity != 0) canvas.MarkOpacity(r, FLook.Opacity);
  canvas.FillRect(r, ColorToRGB(Pressed() ? FLook.PressedFace : FLook.Face));
  if (Pressed() || !FFlat) {
    const os::COLORREF topLeft = ColorToRGB(Pressed() ? FLook.EdgeDark : FLook.EdgeLight);
    const os::COLORREF bottomRight = ColorToRGB(Pressed() ? FLook.EdgeLight : FLook.EdgeDark);
    const int w = std::min(std::max(FLook.EdgeWidth, 0), std::min(Width(), Height()) / 2);
    canvas.FillRect({r.Left, r.Top, r.Right, rtl::SatAdd(r.Top, w)}, topLeft);
    canvas.FillRect({r.Left, r.Top, rtl::SatAdd(r.Left, w), r.Bottom}, topLeft);
    canvas.FillRect({r.Left, rtl::SatSub(r.Bottom, w), r.Right, r.Bottom}, bottomRight);
    canvas.FillRect({rtl::SatSub(r.Right, w), r.Top, r.Right, r.Bottom}, bottomRight);
  }
  const int d = Pressed() ? 1 : 0;
  const os::RECT text{rtl::SatAdd(r.Left, d), rtl::SatAdd(r.Top, d), rtl::SatAdd(r.Right, d), rtl::SatAdd(r.Bottom, d)};
  os::FontDesc font = Font().Desc();
  if (!Enabled()) {
    // Flat in a dim colour of the look: the system's embossing would add a bright ring.
    font.Color = ColorToRGB(FLook.DisabledText);
    canvas.DrawTextW(text, WideCaption(), font, false);
    return;
  }
  if (FLook.Halo) {
    os::FontDesc halo = font;
    halo.Color = ColorToRGB(FLook.HaloColor);
    for (int dy = -1; dy <= 1; ++dy)
      for (int dx = -1; dx <= 1; ++dx)
        if (dx != 0 || dy != 0)
          canvas.DrawTextW({rtl::SatAdd(text.Left, dx), rtl::SatAdd(text.Top, dy), rtl::SatAdd(text.Right, dx),
                            rtl::SatAdd(text.Bottom, dy)},
                           WideCaption(), halo, false);
  }
  canvas.DrawTextW(text, WideCaption(), font, false);
}

}  // namespace gui
