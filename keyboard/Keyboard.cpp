// The keyboard control as a panel of keys: its properties, building a key set's buttons and
// captions, placing them by the set's geometry, and what a tap between keys does. Typing, the
// modifiers, repeat and the long press are in KeyInput.cpp.
#include "keyboard/Keyboard.h"

#include <algorithm>
#include <functional>
#include <string>
#include <utility>

#include "gui/Forms.h"
#include "keyboard/KeyGeometry.h"
#include "keyboard/KeyTables.h"
#include "os/GuiApi.h"

namespace keyboard {

TKeyButton::TKeyButton(gui::TComponent* owner, const TKeyDesc& desc) : gui::TSpeedButton(owner), FDesc(desc) {}

// Also when the caption is the same again: a button starts out with an empty one.
void TKeyButton::SetCaption(const std::string& caption) {
  gui::TSpeedButton::SetCaption(caption);
  const TCaptionChar typed = CaptionCharOf(FDesc, caption);
  FTypes = typed.Types;
  FLower = typed.Lower;
  FUpper = typed.Upper;
  FFunctionKey = FunctionKeyOf(caption);
}

TKeyboard::TKeyboard(gui::TComponent* owner) : gui::TCustomPanel(owner) {
  FShiftOn = false;
  FCapsOn = false;
  SetBevelOuter(gui::TBevelCut::bvNone);
  RebuildKeys();
}

void TKeyboard::SetKeyboardMode(TKbMode mode) {
  FKeyboardMode = mode;
  RebuildKeys();
}

void TKeyboard::SetFlatKeys(bool value) {
  FFlatKeys = value;
  ApplyKeyOptions();
}

void TKeyboard::SetOptions(TOptions value) {
  FOptions = value;
  ApplyKeyOptions();
}

void TKeyboard::SetKeyLook(const gui::TButtonLook& look) {
  gui::TRepaintHold hold(*this);  // one repaint of the keyboard, not one for each key
  FKeyLook = look;
  for (TKeyButton* key : FSlots)
    if (key != nullptr) key->SetLook(look);
  for (int row = 1; row <= TKeyGrid::RowCount; ++row)
    for (int col = 1; col <= TKeyGrid::ColCount; ++col)
      if (TKeyButton* key = FKeys(row, col)) key->SetLook(look);
}

void TKeyboard::SetVisible(bool visible) {
  if (!visible) StopRepeat();  // and a long press
  gui::TCustomPanel::SetVisible(visible);
}

void TKeyboard::SetLinkedControl(gui::TWinControl* control) {
  if (control == FLinkedControl) return;
  if (FLinkedControl != nullptr) FLinkedControl->RemoveFreeNotification(this);
  FLinkedControl = control;
  if (FLinkedControl != nullptr) FLinkedControl->FreeNotification(this);
}

void TKeyboard::Notification(gui::TComponent* component, gui::TOperation operation) {
  gui::TCustomPanel::Notification(component, operation);
  if (operation == gui::TOperation::opRemove && component == FLinkedControl) FLinkedControl = nullptr;
}

// ---- Key sets ----

// A handler of a click may rebuild the key set, so the old keys are released rather than freed:
// the click running may be one of theirs. Every key changes: the keyboard asks once for all of
// itself instead of each key for its own place, a few times over.
void TKeyboard::RebuildKeys() {
  gui::TRepaintHold hold(*this);
  StopRepeat();  // and a long press
  FGapKey = nullptr;
  for (TKeyButton*& slot : FSlots)
    if (TKeyButton* key = std::exchange(slot, nullptr)) key->Release();
  for (int row = 1; row <= TKeyGrid::RowCount; ++row)
    for (int col = 1; col <= TKeyGrid::ColCount; ++col)
      if (TKeyButton* key = std::exchange(FKeys(row, col), nullptr)) key->Release();
  // A value that names no key set leaves the keyboard without keys and without a layout pass.
  if (const TKeySet* set = KeySetOf(FKeyboardMode)) {
    CreateKeySet(*set);
    Resize();
    UpdateKeyCaptions();
  }
  ApplyKeyOptions();
  // Shift and caps outlive the rebuild; the new modifier keys show them at once.
  ApplyModifierLook();
}

// A grid that follows the modifiers gets its captions once laid out; until then its keys have
// none, and a click of one is the range fault of an empty caption.
void TKeyboard::CreateKeySet(const TKeySet& set) {
  for (TKeySlot slot : set.Slots) FSlots[slot] = CreateKey(SlotKeys[slot], SlotKeys[slot].Plain.Caption);
  for (const TKeyRow& row : set.Rows) {
    int col = 1;
    for (const TKeyDesc& key : row.Keys)
      FKeys(row.Row, col++) = CreateKey(key, set.CaptionsFollowModifiers ? std::string_view() : key.Plain.Caption);
  }
}

// The key's description is constant data, so the button can keep it for its whole life.
TKeyButton* TKeyboard::CreateKey(const TKeyDesc& desc, std::string_view caption) {
  auto* key = gui::TComponent::Make<TKeyButton>(this, desc);
  key->SetParent(this);
  key->SetCaption(std::string(caption));
  key->SetLook(FKeyLook);
  switch (desc.Click) {
    case TKeyClick::Shift: key->OnClick = [this, &desc](gui::TObject*) { ShiftKeyClick(desc); }; break;
    case TKeyClick::Caps: key->OnClick = [this](gui::TObject*) { CapsKeyClick(); }; break;
    case TKeyClick::Page: key->OnClick = [this](gui::TObject*) { PageKeyClick(); }; break;
    case TKeyClick::Char:
    case TKeyClick::Function:
    case TKeyClick::Special: key->OnClick = [this, key](gui::TObject*) { KeyClick(*key); }; break;
  }
  if (desc.Options.Repeats) {
    key->OnPress = [this, key](gui::TObject*) { StartRepeat(key); };
    key->OnRelease = [this, key](gui::TObject*) {
      if (FRepeatKey == key) StopRepeat();
    };
  } else if (desc.Click == TKeyClick::Char) {
    // Whether the key has forms depends on the caption it shows at the press.
    key->OnPress = [this, key](gui::TObject*) { StartAccent(key); };
    key->OnRelease = [this, key](gui::TObject*) {
      // Slid off before the forms showed: the press is over. Once they show, the finger may go.
      if (FAccentKey == key && FAccentKeys.empty()) CloseAccents();
    };
    key->OnTrack = [this, key](gui::TObject*, int x, int y, bool lifted) { TrackAccent(key, x, y, lifted); };
  }
  return key;
}

void TKeyboard::UpdateKeyCaptions() {
  const TKeySet* set = KeySetOf(FKeyboardMode);
  if (set == nullptr || !set->CaptionsFollowModifiers) return;  // fixed when the keys were made
  for (const TKeyRow& row : set->Rows) {
    int col = 1;
    for (const TKeyDesc& key : row.Keys) {
      // Where Caps is a lock of the letters, the digits and symbols follow Shift alone.
      const bool shifted = set->CapsLocksLettersOnly && !CapsLetter(key) ? FShiftOn : FShiftOn != FCapsOn;
      if (TKeyButton* button = FKeys(row.Row, col++))
        button->SetCaption(std::string(shifted ? key.Shifted.Caption : key.Plain.Caption));
    }
  }
}

void TKeyboard::ApplyKeyOptions() {
  const TKeySet* set = KeySetOf(FKeyboardMode);
  if (set == nullptr) return;
  for (const TKeyRow& row : set->Rows) {
    int col = 1;
    for (const TKeyDesc& key : row.Keys) {
      if (TKeyButton* button = FKeys(row.Row, col++)) {
        button->SetFlat(FFlatKeys);
        if (key.Options.Disable || key.Options.Hide) ApplyOptions(*button, key.Options);
      }
    }
  }
  for (TKeySlot slot : set->Slots) {
    if (TKeyButton* button = FSlots[slot]) {
      button->SetFlat(FFlatKeys);
      ApplyOptions(*button, SlotKeys[slot].Options);
    }
  }
}

void TKeyboard::ApplyOptions(gui::TSpeedButton& key, const TKeyOptions& options) {
  if (options.Disable) key.SetEnabled(!FOptions.Contains(*options.Disable));
  if (options.Hide) key.SetVisible(!FOptions.Contains(*options.Hide));
}

// ---- Geometry ----

namespace {

TLayoutInput LayoutInputOf(const TKeyboard& keyboard) {
  TLayoutInput input;
  input.Mode = keyboard.KeyboardMode();
  input.Width = keyboard.Width();
  input.Height = keyboard.Height();
  input.BevelInnerNone = keyboard.BevelInner() == gui::TBevelCut::bvNone;
  input.BevelOuterNone = keyboard.BevelOuter() == gui::TBevelCut::bvNone;
  input.BevelWidth = keyboard.BevelWidth();
  input.BorderWidth = keyboard.BorderWidth();
  return input;
}

}  // namespace

void TKeyboard::PlaceKey(const TPlacedKey& placed) {
  TKeyButton* key = placed.Key.IsCell() ? FKeys(placed.Key.Row, placed.Key.Col) : FSlots[placed.Key.Slot];
  if (key != nullptr) key->SetBounds(placed.Bounds.Left, placed.Bounds.Top, placed.Bounds.Width, placed.Bounds.Height);
}

// Each key takes its bounds as soon as they are known, so a fault part way leaves the keys
// before it placed and the rest where they were.
void TKeyboard::Resize() {
  gui::TCustomPanel::Resize();
  PlaceKeys(LayoutInputOf(*this), [this](const TPlacedKey& key) { PlaceKey(key); });
}

// ---- Gaps ----

void TKeyboard::SetKeyGaps(TKeyGaps value) {
  if (value == FKeyGaps) return;
  FKeyGaps = value;
  Invalidate();  // the gaps take taps now, or no more
}

// The visible key whose pixels come nearest to the point (a key holds its left and top edges, not
// its right and bottom ones); on a tie the upper one, then the left one. Greyed keys count: a tap
// nearest to one presses it, and a greyed key does nothing.
gui::TControl* TKeyboard::NearestKey(int x, int y) const {
  gui::TControl* best = nullptr;
  std::int64_t bestDistance = 0;
  for (int i = 0; i < ControlCount(); ++i) {
    const gui::TControl* key = Controls(i);
    if (!key->Visible() || key->Width() <= 0 || key->Height() <= 0) continue;
    auto gap = [](std::int64_t p, std::int64_t low, std::int64_t size) {
      const std::int64_t high = low + size - 1;
      return p < low ? low - p : p > high ? p - high : 0;
    };
    const std::int64_t dx = gap(x, key->Left(), key->Width()), dy = gap(y, key->Top(), key->Height());
    const std::int64_t distance = dx * dx + dy * dy;
    if (best != nullptr && (distance > bestDistance ||
                            (distance == bestDistance &&
                             (key->Top() > best->Top() || (key->Top() == best->Top() && key->Left() >= best->Left())))))
      continue;
    best = Controls(i);
    bestDistance = distance;
  }
  return best;
}

bool TKeyboard::HitSolid(int x, int y) const {
  if (gui::TCustomPanel::HitSolid(x, y)) return true;
  return FKeyGaps == kgNearest && x >= 0 && y >= 0 && x < Width() && y < Height() && NearestKey(x, y) != nullptr;
}

// A tap in a gap comes to the keyboard itself: it goes on to the nearest key as if it had landed
// on that key's nearest point, and the rest of that press moves with it.
void TKeyboard::MouseDown(int x, int y) {
  FGapKey = nullptr;
  if (FKeyGaps != kgNearest || ControlAtPos(x, y, true) != nullptr) return;
  gui::TControl* key = NearestKey(x, y);
  if (key == nullptr) return;
  const int px = std::clamp(x, key->Left(), rtl::SatAdd(key->Left(), key->Width() - 1));
  const int py = std::clamp(y, key->Top(), rtl::SatAdd(key->Top(), key->Height() - 1));
  FGapKey = key;
  FGapDx = rtl::SatSub(px, x);
  FGapDy = rtl::SatSub(py, y);
  key->MouseDown(rtl::SatSub(px, key->Left()), rtl::SatSub(py, key->Top()));
}

void TKeyboard::MouseMove(int x, int y) {
  if (gui::TControl* key = FGapKey)
    key->MouseMove(rtl::SatSub(rtl::SatAdd(x, FGapDx), key->Left()), rtl::SatSub(rtl::SatAdd(y, FGapDy), key->Top()));
}

void TKeyboard::MouseUp(int x, int y) {
  if (gui::TControl* key = std::exchange(FGapKey, nullptr))
    key->MouseUp(rtl::SatSub(rtl::SatAdd(x, FGapDx), key->Left()), rtl::SatSub(rtl::SatAdd(y, FGapDy), key->Top()));
}

// With the gaps taking taps, the whole keyboard is marked as taking them, as a key's face is.
void TKeyboard::Paint(os::Canvas& canvas, int x, int y) {
  if (FKeyGaps == kgNearest && Width() > 0 && Height() > 0)
    canvas.MarkSolid({x, y, rtl::SatAdd(x, Width()), rtl::SatAdd(y, Height())});
  gui::TCustomPanel::Paint(canvas, x, y);
}

}  // namespace keyboard
