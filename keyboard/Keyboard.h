// The on-screen keyboard control: a panel full of speed buttons for one of its key sets, which
// reports every key press through its events and, optionally, types into a linked control.
//
// Rules of the control:
// - The keyboard owns every key button; it destroys and recreates them whenever its key set is
//   rebuilt (each KeyboardMode write). Nothing outside keeps a button.
// - Events are raised synchronously with the keyboard as Sender; an empty handler is skipped.
// - A key does what its caption says: a character key types the caption's first character (an
//   empty caption is the range fault at its click), and in the set with a function row a caption
//   naming a function key reports that key. A program may set any key's caption; the key set
//   gives the grid its own captions back whenever it refreshes them.
// - A handler may rebuild the key set during a click: the buttons replaced are released (gui),
//   so they stay alive, hidden, parentless and inert, until the click or message has returned.
// - Key repeat, off unless RepeatDelay is set: a key that the key tables mark as repeating, held
//   down, clicks RepeatDelay ms after the press and then every RepeatInterval ms while the finger
//   stays on it; the release then clicks nothing more. A repeat never runs inside a click that is
//   still running (a handler that processes messages), nor while the host holds it: it waits for
//   the next tick.
// - Long presses, off unless AccentDelay is set: a letter key that has other forms (Accents.h),
//   held that long, shows them in a row of keys; the lift types the form under the finger, the
//   plain letter on the held key, and nothing anywhere else.
// - Gaps (kgNearest): a tap inside the keyboard on no key presses the nearest key, and the
//   keyboard takes such taps (it hit-tests solid everywhere inside it).
// - Arithmetic is checked (rtl): a fault ends the operation that raised it and goes to its caller.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "gui/Buttons.h"
#include "gui/ExtCtrls.h"
#include "gui/Graphics.h"
#include "rtl/Rtl.h"
#include "gui/StdCtrls.h"

namespace keyboard {

// Which key set the keyboard carries. After the four pads and typewriters, the typewriter with a
// country's letters: German, French, Spanish, Swedish (and Finnish), Danish, Norwegian, Italian,
// Portuguese. Then the large car sets, each a letter page and its digit page, which switch to each
// other: the QWERTY letters (every layout but de and fr), the German and the French ones.
enum TKbMode : std::uint8_t {
  kbmAlphaNumeric,
  kbmAlphaNumericFunction,
  kbmCalculator,
  kbmNumeric,
  kbmGerman,
  kbmFrench,
  kbmSpanish,
  kbmSwedish,
  kbmDanish,
  kbmNorwegian,
  kbmItalian,
  kbmPortuguese,
  kbmLarge,
  kbmLargeDigits,
  kbmLargeGerman,
  kbmLargeGermanDigits,
  kbmLargeFrench,
  kbmLargeFrenchDigits
};

// What a tap inside the keyboard that lies on no key does: goes through to whatever is under the
// keyboard, or presses the key nearest to it.
enum TKeyGaps : std::uint8_t { kgThrough, kgNearest };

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

// Char is the character typed, one UTF-16 unit: a caption may hold any letter of the Basic
// Multilingual Plane.
using TKeyEvent = std::function<void(gui::TObject* Sender, char16_t Char)>;
using TSpecialKeyEvent = std::function<void(gui::TObject* Sender, TSpecialKey SpecialKey)>;
using TShiftStateChange = std::function<void(gui::TObject* Sender, bool ShiftOn)>;
using TCapsStateChange = std::function<void(gui::TObject* Sender, bool CapsOn)>;

struct TPlacedKey;
struct TKeyOptions;
struct TKeyDesc;
struct TKeySet;

// The eight named key buttons besides the grid, in the keyboard's own order of them.
enum TKeySlot : std::uint8_t { ksTab, ksCaps, ksLeftShift, ksRightShift, ksEnter, ksBackspace, ksSpace, ksPlus };

// A button of the keyboard: the key of its set it was made for, and what its caption means, worked
// out whenever the caption is set (by the keyboard or by a program), not at each click. The
// keyboard makes all its buttons of this type.
class TKeyButton final : public gui::TSpeedButton {
 public:
  TKeyButton(gui::TComponent* owner, const TKeyDesc& desc);

  const TKeyDesc& Desc() const { return FDesc; }
  void SetCaption(const std::string& caption) override;

  // Whether the caption types a character (not when it is empty), and that character in its two
  // cases; how a key set's letters case is CaptionCharOf (KeyTables.h).
  bool Types() const { return FTypes; }
  char16_t Lower() const { return FLower; }
  char16_t Upper() const { return FUpper; }
  // The function key that the caption names, for a set with a function row to report.
  std::optional<TSpecialKey> FunctionKey() const { return FFunctionKey; }

