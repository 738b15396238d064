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

}  // namespace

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
