// The keyboard's component model and key sets: which buttons exist in each mode, their captions
// by modifier state, what property writes rebuild or keep, and the disable and hide options.
#include <array>
#include <map>

#include "keyboard/KeyTables.h"
#include "tests/unit/keyboard_fixture.h"

namespace keyboard_test {
namespace {

using namespace keyboard;

// ExpectKeySet asks for each of these slots in every mode. A slot that a case's map does not name
// must then have no button, so a slot left out here would go unchecked.
constexpr std::array kAllSlots{ksTab, ksCaps, ksLeftShift, ksRightShift, ksEnter, ksBackspace, ksSpace, ksPlus};

// What one mode must hold. Slot keys are not part of the rows: the plain typewriter has 7 slot
// keys and 0+13+13+11+10 = 47 row keys, which makes its total of 54.
struct KeySetCase {
  const char* name;
  TKbMode mode;
  std::map<TKeySlot, std::string> slots;  // the named keys present, with their captions
  // Index 0 is keyboard row 1. A length of 0 means that the row has no key at all, as in the plain
  // typewriter, which lacks the function row.
  std::array<int, 5> rowLengths;
  int total;
};

// ksPlus is left out on purpose: ExpectKeySet then demands that the typewriters have no such key.
const std::map<TKeySlot, std::string> kTypewriterSlots{
    {ksTab, "Tab"},     {ksCaps, "Caps"},      {ksLeftShift, "Shift"}, {ksRightShift, "Shift"},
    {ksEnter, "Enter"}, {ksBackspace, "<---"}, {ksSpace, " "}};

// Tab, Caps, the right Shift and Plus are absent, so they must be null in these modes. With 29 row
// keys the four slots make 33.
const std::map<TKeySlot, std::string> kLargeLetterSlots{
    {ksLeftShift, "Shift"}, {ksEnter, "Enter"}, {ksBackspace, "<---"}, {ksSpace, " "}};
// One slot fewer than the letter pages, hence 32 keys in all instead of 33.
const std::map<TKeySlot, std::string> kLargeDigitSlots{{ksEnter, "Enter"}, {ksBackspace, "<---"}, {ksSpace, " "}};

// The order matters. The cases run one after another on the same keyboard, so each also checks the
// change from the set before it. Two other tests take element 0 as the plain typewriter, so that
// case must stay first.
const KeySetCase kKeySets[] = {
    {"AlphaNumeric", kbmAlphaNumeric, kTypewriterSlots, {0, 13, 13, 11, 10}, 54},
    {"AlphaNumericFunction", kbmAlphaNumericFunction, kTypewriterSlots, {13, 13, 13, 11, 10}, 67},
    {"Calculator", kbmCalculator, {{ksEnter, "Enter"}, {ksBackspace, "<---"}, {ksPlus, "+"}}, {2, 3, 3, 4, 2}, 17},
    {"Numeric", kbmNumeric, {{ksBackspace, "<---"}}, {3, 3, 3, 2, 0}, 12},
    // The countries' typewriters: the same keys in the same places, other letters on some.
    {"German", kbmGerman, kTypewriterSlots, {0, 13, 13, 11, 10}, 54},
    {"French", kbmFrench, kTypewriterSlots, {0, 13, 13, 11, 10}, 54},
    {"Spanish", kbmSpanish, kTypewriterSlots, {0, 13, 13, 11, 10}, 54},
    {"Swedish", kbmSwedish, kTypewriterSlots, {0, 13, 13, 11, 10}, 54},
    {"Danish", kbmDanish, kTypewriterSlots, {0, 13, 13, 11, 10}, 54},
    {"Norwegian", kbmNorwegian, kTypewriterSlots, {0, 13, 13, 11, 10}, 54},
    {"Italian", kbmItalian, kTypewriterSlots, {0, 13, 13, 11, 10}, 54},
    {"Portuguese", kbmPortuguese, kTypewriterSlots, {0, 13, 13, 11, 10}, 54},
    // The large sets: Shift on the letter pages only, the page key first in the bottom row.
    {"Large", kbmLarge, kLargeLetterSlots, {10, 9, 7, 3, 0}, 33},
    {"LargeDigits", kbmLargeDigits, kLargeDigitSlots, {10, 9, 7, 3, 0}, 32},
    {"LargeGerman", kbmLargeGerman, kLargeLetterSlots, {10, 9, 7, 3, 0}, 33},
    {"LargeGermanDigits", kbmLargeGermanDigits, kLargeDigitSlots, {10, 9, 7, 3, 0}, 32},
    {"LargeFrench", kbmLargeFrench, kLargeLetterSlots, {10, 10, 6, 3, 0}, 33},
    {"LargeFrenchDigits", kbmLargeFrenchDigits, kLargeDigitSlots, {10, 9, 7, 3, 0}, 32},
    // Back again: nothing of the pads may be left over.
    {"AlphaNumericAgain", kbmAlphaNumeric, kTypewriterSlots, {0, 13, 13, 11, 10}, 54},
};

// Checks that the keyboard holds exactly the key set of the case, and nothing else.
void ExpectKeySet(const TKeyboard& kb, const KeySetCase& c) {
  // Counts the keys the case asks for, not the buttons found, so that the total can be held
  // against the case's own figures.
  int present = 0;
  for (TKeySlot slot : kAllSlots) {
    gui::TSpeedButton* key = kb.SlotKey(slot);
    auto wanted = c.slots.find(slot);
    if (wanted == c.slots.end()) {
      EXPECT_EQ(key, nullptr) << "slot " << int(slot);
      continue;
    }
    // A failed ASSERT leaves only this function. The calling test goes on with its next case.
    ASSERT_NE(key, nullptr) << "slot " << int(slot);
    EXPECT_EQ(key->Caption(), wanted->second);
    ++present;
  }
  for (int row = 1; row <= 5; ++row) {
    // Asks well past the longest row, which has 13 keys. A surplus key would show up here, and a
    // place beyond a row's end must give null.
    for (int col = 1; col <= 20; ++col) {
      const bool wanted = col <= c.rowLengths[static_cast<std::size_t>(row - 1)];
      EXPECT_EQ(kb.Keys(row, col) != nullptr, wanted) << "Keys[" << row << "," << col << "]";
      if (wanted) ++present;
    }
  }
  // Checks that the table agrees with itself, as for the calculator: 3 slots and 2+3+3+4+2 = 14
  // row keys give 17. The component count after it then holds the real keyboard to the same total.
  EXPECT_EQ(present, c.total);
  // No button lives on beside the set, and each one shows on the keyboard.
  EXPECT_EQ(kb.ComponentCount(), c.total);
  for (gui::TSpeedButton* key : Buttons(kb)) {
    ASSERT_NE(key, nullptr);
    EXPECT_EQ(key->Parent(), &kb);
    EXPECT_TRUE(key->ParentFont());
    EXPECT_TRUE(static_cast<bool>(key->OnClick));
  }
}

using KeyboardModel = KeyboardTest;

// Relies on the fixture handing over a keyboard on which nothing has been set yet, so every value
// here is a default.
TEST_F(KeyboardModel, NewKeyboardCarriesTheTypewriterSetUnshiftedWithDefaults) {
  ExpectKeySet(*kb, kKeySets[0]);
  EXPECT_FALSE(kb->ShiftOn());
  EXPECT_FALSE(kb->CapsOn());
  EXPECT_EQ(kb->BevelOuter(), gui::TBevelCut::bvNone);
  EXPECT_EQ(kb->KeyboardMode(), kbmAlphaNumeric);
  EXPECT_EQ(kb->CharCase(), gui::TEditCharCase::ecNormal);
  EXPECT_EQ(kb->HighlightColor(), gui::clBlack);
  EXPECT_FALSE(kb->BeepOnKeyPressed());
  EXPECT_FALSE(kb->FlatKeys());
  EXPECT_EQ(kb->LinkedControl(), nullptr);
  EXPECT_EQ(kb->Options(), TOptions{});
  EXPECT_EQ(RowCaptions(*kb, 2, 13), "` 1 2 3 4 5 6 7 8 9 0 - =");
  for (gui::TSpeedButton* key : Buttons(*kb)) {
    EXPECT_FALSE(key->Flat());
    EXPECT_TRUE(key->Enabled());
    EXPECT_TRUE(key->Visible());
  }
}

TEST_F(KeyboardModel, EachModeHoldsExactlyItsKeySet) {
  // Goes through the program's own table of sets first, so that a mode added there without a case
  // in kKeySets fails here instead of passing unnoticed.
  for (const TKeySet& set : KeySets) {
    bool expected = false;
    for (const KeySetCase& c : kKeySets) expected = expected || c.mode == set.Mode;
    EXPECT_TRUE(expected) << "no expected key set for mode " << int(set.Mode);
  }
  for (const KeySetCase& c : kKeySets) {
    SCOPED_TRACE(c.name);
    // No new keyboard between cases: buttons left from the previous mode would raise the component
    // count or fill a place that must be empty.
    kb->SetKeyboardMode(c.mode);
    EXPECT_EQ(kb->KeyboardMode(), c.mode);
    ExpectKeySet(*kb, c);
  }
}

// The calculator has its operators in row 1 and its digits from row 2 on, while the numeric pad
// starts with 7 8 9 in row 1.
TEST_F(KeyboardModel, PadCaptionsAreFixedAtCreation) {
  kb->SetKeyboardMode(kbmCalculator);
  EXPECT_EQ(RowCaptions(*kb, 1, 2), "/ *");
  EXPECT_EQ(RowCaptions(*kb, 2, 3), "7 8 9");
  EXPECT_EQ(RowCaptions(*kb, 3, 3), "4 5 6");
  EXPECT_EQ(RowCaptions(*kb, 4, 4), "1 2 3 -");
  EXPECT_EQ(RowCaptions(*kb, 5, 2), "0 .");
  kb->SetKeyboardMode(kbmNumeric);
  EXPECT_EQ(RowCaptions(*kb, 1, 3), "7 8 9");
  EXPECT_EQ(RowCaptions(*kb, 2, 3), "4 5 6");
  EXPECT_EQ(RowCaptions(*kb, 3, 3), "1 2 3");
  EXPECT_EQ(RowCaptions(*kb, 4, 2), "0 .");
}

TEST_F(KeyboardModel, ModeWriteReplacesEveryButtonEvenForTheSameMode) {
  // Counts destroyed buttons instead of comparing pointers, because a new button may be given the
  // address of a freed one. All 54 old keys must go, though the mode written is the one already
  // set.
  DeathWatch watch;
  for (gui::TSpeedButton* key : Buttons(*kb)) watch.Watch(key);
  kb->SetKeyboardMode(kbmAlphaNumeric);
  EXPECT_EQ(watch.Deaths(), 54);
  ExpectKeySet(*kb, kKeySets[0]);
}

TEST_F(KeyboardModel, FlatKeysAndOptionsWritesKeepTheButtons) {
  // The function set has both a Tab and an Escape key, so the two options written below each have
  // a key to act on.
  kb->SetKeyboardMode(kbmAlphaNumericFunction);
  DeathWatch watch;
  for (gui::TSpeedButton* key : Buttons(*kb)) watch.Watch(key);

  kb->SetFlatKeys(true);
  for (gui::TSpeedButton* key : Buttons(*kb)) EXPECT_TRUE(key->Flat());
  kb->SetOptions({HideTab, DisableEscape});
  kb->SetFlatKeys(false);
  for (gui::TSpeedButton* key : Buttons(*kb)) EXPECT_FALSE(key->Flat());

  // Checked after all three writes: no button was replaced, so pointers to keys stay good across
  // these properties, unlike across a mode write.
  EXPECT_EQ(watch.Deaths(), 0);
  EXPECT_EQ(kb->ComponentCount(), 67);
}

TEST_F(KeyboardModel, RebuildAppliesTheLastFlatKeysAndOptions) {
  kb->SetFlatKeys(true);
  kb->SetOptions({HideTab, DisableEnter});
  // The properties are written before the mode, so the new buttons can only get them from what the
  // keyboard remembers. The second mode write shows that they last through more than one rebuild.
  kb->SetKeyboardMode(kbmAlphaNumericFunction);
  for (gui::TSpeedButton* key : Buttons(*kb)) EXPECT_TRUE(key->Flat());
  EXPECT_FALSE(kb->TabKey()->Visible());
  EXPECT_FALSE(kb->EnterKey()->Enabled());
  kb->SetKeyboardMode(kbmCalculator);
  EXPECT_FALSE(kb->EnterKey()->Enabled());
  EXPECT_TRUE(kb->PlusKey()->Flat());
}

// ---- Captions by modifier state ----

const std::array<std::string, 4> kPlainRows{"` 1 2 3 4 5 6 7 8 9 0 - =", "Q W E R T Y U I O P [ ] \\",
                                            "A S D F G H J K L ; '", "Z X C V B N M , . /"};
// The letters read the same as in the plain rows. Only digits and punctuation tell the two states
// apart. The && is the caption of a single key, the seventh digit's, so the row still has 13
// entries.
const std::array<std::string, 4> kShiftedRows{"~ ! @ # $ % ^ && * ( ) _ +", "Q W E R T Y U I O P { } |",
                                              "A S D F G H J K L : \"", "Z X C V B N M < > ?"};
// Lengths of rows 2 to 5, so index 0 belongs to row 2. The function row is checked apart, since
// its captions do not follow the modifiers.
constexpr std::array<int, 4> kRowLengths{13, 13, 11, 10};

void ExpectCharacterRows(const TKeyboard& kb, const std::array<std::string, 4>& rows) {
  for (int row = 2; row <= 5; ++row) {
    const auto i = static_cast<std::size_t>(row - 2);
    EXPECT_EQ(RowCaptions(kb, row, kRowLengths[i]), rows[i]) << "row " << row;
  }
}

// The expected result is caps != shift. Caps alone shifts digits and punctuation too, so 1 shows
// as !, and both together give the plain rows again.
struct CaptionCase {
  const char* name;
  bool caps;
  bool shift;
  bool shifted;
};
const CaptionCase kCaptionCases[] = {
    {"NeitherOn", false, false, false},
    {"ShiftOnly", false, true, true},
    {"CapsOnly", true, false, true},
    {"BothOnCancelOut", true, true, false},
};

TEST_F(KeyboardModel, CharacterRowsAreShiftedExactlyWhenOneModifierIsOn) {
  for (TKbMode mode : {kbmAlphaNumeric, kbmAlphaNumericFunction}) {
    for (const CaptionCase& c : kCaptionCases) {
      SCOPED_TRACE(std::string(c.name) + (mode == kbmAlphaNumeric ? " plain" : " function"));
      // The modifiers outlive the rebuild, so each case starts from the state of the one before
      // and clicks only what differs.
      kb->SetKeyboardMode(mode);
      // Caps has to come first. Going from ShiftOnly to CapsOnly, this click turns Caps on and
      // Shift off, and no Shift click follows. In the other order a Shift just set would be lost.
      if (kb->CapsOn() != c.caps) kb->CapsKey()->Click();  // a Caps click also drops shift
      if (kb->ShiftOn() != c.shift) kb->LeftShiftKey()->Click();
      ASSERT_EQ(kb->CapsOn(), c.caps);
      ASSERT_EQ(kb->ShiftOn(), c.shift);
      ExpectCharacterRows(*kb, c.shifted ? kShiftedRows : kPlainRows);
      if (mode == kbmAlphaNumericFunction) {
        EXPECT_EQ(RowCaptions(*kb, 1, 13), "Esc F1 F2 F3 F4 F5 F6 F7 F8 F9 F10 F11 F12");
      }
    }
  }
}

TEST_F(KeyboardModel, ModifierStateSurvivesRebuildsAndShowsAtOnce) {
  kb->SetHighlightColor(gui::clRed);
  kb->CapsKey()->Click();
  kb->SetKeyboardMode(kbmAlphaNumericFunction);
  EXPECT_TRUE(kb->CapsOn());
  ExpectCharacterRows(*kb, kShiftedRows);
  EXPECT_EQ(kb->CapsKey()->Font().Color(), gui::clRed);
  // Only Caps is on here, so Shift must not be highlighted: it still takes its font from the
  // keyboard.
  EXPECT_TRUE(kb->LeftShiftKey()->ParentFont());

  // A latched shift goes through the pads untouched and still shows when the typewriter is back.
  kb->LeftShiftKey()->Click();
  // The numeric pad has neither Shift nor Caps keys, so the state must live in the keyboard itself
  // and not in a button.
  kb->SetKeyboardMode(kbmNumeric);
  EXPECT_TRUE(kb->ShiftOn());
  kb->SetKeyboardMode(kbmAlphaNumeric);
  EXPECT_TRUE(kb->ShiftOn());
  EXPECT_TRUE(kb->CapsOn());
  // Caps is still on from the start of the test, so with Shift latched as well the two cancel out
  // and the rows are plain, while both Shift keys keep the highlight.
  ExpectCharacterRows(*kb, kPlainRows);
  EXPECT_EQ(kb->LeftShiftKey()->Font().Color(), gui::clRed);
  EXPECT_EQ(kb->RightShiftKey()->Font().Color(), gui::clRed);
}

// ---- Options ----

struct OptionCase {
  const char* name;
  TKbMode mode;
  TOptionItems option;
  // Names the place of the key, not a button. It is looked up after the mode is written, because
  // that write replaces the buttons.
  KeyRef key;
  bool hides;  // else it greys
};

// Escape has no slot of its own and is reached as the first cell of row 1. Its cases therefore
// need the function set, the typewriter that fills that row.
const OptionCase kOptionCases[] = {
    {"DisableTab", kbmAlphaNumeric, DisableTab, Slot(ksTab), false},
    {"HideTab", kbmAlphaNumeric, HideTab, Slot(ksTab), true},
    {"DisableCaps", kbmAlphaNumeric, DisableCaps, Slot(ksCaps), false},
    {"HideCaps", kbmAlphaNumericFunction, HideCaps, Slot(ksCaps), true},
    {"DisableLeftShift", kbmAlphaNumeric, DisableLeftShift, Slot(ksLeftShift), false},
    {"HideLeftShift", kbmAlphaNumeric, HideLeftShift, Slot(ksLeftShift), true},
    {"DisableRightShift", kbmAlphaNumeric, DisableRightShift, Slot(ksRightShift), false},
    {"HideRightShift", kbmAlphaNumeric, HideRightShift, Slot(ksRightShift), true},
    {"DisableSpace", kbmAlphaNumeric, DisableSpace, Slot(ksSpace), false},
    {"HideSpace", kbmAlphaNumeric, HideSpace, Slot(ksSpace), true},
    {"DisableEnter", kbmAlphaNumeric, DisableEnter, Slot(ksEnter), false},
    {"HideEnter", kbmAlphaNumeric, HideEnter, Slot(ksEnter), true},
    {"DisableEnterOfCalculator", kbmCalculator, DisableEnter, Slot(ksEnter), false},
    {"HideEnterOfCalculator", kbmCalculator, HideEnter, Slot(ksEnter), true},
    {"DisableBackspace", kbmAlphaNumeric, DisableBackspace, Slot(ksBackspace), false},
    {"HideBackspaceOfNumeric", kbmNumeric, HideBackspace, Slot(ksBackspace), true},
    {"DisableEscape", kbmAlphaNumericFunction, DisableEscape, Cell(1, 1), false},
    {"HideEscape", kbmAlphaNumericFunction, HideEscape, Cell(1, 1), true},
};

TEST_F(KeyboardModel, EachOptionGreysOrHidesOnlyItsKeyAndTakingItOutRestoresIt) {
  for (const OptionCase& c : kOptionCases) {
    SCOPED_TRACE(c.name);
    // Clears the option of the case before, so that the rebuilt keys start out enabled and
    // visible.
    kb->SetOptions({});
    kb->SetKeyboardMode(c.mode);
    gui::TSpeedButton* target = c.key.On(*kb);
    ASSERT_NE(target, nullptr);
    // Buttons can serve as map keys here because writing the options keeps them. A mode write
    // inside this part would leave the pointers dangling.
    std::map<gui::TSpeedButton*, os::RECT> before;
    for (gui::TSpeedButton* key : Buttons(*kb)) before[key] = key->BoundsRect();

    kb->SetOptions({c.option});
    // The two effects exclude each other: a hidden key stays enabled, and a greyed key stays
    // visible.
    EXPECT_EQ(target->Enabled(), c.hides);
    EXPECT_EQ(target->Visible(), !c.hides);
    for (gui::TSpeedButton* key : Buttons(*kb)) {
      // Hiding leaves a gap. The neighbours, and the hidden key too, keep their rectangles.
      EXPECT_EQ(key->BoundsRect(), before[key]) << "a key moved: " << key->Caption();
      if (key == target) continue;
      EXPECT_TRUE(key->Enabled()) << key->Caption();
      EXPECT_TRUE(key->Visible()) << key->Caption();
    }

    kb->SetOptions({});
    EXPECT_TRUE(target->Enabled());
    EXPECT_TRUE(target->Visible());
    EXPECT_EQ(target->BoundsRect(), before[target]);
  }
}

TEST_F(KeyboardModel, OptionsWithoutTheirKeyInTheModeChangeNothing) {
  TOptions everything;
  // Walks the options by ordinal, which needs the members between these two to follow one another
  // without holes.
  for (int bit = DisableTab; bit <= HideEscape; ++bit) everything.Include(static_cast<TOptionItems>(bit));
  const struct {
    const char* name;
    TKbMode mode;
    TOptions options;
  } cases[] = {
      {"TabInCalculator", kbmCalculator, {DisableTab, HideTab}},
      {"TabInNumeric", kbmNumeric, {DisableTab, HideTab}},
      {"EscapeWithoutFunctionRow", kbmAlphaNumeric, {DisableEscape, HideEscape}},
      {"CalculatorDigitsAndPlus", kbmCalculator,
       TOptions(everything).Exclude(DisableEnter).Exclude(HideEnter).Exclude(DisableBackspace).Exclude(HideBackspace)},
      {"NumericDigits", kbmNumeric, TOptions(everything).Exclude(DisableBackspace).Exclude(HideBackspace)},
  };
  // The keyboard is shared, so a case also has to undo the one before. Tab, hidden by the options
  // of TabInNumeric, must be back once the Escape options replace them.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    kb->SetKeyboardMode(c.mode);
    kb->SetOptions(c.options);
    for (gui::TSpeedButton* key : Buttons(*kb)) {
      EXPECT_TRUE(key->Enabled()) << key->Caption();
      EXPECT_TRUE(key->Visible()) << key->Caption();
    }
  }
}

// Pins the numeric layout of the set: the member with ordinal n is bit n, so moving a member in
// the enumeration fails here.
TEST(KeyboardOptions, SetKeepsOneBitPerMemberByOrdinal) {
  TOptions options{HideTab, BoldShiftIndicator};
  // HideTab is ordinal 8 and BoldShiftIndicator 16, so the bits are 0x100 + 0x10000 = 0x10100.
  EXPECT_EQ(options.Bits(), (1u << 8) | (1u << 16));
  EXPECT_TRUE(options.Contains(HideTab));
  EXPECT_FALSE(options.Contains(DisableTab));
  // Both calls change the set in place and can be chained. Bit 8 goes, bit 0 comes, and bit 16
  // stays, leaving 0x10001.
  options.Exclude(HideTab).Include(DisableTab);
  EXPECT_EQ(options.Bits(), (1u << 0) | (1u << 16));
  options.Exclude(HideTab);  // absent: no change
  EXPECT_EQ(options.Bits(), (1u << 0) | (1u << 16));
}

}  // namespace
}  // namespace keyboard_test
