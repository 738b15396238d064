// The speed button: a windowless push button drawn by its parent.
#pragma once

#include "Controls.h"

namespace gui {

// A windowless control that clicks on release inside it, after a press that began on it.
class TPushControl : public TGraphicControl {
 public:
  using TGraphicControl::TGraphicControl;

  // While the finger or mouse is down inside the control.
  bool Pressed() const { return FPressed; }

  void MouseDown(int x, int y) override;
  void MouseMove(int x, int y) override;
  void MouseUp(int x, int y) override;

 protected:
  bool Inside(int x, int y) const { return x >= 0 && y >= 0 && x < Width() && y < Height(); }

 private:
  bool FPressed = false;
  bool FTracking = false;
};

class TSpeedButton : public TPushControl {
 public:
  explicit TSpeedButton(TComponent* owner);

  bool Flat() const { return FFlat; }
  void SetFlat(bool flat);

  // A visible button takes a tap anywhere inside it, its see-through face included.
  bool HitSolid(int x, int y) const override;
  void Paint(os::Canvas& canvas, int x, int y) override;

 private:
  bool FFlat = false;
};

}  // namespace gui
