// The speed button: a windowless push button drawn by its parent.
#pragma once

#include <functional>

#include "gui/Controls.h"

namespace gui {

// A windowless control that clicks on release inside it, after a press that began on it.
class TPushControl : public TGraphicControl {
 public:
  using TGraphicControl::TGraphicControl;

  // While the finger or mouse is down inside the control.
  bool Pressed() const { return FPressed; }

  // A press began on the control.
  TNotifyEvent OnPress;
  // That press is over for the control: the finger lifted, or it moved off the control. Once a
  // press, before the click that the release may bring.
  TNotifyEvent OnRelease;
  // The press running goes on as before, drawn pressed while the finger stays, but its release
  // clicks nothing: for a control that did its work while it was held.
  void CancelClick() { FClickCancelled = true; }
  // Every move of a press of the control, and its lift (Lifted true), in the control's own
  // coordinates, after the control's own handling of it and before the click the lift may bring:
  // for a host that follows the finger beyond the control while it is held.
  std::function<void(TObject* Sender, int x, int y, bool Lifted)> OnTrack;
  // Draws the control pressed, or not, without a press of its own: for a control that another
  // control's press drives. A press of its own sets it again.
  void ShowPressed(bool pressed);

  void MouseDown(int x, int y) override;
  void MouseMove(int x, int y) override;
  void MouseUp(int x, int y) override;

 protected:
  bool Inside(int x, int y) const { return x >= 0 && y >= 0 && x < Width() && y < Height(); }
  void Retire() override;

 private:
  void EndHold();
  void Track(int x, int y, bool lifted);

  bool FPressed = false;
  bool FTracking = false;
  bool FHeld = false;
  bool FClickCancelled = false;
};

// How a speed button draws its face, edges and caption, its font aside. The default is the
// system's button: a face of the button-face colour (see-through on a window keyed to that
// colour), the system's 3D edges and the system's embossed grey when disabled.
struct TButtonLook {
  bool OwnColours = false;  // false: the system's button, and the rest is not used
  TColor Face = clBtnFace;
  TColor PressedFace = clBtnFace;
  TColor EdgeLight = clBtnHighlight;  // raised: top and left; pressed: bottom and right
  TColor EdgeDark = clBtnShadow;
  TColor DisabledText = clGrayText;
  std::uint8_t Opacity = 0;  // the whole button at this alpha; 0: the window's own
  bool Halo = false;  // the caption ringed one pixel wide in HaloColor
  TColor HaloColor = clWhite;
  // How wide the raised or sunken edges are, in pixels, with the system's look too (its
  // two-pixel edge drawn again further in): 2 is the system's own.
  int EdgeWidth = 2;
  friend bool operator==(const TButtonLook&, const TButtonLook&) = default;
};

class TSpeedButton : public TPushControl {
 public:
  explicit TSpeedButton(TComponent* owner);

  bool Flat() const { return FFlat; }
  void SetFlat(bool flat);
  const TButtonLook& Look() const { return FLook; }
  void SetLook(const TButtonLook& look);

  // A visible button takes a tap anywhere inside it, its see-through face included.
  bool HitSolid(int x, int y) const override;
  void Paint(os::Canvas& canvas, int x, int y) override;

 private:
  void PaintOwnLook(os::Canvas& canvas, const os::RECT& r);

  bool FFlat = false;
  TButtonLook FLook;
};

}  // namespace gui
