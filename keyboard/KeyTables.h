// The keyboard's constant data: the caption tables, the named keys and the key set of each mode.
// Every count is the size of a table; nothing here is a hand-kept total.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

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
inline constexpr auto KeyRow2 = Captions(std::to_array<std::string_view>(
    {"`", "1", "2", "3", "4", "5", "6", "7", "8", "9", "0", "-", "="}));
// "&&" shows as one ampersand on the button; its first character is the one typed.
inline constexpr auto KeyRow2Shifted = Captions(std::to_array<std::string_view>(
    {"~", "!", "@", "#", "$", "%", "^", "&&", "*", "(", ")", "_", "+"}));
inline constexpr auto KeyRow3 = Captions(std::to_array<std::string_view>(
    {"Q", "W", "E", "R", "T", "Y", "U", "I", "O", "P", "[", "]", "\\"}));
inline constexpr auto KeyRow3Shifted = Captions(std::to_array<std::string_view>(
    {"Q", "W", "E", "R", "T", "Y", "U", "I", "O", "P", "{", "}", "|"}));
inline constexpr auto KeyRow4 = Captions(std::to_array<std::string_view>(
    {"A", "S", "D", "F", "G", "H", "J", "K", "L", ";", "'"}));
inline constexpr auto KeyRow4Shifted = Captions(std::to_array<std::string_view>(
    {"A", "S", "D", "F", "G", "H", "J", "K", "L", ":", "\""}));
inline constexpr auto KeyRow5 = Captions(std::to_array<std::string_view>(
    {"Z", "X", "C", "V", "B", "N", "M", ",", ".", "/"}));
inline constexpr auto KeyRow5Shifted = Captions(std::to_array<std::string_view>(
    {"Z", "X", "C", "V", "B", "N", "M", "<", ">", "?"}));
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

// A named key: its fixed caption, what a click of it does, and the options that grey or hide it.
struct TSlotDesc {
  std::string_view Caption;
  TKeyClick Click = TKeyClick::Key;
  std::optional<TOptionItems> Disable;
  std::optional<TOptionItems> Hide;
};

inline constexpr rtl::Array<TSlotDesc, ksTab, ksPlus> SlotKeys{std::to_array<TSlotDesc>({
    {.Caption = "Tab", .Disable = DisableTab, .Hide = HideTab},
    {.Caption = "Caps", .Click = TKeyClick::Caps, .Disable = DisableCaps, .Hide = HideCaps},
    {.Caption = "Shift", .Click = TKeyClick::Shift, .Disable = DisableLeftShift, .Hide = HideLeftShift},
    {.Caption = "Shift", .Click = TKeyClick::Shift, .Disable = DisableRightShift, .Hide = HideRightShift},
    {.Caption = "Enter", .Disable = DisableEnter, .Hide = HideEnter},
    {.Caption = "<---", .Disable = DisableBackspace, .Hide = HideBackspace},
    {.Caption = " ", .Disable = DisableSpace, .Hide = HideSpace},
    {.Caption = "+", .Disable = std::nullopt, .Hide = std::nullopt},  // never greyed or hidden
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
  int Count() const { return static_cast<int>(Plain.size()); }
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
    AlphaNumericRows[0], AlphaNumericRows[1], AlphaNumericRows[2], AlphaNumericRows[3],
};
inline constexpr std::array CalculatorRows{
    TKeyRow{1, RowOf(CalcRow1), RowOf(CalcRow1)}, TKeyRow{2, RowOf(CalcRow2), RowOf(CalcRow2)},
    TKeyRow{3, RowOf(CalcRow3), RowOf(CalcRow3)}, TKeyRow{4, RowOf(CalcRow4), RowOf(CalcRow4)},
    TKeyRow{5, RowOf(CalcRow5), RowOf(CalcRow5)},
};
inline constexpr std::array NumericRows{
    TKeyRow{1, RowOf(NumRow1), RowOf(NumRow1)}, TKeyRow{2, RowOf(NumRow2), RowOf(NumRow2)},
    TKeyRow{3, RowOf(NumRow3), RowOf(NumRow3)}, TKeyRow{4, RowOf(NumRow4), RowOf(NumRow4)},
};

// The buttons of one mode: named keys in order of creation, then the grid rows from the top.
// The pads get their captions when their keys are made; the alphanumeric rows get theirs from
// the modifier state once the set is laid out.
struct TKeySet {
  std::span<const TKeySlot> Slots;
  std::span<const TKeyRow> Rows;
  bool CaptionsFollowModifiers;
};

inline constexpr rtl::Array<TKeySet, kbmAlphaNumeric, kbmNumeric> KeySets{std::to_array<TKeySet>({
    {AlphaNumericSlots, AlphaNumericRows, true},
    {AlphaNumericSlots, AlphaNumericFunctionRows, true},
    {CalculatorSlots, CalculatorRows, false},
    {NumericSlots, NumericRows, false},
})};

}  // namespace keyboard
