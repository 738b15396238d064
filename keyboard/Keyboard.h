// The on-screen keyboard control: a panel full of speed buttons for one of its key sets, which
// reports every key press through its events and, optionally, types into a linked control.
//
// Rules of the control:
// - The keyboard owns every key button; it destroys and recreates them whenever its key set is
//   rebuilt (each KeyboardMode write). Nothing outside keeps a button.
// - Events are raised synchronously with the keyboard as Sender; an empty handler is skipped.
// - A handler may rebuild the key set during a click: the buttons replaced are released (gui),
//   so they stay alive, hidden, parentless and inert, until the click or message has returned.
// - Key repeat, off unless RepeatDelay is set: a key that the key tables mark as repeating, held
//   down, clicks RepeatDelay ms after the press and then every RepeatInterval ms while the finger
//   stays on it; the release then clicks nothing more. A repeat never runs inside a click that is
//   still running (a handler that processes messages), nor while the host holds it: it waits for
//   the next tick.
// - Arithmetic is checked (rtl): a fault ends the operation that raised it and goes to its caller.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string_view>

#include "gui/Buttons.h"
#include "gui/ExtCtrls.h"
#include "gui/Graphics.h"
#include "rtl/Rtl.h"
#include "gui/StdCtrls.h"

namespace keyboard {

// Which key set the keyboard carries. After the four pads and typewriters, the typewriter with a
// country's letters: German, French, Spanish, Swedish (and Finnish), Danish (and Norwegian).
enum TKbMode : std::uint8_t {
  kbmAlphaNumeric,
  kbmAlphaNumericFunction,
  kbmCalculator,
  kbmNumeric,
  kbmGerman,
  kbmFrench,
  kbmSpanish,
  kbmSwedish,
  kbmDanish
};

// Keys that are reported as keys rather than as characters.
enum TSpecialKey : std::uint8_t {
  skTab,
  skCaps,
  skLeftShift,
  skRightShift,
  skEnter,
  skBackspace,
  skEscape,
  skF1,
  skF2,
  skF3,
  skF4,
  skF5,
  skF6,
  skF7,
  skF8,
  skF9,
  skF10,
  skF11,
  skF12
};

// A member's ordinal is its bit in TOptions.
enum TOptionItems : std::uint8_t {
  DisableTab,
  DisableCaps,
  DisableLeftShift,
  DisableRightShift,
  DisableSpace,
  DisableEnter,
  DisableBackspace,
  DisableEscape,
  HideTab,
  HideCaps,
  HideLeftShift,
  HideRightShift,
  HideSpace,
  HideEnter,
  HideBackspace,
  HideEscape,
  BoldShiftIndicator
};

// A set of TOptionItems in 32 bits; only the bits of real members can ever be set.
class TOptions {
 public:
  constexpr TOptions() = default;
  constexpr TOptions(std::initializer_list<TOptionItems> items) {
    for (TOptionItems item : items) Include(item);
  }

  constexpr bool Contains(TOptionItems item) const { return (FBits & Bit(item)) != 0; }
  constexpr TOptions& Include(TOptionItems item) {
    FBits |= Bit(item);
    return *this;
  }
  constexpr TOptions& Exclude(TOptionItems item) {
    FBits &= ~Bit(item);
    return *this;
  }
  constexpr std::uint32_t Bits() const { return FBits; }
  friend constexpr bool operator==(TOptions, TOptions) = default;

 private:
  static constexpr std::uint32_t Bit(TOptionItems item) { return std::uint32_t{1} << item; }
  std::uint32_t FBits = 0;
};

using TKeyEvent = std::function<void(gui::TObject* Sender, char Char)>;
using TSpecialKeyEvent = std::function<void(gui::TObject* Sender, TSpecialKey SpecialKey)>;
using TShiftStateChange = std::function<void(gui::TObject* Sender, bool ShiftOn)>;
using TCapsStateChange = std::function<void(gui::TObject* Sender, bool CapsOn)>;

struct TPlacedKey;
struct TKeyOptions;
struct TKeyDesc;
struct TKeySet;

// The eight named key buttons besides the grid, in the keyboard's own order of them.
enum TKeySlot : std::uint8_t { ksTab, ksCaps, ksLeftShift, ksRightShift, ksEnter, ksBackspace, ksSpace, ksPlus };

class TKeyboard : public gui::TCustomPanel {
 public:
  using TKeyGrid = rtl::Grid<gui::TSpeedButton*, 5, 20>;

  explicit TKeyboard(gui::TComponent* owner);

