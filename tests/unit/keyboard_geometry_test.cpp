// Key geometry: the pure computation against a table of sizes and insets, then how the
// keyboard's layout pass applies it (when it runs, what it leaves alone, what a fault leaves).
#include <algorithm>
#include <climits>
#include <cstdint>
#include <map>

#include "keyboard/KeyGeometry.h"
#include "keyboard/KeyTables.h"
#include "tests/unit/keyboard_fixture.h"

namespace keyboard_test {
namespace {

using namespace keyboard;

// N and C shorten the tables below: N names a key by its slot, C by row and column of the grid,
// both counted from 1 in the tables.
constexpr TKeyId N(TKeySlot slot) { return TKeyId::Named(slot); }
constexpr TKeyId C(int row, int col) { return TKeyId::Cell(row, col); }

// Names a key in failure messages, as Keys[2,1] for a cell and as the slot's number for a named
// key.
std::string Describe(const TKeyId& id) {
  if (id.IsCell()) return "Keys[" + std::to_string(id.Row) + "," + std::to_string(id.Col) + "]";
  return "slot " + std::to_string(int(id.Slot));
}

// One row of the table. The keys list need not be complete: WorkedExamples compares just the keys
// written here, so a key left out of the list goes unchecked in that case.
struct GeometryCase {
  const char* name;
  TLayoutInput input;
  TKeyArea area;
  std::vector<std::pair<TKeyId, TKeyRect>> keys;
};

// Leaves the bevel fields at their defaults; the table expects no bevel inset from such an input.
// The border comes off both sides, so a border of 3 narrows the key area by 6.
TLayoutInput Input(TKbMode mode, int width, int height, int border = 0) {
  TLayoutInput in;
  in.Mode = mode;
  in.Width = width;
  in.Height = height;
  in.BorderWidth = border;
  return in;
}

// The flags say which bevels are present, while the input stores which are absent, hence the
// negations. Each bevel present adds its width to the border on every side: both bevels of 2 with
// a border of 3 give an inset of 7, and a control of 764 by 294 keeps a key area of 750 by 280.
TLayoutInput Bevelled(TLayoutInput in, bool inner, bool outer, int bevelWidth) {
  in.BevelInnerNone = !inner;
  in.BevelOuterNone = !outer;
  in.BevelWidth = bevelWidth;
  return in;
}

// The overlay's default keyboard, 750 by 250, with a typewriter of any country: every letter key
// 51 by 50.
GeometryCase Typewriter750x250(const char* name, TKbMode mode) {
  // A typewriter row is 14.5 units wide, so the unit is 750 / 14.5 = 51.7, cut to 51, and the
  // height is 250 / 5 = 50. Half units round with ties to even: Tab is 1.5 * 51 = 76.5, giving 76,
  // and left Shift 2.5 * 51 = 127.5, giving 128. Right Shift starts at 12.5 units, 637.5, giving
  // 638, so its row ends at 740 and the rows above it at 739.
  return {name,
          Input(mode, 750, 250),
          {0, 0, 750, 250, 51, 50, 0, 0},
          {{N(ksBackspace), {663, 0, 76, 50}},
           {N(ksTab), {0, 50, 76, 50}},
           {N(ksCaps), {0, 100, 102, 50}},
           {N(ksEnter), {663, 100, 76, 50}},
           {N(ksLeftShift), {0, 150, 128, 50}},
           {N(ksRightShift), {638, 150, 102, 50}},
           {N(ksSpace), {153, 200, 434, 50}},
           {C(2, 1), {0, 0, 51, 50}},
           {C(2, 12), {561, 0, 51, 50}},
           {C(3, 1), {76, 50, 51, 50}},
           {C(3, 11), {586, 50, 51, 50}},
           {C(3, 13), {688, 50, 51, 50}},
           {C(4, 1), {102, 100, 51, 50}},
           {C(4, 10), {561, 100, 51, 50}},
           {C(4, 11), {612, 100, 51, 50}},
           {C(5, 1), {128, 150, 51, 50}},
           {C(5, 10), {587, 150, 51, 50}}}};
}

// The overlay's default keyboard, 750 by 250, with a large set: every one-unit key 75 wide, the
// rows 62 and 63 high by turns. French letters have a row of ten in the middle and six between
// Shift and Backspace; the others nine and seven, as every digit page.
GeometryCase Large750x250(const char* name, TKbMode mode, bool french, bool digits) {
  // Edges are floors of exact fractions, and an extent is the difference of two edges. The row
  // edges are 0, 62, 125, 187 and 250, which makes the heights 62, 63, 62 and 63.
  GeometryCase c{name, Input(mode, 750, 250), {0, 0, 750, 250, 75, 62, 0, 0}, {}};
  // These keys stand alike on every large page. Enter runs from 8.5 to 10 units, 637.5 to 750, so
  // it starts at 637 and is 113 wide, while the key at the left end of its row ends at 112.5 and
  // is 112 wide.
  c.keys = {{C(1, 1), {0, 0, 75, 62}},         {C(1, 10), {675, 0, 75, 62}}, {N(ksSpace), {187, 187, 375, 63}},
            {N(ksEnter), {637, 187, 113, 63}}, {C(4, 1), {0, 187, 112, 63}}, {C(4, 2), {112, 187, 75, 63}},
            {C(4, 3), {562, 187, 75, 63}}};
  // The French third row is one unit shorter than a full row and is centred, so it starts half a
  // unit in: Shift runs from 37 to 150, and Backspace from 600 to 712 (712.5 cut down).
  if (french) {
    c.keys.insert(c.keys.end(), {{C(2, 1), {0, 62, 75, 63}},
                                 {C(2, 10), {675, 62, 75, 63}},
                                 {N(ksLeftShift), {37, 125, 113, 62}},
                                 {C(3, 1), {150, 125, 75, 62}},
                                 {C(3, 6), {525, 125, 75, 62}},
                                 {N(ksBackspace), {600, 125, 112, 62}}});
  } else {
    // Nine keys centred in ten units start at half a unit, 37.5, giving 37. The third row fills
    // the full width, with Backspace ending at 750.
    c.keys.insert(c.keys.end(), {{C(2, 1), {37, 62, 75, 63}},
                                 {C(2, 9), {637, 62, 75, 63}},
                                 {C(3, 1), {112, 125, 75, 62}},
                                 {C(3, 7), {562, 125, 75, 62}},
                                 {N(ksBackspace), {637, 125, 113, 62}}});
    // Digit pages have no Shift, yet the first key of the row still starts at 112: the gap stays
    // open and the other keys do not move over.
    if (!digits) c.keys.push_back({N(ksLeftShift), {0, 125, 112, 62}});
  }
  return c;
}

// Area: X0, Y0, inner width, inner height, u, h, f, Y1. Rects: left, top, width, height.
const GeometryCase kGeometry[] = {
    Large750x250("Large750x250", kbmLarge, false, false),
    Large750x250("LargeDigits750x250", kbmLargeDigits, false, true),
    Large750x250("LargeGerman750x250", kbmLargeGerman, false, false),
    Large750x250("LargeGermanDigits750x250", kbmLargeGermanDigits, false, true),
    Large750x250("LargeFrench750x250", kbmLargeFrench, true, false),
    Large750x250("LargeFrenchDigits750x250", kbmLargeFrenchDigits, false, true),
    // A bevel and a border take off the insets; the floors count from the key area's corner.
    {"LargeInset",
     Bevelled(Input(kbmLarge, 117, 57, 2), true, false, 3),
     {5, 5, 107, 47, 10, 11, 0, 5},
     {{C(1, 1), {5, 5, 10, 11}},
      {C(1, 10), {101, 5, 11, 11}},
      {C(2, 1), {10, 16, 11, 12}},
      {N(ksBackspace), {95, 28, 17, 12}},
      {N(ksSpace), {31, 40, 54, 12}}}},
    Typewriter750x250("Typewriter750x250", kbmAlphaNumeric),
    Typewriter750x250("German750x250", kbmGerman),
    Typewriter750x250("French750x250", kbmFrench),
    Typewriter750x250("Spanish750x250", kbmSpanish),
    Typewriter750x250("Swedish750x250", kbmSwedish),
    Typewriter750x250("Danish750x250", kbmDanish),
    Typewriter750x250("Norwegian750x250", kbmNorwegian),
    Typewriter750x250("Italian750x250", kbmItalian),
    Typewriter750x250("Portuguese750x250", kbmPortuguese),
    {"Typewriter750x280",
     Input(kbmAlphaNumeric, 750, 280),
     {0, 0, 750, 280, 51, 56, 0, 0},
     {{N(ksBackspace), {663, 0, 76, 56}},
      {N(ksTab), {0, 56, 76, 56}},
      {N(ksCaps), {0, 112, 102, 56}},
      {N(ksEnter), {663, 112, 76, 56}},
      {N(ksLeftShift), {0, 168, 128, 56}},
      {N(ksRightShift), {638, 168, 102, 56}},
      {N(ksSpace), {153, 224, 434, 56}},
      {C(2, 1), {0, 0, 51, 56}},
      {C(2, 13), {612, 0, 51, 56}},
      {C(3, 1), {76, 56, 51, 56}},
      {C(3, 13), {688, 56, 51, 56}},
      {C(4, 1), {102, 112, 51, 56}},
      {C(4, 11), {612, 112, 51, 56}},
      {C(5, 1), {128, 168, 51, 56}},
      {C(5, 10), {587, 168, 51, 56}}}},
    {"FunctionRow750x280",
     Input(kbmAlphaNumericFunction, 750, 280),
     {0, 0, 750, 280, 51, 45, 54, 54},
     {{C(1, 1), {0, 0, 51, 45}},
      {C(1, 2), {76, 0, 51, 45}},
      {C(1, 13), {637, 0, 51, 45}},
      {C(2, 1), {0, 54, 51, 45}},
      {N(ksBackspace), {663, 54, 76, 45}},
      {N(ksTab), {0, 99, 76, 45}},
      {N(ksSpace), {153, 234, 434, 45}}}},
    {"Calculator750x280",
     Input(kbmCalculator, 750, 280),
     {0, 0, 750, 280, 187, 56, 0, 0},
     {{C(1, 2), {187, 0, 187, 56}},
      {N(ksBackspace), {374, 0, 374, 56}},
      {N(ksPlus), {561, 56, 187, 112}},
      {C(4, 4), {561, 168, 187, 56}},
      {C(5, 1), {0, 224, 187, 56}},
      {N(ksEnter), {374, 224, 374, 56}}}},
    {"Numeric750x280",
     Input(kbmNumeric, 750, 280),
     {0, 0, 750, 280, 250, 70, 0, 0},
     {{C(1, 3), {500, 0, 250, 70}}, {C(4, 2), {250, 210, 250, 70}}, {N(ksBackspace), {500, 210, 250, 70}}}},
    {"UnitFiveRoundsTiesToEven",
     Input(kbmAlphaNumeric, 80, 50),
     {0, 0, 80, 50, 5, 10, 0, 0},
     {{N(ksTab), {0, 10, 8, 10}},
      {N(ksEnter), {65, 20, 8, 10}},
      {N(ksBackspace), {65, 0, 8, 10}},
      {N(ksLeftShift), {0, 30, 12, 10}},
      {N(ksRightShift), {62, 30, 10, 10}},
      {N(ksSpace), {15, 40, 42, 10}},
      // The Z row ends at 72, the others at 73.
      {C(5, 10), {57, 30, 5, 10}},
      {C(3, 13), {68, 10, 5, 10}},
      {C(2, 13), {60, 0, 5, 10}}}},
    {"BothBevelsAndBorderInset",
     Bevelled(Input(kbmAlphaNumeric, 764, 294, 3), true, true, 2),
     {7, 7, 750, 280, 51, 56, 0, 7},
     {{N(ksTab), {7, 63, 76, 56}},
      {C(2, 1), {7, 7, 51, 56}},
      {N(ksRightShift), {645, 175, 102, 56}},
      {N(ksSpace), {160, 231, 434, 56}}}},
    {"OuterBevelOnly",
     Bevelled(Input(kbmAlphaNumeric, 760, 290), false, true, 5),
     {5, 5, 750, 280, 51, 56, 0, 5},
     {{C(2, 1), {5, 5, 51, 56}}}},
    {"InnerBevelOnlyWithBorder",
     Bevelled(Input(kbmCalculator, 760, 290, 2), true, false, 3),
     {5, 5, 750, 280, 187, 56, 0, 5},
     {{C(1, 1), {5, 5, 187, 56}}, {N(ksPlus), {566, 61, 187, 112}}}},
    {"NarrowerThanOneUnitGivesZeroWidth",
     Input(kbmAlphaNumeric, 14, 280),
     {0, 0, 14, 280, 0, 56, 0, 0},
     {{N(ksTab), {0, 56, 0, 56}},
      {N(ksRightShift), {0, 168, 0, 56}},
      {C(3, 1), {0, 56, 0, 56}},
      {C(4, 11), {0, 112, 0, 56}},
      {C(5, 10), {0, 168, 0, 56}},
      {N(ksSpace), {0, 224, 0, 56}}}},
    {"LowerThanOneRowGivesZeroHeight",
     Input(kbmAlphaNumericFunction, 750, 6),
     {0, 0, 750, 6, 51, 0, 0, 0},
     {{C(1, 1), {0, 0, 51, 0}}, {C(2, 1), {0, 0, 51, 0}}, {N(ksSpace), {153, 0, 434, 0}}, {N(ksTab), {0, 0, 76, 0}}}},
    // Insets larger than the control: negative units, truncated toward zero, ties to even.
    {"InsetsLargerThanControl",
     Input(kbmAlphaNumeric, 35, 47, 40),
     {40, 40, -45, -33, -3, -6, 0, 40},
     {{N(ksTab), {40, 34, -4, -6}},
      {N(ksCaps), {40, 28, -6, -6}},
      {N(ksLeftShift), {40, 22, -8, -6}},
      {N(ksRightShift), {2, 22, -6, -6}},
      {N(ksSpace), {31, 16, -26, -6}},
      {C(5, 1), {32, 22, -3, -6}},
      {C(3, 1), {36, 34, -3, -6}},
      {C(2, 13), {4, 40, -3, -6}}}},
    {"FunctionRowUnderNegativeInsets",
     Input(kbmAlphaNumericFunction, 35, 47, 40),
     {40, 40, -45, -33, -3, -5, -6, 34},
     {{C(1, 2), {36, 40, -3, -5}}, {C(2, 1), {40, 34, -3, -5}}}},
    {"CalculatorUnderNegativeInsets",
     Input(kbmCalculator, 50, 50, 40),
     {40, 40, -30, -30, -7, -6, 0, 40},
     {{N(ksPlus), {19, 34, -7, -12}}, {N(ksEnter), {26, 16, -14, -6}}}},
    {"NumericUnderNegativeInsets",
     Input(kbmNumeric, 49, 49, 40),
     {40, 40, -31, -31, -10, -7, 0, 40},
     {{N(ksBackspace), {20, 19, -10, -7}}}},
    // The widest control: k/2 * u would not fit in 32 bits, but every key's bounds do.
    {"WidestTypewriter",
     Input(kbmAlphaNumeric, INT_MAX, 100),
     {0, 0, INT_MAX, 100, 148102320, 20, 0, 0},
     {{N(ksRightShift), {1851279000, 60, 296204640, 20}},
      {N(ksBackspace), {1925330160, 0, 222153480, 20}},
      {N(ksSpace), {444306960, 80, 1258869720, 20}},
      {C(3, 13), {1999381320, 20, 148102320, 20}},
      {C(5, 10), {1703176680, 60, 148102320, 20}}}},
    {"WidestTypewriterNegative",
     Input(kbmAlphaNumeric, -INT_MAX, 100),
     {0, 0, -INT_MAX, 100, -148102320, 20, 0, 0},
     {{N(ksRightShift), {-1851279000, 60, -296204640, 20}},
      {N(ksBackspace), {-1925330160, 0, -222153480, 20}},
      {N(ksSpace), {-444306960, 80, -1258869720, 20}},
      {C(3, 13), {-1999381320, 20, -148102320, 20}}}},
    {"WidestFunctionRow",
     Input(kbmAlphaNumericFunction, INT_MAX, 100),
     {0, 0, INT_MAX, 100, 148102320, 16, 19, 19},
     {{C(1, 13), {1851279000, 0, 148102320, 16}},
      {N(ksRightShift), {1851279000, 67, 296204640, 16}},
      {N(ksSpace), {444306960, 83, 1258869720, 16}}}},
    // An odd unit that large still rounds its ties to even.
    {"WideOddUnit",
     Input(kbmAlphaNumeric, 2147483626, 100),
     {0, 0, 2147483626, 100, 148102319, 20, 0, 0},
     {{N(ksTab), {0, 20, 222153478, 20}},
      {N(ksLeftShift), {0, 60, 370255798, 20}},
      {N(ksRightShift), {1851278988, 60, 296204638, 20}},
      {N(ksSpace), {444306957, 80, 1258869712, 20}},
      {C(5, 10), {1703176669, 60, 148102319, 20}}}},
    // A multiple of 31 gives the exact quotient, never one less.
    {"ExactSixPointTwoRows",
     Input(kbmAlphaNumericFunction, 29, 310),
     {0, 0, 29, 310, 2, 50, 60, 60},
     {{C(2, 1), {0, 60, 2, 50}}}},
};

// Checks the table in both directions: every mode in KeySets must have at least one case, and
// every case must match the computation.
TEST(KeyboardGeometry, WorkedExamples) {
  // A key set added to KeySets without a case in the table fails here, so a new mode cannot go
  // without a worked example.
  for (const TKeySet& set : KeySets) {
    bool worked = false;
    for (const GeometryCase& c : kGeometry) worked = worked || c.input.Mode == set.Mode;
    EXPECT_TRUE(worked) << "no worked example of mode " << int(set.Mode);
  }
  for (const GeometryCase& c : kGeometry) {
    SCOPED_TRACE(c.name);
    // The area is compared first because the key rectangles are built from its units. Under insets
    // larger than the control it goes negative: 35 less twice 40 is -45, and -45 / 14.5 = -3.1 is
    // cut toward zero to a unit of -3.
    EXPECT_EQ(KeyArea(c.input), c.area);
    // Cells and named keys are indexed apart, since a slot has no row and column. Were a key
    // placed twice, the later rectangle would replace the earlier one; the tests that compare the
    // number of keys guard against that.
    std::map<std::pair<int, int>, TKeyRect> cells;
    std::map<int, TKeyRect> named;
    for (const TPlacedKey& placed : KeyRects(c.input)) {
      if (placed.Key.IsCell())
        cells[{placed.Key.Row, placed.Key.Col}] = placed.Bounds;
      else
        named[placed.Key.Slot] = placed.Bounds;
    }
    for (const auto& [id, rect] : c.keys) {
      // Looks with count before indexing, because operator[] on a map would insert a default
      // rectangle and hide that the key was never placed.
      const auto* got = id.IsCell() ? (cells.count({id.Row, id.Col}) ? &cells[{id.Row, id.Col}] : nullptr)
                                    : (named.count(id.Slot) ? &named[id.Slot] : nullptr);
      // A missing key ends the whole test, since the next line dereferences the pointer; a wrong
      // rectangle is only reported and the loop goes on.
      ASSERT_NE(got, nullptr) << Describe(id);
      EXPECT_EQ(*got, rect) << Describe(id) << ": " << got->Left << "," << got->Top << "," << got->Width << ","
                            << got->Height;
    }
  }
}

// The large sets as the user reads them: each key's span in half-units across its row, written
// from the pages (rows centred, 1.5 units for Shift, Backspace, the page key and Enter, 5 for the
// space bar), apart from the geometry's own arithmetic.
struct LargeSpan {
  TKeyId Key;
  int Row, X0, X1;  // row 1 to 4; half-units from the left
};
// Builds the expected keys of one page; a full row is 20 half-units. The order of the entries does
// not matter, as the test looks each one up by key, but their number does: it must equal the
// number of keys placed.
std::vector<LargeSpan> LargeSpans(bool french, bool shift) {
  std::vector<LargeSpan> spans;
  // Adds a run of one-unit keys, each two half-units wide, that touch one another. run(2, 1, 9)
  // covers 1 to 3, 3 to 5 and so on up to 17 to 19, leaving half a unit free at both ends.
  auto run = [&spans](int row, int first, int keys) {
    for (int c = 1; c <= keys; ++c) spans.push_back({C(row, c), row, first + 2 * (c - 1), first + 2 * c});
  };
  run(1, 0, 10);
  run(2, french ? 0 : 1, french ? 10 : 9);
  const int start = french ? 1 : 0;  // Shift (or its gap), the letters, Backspace
  // The letters below start at start + 3 whether or not Shift is added, so a page without it keeps
  // the gap.
  if (shift) spans.push_back({N(ksLeftShift), 3, start, start + 3});
  run(3, start + 3, french ? 6 : 7);
  // Backspace follows the letters: with seven letters it covers half-units 17 to 20, with six and
  // the French start of 1 it covers 16 to 19.
  spans.push_back({N(ksBackspace), 3, start + 3 + (french ? 12 : 14), start + 6 + (french ? 12 : 14)});
  // The bottom row adds up to the full width: 3 + 2 + 10 + 2 + 3 = 20 half-units.
  spans.push_back({C(4, 1), 4, 0, 3});
  spans.push_back({C(4, 2), 4, 3, 5});
  spans.push_back({N(ksSpace), 4, 5, 15});
  spans.push_back({C(4, 3), 4, 15, 17});
  spans.push_back({N(ksEnter), 4, 17, 20});
  return spans;
}

// Every width and height up to well past a screen, every large page, and a bevelled, bordered
// keyboard: a key from x0 to x1 units spans the floors of x0 and x1 tenths of the width, and row r
// the floors of r and r + 1 quarters of the height; nothing else is placed.
TEST(KeyboardGeometry, LargeSetsPlaceEveryKeyAtItsFloorsAtEveryWidth) {
  // French means the arrangement of the French letters, not the country: the French digit page has
  // it false, because digit pages share the nine and seven key rows.
  struct Page {
    TKbMode Mode;
    bool French, Shift;
  };
  const Page pages[] = {{kbmLarge, false, true},       {kbmLargeDigits, false, false},
                        {kbmLargeGerman, false, true}, {kbmLargeGermanDigits, false, false},
                        {kbmLargeFrench, true, true},  {kbmLargeFrenchDigits, false, false}};
  // Integer division cuts toward zero, so a negative product with a remainder needs one less to be
  // a floor: -7 / 4 gives -1, the floor is -2. The 64-bit product keeps extent * num from
  // overflowing. For a height of 250, three quarters give 750 / 4 = 187.
  auto floorOf = [](std::int64_t extent, int num, int den) {
    const std::int64_t p = extent * num;
    return static_cast<int>(p / den - (p % den != 0 && p < 0 ? 1 : 0));
  };
  // Six pages, two borders, six heights and 2401 widths make 172,872 layouts. The checks inside
  // are ASSERTs, so the first mismatch ends the test instead of flooding the output.
  for (const Page& page : pages) {
    const std::vector<LargeSpan> spans = LargeSpans(page.French, page.Shift);
    for (int border : {0, 3})
      for (int height : {0, 4, 7, 250, 251, 333})
        for (int width = 0; width <= 2400; ++width) {
          // The border is added back on both sides, so the key area is exactly width by height and
          // the expected edges need only be shifted by one border.
          const TLayoutInput in = Input(page.Mode, width + 2 * border, height + 2 * border, border);
          const std::vector<TPlacedKey> keys = KeyRects(in);
          // With equal counts, and every expected key found below, no extra key can have been
          // placed.
          ASSERT_EQ(keys.size(), spans.size());
          for (const LargeSpan& span : spans) {
            // The width is the difference of two floored edges, not the floor of the key's own
            // width, so neighbours share an edge and no rounding gap opens. At a height of 251 the
            // row edges are 0, 62, 125, 188 and 251, and the heights 62, 63, 63 and 63.
            const TKeyRect want{border + floorOf(width, span.X0, 20), border + floorOf(height, span.Row - 1, 4),
                                floorOf(width, span.X1, 20) - floorOf(width, span.X0, 20),
                                floorOf(height, span.Row, 4) - floorOf(height, span.Row - 1, 4)};
            const auto got =
                std::find_if(keys.begin(), keys.end(), [&](const TPlacedKey& k) { return k.Key == span.Key; });
            ASSERT_NE(got, keys.end()) << Describe(span.Key);
            ASSERT_EQ(got->Bounds, want) << "mode " << int(page.Mode) << " width " << width << " height " << height
                                         << " border " << border << " " << Describe(span.Key);
          }
        }
  }
}

// The keyboard of the overlay over the usual 800 by 450 navigation window: every one-unit key 75
// pixels wide and 62 or 63 high, on every page.
TEST(KeyboardGeometry, LargeKeysOnTheUsualNavigationWindowAre75Wide) {
  // The size is the navigation window less 50 across and 200 down, which gives the 750 by 250 of
  // the table.
  for (TKbMode mode : {kbmLarge, kbmLargeDigits, kbmLargeGerman, kbmLargeFrench}) {
    for (const TPlacedKey& key : KeyRects(Input(mode, 800 - 50, 450 - 200))) {
      EXPECT_TRUE(key.Bounds.Height == 62 || key.Bounds.Height == 63) << Describe(key.Key);
      // Cells of the first three rows are all one unit wide. The fourth row is left out because
      // its first cell takes one and a half units, and named keys because they are wider than one
      // unit.
      if (key.Key.IsCell() && key.Key.Row < 4) {
        EXPECT_EQ(key.Bounds.Width, 75) << Describe(key.Key);
      }
    }
  }
}

// The widest keyboard still places every key: the products are formed in 64 bits.
TEST(KeyboardGeometry, LargeSetsAtTheWidestKeyboard) {
  const std::vector<TPlacedKey> keys = KeyRects(Input(kbmLarge, INT_MAX, INT_MAX));
  // Enter is the key to look at because its right and bottom edges are those of the whole
  // keyboard, where the products are largest: 20 * INT_MAX before the division.
  const auto enter = std::find_if(keys.begin(), keys.end(), [](const TPlacedKey& k) { return k.Key == N(ksEnter); });
  ASSERT_NE(enter, keys.end());
  // The edges must be hit exactly. A larger sum would not fit in an int, and a smaller one would
  // mean that precision was lost on the way.
  EXPECT_EQ(enter->Bounds.Left + enter->Bounds.Width, INT_MAX);
  EXPECT_EQ(enter->Bounds.Top + enter->Bounds.Height, INT_MAX);
}

// Fixes the order for code that takes keys one by one: the named keys first, then the cells row by
// row from the left.
TEST(KeyboardGeometry, KeysComeInTheOrderOfPlacement) {
  std::vector<TKeyId> order;
  for (const TPlacedKey& placed : KeyRects(Input(kbmCalculator, 750, 280))) order.push_back(placed.Key);
  // Rows 2 and 3 have just three cells, since Plus stands at their right end and is two rows high.
  const std::vector<TKeyId> expected{N(ksEnter), N(ksBackspace), N(ksPlus), C(1, 1), C(1, 2), C(2, 1),
                                     C(2, 2),    C(2, 3),        C(3, 1),   C(3, 2), C(3, 3), C(4, 1),
                                     C(4, 2),    C(4, 3),        C(4, 4),   C(5, 1), C(5, 2)};
  EXPECT_EQ(order, expected);
  // Seven named keys and rows of 13, 13, 11 and 10 cells make 54. The function row adds 13 more,
  // and the numeric pad is eleven cells and Backspace.
  EXPECT_EQ(KeyRects(Input(kbmAlphaNumeric, 750, 280)).size(), 54u);  // no function row
  EXPECT_EQ(KeyRects(Input(kbmAlphaNumericFunction, 750, 280)).size(), 67u);
  EXPECT_EQ(KeyRects(Input(kbmNumeric, 750, 280)).size(), 12u);
}

// In every typewriter row the keys touch their neighbours exactly and stay in the key area,
// for even and odd units alike.
TEST(KeyboardGeometry, TypewriterRowsTileWithoutGapOrOverlap) {
  // With a border of 2 these widths give the units 0, 1, 4, 5, 6, 51, 68 and 297. The odd ones
  // matter most, because there the half-unit edges fall on ties.
  for (int width : {15, 29, 73, 80, 101, 750, 1001, 4321}) {
    SCOPED_TRACE("width " + std::to_string(width));
    const TLayoutInput in = Input(kbmAlphaNumeric, width, 280, 2);
    const TKeyArea a = KeyArea(in);
    std::map<std::pair<int, int>, TKeyRect> cells;
    std::map<int, TKeyRect> named;
    for (const TPlacedKey& p : KeyRects(in)) {
      if (p.Key.IsCell())
        cells[{p.Key.Row, p.Key.Col}] = p.Bounds;
      else
        named[p.Key.Slot] = p.Bounds;
      // The bound is inclusive, as a key may end exactly on the edge of the area. Cutting the unit
      // down leaves spare pixels on the right.
      EXPECT_LE(p.Bounds.Left + p.Bounds.Width, a.X0 + a.InnerWidth) << Describe(p.Key);
      EXPECT_LE(p.Bounds.Top + p.Bounds.Height, a.Y0 + a.InnerHeight) << Describe(p.Key);
    }
    auto right = [](const TKeyRect& r) { return r.Left + r.Width; };
    // Each row as its keys stand from the left.
    std::vector<std::vector<TKeyRect>> rows(4);
    // The first list is grid row 2, as this mode has no function row, so the messages below add 2
    // to the index. The space bar has no neighbour in its row and is not listed.
    for (int col = 1; col <= 13; ++col) rows[0].push_back(cells[{2, col}]);
    rows[0].push_back(named[ksBackspace]);
    rows[1].push_back(named[ksTab]);
    for (int col = 1; col <= 13; ++col) rows[1].push_back(cells[{3, col}]);
    rows[2].push_back(named[ksCaps]);
    for (int col = 1; col <= 11; ++col) rows[2].push_back(cells[{4, col}]);
    rows[2].push_back(named[ksEnter]);
    rows[3].push_back(named[ksLeftShift]);
    for (int col = 1; col <= 10; ++col) rows[3].push_back(cells[{5, col}]);
    rows[3].push_back(named[ksRightShift]);
    for (std::size_t r = 0; r < rows.size(); ++r) {
      EXPECT_EQ(rows[r].front().Left, a.X0) << "row " << r + 2;
      for (std::size_t k = 1; k < rows[r].size(); ++k) {
        // Equality rules out a gap and an overlap at once. With a unit of 5, left Shift ends at 12
        // (12.5 to even), the ten letters run on to 62, and right Shift starts at 62 (62.5 to
        // even); rounding all halves up would give 13 and 63.
        EXPECT_EQ(rows[r][k].Left, right(rows[r][k - 1])) << "row " << r + 2 << " key " << k;
        EXPECT_EQ(rows[r][k].Top, rows[r][0].Top) << "row " << r + 2 << " key " << k;
      }
    }
  }
}

// Every key set on the overlay's keyboard and on a bevelled, bordered one: each key stands inside
// the key area, has an extent, and overlaps no other.
TEST(KeyboardGeometry, EveryKeySetFitsItsAreaWithoutOverlap) {
  for (const TKeySet& set : KeySets) {
    // The second input loses 7 on every side, two bevels of 2 and a border of 3, which leaves 747
    // by 279: an area that does not divide evenly into units.
    for (const TLayoutInput& in : {Input(set.Mode, 750, 250), Bevelled(Input(set.Mode, 761, 293, 3), true, true, 2)}) {
      SCOPED_TRACE("mode " + std::to_string(int(set.Mode)) + " " + std::to_string(in.Width) + "x" +
                   std::to_string(in.Height));
      const TKeyArea a = KeyArea(in);
      const std::vector<TPlacedKey> keys = KeyRects(in);
      // The count comes from the key tables, named slots plus the cells of each row, so a key that
      // the geometry forgets or places twice shows up here.
      std::size_t expected = set.Slots.size();
      for (const TKeyRow& row : set.Rows) expected += row.Keys.size();
      EXPECT_EQ(keys.size(), expected);
      for (std::size_t i = 0; i < keys.size(); ++i) {
        const TKeyRect& r = keys[i].Bounds;
        EXPECT_GT(r.Width, 0) << Describe(keys[i].Key);
        EXPECT_GT(r.Height, 0) << Describe(keys[i].Key);
        EXPECT_TRUE(r.Left >= a.X0 && r.Top >= a.Y0 && r.Left + r.Width <= a.X0 + a.InnerWidth &&
                    r.Top + r.Height <= a.Y0 + a.InnerHeight)
            << Describe(keys[i].Key);
        // Comparing with earlier keys only visits each pair once.
        for (std::size_t j = 0; j < i; ++j) {
          const TKeyRect& q = keys[j].Bounds;
          // Two keys are apart when one ends at or before the start of the other in either
          // direction; sharing an edge is therefore allowed.
          const bool apart = r.Left + r.Width <= q.Left || q.Left + q.Width <= r.Left || r.Top + r.Height <= q.Top ||
                             q.Top + q.Height <= r.Top;
          EXPECT_TRUE(apart) << Describe(keys[i].Key) << " overlaps " << Describe(keys[j].Key);
        }
      }
    }
  }
}

// A letter key must take a fingertip: at least 44 pixels each way on the overlay's default
// keyboard, in every typewriter the overlay can show (a layout: no function row), a country's
// letters included.
TEST(KeyboardGeometry, EveryLetterKeyTakesAFingertipOnTheDefaultKeyboard) {
  for (const TKeySet& set : KeySets) {
    // Leaves out the sets whose captions do not follow the modifiers, such as pads and large
    // pages, and the typewriter with a function row, whose rows are lower.
    if (!set.CaptionsFollowModifiers || set.HasFunctionRow()) continue;
    SCOPED_TRACE("mode " + std::to_string(int(set.Mode)));
    std::map<std::pair<int, int>, TKeyRect> cells;
    for (const TPlacedKey& p : KeyRects(Input(set.Mode, 750, 250)))
      if (p.Key.IsCell()) cells[{p.Key.Row, p.Key.Col}] = p.Bounds;
    int letters = 0;
    for (const TKeyRow& row : set.Rows)
      for (int col = 1; col <= row.Count(); ++col) {
        // Columns count from 1 and the vector from 0.
        const TKeyFace& face = row.Keys[static_cast<std::size_t>(col - 1)].Plain;
        // A key counts as a letter when its plain face differs between lower and upper case. The ß
        // has the same character in both and would be missed, so it is let through by name.
        if (face.Lower == face.Upper && face.Lower != U'ß') continue;
        ++letters;
        const TKeyRect& r = cells[{row.Row, col}];
        EXPECT_GE(r.Width, 44) << Describe(C(row.Row, col)) << " " << face.Caption;
        EXPECT_GE(r.Height, 44) << Describe(C(row.Row, col)) << " " << face.Caption;
      }
    // Keeps the loop from passing on nothing: were no key recognised as a letter, no size would
    // have been checked.
    EXPECT_GE(letters, 26);
  }
}

// Three ways to overflow: two bevels of 2^30 add up to 2^31, one more than an int holds; twice a
// border of 2^30 does the same; and INT_MIN less a border on both sides falls below the range.
TEST(KeyboardGeometry, OverflowInTheInsetsPlacesNoKey) {
  for (const TKeySet& set : KeySets) {
    const TKbMode mode = set.Mode;
    SCOPED_TRACE("mode " + std::to_string(int(mode)));
    for (const TLayoutInput& in : {Bevelled(Input(mode, 750, 280), true, true, INT_MAX / 2 + 1),
                                   Input(mode, 750, 280, 1 << 30), Input(mode, INT_MIN, 280, 1)}) {
      std::vector<TKeyId> placed;
      // Calls PlaceKeys directly to see each key as it is handed out; KeyRects would throw and
      // lose any partial result. Since the list stays empty, the overflow must come before the
      // first key, and a caller that moves buttons in the callback is never left half done.
      EXPECT_THROW(PlaceKeys(in, [&placed](const TPlacedKey& key) { placed.push_back(key.Key); }), rtl::EIntOverflow);
      EXPECT_TRUE(placed.empty());
    }
  }
}

// With all four inputs below 2^28 in magnitude no step may overflow, whatever the mode and bevels.
TEST(KeyboardGeometry, InputsBelowTwoToTheTwentyEighthNeverOverflow) {
  // The largest sum of the insets is a width of one sign less twice a border and two bevels of the
  // other: 7 * (2^28 - 1) = 1,879,048,185, still below INT_MAX.
  constexpr int kMax = (1 << 28) - 1;
  const int values[] = {0, 1, -1, 29, -31, kMax, -kMax, kMax - 1, -(kMax - 1)};
  // Nine values in four inputs and four bevel choices make 26,244 layouts for each key set.
  for (const TKeySet& set : KeySets)
    for (int bevels = 0; bevels < 4; ++bevels)
      for (int width : values)
        for (int height : values)
          for (int bevelWidth : values)
            for (int border : values) {
              // Bit 0 of bevels switches the inner bevel and bit 1 the outer one, so 0 to 3 cover
              // all combinations.
              const TLayoutInput in =
                  Bevelled(Input(set.Mode, width, height, border), bevels & 1, bevels & 2, bevelWidth);
              ASSERT_NO_THROW(KeyRects(in)) << "mode " << set.Mode << " bevels " << bevels << " " << width << "x"
                                            << height << " bevel width " << bevelWidth << " border " << border;
            }
}

// ---- The keyboard's layout pass ----

using KeyboardLayout = KeyboardTest;

TEST_F(KeyboardLayout, ModeWriteLaysOutWithoutSizeChangeAndRaisesOnResize) {
  int resizes = 0;
  kb->OnResize = [&](gui::TObject* sender) {
    EXPECT_EQ(sender, kb);
    ++resizes;
  };
  // The bounds do not change here, yet the new buttons must be placed and the event raised once,
  // as if the control had been resized.
  kb->SetKeyboardMode(kbmCalculator);
  EXPECT_EQ(resizes, 1);
  // BoundsRect gives right and bottom edges, where the table gives width and height: Plus is 561 +
  // 187 = 748 and 56 + 112 = 168.
  EXPECT_EQ(kb->PlusKey()->BoundsRect(), (os::RECT{561, 56, 748, 168}));
  EXPECT_EQ(kb->Keys(5, 1)->BoundsRect(), (os::RECT{0, 224, 187, 280}));
  kb->SetBounds(0, 0, 750, 300);
  EXPECT_EQ(resizes, 2);
  // A height of 300 makes the rows 60 high, so the fifth starts at 240; the width and the unit
  // stay as they were.
  EXPECT_EQ(kb->Keys(5, 1)->BoundsRect(), (os::RECT{0, 240, 187, 300}));
}

TEST_F(KeyboardLayout, InsetWritesMoveNothingUntilTheNextPass) {
  const os::RECT tab = kb->TabKey()->BoundsRect();
  kb->SetBorderWidth(3);
  kb->SetBevelInner(gui::TBevelCut::bvLowered);
  kb->SetBevelOuter(gui::TBevelCut::bvRaised);
  kb->SetBevelWidth(2);
  // None of the four writes runs a layout pass, so the key still stands where the fixture's size
  // put it. Code that changes an inset has to cause a pass itself, as the next line does by
  // resizing.
  EXPECT_EQ(kb->TabKey()->BoundsRect(), tab);
  kb->SetBounds(0, 0, 764, 294);
  // The inset is 3 + 2 + 2 = 7, which leaves 750 by 280 again: Tab starts at 7 and ends at 7 + 76
  // = 83, one row of 56 below the top inset.
  EXPECT_EQ(kb->TabKey()->BoundsRect(), (os::RECT{7, 63, 83, 119}));
}

TEST_F(KeyboardLayout, HiddenKeyKeepsItsPlaceAndIsStillLaidOut) {
  kb->SetOptions({HideSpace});
  // The option must not give the space away: the hidden key has the bounds it would have when
  // shown.
  EXPECT_EQ(kb->SpaceKey()->BoundsRect(), (os::RECT{153, 224, 587, 280}));
  kb->SetBounds(0, 0, 80, 50);
  // At 80 by 50 the unit is 5: the bar starts at 15, and its 8.5 units, 42.5, round to 42. The
  // pass must reach hidden keys too, or one shown again later would appear at its old place.
  EXPECT_EQ(kb->SpaceKey()->BoundsRect(), (os::RECT{15, 40, 57, 50}));
  EXPECT_EQ(kb->Keys(5, 10)->BoundsRect(), (os::RECT{57, 30, 62, 40}));
}

TEST_F(KeyboardLayout, OverflowingPassRaisesAndLeavesEveryKeyWhereItWas) {
  int resizes = 0;
  kb->OnResize = [&](gui::TObject*) { ++resizes; };
  // Takes every button's place before the failing pass, to compare one by one afterwards.
  std::map<gui::TSpeedButton*, os::RECT> before;
  for (gui::TSpeedButton* key : Buttons(*kb)) before[key] = key->BoundsRect();

  kb->SetBorderWidth(1 << 30);  // twice the border no longer fits
  // A plain try block instead of EXPECT_THROW, because the message of the exception is checked as
  // well.
  try {
    kb->SetBounds(0, 0, 760, 290);
    FAIL() << "no overflow";
  } catch (const rtl::EIntOverflow& e) {
    EXPECT_EQ(e.Message, "Integer overflow");
  }
  // The fault does not undo the resize: the event was raised once and the new width stays, while
  // the keys keep their old places.
  EXPECT_EQ(resizes, 1);
  EXPECT_EQ(kb->Width(), 760);
  for (gui::TSpeedButton* key : Buttons(*kb)) EXPECT_EQ(key->BoundsRect(), before[key]) << key->Caption();
}

TEST_F(KeyboardLayout, WidestControlPlacesEveryKey) {
  kb->SetBounds(0, 0, INT_MAX, 100);
  // The right edge is 14.5 * 148,102,320 = 2,147,483,640, only 7 below INT_MAX, so left plus width
  // still fits in an int.
  EXPECT_EQ(kb->RightShiftKey()->BoundsRect(), (os::RECT{1851279000, 60, 2147483640, 80}));
  EXPECT_EQ(kb->SpaceKey()->BoundsRect(), (os::RECT{444306960, 80, 1703176680, 100}));
  EXPECT_EQ(kb->Keys(5, 10)->BoundsRect(), (os::RECT{1703176680, 60, 1851279000, 80}));
}

TEST_F(KeyboardLayout, OverflowInAKeyBuildSkipsTheRestOfTheRebuild) {
  // Set before the failing build as a probe: whether Tab is visible afterwards tells if the
  // rebuild got as far as the options.
  kb->SetOptions({HideTab});
  kb->SetBorderWidth(1 << 30);
  // The mode write creates the buttons first and then lays them out, which throws, so the steps
  // after the layout never run.
  EXPECT_THROW(kb->SetKeyboardMode(kbmAlphaNumericFunction), rtl::EIntOverflow);
  // The buttons exist, but neither the captions nor the options reached them.
  EXPECT_EQ(kb->ComponentCount(), 67);
  EXPECT_EQ(kb->Keys(2, 1)->Caption(), "");
  EXPECT_EQ(kb->Keys(1, 1)->Caption(), "");
  EXPECT_TRUE(kb->TabKey()->Visible());
  // Insets that fit lay the set out again; the next rebuild completes.
  kb->SetBorderWidth(0);
  // Writing the border alone runs no pass, so the resize is what lays out the existing buttons
  // with the new inset.
  kb->SetBounds(0, 0, INT_MAX, 100);
  // The same mode is written once more, and this time the captions and the hidden Tab must arrive,
  // so the failed attempt must not make this write a no-op.
  kb->SetKeyboardMode(kbmAlphaNumericFunction);
  EXPECT_EQ(kb->Keys(1, 1)->Caption(), "Esc");
  EXPECT_FALSE(kb->TabKey()->Visible());
  // At a height of 100 the rows are 16 high and the others start 19 down, below the function row:
  // 19 + 3 * 16 = 67, ending at 83.
  EXPECT_EQ(kb->RightShiftKey()->BoundsRect(), (os::RECT{1851279000, 67, 2147483640, 83}));
}

// Records what a paint draws.
class CountingCanvas : public os::Canvas {
 public:
  // Background fills and bitmaps are ignored, so that only drawing that belongs to a key's face
  // can be counted.
  void FillRect(const os::RECT&, os::COLORREF) override {}
  void DrawEdge(const os::RECT&, os::Edge) override { ++edges; }
  void DrawText(const os::RECT&, std::string_view, const os::FontDesc&, bool) override { ++texts; }
  void DrawBitmap(int, int, const os::Bitmap&, os::COLORREF) override {}
  void MarkSolid(const os::RECT&) override { ++solids; }
  int edges = 0, texts = 0, solids = 0;
};

TEST_F(KeyboardLayout, KeysWithoutExtentAreKeptShowNothingAndTakeNoTap) {
  // The first case has a unit of 0, as 14 is less than 14.5, and so keys of zero width; the second
  // has insets larger than the control and so negative extents.
  for (auto [width, height, border] : {std::tuple{14, 280, 0}, std::tuple{35, 47, 40}}) {
    SCOPED_TRACE("width " + std::to_string(width));
    // The border goes first, because the pass that SetBounds runs is what reads it.
    kb->SetBorderWidth(border);
    kb->SetBounds(0, 0, width, height);
    EXPECT_LE(kb->TabKey()->Width(), 0);
    if (border > 0) {
      // With a width of -4 and a height of -6 the right edge lies left of the left one and the
      // bottom above the top: 40 - 4 = 36 and 34 - 6 = 28.
      EXPECT_EQ(kb->TabKey()->BoundsRect(), (os::RECT{40, 34, 36, 28}));
    }
    CountingCanvas canvas;
    kb->Paint(canvas, 0, 0);
    EXPECT_EQ(canvas.texts, 0);
    EXPECT_EQ(canvas.solids, 0);
    // Probes every third pixel, from 50 outside the control on each side, since keys with negative
    // extents could be taken to cover points beyond the place they start from.
    for (int x = -50; x < width + 50; x += 3)
      for (int y = -50; y < height + 50; y += 3) ASSERT_EQ(kb->ControlAtPos(x, y, true), nullptr);
  }
}

}  // namespace
}  // namespace keyboard_test
