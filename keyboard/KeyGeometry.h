// Key geometry: where every key of a mode stands, worked out from the keyboard's outer size,
// its bevels and its border, apart from any button.
//
// All keys stand on a grid of unit keys u wide and h high, laid out from the top-left corner of
// the area inside the bevels and the border. One pass serves every key set: its row in KeySets
// says how many units the area holds and which rectangle functions place its keys. Every integer
// step is checked (rtl): the first one that does not fit in 32 signed bits raises
// rtl::EIntOverflow. Zero and negative extents are no error; they are results like any other.
#pragma once

#include <functional>
#include <vector>

#include "keyboard/Keyboard.h"

namespace keyboard {

struct TLayoutInput {
  TKbMode Mode = kbmAlphaNumeric;
  int Width = 0;  // the outer size, not the client area
  int Height = 0;
  bool BevelInnerNone = true;
  bool BevelOuterNone = true;
  int BevelWidth = 1;
  int BorderWidth = 0;
};

// The quantities of one pass. F is the pitch of the function row, 0 where there is none;
// Y1 is the top of the number row.
struct TKeyArea {
  int X0 = 0, Y0 = 0;
  int InnerWidth = 0, InnerHeight = 0;
  int U = 0, H = 0, F = 0;
  int Y1 = 0;
  friend bool operator==(const TKeyArea&, const TKeyArea&) = default;
};

struct TKeyRect {
  int Left = 0, Top = 0, Width = 0, Height = 0;
  friend bool operator==(const TKeyRect&, const TKeyRect&) = default;
};

// A key of a layout: one of the named slots, or a cell of the grid (Row and Col from 1).
struct TKeyId {
  static constexpr TKeyId Named(TKeySlot slot) { return {slot, 0, 0}; }
  static constexpr TKeyId Cell(int row, int col) { return {ksTab, row, col}; }
  constexpr bool IsCell() const { return Row != 0; }
  TKeySlot Slot;
  int Row;
  int Col;
  friend bool operator==(const TKeyId&, const TKeyId&) = default;
};

struct TPlacedKey {
  TKeyId Key;
  TKeyRect Bounds;
};

// Receives each key as soon as its bounds are known.
using TKeyPlacer = std::function<void(const TPlacedKey&)>;

// A number of units as the fraction Num / Den: 29 / 2 is fourteen and a half.
struct TUnits {
  int Num;
  int Den;
};

// The rectangle functions of the key sets: where a named key, or the cell of a row and column,
// stands in a key area. A key its set does not have is a range fault.
using TSlotRect = TKeyRect (*)(const TKeyArea& area, TKeySlot slot);
using TCellRect = TKeyRect (*)(const TKeyArea& area, int row, int col);

// The large car sets: four rows of equal height over the key area, a unit of a tenth of its width,
// each row centred; a key from x0 to x1 units spans the floors of x0 and x1 tenths of the width.
// LargeSlot and LargeCell serve the QWERTY and the German letters and every digit page (seven
// keys between Shift, or its gap, and Backspace), the French ones the letters of the AZERTY rows.
TKeyRect LargeSlot(const TKeyArea& area, TKeySlot slot);
TKeyRect LargeCell(const TKeyArea& area, int row, int col);
TKeyRect LargeFrenchSlot(const TKeyArea& area, TKeySlot slot);
TKeyRect LargeFrenchCell(const TKeyArea& area, int row, int col);

TKeyRect AlphaNumericSlot(const TKeyArea& area, TKeySlot slot);
// Rows 2 to 5 of the typewriter, and the function row above them as row 1.
TKeyRect AlphaNumericCell(const TKeyArea& area, int row, int col);
TKeyRect CalculatorSlot(const TKeyArea& area, TKeySlot slot);
TKeyRect NumericSlot(const TKeyArea& area, TKeySlot slot);
// The pads: plain rows of unit keys from the top-left corner.
TKeyRect PadCell(const TKeyArea& area, int row, int col);

TKeyArea KeyArea(const TLayoutInput& input);

// Computes the quantities, then the keys of input.Mode one at a time in the order of placement
// (the named keys of the set, then the grid rows from the top, each from column 1), handing each
// to place before the next is computed. So when a step overflows, the keys before it have been
// placed and the rest are never reached.
void PlaceKeys(const TLayoutInput& input, const TKeyPlacer& place);
// All keys of input.Mode in the order of placement.
std::vector<TPlacedKey> KeyRects(const TLayoutInput& input);

}  // namespace keyboard