  TKbMode KeyboardMode() const { return FKeyboardMode; }
  void SetKeyboardMode(TKbMode mode);
  gui::TEditCharCase CharCase() const { return FCharCase; }
  void SetCharCase(gui::TEditCharCase value) { FCharCase = value; }
  gui::TColor HighlightColor() const { return FHighlightColor; }
  void SetHighlightColor(gui::TColor value) { FHighlightColor = value; }
  bool BeepOnKeyPressed() const { return FBeepOnKeyPressed; }
  void SetBeepOnKeyPressed(bool value) { FBeepOnKeyPressed = value; }
  bool FlatKeys() const { return FFlatKeys; }
  void SetFlatKeys(bool value);
  // Not owned. The keyboard watches for its destruction and then forgets it.
  gui::TWinControl* LinkedControl() const { return FLinkedControl; }
  void SetLinkedControl(gui::TWinControl* control);
  TOptions Options() const { return FOptions; }
  void SetOptions(TOptions value);
  // Milliseconds from the press to the first repeat; 0 (the default) repeats nothing. Read at
  // each press.
  os::UINT RepeatDelay() const { return FRepeatDelay; }
  void SetRepeatDelay(os::UINT value) { FRepeatDelay = value; }
  // Milliseconds between two repeats after the first; 0 repeats once only.
  os::UINT RepeatInterval() const { return FRepeatInterval; }
  void SetRepeatInterval(os::UINT value) { FRepeatInterval = value; }
  // How every key draws itself, its font aside; keys made later take it too.
  const gui::TButtonLook& KeyLook() const { return FKeyLook; }
  void SetKeyLook(const gui::TButtonLook& look);
  // Ends a repeat in progress: the held key sends nothing more, not on its release either once it
  // has repeated. For a host that folds the keyboard out of sight without hiding it.
  void StopRepeat();
  // While held, a repeat due waits for the next tick, as it does inside a click: for a host whose
  // keys are still on their way after the click has returned.
  void SetRepeatHeld(bool held) { FRepeatHeld = held; }

  void SetVisible(bool visible) override;

  TKeyEvent OnKey;
  TSpecialKeyEvent OnSpecialKey;
  TShiftStateChange OnShiftStateChange;
  TCapsStateChange OnCapsStateChange;

  // Read-only views of the state, for the host and for tests. A null button: no such key.
  bool ShiftOn() const { return FShiftOn; }
  bool CapsOn() const { return FCapsOn; }
  gui::TSpeedButton* Keys(int row, int col) const { return FKeys(row, col); }
  gui::TSpeedButton* SlotKey(TKeySlot slot) const { return FSlots[slot]; }
  gui::TSpeedButton* TabKey() const { return FSlots[ksTab]; }
  gui::TSpeedButton* CapsKey() const { return FSlots[ksCaps]; }
  gui::TSpeedButton* LeftShiftKey() const { return FSlots[ksLeftShift]; }
  gui::TSpeedButton* RightShiftKey() const { return FSlots[ksRightShift]; }
  gui::TSpeedButton* EnterKey() const { return FSlots[ksEnter]; }
  gui::TSpeedButton* BackspaceKey() const { return FSlots[ksBackspace]; }
  gui::TSpeedButton* SpaceKey() const { return FSlots[ksSpace]; }
  gui::TSpeedButton* PlusKey() const { return FSlots[ksPlus]; }

 protected:
  // The layout pass: raises OnResize, then places every key of the current mode.
  void Resize() override;
  void Notification(gui::TComponent* component, gui::TOperation operation) override;

 private:
  // Which faces the grid keys show: none before the captions of a set that follows the
  // modifiers are first set (a rebuild whose layout pass failed leaves them so).
  enum class TShownFaces : std::uint8_t { None, Plain, Shifted };

  void RebuildKeys();
  void CreateKeySet(const TKeySet& set);
  gui::TSpeedButton* CreateKey(const TKeyDesc& desc, std::string_view caption, bool inGrid);
  void UpdateKeyCaptions();
  void ApplyKeyOptions();
  void ApplyOptions(gui::TSpeedButton& key, const TKeyOptions& options);

  void PlaceKey(const TPlacedKey& placed);

  void StartRepeat(gui::TSpeedButton* key);
  void RepeatTick();

  class TClickRunning;
  // Each button is bound to its key when made: a click is told which key it is.
  void ShiftKeyClick(const TKeyDesc& key);
  void CapsKeyClick();
  void KeyClick(const TKeyDesc& key, bool inGrid);
  void TypeKey(const TKeyDesc& key, bool inGrid);
  void ReleaseShift();
  void Beep();
  void SendToLinked(os::UINT msg, os::WPARAM wParam);
  void UpdateModifierLook();
  void ApplyModifierLook();
  void ApplyLook(std::initializer_list<TKeySlot> slots, bool highlighted);

  TKbMode FKeyboardMode = kbmAlphaNumeric;
  gui::TEditCharCase FCharCase = gui::TEditCharCase::ecNormal;
  gui::TColor FHighlightColor = gui::clBlack;
  bool FBeepOnKeyPressed = false;
  bool FFlatKeys = false;
  gui::TWinControl* FLinkedControl = nullptr;
  TOptions FOptions;
  gui::TButtonLook FKeyLook;

  bool FShiftOn = false;
  bool FCapsOn = false;
  TShownFaces FShownFaces = TShownFaces::None;
  TKeyGrid FKeys;
  rtl::Array<gui::TSpeedButton*, ksTab, ksPlus> FSlots;

  os::UINT FRepeatDelay = 0;
  os::UINT FRepeatInterval = 50;
  // Made at the first repeat, so a keyboard that never repeats has no timer window. Not owned as
  // a component: the keyboard's components are its keys.
  std::unique_ptr<gui::TTimer> FRepeatTimer;
  gui::TSpeedButton* FRepeatKey = nullptr;  // held and repeating, or about to
  int FClicksRunning = 0;
  bool FRepeatHeld = false;
};

}  // namespace keyboard
