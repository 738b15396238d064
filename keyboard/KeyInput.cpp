// What the keys of the keyboard do: typing a key's character or reporting it, Shift, Caps and the
// page keys, the repeat of a held key and the long press that offers a letter's accented forms.
#include "keyboard/Keyboard.h"

#include <algorithm>
#include <functional>
#include <span>
#include <string>
#include <utility>

#include "gui/Forms.h"
#include "keyboard/Accents.h"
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

bool TKeyboard::KeyHeld() const {
  if (FRepeatKey != nullptr) return true;
  // Every control of the keyboard is one of its keys.
  for (int i = 0; i < ControlCount(); ++i)
    if (static_cast<const TKeyButton*>(Controls(i))->Pressed()) return true;
  return false;
}

void TKeyboard::StopRepeat() {
  FRepeatKey = nullptr;
  if (FRepeatTimer) FRepeatTimer->SetEnabled(false);
  CloseAccents();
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
  RunClick([&] { TypeKey(key); });
}

// A click of a key, or the form a long press chose: the beep, what the key does, and whatever it
// did, even if it failed, a latched shift used up.
void TKeyboard::RunClick(const std::function<void()>& type) {
  TClickRunning running(*this);
  Beep();
  try {
    type();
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
  TypeChar(TypesUpper() ? key.Upper() : key.Lower());
}

// Upper case always under ecUpperCase, never under ecLowerCase, and under ecNormal while Shift
// and Caps differ.
bool TKeyboard::TypesUpper() const {
  switch (FCharCase) {
    case gui::TEditCharCase::ecUpperCase: return true;
    case gui::TEditCharCase::ecLowerCase: return false;
    case gui::TEditCharCase::ecNormal: break;
  }
  return FShiftOn != FCapsOn;
}

void TKeyboard::TypeChar(char16_t c) {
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

// ---- Long presses ----

void TKeyboard::StartAccent(TKeyButton* key) {
  CloseAccents();
  if (FAccentDelay <= 0 || !key->Types() || AccentFormsOf(key->Lower()).empty()) return;
  // In the set with a function row a caption naming a function key reports it; it has no forms.
  const TKeySet* set = KeySetOf(FKeyboardMode);
  if (set != nullptr && set->HasFunctionRow() && key->FunctionKey()) return;
  if (!FAccentTimer) {
    FAccentTimer = std::make_unique<gui::TTimer>(nullptr);
    FAccentTimer->SetEnabled(false);
    FAccentTimer->SetOnTimer([this](gui::TObject*) { AccentTick(); });
  }
  FAccentKey = key;
  FAccentTimer->SetInterval(static_cast<os::UINT>(FAccentDelay));
  FAccentTimer->SetEnabled(true);
}

// The forms show in the case the key would type now; from here on the lift decides, not the
// key's own click.
void TKeyboard::AccentTick() {
  FAccentTimer->SetEnabled(false);
  TKeyButton* key = FAccentKey;
  if (key == nullptr || !FAccentKeys.empty()) return;
  const std::span<const TAccentForm> forms = AccentFormsOf(key->Lower());
  if (forms.empty()) return;
  key->CancelClick();
  const bool upper = TypesUpper();
  const TAccentRowPlace place =
      AccentRowPlace(key->Left(), key->Top(), key->Width(), key->Height(), static_cast<int>(forms.size()), Width());
  int left = place.Left;
  for (const TAccentForm& form : forms) {
    auto* button = gui::TComponent::Make<gui::TSpeedButton>(this);
    button->SetParent(this);
    button->SetCaption(std::string(upper ? form.Upper : form.Lower));
    button->SetLook(FKeyLook);
    button->SetFlat(FFlatKeys);
    button->SetBounds(left, place.Top, key->Width(), key->Height());
    FAccentKeys.push_back(button);
    left = rtl::SatAdd(left, key->Width());
  }
}

// The finger on its way, in the held key's coordinates: the form under it shows pressed; the
// lift types that form, the plain letter on the held key, and nothing anywhere else.
void TKeyboard::TrackAccent(TKeyButton* key, int x, int y, bool lifted) {
  if (FAccentKey != key) return;
  if (FAccentKeys.empty()) {
    if (lifted) CloseAccents();  // a tap, before the forms showed: the key's own click types it
    return;
  }
  const std::int64_t kx = std::int64_t{key->Left()} + x, ky = std::int64_t{key->Top()} + y;
  auto inside = [&](const gui::TControl& c) {
    return kx >= c.Left() && ky >= c.Top() && kx < std::int64_t{c.Left()} + c.Width() &&
           ky < std::int64_t{c.Top()} + c.Height();
  };
  int chosen = -1;
  for (std::size_t i = 0; i < FAccentKeys.size(); ++i) {
    const bool on = inside(*FAccentKeys[i]);
    FAccentKeys[i]->ShowPressed(on && !lifted);
    if (on) chosen = static_cast<int>(i);
  }
  if (!lifted) return;
  const bool onHeld = chosen < 0 && inside(*key);
  const std::span<const TAccentForm> forms = AccentFormsOf(key->Lower());
  const bool upper = TypesUpper();
  CloseAccents();
  if (chosen >= 0 && static_cast<std::size_t>(chosen) < forms.size()) {
    const TAccentForm& form = forms[static_cast<std::size_t>(chosen)];
    RunClick([&] { TypeChar(upper ? form.UpperChar : form.LowerChar); });
  } else if (onHeld) {
    KeyClick(*key);
  }
}

void TKeyboard::CloseAccents() {
  FAccentKey = nullptr;
  if (FAccentTimer) FAccentTimer->SetEnabled(false);
  if (FAccentKeys.empty()) return;
  gui::TRepaintHold hold(*this);
  for (gui::TSpeedButton* button : std::exchange(FAccentKeys, {})) button->Release();
}

}  // namespace keyboard
