// Key input: the events and messages of every key kind in their order, the one-shot shift and
// the caps lock, the look of the modifier keys, faults inside a click, the linked control's
// lifetime and handlers that rebuild the key set during a click.
#include <iterator>
#include <stdexcept>
#include <string>

#include "os/Unicode.h"
#include "tests/support/KeyMessages.h"
#include "tests/unit/keyboard_fixture.h"

namespace keyboard_test {
namespace {

using namespace keyboard;

// A windowed control that records the messages the keyboard sends it, into the same log as
// the events; it can be told to fail on one message.
class LinkedEdit : public gui::TWinControl {
 public:
  // The log is borrowed, not owned: the pointer must stay good for as long as messages can reach
  // the control. InputTest passes the address of its own log, which is how messages and events end
  // up interleaved in one list.
  LinkedEdit(gui::TComponent* owner, std::vector<std::string>* log) : gui::TWinControl(owner), FLog(log) {}
  // Zero stands for no failure here, since the keyboard's key messages have other numbers. A test
  // that sets this puts it back to 0 before its next case.
  os::UINT FailOn = 0;

  // The message is written down before the throw, so a failing message still shows in the log as
  // the last thing that arrived. The inherited WndProc is not called, so nothing handles the
  // message any further.
  void WndProc(gui::TMessage& m) override {
    FLog->push_back(velto_test::KeyMessage(m.Msg, m.WParam, m.LParam));
    if (m.Msg == FailOn) throw std::runtime_error("linked control failed");
  }

 private:
  std::vector<std::string>* FLog;
};

// The enum value is the index into the table, so the names must stand in the order of TSpecialKey:
// seven named keys at 0 to 6, then F1 at 7 up to F12 at 18. A value past the end, such as 19,
// comes out as "#19" instead of reading beyond the array.
std::string SpecialName(TSpecialKey k) {
  static const char* const kNames[] = {"Tab", "Caps", "LeftShift", "RightShift", "Enter", "Backspace", "Escape",
                                       "F1",  "F2",   "F3",        "F4",         "F5",    "F6",        "F7",
                                       "F8",  "F9",   "F10",       "F11",        "F12"};
  return k < std::size(kNames) ? kNames[k] : "#" + std::to_string(int(k));
}

// Everything the keyboard tells the outside, in order; a beep shows where it came.
class InputTest : public KeyboardTest {
 protected:
  // Each handler turns its event into one line of text through Note. Tests that swap a handler
  // keep a copy of the recording one first if they still want the event in the log.
  InputTest() {
    // The character comes as one UTF-16 unit and is logged as UTF-8, so that it can be compared
    // with the literals of the expected lists, also beyond ASCII.
    kb->OnKey = [this](gui::TObject* s, char16_t c) { Note(s, "key '" + os::Utf8Of(std::u16string(1, c)) + "'"); };
    kb->OnSpecialKey = [this](gui::TObject* s, TSpecialKey k) { Note(s, "special " + SpecialName(k)); };
    kb->OnShiftStateChange = [this](gui::TObject* s, bool on) { Note(s, std::string("shift ") + (on ? "on" : "off")); };
    kb->OnCapsStateChange = [this](gui::TObject* s, bool on) { Note(s, std::string("caps ") + (on ? "on" : "off")); };
    kb->SetLinkedControl(linked);
  }

  // Beeps are flushed before the event is added, so a beep that sounded earlier in the click
  // stands in front of it. Messages to the linked control do not flush, so a beep is placed at the
  // next event or at the end of the tap.
  void Note(gui::TObject* sender, const std::string& what) {
    EXPECT_EQ(sender, kb) << what;
    FlushBeeps();
    log.push_back(what);
  }
  // The counter holds how many beeps are in the log already. With 3 sounded and 2 logged, exactly
  // one "beep" is added, and a second call adds nothing.
  void FlushBeeps() {
    for (; beeps < desk.BeepCount(); ++beeps) log.push_back("beep");
  }
  // The key is looked up at the moment of the tap, because a change of mode replaces the buttons
  // and a pointer taken earlier could be stale. The closing flush catches a beep that no event
  // followed. When the click throws, that flush is skipped, so tests of faults call Click directly
  // and write the "--" themselves.
  void Tap(const KeyRef& key) {
    log.push_back("--");
    gui::TSpeedButton* button = key.On(*kb);
    ASSERT_NE(button, nullptr);
    button->Click();
    FlushBeeps();
  }

