// Key geometry: where every key of a mode stands, worked out from the keyboard's outer size,
// its bevels and its border, apart from any button.
//
// All keys stand on a grid of unit keys u wide and h high, laid out from the top-left corner of
// the area inside the bevels and the border. Every integer step is checked (rtl): the first one
// that does not fit in 32 signed bits raises rtl::EIntOverflow. Zero and negative extents are no
// error; they are results like any other.
#pragma once

#include <functional>
#include <vector>

#include "Keyboard.h"

namespace keyboard {

struct TLayoutInput {
  TKbMode Mode = kbmAlphaNumeric;
  int Width = 0;   // the outer size, not the client area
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

TKeyArea KeyArea(const TLayoutInput& input);

// Each computes the quantities, then the keys of its layout one at a time in the order of
// placement (the named keys of the mode, then the grid rows from the top, each from column 1),
// handing each to place before the next is computed. So when a step overflows, the keys before
// it have been placed and the rest are never reached. PlaceAlphaNumeric serves both alphanumeric
// modes; the function row comes only with kbmAlphaNumericFunction.
void PlaceAlphaNumeric(const TLayoutInput& input, const TKeyPlacer& place);
void PlaceCalculator(const TLayoutInput& input, const TKeyPlacer& place);
void PlaceNumeric(const TLayoutInput& input, const TKeyPlacer& place);

// The layout of input.Mode, and all of its keys in the order of placement.
void PlaceKeys(const TLayoutInput& input, const TKeyPlacer& place);
std::vector<TPlacedKey> KeyRects(const TLayoutInput& input);

}  // namespace keyboard
