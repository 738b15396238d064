#include "keyboard/KeyGeometry.h"

#include <cstdint>

#include "keyboard/KeyTables.h"
#include "rtl/Rtl.h"

namespace keyboard {

namespace {

using rtl::Add;
using rtl::Div;
using rtl::Mul;
using rtl::Sub;

// T(a * n / d) for d > 0, exact for every a and without forming a * n: with a = q * d + r, r has
// the sign of a, so both parts truncate the same way.
int TruncScaled(int a, int n, int d) {
  int q = Div(a, d);
  int r = Sub(a, Mul(q, d));
  return Add(Mul(q, n), Div(Mul(r, n), d));
}

// R(k/2 * u): the nearest integer, a tie going to the even neighbour. k * u is formed in 64 bits,
// where it always fits, so only the rounded result itself has to fit in 32.
int RoundHalves(int k, int u) {
  const std::int64_t halves = std::int64_t{k} * u;
  std::int64_t q = halves / 2;
  const std::int64_t r = halves - q * 2;  // -1, 0 or 1
  if (r != 0 && q % 2 != 0) q += r;
  if (q < INT32_MIN || q > INT32_MAX) rtl::RaiseOverflow();
  return static_cast<int>(q);
}

// Left of column c in a row that starts at offset from x0.
int ColumnLeft(const TKeyArea& a, int offset, int col) { return Add(Add(a.X0, offset), Mul(col - 1, a.U)); }

// T(extent / units): how much of extent one unit takes.
int UnitOf(int extent, TUnits units) { return TruncScaled(extent, units.Den, units.Num); }

// The floor of extent * halves / 20: where a point halves half-units in lies, in 64 bits, so only
// the result has to fit in 32.
int FloorTwentieths(int extent, int halves) {
  const std::int64_t p = std::int64_t{extent} * halves;
  std::int64_t q = p / 20;
  if (p % 20 != 0 && p < 0) --q;
  if (q < INT32_MIN || q > INT32_MAX) rtl::RaiseOverflow();
  return static_cast<int>(q);
}

// A key of a large set from x0 to x1 half-units across, in row (1 to 4) of four equal rows.
TKeyRect LargeKey(const TKeyArea& a, int row, int x0, int x1) {
  const int left = FloorTwentieths(a.InnerWidth, x0);
  const int top = FloorTwentieths(a.InnerHeight, (row - 1) * 5);
  return {Add(a.X0, left), Add(a.Y0, top), Sub(FloorTwentieths(a.InnerWidth, x1), left),
          Sub(FloorTwentieths(a.InnerHeight, row * 5), top)};
}

// How many letters the rows of a large page hold; the third row has Shift (or a gap) and
// Backspace, each 1.5 units, around its letters, so it starts at (7 - letters) half-units.
struct TLargeRows {
  int Letters[3];
};
constexpr TLargeRows kLargeRows{{10, 9, 7}};
constexpr TLargeRows kLargeFrenchRows{{10, 10, 6}};

// Half-units from the left where a row of n keys of one unit starts: (10 - n) / 2 units.
constexpr int CentredStart(int keys) { return 10 - keys; }

TKeyRect LargeSlotOf(const TKeyArea& a, TKeySlot slot, const TLargeRows& rows) {
  const int start = CentredStart(rows.Letters[2] + 3);
  switch (slot) {
    case ksLeftShift: return LargeKey(a, 3, start, start + 3);
    case ksBackspace: {
      const int end = start + 3 + 2 * rows.Letters[2];
      return LargeKey(a, 3, end, end + 3);
    }
    case ksSpace: return LargeKey(a, 4, 5, 15);
    case ksEnter: return LargeKey(a, 4, 17, 20);
    default: rtl::RaiseRange();
  }
}

TKeyRect LargeCellOf(const TKeyArea& a, int row, int col, const TLargeRows& rows) {
  switch (row) {
    case 1:
    case 2: {
      const int x0 = CentredStart(rows.Letters[row - 1]) + 2 * (col - 1);
      return LargeKey(a, row, x0, x0 + 2);
    }
    case 3: {
      const int x0 = CentredStart(rows.Letters[2] + 3) + 3 + 2 * (col - 1);
      return LargeKey(a, row, x0, x0 + 2);
    }
    case 4:  // the page key 1.5 units wide, the comma, then the full stop after the space bar
      switch (col) {
        case 1: return LargeKey(a, 4, 0, 3);
        case 2: return LargeKey(a, 4, 3, 5);
        case 3: return LargeKey(a, 4, 15, 17);
        default: rtl::RaiseRange();
      }
    default: rtl::RaiseRange();
  }
}

}  // namespace

TKeyRect LargeSlot(const TKeyArea& a, TKeySlot slot) { return LargeSlotOf(a, slot, kLargeRows); }
TKeyRect LargeCell(const TKeyArea& a, int row, int col) { return LargeCellOf(a, row, col, kLargeRows); }
TKeyRect LargeFrenchSlot(const TKeyArea& a, TKeySlot slot) { return LargeSlotOf(a, slot, kLargeFrenchRows); }
TKeyRect LargeFrenchCell(const TKeyArea& a, int row, int col) { return LargeCellOf(a, row, col, kLargeFrenchRows); }

TKeyRect AlphaNumericSlot(const TKeyArea& a, TKeySlot slot) {
  const int u = a.U, h = a.H;
  switch (slot) {
    case ksTab: return {a.X0, Add(a.Y1, h), RoundHalves(3, u), h};
    case ksCaps: return {a.X0, Add(a.Y1, Mul(2, h)), Mul(2, u), h};
    case ksLeftShift: return {a.X0, Add(a.Y1, Mul(3, h)), RoundHalves(5, u), h};
    case ksRightShift: return {Add(a.X0, RoundHalves(25, u)), Add(a.Y1, Mul(3, h)), Mul(2, u), h};
    case ksEnter: return {Add(a.X0, Mul(13, u)), Add(a.Y1, Mul(2, h)), RoundHalves(3, u), h};
    case ksBackspace: return {Add(a.X0, Mul(13, u)), a.Y1, RoundHalves(3, u), h};
    case ksSpace: return {Add(a.X0, Mul(3, u)), Add(a.Y1, Mul(4, h)), RoundHalves(17, u), h};
    case ksPlus: break;
  }
  rtl::RaiseRange();
}

TKeyRect AlphaNumericCell(const TKeyArea& a, int row, int col) {
  const int u = a.U, h = a.H;
  switch (row) {
    case 1:  // Esc, a gap of half a unit, then F1 to F12
      return {col == 1 ? a.X0 : Add(ColumnLeft(a, 0, col), Div(u, 2)), a.Y0, u, h};
    case 2: return {ColumnLeft(a, 0, col), a.Y1, u, h};
    case 3: return {ColumnLeft(a, RoundHalves(3, u), col), Add(a.Y1, h), u, h};
    case 4: return {ColumnLeft(a, Mul(2, u), col), Add(a.Y1, Mul(2, h)), u, h};
    case 5: return {ColumnLeft(a, RoundHalves(5, u), col), Add(a.Y1, Mul(3, h)), u, h};
    default: rtl::RaiseRange();
  }
}

TKeyRect CalculatorSlot(const TKeyArea& a, TKeySlot slot) {
  const int u = a.U, h = a.H;
  switch (slot) {
    case ksEnter: return {Add(a.X0, Mul(2, u)), Add(a.Y0, Mul(4, h)), Mul(2, u), h};
    case ksBackspace: return {Add(a.X0, Mul(2, u)), a.Y0, Mul(2, u), h};
    case ksPlus: return {Add(a.X0, Mul(3, u)), Add(a.Y0, h), u, Mul(2, h)};
    default: rtl::RaiseRange();
  }
}

TKeyRect NumericSlot(const TKeyArea& a, TKeySlot slot) {
  if (slot != ksBackspace) rtl::RaiseRange();
  return {Add(a.X0, Mul(2, a.U)), Add(a.Y0, Mul(3, a.H)), a.U, a.H};
}

TKeyRect PadCell(const TKeyArea& a, int row, int col) {
  return {ColumnLeft(a, 0, col), Add(a.Y0, Mul(row - 1, a.H)), a.U, a.H};
}

TKeyArea KeyArea(const TLayoutInput& input) {
  TKeyArea a;
  const int bevels = Add(input.BevelInnerNone ? 0 : input.BevelWidth, input.BevelOuterNone ? 0 : input.BevelWidth);
  const int border = input.BorderWidth;
  a.InnerWidth = Sub(Sub(input.Width, Mul(2, bevels)), Mul(2, border));
  a.InnerHeight = Sub(Sub(input.Height, Mul(2, bevels)), Mul(2, border));
  a.X0 = Add(border, bevels);
  a.Y0 = Add(bevels, border);
  if (const TKeySet* set = KeySetOf(input.Mode)) {
    a.H = UnitOf(a.InnerHeight, set->Down);
    // The function row's pitch counts in whole pixels of h: T(h * 6 / 5) for 1.2 rows.
    if (set->HasFunctionRow()) a.F = TruncScaled(a.H, set->FunctionRow.Num, set->FunctionRow.Den);
    a.U = UnitOf(a.InnerWidth, set->Across);
  }
  a.Y1 = Add(a.Y0, a.F);
  return a;
}

void PlaceKeys(const TLayoutInput& input, const TKeyPlacer& place) {
  const TKeySet* set = KeySetOf(input.Mode);
  if (set == nullptr) return;
  const TKeyArea area = KeyArea(input);
  for (TKeySlot slot : set->Slots) place({TKeyId::Named(slot), set->SlotRect(area, slot)});
  for (const TKeyRow& row : set->Rows)
    for (int col = 1; col <= row.Count(); ++col) place({TKeyId::Cell(row.Row, col), set->CellRect(area, row.Row, col)});
}

std::vector<TPlacedKey> KeyRects(const TLayoutInput& input) {
  std::vector<TPlacedKey> keys;
  PlaceKeys(input, [&keys](const TPlacedKey& key) { keys.push_back(key); });
  return keys;
}

}  // namespace keyboard
