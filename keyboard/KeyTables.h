// The keyboard's constant data: the caption tables, the named keys and the key set of each mode.
// Every count is the size of a table; nothing here is a hand-kept total. A key set is one row of
// KeySets: the keyboard's build, its layout pass and its clicks read everything of a mode there.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "KeyGeometry.h"
#include "Keyboard.h"
#include "Rtl.h"

namespace keyboard {

// A row of captions, entry n for column n.
template <int N>
using TCaptionTable = rtl::Array<std::string_view, 1, N>;

template <std::size_t N>
constexpr TCaptionTable<static_cast<int>(N)> Captions(const std::array<std::string_view, N>& items) {
  return TCaptionTable<static_cast<int>(N)>(items);
}

// Letters are capitals in both tables of a pair; the character typed follows shift and caps.
inline constexpr auto KeyRow2 =
    Captions(std::to_array<std::string_view>({"`", "1", "2", "3", "4", "5", "6", "7", "8", "9", "0", "-", "="}));
// "&&" shows as one ampersand on the button; its first character is the one typed.
inline constexpr auto KeyRow2Shifted =
    Captions(std::to_array<std::string_view>({"~", "!", "@", "#", "$", "%", "^", "&&", "*", "(", ")", "_", "+"}));
inline constexpr auto KeyRow3 =
    Captions(std::to_array<std::string_view>({"Q", "W", "E", "R", "T", "Y", "U", "I", "O", "P", "[", "]", "\\"}));
inline constexpr auto KeyRow3Shifted =
    Captions(std::to_array<std::string_view>({"Q", "W", "E", "R", "T", "Y", "U", "I", "O", "P", "{", "}", "|"}));
inline constexpr auto KeyRow4 =
    Captions(std::to_array<std::string_view>({"A", "S", "D", "F", "G", "H", "J", "K", "L", ";", "'"}));
inline constexpr auto KeyRow4Shifted =
    Captions(std::to_array<std::string_view>({"A", "S", "D", "F", "G", "H", "J", "K", "L", ":", "\""}));
inline constexpr auto KeyRow5 =
    Captions(std::to_array<std::string_view>({"Z", "X", "C", "V", "B", "N", "M", ",", ".", "/"}));
inline constexpr auto KeyRow5Shifted =
    Captions(std::to_array<std::string_view>({"Z", "X", "C", "V", "B", "N", "M", "<", ">", "?"}));
// Entry i stands for skEscape + (i - 1): a function key is known by its caption.
inline constexpr auto FunctionKeys = Captions(std::to_array<std::string_view>(
    {"Esc", "F1", "F2", "F3", "F4", "F5", "F6", "F7", "F8", "F9", "F10", "F11", "F12"}));
inline constexpr auto CalcRow1 = Captions(std::to_array<std::string_view>({"/", "*"}));
inline constexpr auto CalcRow2 = Captions(std::to_array<std::string_view>({"7", "8", "9"}));
inline constexpr auto CalcRow3 = Captions(std::to_array<std::string_view>({"4", "5", "6"}));
inline constexpr auto CalcRow4 = Captions(std::to_array<std::string_view>({"1", "2", "3", "-"}));
inline constexpr auto CalcRow5 = Captions(std::to_array<std::string_view>({"0", "."}));
inline constexpr auto NumRow1 = Captions(std::to_array<std::string_view>({"7", "8", "9"}));
inline constexpr auto NumRow2 = Captions(std::to_array<std::string_view>({"4", "5", "6"}));
inline constexpr auto NumRow3 = Captions(std::to_array<std::string_view>({"1", "2", "3"}));
inline constexpr auto NumRow4 = Captions(std::to_array<std::string_view>({"0", "."}));

static_assert(KeyRow2.Count == KeyRow2Shifted.Count && KeyRow3.Count == KeyRow3Shifted.Count &&
              KeyRow4.Count == KeyRow4Shifted.Count && KeyRow5.Count == KeyRow5Shifted.Count);
static_assert(skEscape + FunctionKeys.Count - 1 == skF12);
static_assert(BoldShiftIndicator == 16);

// Which click operation of the keyboard a button runs.
enum class TKeyClick : std::uint8_t { Key, Shift, Caps };

// The options that grey or hide a key (a key without one is never greyed or hidden), and
// whether the key repeats while it is held, when the keyboard repeats keys at all.
struct TKeyOptions {
  std::optional<TOptionItems> Disable;
  std::optional<TOptionItems> Hide;
  bool Repeats = false;
};

// A named key: its fixed caption, what a click of it does, and its options.
struct TSlotDesc {
  std::string_view Caption;
  TKeyClick Click = TKeyClick::Key;
  TKeyOptions Options = {};
};

inline constexpr rtl::Array<TSlotDesc, ksTab, ksPlus> SlotKeys{std::to_array<TSlotDesc>({
    {.Caption = "Tab", .Options = {DisableTab, HideTab}},
    {.Caption = "Caps", .Click = TKeyClick::Caps, .Options = {DisableCaps, HideCaps}},
    {.Caption = "Shift", .Click = TKeyClick::Shift, .Options = {DisableLeftShift, HideLeftShift}},
    {.Caption = "Shift", .Click = TKeyClick::Shift, .Options = {DisableRightShift, HideRightShift}},
    {.Caption = "Enter", .Options = {DisableEnter, HideEnter}},
    // The one key that repeats: a long press on a letter in a car must not type a row of them.
    {.Caption = "<---", .Options = {.Disable = DisableBackspace, .Hide = HideBackspace, .Repeats = true}},
    {.Caption = " ", .Options = {DisableSpace, HideSpace}},
    {.Caption = "+"},
})};

template <int N>
constexpr std::span<const std::string_view> RowOf(const TCaptionTable<N>& table) {
  return {table.begin(), table.end()};
}

// One row of the grid: its keys fill columns 1 to Plain.size(). Rows that follow shift and caps
// take Shifted while exactly one of them is on; the others have the same table twice.
struct TKeyRow {
  int Row;
  std::span<const std::string_view> Plain;
  std::span<const std::string_view> Shifted;
  constexpr int Count() const { return static_cast<int>(Plain.size()); }
};

// A key of the grid with options of its own; the other keys of the grid have none.
struct TCellOptions {
  int Row;
  int Col;
  TKeyOptions Options = {};
};

inline constexpr std::array AlphaNumericSlots{ksTab, ksCaps, ksLeftShift, ksRightShift, ksEnter, ksBackspace, ksSpace};
inline constexpr std::array CalculatorSlots{ksEnter, ksBackspace, ksPlus};
inline constexpr std::array NumericSlots{ksBackspace};

inline constexpr std::array AlphaNumericRows{
    TKeyRow{2, RowOf(KeyRow2), RowOf(KeyRow2Shifted)},
    TKeyRow{3, RowOf(KeyRow3), RowOf(KeyRow3Shifted)},
    TKeyRow{4, RowOf(KeyRow4), RowOf(KeyRow4Shifted)},
    TKeyRow{5, RowOf(KeyRow5), RowOf(KeyRow5Shifted)},
};
inline constexpr std::array AlphaNumericFunctionRows{
    TKeyRow{1, RowOf(FunctionKeys), RowOf(FunctionKeys)},
    AlphaNumericRows[0],
    AlphaNumericRows[1],
    AlphaNumericRows[2],
    AlphaNumericRows[3],
};
inline constexpr std::array CalculatorRows{
    TKeyRow{1, RowOf(CalcRow1), RowOf(CalcRow1)}, TKeyRow{2, RowOf(CalcRow2), RowOf(CalcRow2)},
    TKeyRow{3, RowOf(CalcRow3), RowOf(CalcRow3)}, TKeyRow{4, RowOf(CalcRow4), RowOf(CalcRow4)},
    TKeyRow{5, RowOf(CalcRow5), RowOf(CalcRow5)},
};
inline constexpr std::array NumericRows{
    TKeyRow{1, RowOf(NumRow1), RowOf(NumRow1)},
    TKeyRow{2, RowOf(NumRow2), RowOf(NumRow2)},
    TKeyRow{3, RowOf(NumRow3), RowOf(NumRow3)},
    TKeyRow{4, RowOf(NumRow4), RowOf(NumRow4)},
};

// Esc is the only grid key that options reach.
inline constexpr std::array FunctionRowOptions{TCellOptions{1, 1, {DisableEscape, HideEscape}}};

// One mode's key set, all of it:
// - its size in units: Across unit widths and Down unit heights fill the key area;
// - FunctionRow: the pitch of a function row above the number row, in unit heights (0: none).
//   Only a set with a function row knows its keys by caption as Esc and F1 to F12;
// - its buttons: the named keys in order of creation, then the grid rows from the top, placed
//   in that order by SlotRect and CellRect;
// - CaptionsFollowModifiers: the grid takes its captions from the modifier state once the set is
//   laid out; otherwise each key gets its caption when it is made, for good;
// - KeysReleaseShift: a click of a key other than Shift and Caps uses up a latched shift;
// - CellOptions: the grid keys that options grey or hide.
struct TKeySet {
  TKbMode Mode;
  TUnits Across;
  TUnits Down;
  TUnits FunctionRow = {0, 1};
  std::span<const TKeySlot> Slots;
  std::span<const TKeyRow> Rows;
  TSlotRect SlotRect;
  TCellRect CellRect;
  bool CaptionsFollowModifiers = false;
  bool KeysReleaseShift = false;
  std::span<const TCellOptions> CellOptions = {};
  constexpr bool HasFunctionRow() const { return FunctionRow.Num != 0; }
};

inline constexpr auto KeySets = std::to_array<TKeySet>({
    {.Mode = kbmAlphaNumeric,
     .Across = {29, 2},
     .Down = {5, 1},
     .Slots = AlphaNumericSlots,
     .Rows = AlphaNumericRows,
     .SlotRect = AlphaNumericSlot,
     .CellRect = AlphaNumericCell,
     .CaptionsFollowModifiers = true,
     .KeysReleaseShift = true},
    {.Mode = kbmAlphaNumericFunction,
     .Across = {29, 2},
     .Down = {31, 5},
     .FunctionRow = {6, 5},
     .Slots = AlphaNumericSlots,
     .Rows = AlphaNumericFunctionRows,
     .SlotRect = AlphaNumericSlot,
     .CellRect = AlphaNumericCell,
     .CaptionsFollowModifiers = true,
     .KeysReleaseShift = true,
     .CellOptions = FunctionRowOptions},
    {.Mode = kbmCalculator,
     .Across = {4, 1},
     .Down = {5, 1},
     .Slots = CalculatorSlots,
     .Rows = CalculatorRows,
     .SlotRect = CalculatorSlot,
     .CellRect = PadCell},
    {.Mode = kbmNumeric,
     .Across = {3, 1},
     .Down = {4, 1},
     .Slots = NumericSlots,
     .Rows = NumericRows,
     .SlotRect = NumericSlot,
     .CellRect = PadCell},
});

// Row n describes mode n, every unit count is positive, and every key has its place in the grid.
constexpr bool KeySetsFitTheKeyboard() {
  for (std::size_t i = 0; i < KeySets.size(); ++i) {
    const TKeySet& set = KeySets[i];
    if (set.Mode != i || set.Across.Num <= 0 || set.Across.Den <= 0 || set.Down.Num <= 0 || set.Down.Den <= 0 ||
        set.FunctionRow.Num < 0 || set.FunctionRow.Den <= 0)
      return false;
    for (const TKeyRow& row : set.Rows)
      if (row.Row < 1 || row.Row > TKeyboard::TKeyGrid::RowCount || row.Count() > TKeyboard::TKeyGrid::ColCount ||
          row.Shifted.size() != row.Plain.size())
        return false;
    for (const TCellOptions& cell : set.CellOptions) {
      bool found = false;
      for (const TKeyRow& row : set.Rows)
        found = found || (row.Row == cell.Row && cell.Col >= 1 && cell.Col <= row.Count());
      if (!found) return false;
    }
  }
  return true;
}
static_assert(KeySetsFitTheKeyboard());

// The key set of a mode; null for a value that names none, which carries no keys at all.
constexpr const TKeySet* KeySetOf(TKbMode mode) { return mode < KeySets.size() ? &KeySets[mode] : nullptr; }

}  // namespace keyboard