  std::vector<std::string> log;
  int beeps = 0;
  // Declared after log, whose address it takes. The root component is its owner; a test may free
  // it earlier, and then must not touch this pointer again.
  LinkedEdit* linked = gui::TComponent::Make<LinkedEdit>(&root, &log);
};

// Rows and columns count from 1. Row 2 starts with the backquote, so the digit 1 is in column 2
// and the 7 in column 8. A KeyRef names a place and not a button, so these constants stay usable
// across modes and across tests.
const KeyRef kQ = Cell(3, 1), kOne = Cell(2, 2), kSeven = Cell(2, 8);
const KeyRef kShift = Slot(ksLeftShift), kCaps = Slot(ksCaps);

// One step of a sequence: a click, or a write of KeyboardMode between clicks.
struct Step {
  // An empty key makes the step a change of mode; the mode field is read only then, and a click
  // step just leaves it at its default.
  std::optional<KeyRef> key;
  TKbMode mode = kbmAlphaNumeric;
};
Step Click(KeyRef key) { return {key}; }
Step Mode(TKbMode mode) { return {std::nullopt, mode}; }

// The expected list has a "--" for each click but nothing for a mode step, because only Tap writes
// the separator. The last two fields are the state once all steps are done.
struct SequenceCase {
  const char* name;
  TKbMode mode;
  gui::TEditCharCase charCase;
  std::vector<Step> steps;
  std::vector<std::string> expected;
  bool shiftAfter;
  bool capsAfter;
};

using gui::TEditCharCase;
constexpr TEditCharCase kNormal = TEditCharCase::ecNormal;

// Under ecNormal a letter is a capital when exactly one of shift and caps is on: caps alone types
// Q, and caps with shift types q. A click on Caps reports "shift off" even when no shift was
// latched, which is why that entry follows both "caps on" and "caps off".
const SequenceCase kSequences[] = {
    {"ShiftTwiceLatchesAndUnlatches",
     kbmAlphaNumeric,
     kNormal,
     {Click(kShift), Click(kShift)},
     {"--", "special LeftShift", "shift on", "--", "special LeftShift", "shift off"},
     false,
     false},
    {"RightShiftReportsItself",
     kbmAlphaNumeric,
     kNormal,
     {Click(Slot(ksRightShift))},
     {"--", "special RightShift", "shift on"},
     true,
     false},
    {"ShiftedLetterIsCapitalThenShiftIsUsedUp",
     kbmAlphaNumeric,
     kNormal,
     {Click(kShift), Click(kQ), Click(kQ)},
     {"--", "special LeftShift", "shift on", "--", "key 'Q'", "char Q", "shift off", "--", "key 'q'", "char q"},
     false,
     false},
    {"CapsShiftsDigitsAndStays",
     kbmAlphaNumeric,
     kNormal,
     {Click(kCaps), Click(kOne), Click(kOne)},
     {"--", "special Caps", "caps on", "shift off", "--", "key '!'", "char !", "--", "key '!'", "char !"},
     false,
     true},
    {"ShiftUnderCapsGivesLowerCaseOnce",
     kbmAlphaNumeric,
     kNormal,
     {Click(kCaps), Click(kShift), Click(kQ), Click(kQ)},
     {"--", "special Caps", "caps on", "shift off", "--", "special LeftShift", "shift on", "--", "key 'q'", "char q",
      "shift off", "--", "key 'Q'", "char Q"},
     false,
     true},
    {"CapsDropsALatchedShift",
     kbmAlphaNumeric,
     kNormal,
     {Click(kShift), Click(kCaps), Click(kCaps)},
     {"--", "special LeftShift", "shift on", "--", "special Caps", "caps on", "shift off", "--", "special Caps",
      "caps off", "shift off"},
     false,
     false},
    {"ShiftedSevenTypesAmpersand",
     kbmAlphaNumeric,
     kNormal,
     {Click(kShift), Click(kSeven)},
     {"--", "special LeftShift", "shift on", "--", "key '&'", "char &", "shift off"},
     false,
     false},
    {"SpaceTypesABlankAndIsNoSpecialKey",
     kbmAlphaNumeric,
     kNormal,
     {Click(kShift), Click(Slot(ksSpace))},
     {"--", "special LeftShift", "shift on", "--", "key ' '", "char Space", "shift off"},
     false,
     false},
    {"TabSendsNine",
     kbmAlphaNumeric,
     kNormal,
     {Click(kShift), Click(Slot(ksTab))},
     {"--", "special LeftShift", "shift on", "--", "special Tab", "char Tab", "shift off"},
     false,
     false},
    {"EnterSendsThirteen",
     kbmAlphaNumeric,
     kNormal,
     {Click(Slot(ksEnter))},
     {"--", "special Enter", "char Enter"},
     false,
     false},
    {"BackspaceSendsKeyDownThenChar",
     kbmAlphaNumeric,
     kNormal,
     {Click(kShift), Click(Slot(ksBackspace))},
     {"--", "special LeftShift", "shift on", "--", "special Backspace", "down Backspace", "char Backspace",
      "shift off"},
     false,
     false},
    {"FunctionKeyIsReportedAndSendsNothing",
     kbmAlphaNumericFunction,
     kNormal,
     {Click(kShift), Click(Cell(1, 6))},
     {"--", "special LeftShift", "shift on", "--", "special F5", "shift off"},
     false,
     false},
    {"EscapeAndF12",
     kbmAlphaNumericFunction,
     kNormal,
     {Click(Cell(1, 1)), Click(Cell(1, 13))},
     {"--", "special Escape", "--", "special F12"},
     false,
     false},
    {"CalculatorKeysNeverReleaseShift",
     kbmAlphaNumeric,
     kNormal,
     {Click(kShift), Mode(kbmCalculator), Click(Cell(2, 1)), Click(Slot(ksPlus)), Click(Slot(ksEnter)),
      Click(Slot(ksBackspace))},
     {"--", "special LeftShift", "shift on", "--", "key '7'", "char 7", "--", "key '+'", "char +", "--",
      "special Enter", "char Enter", "--", "special Backspace", "down Backspace", "char Backspace"},
     true,
     false},
    {"NumericKeysNeverReleaseShiftTheTypewriterDoes",
     kbmAlphaNumeric,
     kNormal,
     {Click(kShift), Mode(kbmNumeric), Click(Cell(4, 2)), Click(Slot(ksBackspace)), Mode(kbmAlphaNumeric), Click(kQ)},
     {"--", "special LeftShift", "shift on", "--", "key '.'", "char .", "--", "special Backspace", "down Backspace",
      "char Backspace", "--", "key 'Q'", "char Q", "shift off"},
     false,
     false},
    {"UpperCaseIgnoresModifiersForLettersOnly",
     kbmAlphaNumeric,
     TEditCharCase::ecUpperCase,
     {Click(kQ), Click(kOne), Click(kShift), Click(kOne)},
     {"--", "key 'Q'", "char Q", "--", "key '1'", "char 1", "--", "special LeftShift", "shift on", "--", "key '!'",
      "char !", "shift off"},
     false,
     false},
    {"LowerCaseIgnoresModifiersForLettersOnly",
     kbmAlphaNumeric,
     TEditCharCase::ecLowerCase,
     {Click(kCaps), Click(kQ), Click(kOne)},
     {"--", "special Caps", "caps on", "shift off", "--", "key 'q'", "char q", "--", "key '!'", "char !"},
     false,
     true},
};

using KeyboardInput = InputTest;

// All rows run on one keyboard, so each must undo what the row before left behind. The calculator
// row, for instance, ends with shift still on, and the next row has to unlatch it before its own
// steps.
TEST_F(KeyboardInput, EventsMessagesAndModifierStateOfClickSequences) {
  for (const SequenceCase& c : kSequences) {
    SCOPED_TRACE(c.name);
    // Start each row from a fresh state: caps off by its key, a latched shift by a pad-free click.
    kb->SetKeyboardMode(kbmAlphaNumeric);
    // The typewriter set comes first because other sets may have no caps or shift key to click.
    // Caps goes before shift since its click drops a latched shift; ShiftOn is read afterwards, so
    // the shift key is clicked only if it would turn shift off.
    if (kb->CapsOn()) kb->CapsKey()->Click();
    if (kb->ShiftOn()) kb->LeftShiftKey()->Click();
    kb->SetKeyboardMode(c.mode);
    kb->SetCharCase(c.charCase);
    // Drops the events that the reset clicks produced; without this they would stand in front of
    // the row's first "--".
    log.clear();
    for (const Step& step : c.steps) {
      if (step.key)
        Tap(*step.key);
      else
        kb->SetKeyboardMode(step.mode);
    }
    EXPECT_EQ(log, c.expected);
    EXPECT_EQ(kb->ShiftOn(), c.shiftAfter);
    EXPECT_EQ(kb->CapsOn(), c.capsAfter);
  }
}

// Covers a shift, a caps and a character key in one run. The Q is a capital because caps is on by
// then, and no "shift off" follows it because the caps click had already dropped the shift.
TEST_F(KeyboardInput, BeepComesBeforeAnythingOnEveryKind) {
  kb->SetBeepOnKeyPressed(true);
  Tap(kShift);
  Tap(kCaps);
  Tap(kQ);
  EXPECT_EQ(log, (std::vector<std::string>{"--", "beep", "special LeftShift", "shift on", "--", "beep", "special Caps",
                                           "caps on", "shift off", "--", "beep", "key 'Q'", "char Q"}));
  // One beep for each of the three taps, each asked for with type 0; a second beep within a click
  // would make the list longer.
  EXPECT_EQ(desk.Beeps(), (std::vector<os::UINT>{0, 0, 0}));
}

// Events and messages are independent of each other. With no linked control only the event is
// left, and with both handlers empty only the messages are left, so neither an absent control nor
// an absent handler may end the click early.
TEST_F(KeyboardInput, EventsRunWithoutLinkedControlAndMessagesWithoutHandlers) {
  kb->SetLinkedControl(nullptr);
  Tap(Slot(ksBackspace));
  EXPECT_EQ(log, (std::vector<std::string>{"--", "special Backspace"}));
  kb->SetLinkedControl(linked);
  kb->OnSpecialKey = nullptr;
  kb->OnKey = nullptr;
  log.clear();
  Tap(Slot(ksBackspace));
  Tap(kQ);
  EXPECT_EQ(log, (std::vector<std::string>{"--", "down Backspace", "char Backspace", "--", "char q"}));
}

// Drives the button through the mouse instead of Click, so no "--" appears in the log. The press
// alone must log nothing; the key types on release. With DisableSpace set, the same press and
// release on the space bar produce neither event nor message.
TEST_F(KeyboardInput, ARealTapClicksOnReleaseAndAGreyedKeyTakesNone) {
  gui::TSpeedButton* q = kQ.On(*kb);
  q->MouseDown(3, 3);
  EXPECT_TRUE(log.empty());
  q->MouseUp(3, 3);
  EXPECT_EQ(log, (std::vector<std::string>{"key 'q'", "char q"}));
  kb->SetOptions({DisableSpace});
  log.clear();
  kb->SpaceKey()->MouseDown(3, 3);
  kb->SpaceKey()->MouseUp(3, 3);
  EXPECT_TRUE(log.empty());
}

// ---- Faults inside a click ----

struct FaultCase {
  const char* name;
  KeyRef key;
  std::vector<std::string> expected;  // after "--"
};

// Shift is latched before each fault, so the release has something to do. The click must pass the
// exception on to its caller and still report "shift off", and the next case then works on the
// same keyboard.
TEST_F(KeyboardInput, AFaultInAKeyClickStillReleasesShiftThenGoesOn) {
  const FaultCase cases[] = {
      {"OnKeyHandler", kQ, {"key 'Q'", "shift off"}},
      {"OnSpecialKeyHandler", Slot(ksEnter), {"special Enter", "shift off"}},
      {"LinkedControl", Slot(ksBackspace), {"special Backspace", "down Backspace", "shift off"}},
  };
  for (const FaultCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The name picks which part fails, so it has to match the comparisons below. A case renamed on
    // one side only would throw nothing, and EXPECT_THROW would report it.
    const std::string name = c.name;
    auto onKey = kb->OnKey;
    auto onSpecial = kb->OnSpecialKey;
    if (name == "OnKeyHandler")
      kb->OnKey = [&](gui::TObject* s, char16_t ch) {
        // The recording handler runs first, so the event is in the log before the exception
        // leaves.
        onKey(s, ch);
        throw std::runtime_error("handler failed");
      };
    if (name == "OnSpecialKeyHandler")
      kb->OnSpecialKey = [&](gui::TObject* s, TSpecialKey k) {
        onSpecial(s, k);
        // Limited to Enter because the shift tap further down goes through this same handler and
        // must succeed.
        if (k == skEnter) throw std::runtime_error("handler failed");
      };
    // The control fails on the first of Backspace's two messages, so "down Backspace" is logged
    // and "char Backspace" does not follow.
    linked->FailOn = name == "LinkedControl" ? os::WM_KEYDOWN : 0;

    Tap(kShift);
    log.clear();
    log.push_back("--");
    EXPECT_THROW(c.key.On(*kb)->Click(), std::runtime_error);
    std::vector<std::string> expected{"--"};
    expected.insert(expected.end(), c.expected.begin(), c.expected.end());
    EXPECT_EQ(log, expected);
    // State, look and captions are checked apart: the shift key follows the keyboard's font again,
    // and the digit row reads "` 1" and no longer its shifted signs. Together they show that the
    // release ran in full, not just that the flag was cleared.
    EXPECT_FALSE(kb->ShiftOn());
    EXPECT_TRUE(kb->LeftShiftKey()->ParentFont());
    EXPECT_EQ(RowCaptions(*kb, 2, 2), "` 1");
    // The replacement handlers refer to locals of this loop pass, so the recording ones must be
    // back before the pass ends.
    kb->OnKey = onKey;
    kb->OnSpecialKey = onSpecial;
    linked->FailOn = 0;
  }
}

// ---- Captions that a program sets ----

// Puts the keyboard in a mode with shift and caps off, whatever came before.
void Reset(TKeyboard& kb, TKbMode mode, gui::TEditCharCase charCase = gui::TEditCharCase::ecNormal) {
  // Goes through the typewriter set, since the target set may lack the caps and shift keys. The
  // clicks can log events, so callers clear the log after this and before the tap they check.
  kb.SetKeyboardMode(kbmAlphaNumeric);
  if (kb.CapsOn()) kb.CapsKey()->Click();
  if (kb.ShiftOn()) kb.LeftShiftKey()->Click();
  kb.SetKeyboardMode(mode);
  kb.SetCharCase(charCase);
}

struct CaptionCase {
  const char* name;
  TKbMode mode;
  KeyRef key;
  std::string caption;
  std::vector<std::string> expected;  // after "--"
};

// A caption given to a key decides what the key does at its next click, not the row it was made
// for: its first character, cased from a to z only; a function key's name only where the set has
// a function row; Tab, Enter and Backspace whatever they read.
TEST_F(KeyboardInput, ACaptionThatAProgramSetsDecidesWhatTheKeyDoes) {
  // A code after "#" is the decimal value of the character: U+00E9 is 233 and U+0141 is 321.
  // "Zebra" gives its first letter Z, which types as z with shift and caps off, while "&&" is the
  // caption spelling of a single ampersand.
  const CaptionCase cases[] = {
      {"a letter beyond ASCII", kbmAlphaNumeric, Cell(2, 3), "\u00e9", {"key '\u00e9'", "char #233"}},
      {"a sign of the upper half", kbmAlphaNumeric, Cell(3, 1), "\u00a3", {"key '\u00a3'", "char #163"}},
      // Only a to z change case: a capital of the upper half stays one, unshifted too.
      {"a capital of the upper half", kbmAlphaNumeric, Cell(3, 1), "\u00c4", {"key '\u00c4'", "char #196"}},
      {"a letter beyond Latin-1", kbmAlphaNumeric, Cell(4, 1), "\u0141", {"key '\u0141'", "char #321"}},
      {"a word types its first letter", kbmAlphaNumeric, Cell(3, 1), "Zebra", {"key 'z'", "char z"}},
      {"the ampersand written twice", kbmAlphaNumeric, Cell(3, 1), "&&", {"key '&'", "char &"}},
      {"F5 outside the function mode", kbmAlphaNumeric, Cell(2, 2), "F5", {"key 'f'", "char f"}},
      {"Esc on a country's typewriter", kbmGerman, Cell(3, 1), "Esc", {"key 'e'", "char e"}},
      {"F12 on the calculator", kbmCalculator, Cell(2, 1), "F12", {"key 'f'", "char f"}},
      {"F1 on the numeric pad", kbmNumeric, Cell(1, 1), "F1", {"key 'f'", "char f"}},
      {"a country's letter on another of its keys", kbmGerman, Cell(4, 10), "\u00c4", {"key '\u00c4'", "char #196"}},
      {"the space bar", kbmAlphaNumeric, Slot(ksSpace), "_", {"key '_'", "char _"}},
      {"the calculator's plus", kbmCalculator, Slot(ksPlus), "=", {"key '='", "char ="}},
      {"Tab reading a letter", kbmAlphaNumeric, Slot(ksTab), "X", {"special Tab", "char Tab"}},
      {"Backspace reading a letter",
       kbmCalculator,
       Slot(ksBackspace),
       "X",
       {"special Backspace", "down Backspace", "char Backspace"}},
      {"a function key renamed", kbmAlphaNumericFunction, Cell(1, 6), "Esc", {"special Escape"}},
      {"a letter key named F5", kbmAlphaNumericFunction, Cell(2, 13), "F5", {"special F5"}},
      {"the space bar named F12", kbmAlphaNumericFunction, Slot(ksSpace), "F12", {"special F12"}},
      {"Enter named F1", kbmAlphaNumericFunction, Slot(ksEnter), "F1", {"special F1"}},
      {"a function key given a letter", kbmAlphaNumericFunction, Cell(1, 2), "\u00e9", {"key '\u00e9'", "char #233"}},
      {"function key names are exact", kbmAlphaNumericFunction, Cell(1, 6), "f5", {"key 'f'", "char f"}},
  };
  for (const CaptionCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The caption must be set after the reset, because the reset's rebuild and clicks give keys
    // their own captions back and would wipe out the one under test.
    Reset(*kb, c.mode);
    c.key.On(*kb)->SetCaption(c.caption);
    log.clear();
    Tap(c.key);
    std::vector<std::string> expected{"--"};
    expected.insert(expected.end(), c.expected.begin(), c.expected.end());
    EXPECT_EQ(log, expected);
  }
}

struct CaseOfCaption {
  std::string caption;
  gui::TEditCharCase charCase;
  bool shift;
  bool caps;
  std::string typed;  // what OnKey gets, and the linked control its code
  std::string sent;
};

// The caption's case follows CharCase and, under ecNormal, shift and caps, for a to z alone.
TEST_F(KeyboardInput, ACaptionThatAProgramSetsTypesInTheCaseOfTheState) {
  using enum gui::TEditCharCase;
  // The first four rows are the full table for shift and caps under ecNormal: none or both give q,
  // either one alone gives Q. The rows with accented letters expect the character unchanged in
  // every state, so U+00DF stays 223 and U+0142 stays 322.
  const CaseOfCaption cases[] = {
      {"q", ecNormal, false, false, "q", "q"},
      {"q", ecNormal, true, false, "Q", "Q"},
      {"q", ecNormal, false, true, "Q", "Q"},
      {"q", ecNormal, true, true, "q", "q"},
      {"q", ecUpperCase, false, false, "Q", "Q"},
      {"Q", ecLowerCase, true, false, "q", "q"},
      {"\u00e9", ecNormal, true, false, "\u00e9", "#233"},
      {"\u00e9", ecUpperCase, false, true, "\u00e9", "#233"},
      {"\u00c9", ecLowerCase, false, false, "\u00c9", "#201"},
      {"\u00c9", ecNormal, false, false, "\u00c9", "#201"},
      {"\u00df", ecUpperCase, false, false, "\u00df", "#223"},
      {"\u0142", ecUpperCase, true, true, "\u0142", "#322"},
      {"\u0141", ecNormal, false, false, "\u0141", "#321"},
      {"7", ecUpperCase, true, false, "7", "7"},
  };
  for (const CaseOfCaption& c : cases) {
    SCOPED_TRACE(c.caption + " case " + std::to_string(int(c.charCase)) + (c.shift ? " shift" : "") +
                 (c.caps ? " caps" : ""));
    Reset(*kb, kbmAlphaNumeric, c.charCase);
    // Caps has to be clicked before shift. The other way round, the caps click would drop the
    // latched shift and the rows with both set would test caps alone.
    if (c.caps) kb->CapsKey()->Click();
    if (c.shift) kb->LeftShiftKey()->Click();
    kQ.On(*kb)->SetCaption(c.caption);  // after the clicks, which give every letter key its caption
    log.clear();
    Tap(kQ);
    std::vector<std::string> expected{"--", "key '" + c.typed + "'", "char " + c.sent};
    // The typewriter set uses up a latched shift with the character, with or without caps, so the
    // release is expected in each row that latched it.
    if (c.shift) expected.push_back("shift off");
    EXPECT_EQ(log, expected);
  }
}

// A caption set by a program lasts until the key set gives the key its own again, and the key
// then types that one.
TEST_F(KeyboardInput, TheKeySetsOwnCaptionTypesAgainOnceItIsBack) {
  Reset(*kb, kbmGerman);
  gui::TSpeedButton* umlaut = Cell(4, 11).On(*kb);  // Ä, which types ä unshifted
  umlaut->SetCaption("x");
  Tap(Cell(4, 11));
  // The shift click refreshes the captions, and that replaces the "x". The next tap types the
  // capital and uses up the shift, so the last one types the small letter, code 228. The button
  // pointer stays good throughout because the mode is not changed.
  Tap(kShift);
  ASSERT_EQ(umlaut->Caption(), "\u00c4");
  Tap(Cell(4, 11));
  Tap(Cell(4, 11));
  EXPECT_EQ(log,
            (std::vector<std::string>{"--", "key 'x'", "char x", "--", "special LeftShift", "shift on", "--",
                                      "key '\u00c4'", "char #196", "shift off", "--", "key '\u00e4'", "char #228"}));
}

struct EmptyCase {
  const char* name;
  TKbMode mode;
  KeyRef key;
  std::string caption;
  std::vector<std::string> expected;  // after the click, which faults
  bool shiftAfter;
};

// A caption that gives no character ends the click with the range fault before OnKey and before
// anything reaches the linked control; the shift release still runs where the set releases it.
TEST_F(KeyboardInput, ACaptionWithoutACharacterIsTheRangeFaultAtItsClick) {
  // The car sign U+1F697 takes two UTF-16 units, so it has no single char16_t to hand to OnKey and
  // faults just like an empty caption. The calculator row logs nothing at all, as that set does
  // not release shift.
  const EmptyCase cases[] = {
      {"an empty letter key", kbmAlphaNumeric, kQ, "", {"shift off"}, false},
      {"an empty space bar", kbmAlphaNumeric, Slot(ksSpace), "", {"shift off"}, false},
      {"an empty function key", kbmAlphaNumericFunction, Cell(1, 6), "", {"shift off"}, false},
      {"an empty calculator key, which keeps shift", kbmCalculator, Cell(2, 1), "", {}, true},
      {"a character beyond 16 bits", kbmAlphaNumeric, kQ, "\U0001F697", {"shift off"}, false},
  };
  for (const EmptyCase& c : cases) {
    SCOPED_TRACE(c.name);
    Reset(*kb, kbmAlphaNumeric);
    // Shift is latched while the typewriter set is up, as the calculator may offer no shift key.
    // The latch outlives the change of mode that follows.
    kb->LeftShiftKey()->Click();
    kb->SetKeyboardMode(c.mode);
    c.key.On(*kb)->SetCaption(c.caption);
    log.clear();
    try {
      c.key.On(*kb)->Click();
      // Reached only when the click did not throw. The try block is used in place of EXPECT_THROW
      // so that the message text can be compared as well.
      ADD_FAILURE() << "no fault";
    } catch (const rtl::ERangeError& e) {
      EXPECT_EQ(e.Message, "Range check error");
    }
    EXPECT_EQ(log, c.expected);
    EXPECT_EQ(kb->ShiftOn(), c.shiftAfter);
  }
  // Tab, Enter and Backspace type no character, so their caption is no concern of theirs.
  Reset(*kb, kbmAlphaNumeric);
  kb->EnterKey()->SetCaption("");
  log.clear();
  Tap(Slot(ksEnter));
  EXPECT_EQ(log, (std::vector<std::string>{"--", "special Enter", "char Enter"}));
}

// A grid key whose caption was never set (the rebuild's layout pass overflowed before the
// captions) types nothing: a range fault before any event, and the shift release still runs.
TEST_F(KeyboardInput, AKeyWithoutCaptionIsARangeFaultBeforeOnKey) {
  for (auto [mode, key] : {std::pair{kbmAlphaNumeric, kQ}, std::pair{kbmAlphaNumericFunction, Cell(1, 6)}}) {
    SCOPED_TRACE("mode " + std::to_string(int(mode)));
    // Undoes the huge border that the pass before left behind; otherwise the next change of mode
    // would already overflow.
    kb->SetBorderWidth(0);
    kb->SetKeyboardMode(mode);
    Tap(kShift);
    // The value is 1073741824, and twice that no longer fits a signed 32-bit integer. Setting the
    // border does not throw by itself; the fault comes with the rebuild below.
    kb->SetBorderWidth(1 << 30);
    // Setting the mode that is already in force still rebuilds the set. The new buttons exist when
    // the layout overflows, but their captions are not yet filled in, and the shift latched above
    // is still on.
    EXPECT_THROW(kb->SetKeyboardMode(mode), rtl::EIntOverflow);
    ASSERT_EQ(key.On(*kb)->Caption(), "");
    log.clear();
    try {
      key.On(*kb)->Click();
      ADD_FAILURE() << "no fault";
    } catch (const rtl::ERangeError& e) {
      EXPECT_EQ(e.Message, "Range check error");
    }
    EXPECT_EQ(log, (std::vector<std::string>{"shift off"}));
    EXPECT_EQ(kb->Keys(3, 1)->Caption(), "Q");  // the release refreshed the captions
  }
}

// In both halves the state changes before the handler runs, so the fault leaves the new state in
// place, while the later events and the refresh of look and captions are skipped.
TEST_F(KeyboardInput, ShiftAndCapsFaultsKeepTheNewStateAndSkipTheRest) {
  kb->SetHighlightColor(gui::clRed);
  kb->OnSpecialKey = [](gui::TObject*, TSpecialKey) { throw std::runtime_error("handler failed"); };
  EXPECT_THROW(kb->LeftShiftKey()->Click(), std::runtime_error);
  EXPECT_TRUE(kb->ShiftOn());
  // The shift recorder is still installed, so an empty log shows that OnShiftStateChange was not
  // reached after OnSpecialKey threw.
  EXPECT_TRUE(log.empty());
  EXPECT_TRUE(kb->LeftShiftKey()->ParentFont());  // the look was not refreshed
  EXPECT_EQ(RowCaptions(*kb, 2, 2), "` 1");

  kb->OnSpecialKey = nullptr;
  kb->OnCapsStateChange = [](gui::TObject*, bool) { throw std::runtime_error("handler failed"); };
  EXPECT_THROW(kb->CapsKey()->Click(), std::runtime_error);
  EXPECT_TRUE(kb->CapsOn());
  // Shift was still latched from the first half. The caps click cleared it before its event was
  // raised, so the flag is off although nobody was told.
  EXPECT_FALSE(kb->ShiftOn());
  EXPECT_TRUE(log.empty());  // no OnShiftStateChange(false) after the fault
  EXPECT_TRUE(kb->CapsKey()->ParentFont());
  EXPECT_EQ(RowCaptions(*kb, 2, 2), "` 1");
}

TEST_F(KeyboardInput, EnterHandlerHidingTheKeyboardStillGetsTheRelease) {
  auto report = kb->OnSpecialKey;
  kb->OnSpecialKey = [&](gui::TObject* s, TSpecialKey k) {
    report(s, k);
    // Hides the keyboard in the middle of the click, after the event but before the message. The
    // character must still reach the linked control and the shift must still be released.
    if (k == skEnter) kb->Hide();
  };
  Tap(kShift);
  Tap(Slot(ksEnter));
  EXPECT_FALSE(kb->Visible());
  EXPECT_EQ(log, (std::vector<std::string>{"--", "special LeftShift", "shift on", "--", "special Enter", "char Enter",
                                           "shift off"}));
}

// ---- The look of the modifier keys ----

struct LookCase {
  const char* name;
  // Whether BoldShiftIndicator is among the options; without it a lit key differs in colour only.
  bool boldIndicator;
  gui::TFontStyles keyboardStyle;
  gui::TFontStyles highlightedStyle;
};

TEST_F(KeyboardInput, HighlightAndPlainLookFollowTheStateAndTheKeyboardsFont) {
  // The bold indicator replaces the style and does not add to it: an italic keyboard gets a lit
  // key that is bold and not italic. On a bold keyboard both looks are bold, so there only the
  // colour and ParentFont tell them apart.
  const LookCase cases[] = {
      {"ColourOnly", false, {}, {}},
      {"BoldIndicator", true, {}, {gui::TFontStyle::fsBold}},
      {"BoldIndicatorIsExactlyBold", true, {gui::TFontStyle::fsItalic}, {gui::TFontStyle::fsBold}},
      {"BoldKeyboardStaysBoldWhenPlain", true, {gui::TFontStyle::fsBold}, {gui::TFontStyle::fsBold}},
  };
  for (const LookCase& c : cases) {
    SCOPED_TRACE(c.name);
    kb->SetHighlightColor(gui::clRed);
    kb->Font().SetColor(gui::clGray);
    kb->Font().SetStyle(c.keyboardStyle);
    // Options, colour and font are all set while the keys are plain, because a lit key takes new
    // highlight settings only at its next refresh.
    kb->SetOptions(c.boldIndicator ? TOptions{BoldShiftIndicator} : TOptions{});

    auto expectPlain = [&](gui::TSpeedButton* key) {
      // Both are checked: ParentFont says that the key follows the keyboard, and SameAs that the
      // font it shows really is the keyboard's current one.
      EXPECT_TRUE(key->ParentFont()) << key->Caption();
      EXPECT_TRUE(key->Font().SameAs(kb->Font())) << key->Caption();
    };
    auto expectHighlighted = [&](gui::TSpeedButton* key) {
      EXPECT_FALSE(key->ParentFont()) << key->Caption();
      EXPECT_EQ(key->Font().Color(), gui::clRed) << key->Caption();
      EXPECT_EQ(key->Font().Style(), c.highlightedStyle) << key->Caption();
    };

    // One click on the left key lights both shift keys. The caps click then drops the shift, so
    // both must turn plain again, and the last click turns caps off, which leaves a clean start
    // for the next case.
    kb->LeftShiftKey()->Click();
    expectHighlighted(kb->LeftShiftKey());
    expectHighlighted(kb->RightShiftKey());
    expectPlain(kb->CapsKey());
    kb->CapsKey()->Click();
    expectHighlighted(kb->CapsKey());
    expectPlain(kb->LeftShiftKey());
    expectPlain(kb->RightShiftKey());
    kb->CapsKey()->Click();
    expectPlain(kb->CapsKey());
  }
}

TEST_F(KeyboardInput, HighlightSettingsWaitForTheNextRefresh) {
  kb->SetHighlightColor(gui::clRed);
  kb->LeftShiftKey()->Click();
  kb->SetHighlightColor(gui::clWhite);
  kb->SetOptions({BoldShiftIndicator});
  // The lit key keeps the red, non-bold look it had when shift went on; the white and the bold
  // show up first on the caps key, whose click refreshes the looks.
  EXPECT_EQ(kb->LeftShiftKey()->Font().Color(), gui::clRed);
  EXPECT_TRUE(kb->LeftShiftKey()->Font().Style().Empty());
  kb->CapsKey()->Click();
  EXPECT_EQ(kb->CapsKey()->Font().Color(), gui::clWhite);
  EXPECT_EQ(kb->CapsKey()->Font().Style(), gui::TFontStyles{gui::TFontStyle::fsBold});
}

// ---- The linked control's lifetime ----

TEST_F(KeyboardInput, ADestroyedLinkedControlIsForgottenAndNeverSentAKey) {
  // The keyboard must notice the destruction by itself, as nothing here calls SetLinkedControl.
  // The tap then still raises OnKey but sends no message.
  linked->Free();
  EXPECT_EQ(kb->LinkedControl(), nullptr);
  Tap(kQ);
  EXPECT_EQ(log, (std::vector<std::string>{"--", "key 'q'"}));
}

TEST_F(KeyboardInput, ALinkedControlDestroyedByAHandlerGetsNothingMore) {
  // This handler takes the place of the recorder, so the event itself is not logged. The control
  // goes away after the click has begun, so the keyboard must look at its link again after the
  // event and before each message.
  kb->OnSpecialKey = [&](gui::TObject*, TSpecialKey) { linked->Free(); };
  Tap(Slot(ksBackspace));
  EXPECT_EQ(kb->LinkedControl(), nullptr);
  EXPECT_EQ(log, (std::vector<std::string>{"--"}));
}

TEST_F(KeyboardInput, OnlyTheCurrentLinkedControlIsWatched) {
  // The second control writes to the same log. Since the first one is freed before the tap, the
  // one "char q" can only have come from this one.
  auto* other = gui::TComponent::Make<LinkedEdit>(&root, &log);
  kb->SetLinkedControl(other);
  linked->Free();  // the earlier one: no longer the keyboard's concern
  EXPECT_EQ(kb->LinkedControl(), other);
  Tap(kQ);
  EXPECT_EQ(log, (std::vector<std::string>{"--", "key 'q'", "char q"}));
}

// ---- Handlers that rebuild the key set during a click ----

struct SwitchCase {
  const char* name;
  KeyRef key;
  bool fromSpecialKey;  // the switch comes from OnSpecialKey, else from OnKey
  TKbMode to;
  std::vector<std::string> expected;
  bool shiftAfter;
  // The number of buttons in the new set, used for both the control count and the component count
  // once the old buttons are gone.
  int buttonsAfter;
  int row;
  int cols;
  std::string rowCaptions;
};

TEST_F(KeyboardInput, AHandlerSwitchingModeMidClickIsSafeAndLeavesTheNewSetRight) {
  // Each case starts with shift latched, and the set in place after the handler decides about the
  // release. Q switching to the calculator therefore keeps shift on, while Q switching to the
  // function row releases it and refreshes the new digit row. In the shift case the switch falls
  // between the key's event and its "shift off".
  const SwitchCase cases[] = {
      {"LetterToCalculatorKeepsShift", kQ, false, kbmCalculator, {"--", "key 'Q'", "char Q"}, true, 17, 2, 3, "7 8 9"},
      {"EnterToCalculator",
       Slot(ksEnter),
       true,
       kbmCalculator,
       {"--", "special Enter", "char Enter"},
       true,
       17,
       4,
       4,
       "1 2 3 -"},
      {"ShiftToCalculator",
       kShift,
       true,
       kbmCalculator,
       {"--", "special LeftShift", "shift off"},
       false,
       17,
       2,
       3,
       "7 8 9"},
      {"CapsToNumeric",
       kCaps,
       true,
       kbmNumeric,
       {"--", "special Caps", "caps on", "shift off"},
       false,
       12,
       1,
       3,
       "7 8 9"},
      {"LetterToFunctionRowReleasesOnTheNewSet",
       kQ,
       false,
       kbmAlphaNumericFunction,
       {"--", "key 'Q'", "char Q", "shift off"},
       false,
       67,
       2,
       13,
       "` 1 2 3 4 5 6 7 8 9 0 - ="},
  };
  const auto report = kb->OnKey;
  const auto reportSpecial = kb->OnSpecialKey;
  for (const SwitchCase& c : cases) {
    SCOPED_TRACE(c.name);
    kb->SetKeyboardMode(kbmAlphaNumeric);
    if (kb->CapsOn()) kb->CapsKey()->Click();
    // Here shift is turned on where other tests turn it off. The check follows the caps click,
    // because that click would drop a shift latched earlier.
    if (!kb->ShiftOn()) kb->LeftShiftKey()->Click();
    const int before = kb->ComponentCount();
    DeathWatch watch;
    // Watches the buttons of the set about to be replaced. This has to come after the mode was set
    // above, as that call rebuilds the keys.
    for (gui::TSpeedButton* key : Buttons(*kb)) watch.Watch(key);

    bool switched = false;
    // Switches at the first call only, so a further event cannot rebuild the set again. The flag
    // also proves later that the expected handler really ran.
    auto switchOnce = [&] {
      if (!switched) kb->SetKeyboardMode(c.to);
      switched = true;
    };
    kb->OnKey = [&](gui::TObject* s, char16_t ch) {
      report(s, ch);
      if (!c.fromSpecialKey) switchOnce();
    };
    kb->OnSpecialKey = [&](gui::TObject* s, TSpecialKey k) {
      reportSpecial(s, k);
      if (c.fromSpecialKey) switchOnce();
    };
    log.clear();
    {
      // While this scope is open, replaced buttons are kept and not destroyed, which lets the
      // clicked button finish its own Click. They die when the block closes.
      gui::THandlerScope message;  // the tap comes in a message, as the form dispatches it
      Tap(c.key);
      // The replaced buttons are still alive, off the keyboard, until the message is done.
      EXPECT_EQ(watch.Deaths(), 0);
      // Old and new buttons are both still owned by the keyboard, but only the new ones are its
      // child controls. For a switch to the calculator that makes 17 controls and 17 components
      // more than before.
      EXPECT_EQ(kb->ComponentCount(), c.buttonsAfter + before);
      EXPECT_EQ(kb->ControlCount(), c.buttonsAfter);
    }
    EXPECT_EQ(watch.Deaths(), before);
    EXPECT_EQ(kb->ComponentCount(), c.buttonsAfter);
    kb->OnKey = report;
    kb->OnSpecialKey = reportSpecial;

    EXPECT_TRUE(switched);
    EXPECT_EQ(log, c.expected);
    EXPECT_EQ(kb->KeyboardMode(), c.to);
    EXPECT_EQ(kb->ShiftOn(), c.shiftAfter);
    EXPECT_EQ(kb->ControlCount(), c.buttonsAfter);
    EXPECT_EQ(RowCaptions(*kb, c.row, c.cols), c.rowCaptions);
    // Sets such as the calculator may have no shift keys, so the pointer is checked first. Where
    // they exist they must look plain, as the shift was released on the new set.
    if (kb->LeftShiftKey() != nullptr) {
      EXPECT_TRUE(kb->LeftShiftKey()->ParentFont());
      EXPECT_TRUE(kb->RightShiftKey()->ParentFont());
    }
  }
}

TEST_F(KeyboardInput, ButtonsRetiredByAClickGoWithTheKeyboard) {
  DeathWatch watch;
  for (gui::TSpeedButton* key : Buttons(*kb)) watch.Watch(key);
  // The handler retires the whole typewriter set and logs nothing. Only the retired buttons are
  // watched, so the new numeric keys do not enter the count.
  kb->OnKey = [&](gui::TObject*, char16_t) { kb->SetKeyboardMode(kbmNumeric); };
  {
    gui::THandlerScope message;
    Tap(kQ);
    EXPECT_EQ(watch.Deaths(), 0);
    // Freed while the message is still open, so the keyboard itself has to destroy the 54 retired
    // buttons. The scope must then forget them, or its end would free them a second time.
    kb->Free();
    EXPECT_EQ(watch.Deaths(), 54);
  }
  // The end of the message found nothing left to free.
  EXPECT_EQ(watch.Deaths(), 54);
}

}  // namespace
}  // namespace keyboard_test
