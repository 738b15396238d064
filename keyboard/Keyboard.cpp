#include "keyboard/Keyboard.h"

#include <string>
#include <utility>

#include "gui/Forms.h"
#include "keyboard/KeyGeometry.h"
#include "keyboard/KeyTables.h"
#include "os/GuiApi.h"

namespace keyboard {

namespace {

// Through a copy, so that a handler that replaces itself still runs to its end.
template <class Handler, class... Args>
void Raise(const Handler& handler, gui::TObject* sender, Args... args) {
  if (Handler copy = handler) copy(sender, args...);
}

}  // namespace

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
  if (!visible) StopRepeat();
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
  StopRepeat();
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
  }
  return key;
}

void TKeyboard::UpdateKeyCaptions() {
  const TKeySet* set = KeySetOf(FKeyboardMode);
  if (set == nullptr || !set->CaptionsFollowModifiers) return;  // fixed when the keys were made
  const bool shifted = FShiftOn != FCapsOn;
  for (const TKeyRow& row : set->Rows) {
    int col = 1;
    for (const TKeyDesc& key : row.Keys)
      if (TKeyButton* button = FKeys(row.Row, col++))
        button->SetCaption(std::string(shifted ? key.Shifted.Caption : key.Plain.Caption));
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

// ---- Input ----

// Counts the clicks of this keyboard that are running, nested ones included.
class TKeyboard::TClickRunning {
 public:
  explicit TClickRunning(TKeyboard& keyboard) : FKeyboard(keyboard) { ++FKeyboard.FClicksRunning; }
  ~TClickRunning() { --FKeyboard.FClicksRunning; }
  TClickRunning(const TClickRunning&) = delete;
  TClickRunning& operator=(const TClickRunning&) = delete;

 private:
  TKeyboard& FKeyboard;
};

void TKeyboard::StartRepeat(TKeyButton* key) {
  StopRepeat();
  if (FRepeatDelay == 0) return;
  if (!FRepeatTimer) {
    FRepeatTimer = std::make_unique<gui::TTimer>(nullptr);
    FRepeatTimer->SetEnabled(false);
    FRepeatTimer->SetOnTimer([this](gui::TObject*) { RepeatTick(); });
  }
  FRepeatKey = key;
  FRepeatTimer->SetInterval(FRepeatDelay);
  FRepeatTimer->SetEnabled(true);
}

void TKeyboard::StopRepeat() {
  FRepeatKey = nullptr;
  if (FRepeatTimer) FRepeatTimer->SetEnabled(false);
}

void TKeyboard::RepeatTick() {
  TKeyButton* key = FRepeatKey;
  if (key == nullptr) return;
  if (FRepeatTimer->Interval() != FRepeatInterval) FRepeatTimer->SetInterval(FRepeatInterval);
  // Inside a click still sending (its handler processes messages) this one would interleave its
  // messages with that one's: it waits for the next tick instead, and so it does while the host
  // still delivers earlier keys.
  if (FClicksRunning > 0 || FRepeatHeld) return;
  // First, so that a release that comes while this click is sending clicks nothing more.
  key->CancelClick();
  key->Click();
}

void TKeyboard::ShiftKeyClick(const TKeyDesc& key) {
  TClickRunning running(*this);
  Beep();
  FShiftOn = !FShiftOn;
  Raise(OnSpecialKey, this, key.Special);
  Raise(OnShiftStateChange, this, FShiftOn);
  UpdateModifierLook();
}

void TKeyboard::CapsKeyClick() {
  TClickRunning running(*this);
  Beep();
  FCapsOn = !FCapsOn;
  FShiftOn = false;
  Raise(OnSpecialKey, this, skCaps);
  Raise(OnCapsStateChange, this, FCapsOn);
  Raise(OnShiftStateChange, this, false);
  UpdateModifierLook();
}

// Types nothing and reports no key: the other page replaces this one, and a latched shift is used
// up as by any key, by whichever of the two pages uses shifts up (a shift latched before the digit
// page, which has none, reaches the letters no more). The running button is released by the
// rebuild, not freed, so its click may end safely.
void TKeyboard::PageKeyClick() {
  TClickRunning running(*this);
  Beep();
  ReleaseShift();
  const TKeySet* set = KeySetOf(FKeyboardMode);
  if (set != nullptr && set->OtherPage) SetKeyboardMode(*set->OtherPage);
  ReleaseShift();
}

void TKeyboard::KeyClick(const TKeyButton& key) {
  TClickRunning running(*this);
  Beep();
  // Whatever the key did, and even if it failed, a latched shift is used up.
  try {
    TypeKey(key);
  } catch (const gui::EHalt&) {
    throw;  // the program ends at once: nothing more of ours runs
  } catch (...) {
    ReleaseShift();
    throw;
  }
  ReleaseShift();
}

// What the key does follows its caption as it is now, as its button worked it out: in the set with
// a function row a caption naming a function key reports that key, whichever button shows it; Tab,
// Enter and Backspace are what they are; any other key types its caption's first character.
void TKeyboard::TypeKey(const TKeyButton& key) {
  const TKeySet* set = KeySetOf(FKeyboardMode);
  if (set != nullptr && set->HasFunctionRow()) {
    if (const std::optional<TSpecialKey> function = key.FunctionKey()) {
      Raise(OnSpecialKey, this, *function);
      return;
    }
  }
  const TKeyDesc& desc = key.Desc();
  if (desc.Click == TKeyClick::Special) {
    Raise(OnSpecialKey, this, desc.Special);
    if (desc.Linked.KeyDown != 0) SendToLinked(os::WM_KEYDOWN, desc.Linked.KeyDown);
    if (desc.Linked.Char != 0) SendToLinked(os::WM_CHAR, desc.Linked.Char);
    return;
  }
  // An empty caption types nothing: the range fault, before any event.
  if (!key.Types()) rtl::RaiseRange();
  char16_t c = key.Lower();
  switch (FCharCase) {
    case gui::TEditCharCase::ecUpperCase: c = key.Upper(); break;
    case gui::TEditCharCase::ecLowerCase: c = key.Lower(); break;
    case gui::TEditCharCase::ecNormal: c = FShiftOn != FCapsOn ? key.Upper() : key.Lower(); break;
  }
  Raise(OnKey, this, c);
  // The character's code: 0 to 255 for the 8-bit characters, as ever. One beyond U+00FF goes as
  // its UTF-16 unit, as a window registered wide takes WM_CHAR: the linked control takes the
  // message in its own handling, with no code page on the way that could stand for the letter,
  // and a '?' or a look-alike would type something else.
  SendToLinked(os::WM_CHAR, c);
}

void TKeyboard::ReleaseShift() {
  const TKeySet* set = KeySetOf(FKeyboardMode);
  if (set == nullptr || !set->KeysReleaseShift || !FShiftOn) return;
  FShiftOn = false;
  UpdateModifierLook();
  Raise(OnShiftStateChange, this, false);
}

void TKeyboard::Beep() {
  if (FBeepOnKeyPressed) os::Gui().MessageBeep(0);
}

// Read at the moment of sending: a handler may have changed it, or the control may be gone.
void TKeyboard::SendToLinked(os::UINT msg, os::WPARAM wParam) {
  if (FLinkedControl != nullptr) FLinkedControl->Perform(msg, wParam, 0);
}

void TKeyboard::UpdateModifierLook() {
  ApplyModifierLook();
  UpdateKeyCaptions();
}

void TKeyboard::ApplyModifierLook() {
  ApplyLook({ksLeftShift, ksRightShift}, FShiftOn);
  ApplyLook({ksCaps}, FCapsOn);
}

// Highlighted: the highlight colour, and exactly bold with BoldShiftIndicator. Plain: the
// keyboard's whole font again. Keys absent from the current set are passed over.
void TKeyboard::ApplyLook(std::initializer_list<TKeySlot> slots, bool highlighted) {
  if (highlighted) {
    for (TKeySlot slot : slots)
      if (gui::TSpeedButton* key = FSlots[slot]) key->Font().SetColor(FHighlightColor);
    if (FOptions.Contains(BoldShiftIndicator)) {
      for (TKeySlot slot : slots) {
        if (gui::TSpeedButton* key = FSlots[slot]) {
          key->SetParentFont(false);
          key->Font().SetStyle({gui::TFontStyle::fsBold});
        }
      }
    }
    return;
  }
  for (TKeySlot slot : slots)
    if (gui::TSpeedButton* key = FSlots[slot]) key->Font().SetColor(Font().Color());
  for (TKeySlot slot : slots)
    if (gui::TSpeedButton* key = FSlots[slot]) key->SetParentFont(true);
}

}  // namespace keyboard