 private:
  const TKeyDesc& FDesc;  // constant data, alive for the whole run
  bool FTypes = false;
  char16_t FLower = 0;
  char16_t FUpper = 0;
  std::optional<TSpecialKey> FFunctionKey;
};

class TKeyboard : public gui::TCustomPanel {
 public:
  using TKeyGrid = rtl::Grid<TKeyButton*, 5, 20>;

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
  // Milliseconds a finger stays on a letter key before its other forms show; 0 or less (the
  // default) never shows them. Read at each press.
  int AccentDelay() const { return FAccentDelay; }
  void SetAccentDelay(int value) { FAccentDelay = value; }
  // What a tap in a gap between keys does.
  TKeyGaps KeyGaps() const { return FKeyGaps; }
  void SetKeyGaps(TKeyGaps value);
  // The keys of the row of forms while one shows (left to right), for the host and for tests.
  const std::vector<gui::TSpeedButton*>& AccentKeys() const { return FAccentKeys; }
  // How every key draws itself, its font aside; keys made later take it too.
  const gui::TButtonLook& KeyLook() const { return FKeyLook; }
  void SetKeyLook(const gui::TButtonLook& look);
  // Ends a repeat or a long press in progress: the held key sends nothing more, not on its release
  // either once it has repeated or shown its forms. For a host that folds the keyboard out of
  // sight without hiding it.
  void StopRepeat();
  // While held, a repeat due waits for the next tick, as it does inside a click: for a host whose
  // keys are still on their way after the click has returned.
  void SetRepeatHeld(bool held) { FRepeatHeld = held; }
  // Whether a finger is down on one of the keys (or a key repeats): for a host that must not fold
  // the keyboard away from under it.
  bool KeyHeld() const;

  void SetVisible(bool visible) override;
  bool HitSolid(int x, int y) const override;
  void MouseDown(int x, int y) override;
  void MouseMove(int x, int y) override;
  void MouseUp(int x, int y) override;
  void Paint(os::Canvas& canvas, int x, int y) override;

  TKeyEvent OnKey;
  TSpecialKeyEvent OnSpecialKey;
  TShiftStateChange OnShiftStateChange;
  TCapsStateChange OnCapsStateChange;

  // Read-only views of the state, for the host and for tests. A null button: no such key.
  bool ShiftOn() const { return FShiftOn; }
  bool CapsOn() const { return FCapsOn; }
  TKeyButton* Keys(int row, int col) const { return FKeys(row, col); }
  TKeyButton* SlotKey(TKeySlot slot) const { return FSlots[slot]; }
  TKeyButton* TabKey() const { return FSlots[ksTab]; }
  TKeyButton* CapsKey() const { return FSlots[ksCaps]; }
  TKeyButton* LeftShiftKey() const { return FSlots[ksLeftShift]; }
  TKeyButton* RightShiftKey() const { return FSlots[ksRightShift]; }
  TKeyButton* EnterKey() const { return FSlots[ksEnter]; }
  TKeyButton* BackspaceKey() const { return FSlots[ksBackspace]; }
  TKeyButton* SpaceKey() const { return FSlots[ksSpace]; }
  TKeyButton* PlusKey() const { return FSlots[ksPlus]; }

 protected:
  // The layout pass: raises OnResize, then places every key of the current mode.
  void Resize() override;
  void Notification(gui::TComponent* component, gui::TOperation operation) override;

 private:
  void RebuildKeys();
  void CreateKeySet(const TKeySet& set);
  TKeyButton* CreateKey(const TKeyDesc& desc, std::string_view caption);
  void UpdateKeyCaptions();
  void ApplyKeyOptions();
  void ApplyOptions(gui::TSpeedButton& key, const TKeyOptions& options);

  void PlaceKey(const TPlacedKey& placed);

  void StartRepeat(TKeyButton* key);
  void RepeatTick();

  void StartAccent(TKeyButton* key);
  void AccentTick();
  void TrackAccent(TKeyButton* key, int x, int y, bool lifted);
  void CloseAccents();
  bool TypesUpper() const;
  void TypeChar(char16_t c);

  gui::TControl* NearestKey(int x, int y) const;

  class TClickRunning;
  // Each button is bound to its key when made: a click is told which key it is.
  void ShiftKeyClick(const TKeyDesc& key);
  void CapsKeyClick();
  void PageKeyClick();
  void KeyClick(const TKeyButton& key);
  void RunClick(const std::function<void()>& type);
  void TypeKey(const TKeyButton& key);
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
  TKeyGrid FKeys;
  rtl::Array<TKeyButton*, ksTab, ksPlus> FSlots;

  os::UINT FRepeatDelay = 0;
  os::UINT FRepeatInterval = 50;
  // Made at the first repeat, so a keyboard that never repeats has no timer window. Not owned as
  // a component: the keyboard's components are its keys.
  std::unique_ptr<gui::TTimer> FRepeatTimer;
  TKeyButton* FRepeatKey = nullptr;  // held and repeating, or about to
  int FClicksRunning = 0;
  bool FRepeatHeld = false;

  int FAccentDelay = 0;
  std::unique_ptr<gui::TTimer> FAccentTimer;  // made at the first long press, as the repeat's
  TKeyButton* FAccentKey = nullptr;  // held, its forms due or showing
  std::vector<gui::TSpeedButton*> FAccentKeys;  // the row showing; owned as components

  TKeyGaps FKeyGaps = kgThrough;
  // The key a tap in a gap presses, and how far the tap's point is moved onto it.
  gui::TControl* FGapKey = nullptr;
  int FGapDx = 0;
  int FGapDy = 0;
};

}  // namespace keyboard
