// Controls: things with bounds on a form. Only the form has a window of its own; every other
// control is drawn by its parent into the form's window and gets its mouse input from it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "gui/Classes.h"
#include "gui/Graphics.h"
#include "os/GuiApi.h"

namespace gui {

class TWinControl;

struct TMessage {
  os::UINT Msg = 0;
  os::WPARAM WParam = 0;
  os::LPARAM LParam = 0;
  os::LRESULT Result = 0;
};

class TControl : public TComponent {
 public:
  explicit TControl(TComponent* owner);
  ~TControl() override;

  TWinControl* Parent() const { return FParent; }
  virtual void SetParent(TWinControl* parent);

  int Left() const { return FLeft; }
  int Top() const { return FTop; }
  int Width() const { return FWidth; }
  int Height() const { return FHeight; }
  void SetLeft(int v) { SetBounds(v, FTop, FWidth, FHeight); }
  void SetTop(int v) { SetBounds(FLeft, v, FWidth, FHeight); }
  void SetWidth(int v) { SetBounds(FLeft, FTop, v, FHeight); }
  void SetHeight(int v) { SetBounds(FLeft, FTop, FWidth, v); }
  // Stores the four bounds; a change of width or height then runs Resize.
  virtual void SetBounds(int left, int top, int width, int height);
  os::RECT BoundsRect() const;

  bool Visible() const { return FVisible; }
  virtual void SetVisible(bool visible);
  void Show() { SetVisible(true); }
  void Hide() { SetVisible(false); }
  bool Enabled() const { return FEnabled; }
  virtual void SetEnabled(bool enabled);

  // UTF-8. WideCaption is the same text in UTF-16, converted when the caption is set, for the
  // wide text call that draws it.
  const std::string& Caption() const { return FCaption; }
  std::u16string_view WideCaption() const { return FWideCaption; }
  virtual void SetCaption(const std::string& caption);
  TColor Color() const { return FColor; }
  void SetColor(TColor color);

  // A control follows its parent's font while ParentFont is true; any change made to its own
  // font ends that.
  TFont& Font() { return FFont; }
  const TFont& Font() const { return FFont; }
  bool ParentFont() const { return FParentFont; }
  void SetParentFont(bool value);

  TNotifyEvent OnClick;
  // Runs OnClick inside a handler scope, so that the handler may release this very control.
  virtual void Click();

  // Delivers a message to the control's own message handling, synchronously.
  os::LRESULT Perform(os::UINT msg, os::WPARAM wParam, os::LPARAM lParam);
  virtual void WndProc(TMessage& message);

  // Mouse input in the control's own coordinates; the form routes it here.
  virtual void MouseDown(int x, int y);
  virtual void MouseMove(int x, int y);
  virtual void MouseUp(int x, int y);
  // Whether a point of the control takes a tap (the rest shows what is underneath).
  virtual bool HitSolid(int x, int y) const;

  // Draws the control with its top-left at (x, y) in the window's client coordinates.
  virtual void Paint(os::Canvas& canvas, int x, int y);
  // Asks for a repaint of the control's own rectangle, and of nothing else.
  void Invalidate();

  // The control's top-left in the client coordinates of the window that draws it.
  void WindowOrigin(int& x, int& y) const;

 protected:
  friend class TWinControl;
  // A released control leaves its parent hidden and takes no more clicks.
  void Retire() override;
  virtual void Resize();
  virtual void ParentFontChanged();
  // After every write to the font; a repaint only when its text looks different.
  virtual void FontChanged(bool lookChanged);

  TWinControl* FParent = nullptr;
  int FLeft = 0, FTop = 0, FWidth = 0, FHeight = 0;
  bool FVisible = true;
  bool FEnabled = true;
  std::string FCaption;
  std::u16string FWideCaption;
  TColor FColor = clBtnFace;
  TFont FFont;
  bool FParentFont = true;
  bool FFontSyncing = false;
};

class TWinControl : public TControl {
 public:
  explicit TWinControl(TComponent* owner);
  ~TWinControl() override;

  int ControlCount() const { return static_cast<int>(FControls.size()); }
  TControl* Controls(int index) const;

  // The deepest visible child under the point (in this control's coordinates), or null.
  TControl* ControlAtPos(int x, int y, bool allowDisabled) const;

  void Paint(os::Canvas& canvas, int x, int y) override;
  bool HitSolid(int x, int y) const override;

  // Asks the window that draws this control to repaint r (in this control's coordinates), or
  // the whole control when r is null. While a TRepaintHold is on the control, its children's
  // requests stop here.
  virtual void RequestRepaint(const os::RECT* r = nullptr);

 protected:
  void FontChanged(bool lookChanged) override;
  virtual void PaintBackground(os::Canvas& canvas, int x, int y);
  // True while a hold is on: a child's request is then only noted, and the child need not work
  // out its rectangle. An override of RequestRepaint asks this first.
  bool HoldsRequest() {
    if (FRepaintHolds == 0) return false;
    FRepaintHeld = true;
    return true;
  }

 private:
  friend class TControl;
  friend class TRepaintHold;
  void InsertControl(TControl* control);
  void RemoveControl(TControl* control);
  std::vector<TControl*> FControls;  // not owned: in paint order
  int FRepaintHolds = 0;
  bool FRepaintHeld = false;  // a request came while held
};

// For a change of many children at once (a rebuild of them all): their hundreds of requests
// stop at the control, and the last hold to end asks once for the whole control, if any of
// them asked. Also when the change ends in a fault.
class TRepaintHold {
 public:
  explicit TRepaintHold(TWinControl& control) : FControl(control) { ++FControl.FRepaintHolds; }
  ~TRepaintHold();
  TRepaintHold(const TRepaintHold&) = delete;
  TRepaintHold& operator=(const TRepaintHold&) = delete;

 private:
  TWinControl& FControl;
};

class TGraphicControl : public TControl {
 public:
  using TControl::TControl;
};

}  // namespace gui
