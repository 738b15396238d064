#include "gui/Controls.h"

#include <algorithm>
#include <utility>

#include "rtl/Rtl.h"

namespace gui {

TControl::TControl(TComponent* owner) : TComponent(owner) {
  FFont.OnChange = [this](bool lookChanged) { FontChanged(lookChanged); };
}

TControl::~TControl() {
  FFont.OnChange = nullptr;
  if (FParent != nullptr) FParent->RemoveControl(this);
}

void TControl::SetParent(TWinControl* parent) {
  if (parent == FParent) return;
  if (FParent != nullptr) {
    FParent->RemoveControl(this);
    if (FVisible && !FParent->HoldsRequest()) {
      const os::RECT gone = BoundsRect();
      FParent->RequestRepaint(&gone);
    }
  }
  FParent = parent;
  if (FParent != nullptr) {
    FParent->InsertControl(this);
    if (FParentFont) ParentFontChanged();
    Invalidate();
  }
}

void TControl::SetBounds(int left, int top, int width, int height) {
  bool moved = left != FLeft || top != FTop;
  bool resized = width != FWidth || height != FHeight;
  if (!moved && !resized) return;
  const os::RECT was = BoundsRect();
  FLeft = left;
  FTop = top;
  FWidth = width;
  FHeight = height;
  // Where it was shows what is underneath now; where it is, itself. One request for both: the
  // window repaints the union of its requests anyway.
  if (FParent != nullptr && FVisible && !FParent->HoldsRequest()) {
    const os::RECT both = os::UnionRect(was, BoundsRect());
    FParent->RequestRepaint(&both);
  }
  if (resized) Resize();
}

os::RECT TControl::BoundsRect() const { return {FLeft, FTop, rtl::SatAdd(FLeft, FWidth), rtl::SatAdd(FTop, FHeight)}; }

void TControl::SetVisible(bool visible) {
  if (visible == FVisible) return;
  FVisible = visible;
  if (FParent != nullptr && !FParent->HoldsRequest()) {
    const os::RECT area = BoundsRect();
    FParent->RequestRepaint(&area);
  }
}

void TControl::SetEnabled(bool enabled) {
  if (enabled == FEnabled) return;
  FEnabled = enabled;
  Invalidate();
}

void TControl::SetCaption(const std::string& caption) {
  if (caption == FCaption) return;
  FCaption = caption;
  FWideCaption.resize(caption.size());
  FWideCaption.resize(os::Utf16Into(caption, FWideCaption.data()));
  Invalidate();
}

void TControl::SetColor(TColor color) {
  if (color == FColor) return;
  FColor = color;
  Invalidate();
}

void TControl::SetParentFont(bool value) {
  FParentFont = value;
  if (value) ParentFontChanged();
}

void TControl::ParentFontChanged() {
  if (!FParentFont || FParent == nullptr) return;
  // Taking the parent's font is no change of our own: keep following it.
  FFontSyncing = true;
  FFont.Assign(FParent->Font());
  FFontSyncing = false;
  FParentFont = true;
}

void TControl::FontChanged(bool lookChanged) {
  if (!FFontSyncing) FParentFont = false;
  if (lookChanged) Invalidate();
}

void TControl::Click() {
  THandlerScope scope;
  // A copy, so that a handler that replaces it still runs to its end.
  if (auto handler = OnClick) handler(this);
}

void TControl::Retire() {
  OnClick = nullptr;
  Hide();
  SetParent(nullptr);
}

os::LRESULT TControl::Perform(os::UINT msg, os::WPARAM wParam, os::LPARAM lParam) {
  TMessage m{msg, wParam, lParam, 0};
  WndProc(m);
  return m.Result;
}

void TControl::WndProc(TMessage&) {}

void TControl::MouseDown(int, int) {}
void TControl::MouseMove(int, int) {}
void TControl::MouseUp(int, int) {}
bool TControl::HitSolid(int, int) const { return false; }
void TControl::Paint(os::Canvas&, int, int) {}
void TControl::Resize() {}

void TControl::Invalidate() {
  if (FParent == nullptr || !FVisible || FParent->HoldsRequest()) return;
  const os::RECT area = BoundsRect();
  FParent->RequestRepaint(&area);
}

void TControl::WindowOrigin(int& x, int& y) const {
  x = 0;
  y = 0;
  for (const TControl* c = this; c->FParent != nullptr; c = c->FParent) {
    x = rtl::SatAdd(x, c->FLeft);
    y = rtl::SatAdd(y, c->FTop);
  }
}

TWinControl::TWinControl(TComponent* owner) : TControl(owner) {}

TWinControl::~TWinControl() {
  // Children that we do not own lose their parent; owned ones are gone already or go with the
  // owner, and each removes itself.
  for (TControl* c : std::vector<TControl*>(FControls)) c->FParent = nullptr;
  FControls.clear();
}

TControl* TWinControl::Controls(int index) const {
  rtl::InRange(index, 0, ControlCount() - 1);
  return FControls[static_cast<std::size_t>(index)];
}

void TWinControl::InsertControl(TControl* control) { FControls.push_back(control); }

// A control is in the list at most once (SetParent inserts it once per parent). Stopping at it,
// and erasing by one block move, keeps a rebuild of the keyboard's 67 keys from going quadratic.
void TWinControl::RemoveControl(TControl* control) {
  auto it = std::find(FControls.begin(), FControls.end(), control);
  if (it != FControls.end()) FControls.erase(it);
}

TControl* TWinControl::ControlAtPos(int x, int y, bool allowDisabled) const {
  for (auto it = FControls.rbegin(); it != FControls.rend(); ++it) {
    TControl* c = *it;
    if (!c->Visible() || (!allowDisabled && !c->Enabled())) continue;
    if (c->Width() <= 0 || c->Height() <= 0) continue;
    // In 64 bits: a control may reach past the last coordinate.
    const std::int64_t px = x, py = y;
    if (px < c->Left() || py < c->Top() || px >= std::int64_t{c->Left()} + c->Width() ||
        py >= std::int64_t{c->Top()} + c->Height())
      continue;
    if (auto* w = dynamic_cast<TWinControl*>(c)) {
      if (TControl* inner = w->ControlAtPos(rtl::SatSub(x, c->Left()), rtl::SatSub(y, c->Top()), allowDisabled))
        return inner;
    }
    return c;
  }
  return nullptr;
}

void TWinControl::PaintBackground(os::Canvas& canvas, int x, int y) {
  canvas.FillRect({x, y, rtl::SatAdd(x, FWidth), rtl::SatAdd(y, FHeight)}, ColorToRGB(FColor));
}

void TWinControl::Paint(os::Canvas& canvas, int x, int y) {
  if (FWidth > 0 && FHeight > 0) PaintBackground(canvas, x, y);
  // A repaint of one key draws that key, not the other fifty.
  const os::RECT clip = canvas.ClipRect();
  for (TControl* c : FControls) {
    if (!c->Visible() || c->Width() <= 0 || c->Height() <= 0) continue;
    const int cx = rtl::SatAdd(x, c->Left()), cy = rtl::SatAdd(y, c->Top());
    if (os::IsRectEmpty(os::IntersectRect(clip, {cx, cy, rtl::SatAdd(cx, c->Width()), rtl::SatAdd(cy, c->Height())})))
      continue;
    c->Paint(canvas, cx, cy);
  }
}

bool TWinControl::HitSolid(int x, int y) const {
  TControl* c = ControlAtPos(x, y, true);
  if (c == nullptr) return false;
  int ox = 0, oy = 0;
  for (const TControl* p = c; p != this && p != nullptr; p = p->Parent()) {
    ox = rtl::SatAdd(ox, p->Left());
    oy = rtl::SatAdd(oy, p->Top());
  }
  return c->HitSolid(rtl::SatSub(x, ox), rtl::SatSub(y, oy));
}

void TWinControl::RequestRepaint(const os::RECT* r) {
  if (HoldsRequest() || FParent == nullptr || !FVisible) return;
  // Only what lies inside this control shows: the rest of r is not ours to repaint.
  const os::RECT own{0, 0, FWidth, FHeight};
  const os::RECT part = r != nullptr ? os::IntersectRect(*r, own) : own;
  if (os::IsRectEmpty(part)) return;
  const os::RECT there{rtl::SatAdd(part.Left, FLeft), rtl::SatAdd(part.Top, FTop), rtl::SatAdd(part.Right, FLeft),
                       rtl::SatAdd(part.Bottom, FTop)};
  FParent->RequestRepaint(&there);
}

TRepaintHold::~TRepaintHold() {
  if (--FControl.FRepaintHolds == 0 && std::exchange(FControl.FRepaintHeld, false)) FControl.RequestRepaint();
}

// The children that follow take every write, so that they keep the same values.
void TWinControl::FontChanged(bool lookChanged) {
  TControl::FontChanged(lookChanged);
  for (TControl* c : FControls)
    if (c->ParentFont()) c->ParentFontChanged();
}

}  // namespace gui
