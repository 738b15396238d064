// Arbitrary sequences of operations on the on-screen keyboard, hosted on a form of the simulated
// desktop: direct clicks of any button it owns (replaced ones too), real presses, moves and
// releases through the form, captions set on its keys (empty, beyond ASCII, function-key names and
// bytes of any kind), KeyboardMode, Options, FlatKeys, CharCase and HighlightColor writes,
// size, position and inset changes (huge ones included), a linked control that comes and goes, and
// event handlers that throw, switch the mode, resize, click other keys or destroy the linked control.
//
// After every step: the slots hold exactly the key set of the mode, every button is the keyboard's
// own, replaced buttons are inert and go at the next safe point, the modifier state moved only by the
// rules, a directly clicked key typed or reported what its caption says, and every key with an
// extent lies inside the key area without overlapping another. Captions,
// options and the modifier look are checked whenever no fault has cut short the operation that sets
// them. An "Integer overflow" from a huge size is allowed; it must leave all of the above true.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <typeinfo>
#include <vector>

#include "gui/Forms.h"
#include "fuzz/FuzzSupport.h"
#include "keyboard/KeyTables.h"
#include "keyboard/Keyboard.h"
#include "os/Unicode.h"
#include "sim/SimDesktop.h"

namespace {

using namespace keyboard;
using gui::TSpeedButton;

// ---- The key sets and captions, as the keyboard's documentation lists them ----

const char* const kSlotCaption[8] = {"Tab", "Caps", "Shift", "Shift", "Enter", "<---", " ", "+"};
// The Disable and Hide bits of each slot; -1: none.
const int kDisableBit[8] = {0, 1, 2, 3, 5, 6, 4, -1};
const int kHideBit[8] = {8, 9, 10, 11, 13, 14, 12, -1};

using Rows = std::vector<std::vector<std::string>>;

const Rows kPlainRows = {
    {},
    {"`", "1", "2", "3", "4", "5", "6", "7", "8", "9", "0", "-", "="},
    {"Q", "W", "E", "R", "T", "Y", "U", "I", "O", "P", "[", "]", "\\"},
    {"A", "S", "D", "F", "G", "H", "J", "K", "L", ";", "'"},
    {"Z", "X", "C", "V", "B", "N", "M", ",", ".", "/"},
};
const Rows kShiftedRows = {
    {},
    {"~", "!", "@", "#", "$", "%", "^", "&&", "*", "(", ")", "_", "+"},
    {"Q", "W", "E", "R", "T", "Y", "U", "I", "O", "P", "{", "}", "|"},
    {"A", "S", "D", "F", "G", "H", "J", "K", "L", ":", "\""},
    {"Z", "X", "C", "V", "B", "N", "M", "<", ">", "?"},
};
// The countries' typewriters: rows 2 to 5 as on the keyboard, unshifted and shifted.
const Rows kGermanPlain = {
    {},
    {"^", "1", "2", "3", "4", "5", "6", "7", "8", "9", "0", "ß", "<"},
    {"Q", "W", "E", "R", "T", "Z", "U", "I", "O", "P", "Ü", "+", "#"},
    {"A", "S", "D", "F", "G", "H", "J", "K", "L", "Ö", "Ä"},
    {"Y", "X", "C", "V", "B", "N", "M", ",", ".", "-"},
};
const Rows kGermanShifted = {
    {},
    {"°", "!", "\"", "§", "$", "%", "&&", "/", "(", ")", "=", "?", ">"},
    {"Q", "W", "E", "R", "T", "Z", "U", "I", "O", "P", "Ü", "*", "'"},
    {"A", "S", "D", "F", "G", "H", "J", "K", "L", "Ö", "Ä"},
    {"Y", "X", "C", "V", "B", "N", "M", ";", ":", "_"},
};
const Rows kFrenchPlain = {
    {},
    {"<", "1", "2", "3", "4", "5", "6", "7", "8", "9", "0", ")", "="},
    {"A", "Z", "E", "R", "T", "Y", "U", "I", "O", "P", "É", "È", "Ç"},
    {"Q", "S", "D", "F", "G", "H", "J", "K", "L", "M", "Ù"},
    {"W", "X", "C", "V", "B", "N", ",", ";", ":", "À"},
};
const Rows kFrenchShifted = {
    {},
    {">", "&&", "~", "\"", "'", "(", "-", "`", "_", "^", "@", "°", "+"},
    {"A", "Z", "E", "R", "T", "Y", "U", "I", "O", "P", "É", "È", "Ç"},
    {"Q", "S", "D", "F", "G", "H", "J", "K", "L", "M", "Ù"},
    {"W", "X", "C", "V", "B", "N", "?", ".", "/", "À"},
};
// The bottom row of the countries but Germany and France.
const std::vector<std::string> kEuropeanPlain5 = {"Z", "X", "C", "V", "B", "N", "M", ",", ".", "-"};
const std::vector<std::string> kEuropeanShifted5 = {"Z", "X", "C", "V", "B", "N", "M", ";", ":", "_"};
const Rows kSpanishPlain = {
    {},
    {"º", "1", "2", "3", "4", "5", "6", "7", "8", "9", "0", "'", "¡"},
    {"Q", "W", "E", "R", "T", "Y", "U", "I", "O", "P", "`", "+", "Ç"},
    {"A", "S", "D", "F", "G", "H", "J", "K", "L", "Ñ", "<"},
    kEuropeanPlain5,
};
const Rows kSpanishShifted = {
    {},
    {"ª", "!", "\"", "·", "$", "%", "&&", "/", "(", ")", "=", "?", "¿"},
    {"Q", "W", "E", "R", "T", "Y", "U", "I", "O", "P", "^", "*", "Ç"},
    {"A", "S", "D", "F", "G", "H", "J", "K", "L", "Ñ", ">"},
    kEuropeanShifted5,
};
const std::vector<std::string> kNordicPlain3 = {"Q", "W", "E", "R", "T", "Y", "U", "I", "O", "P", "Å", "¨", "'"};
const std::vector<std::string> kNordicShifted3 = {"Q", "W", "E", "R", "T", "Y", "U", "I", "O", "P", "Å", "^", "*"};
const Rows kSwedishPlain = {
    {},
    {"§", "1", "2", "3", "4", "5", "6", "7", "8", "9", "0", "+", "<"},
    kNordicPlain3,
    {"A", "S", "D", "F", "G", "H", "J", "K", "L", "Ö", "Ä"},
    kEuropeanPlain5,
};
const Rows kSwedishShifted = {
    {},
    {"½", "!", "\"", "#", "¤", "%", "&&", "/", "(", ")", "=", "?", ">"},
    kNordicShifted3,
    {"A", "S", "D", "F", "G", "H", "J", "K", "L", "Ö", "Ä"},
    kEuropeanShifted5,
};
const Rows kDanishPlain = {
    {},
    {"½", "1", "2", "3", "4", "5", "6", "7", "8", "9", "0", "+", "<"},
    kNordicPlain3,
    {"A", "S", "D", "F", "G", "H", "J", "K", "L", "Æ", "Ø"},
    kEuropeanPlain5,
};
const Rows kDanishShifted = {
    {},
    {"§", "!", "\"", "#", "¤", "%", "&&", "/", "(", ")", "=", "?", ">"},
    kNordicShifted3,
    {"A", "S", "D", "F", "G", "H", "J", "K", "L", "Æ", "Ø"},
    kEuropeanShifted5,
};
const Rows kNorwegianPlain = {
    {},
    {"|", "1", "2", "3", "4", "5", "6", "7", "8", "9", "0", "+", "<"},
    kNordicPlain3,
    {"A", "S", "D", "F", "G", "H", "J", "K", "L", "Ø", "Æ"},
    kEuropeanPlain5,
};
const Rows kNorwegianShifted = {
    {}, kDanishShifted[1], kNordicShifted3, {"A", "S", "D", "F", "G", "H", "J", "K", "L", "Ø", "Æ"}, kEuropeanShifted5,
};
const Rows kItalianPlain = {
    {},
    {"\\", "1", "2", "3", "4", "5", "6", "7", "8", "9", "0", "'", "Ì"},
    {"Q", "W", "E", "R", "T", "Y", "U", "I", "O", "P", "È", "+", "Ù"},
    {"A", "S", "D", "F", "G", "H", "J", "K", "L", "Ò", "À"},
    kEuropeanPlain5,
};
const Rows kItalianShifted = {
    {},
    {"|", "!", "\"", "£", "$", "%", "&&", "/", "(", ")", "=", "?", "^"},
    {"Q", "W", "E", "R", "T", "Y", "U", "I", "O", "P", "é", "*", "§"},
    {"A", "S", "D", "F", "G", "H", "J", "K", "L", "ç", "°"},
    kEuropeanShifted5,
};
const Rows kPortuguesePlain = {
    {},
    {"\\", "1", "2", "3", "4", "5", "6", "7", "8", "9", "0", "'", "«"},
    {"Q", "W", "E", "R", "T", "Y", "U", "I", "O", "P", "+", "Ã", "Õ"},
    {"A", "S", "D", "F", "G", "H", "J", "K", "L", "Ç", "º"},
    kEuropeanPlain5,
};
const Rows kPortugueseShifted = {
    {},
    {"|", "!", "\"", "#", "$", "%", "&&", "/", "(", ")", "=", "?", "»"},
    {"Q", "W", "E", "R", "T", "Y", "U", "I", "O", "P", "*", "Ã", "Õ"},
    {"A", "S", "D", "F", "G", "H", "J", "K", "L", "Ç", "ª"},
    kEuropeanShifted5,
};
// The large sets: rows 1 to 4, the page key first in the bottom row.
const Rows kLargePlain = {
    {"q", "w", "e", "r", "t", "y", "u", "i", "o", "p"},
    {"a", "s", "d", "f", "g", "h", "j", "k", "l"},
    {"z", "x", "c", "v", "b", "n", "m"},
    {"123", ",", "."},
    {},
};
const Rows kLargeShifted = {
    {"Q", "W", "E", "R", "T", "Y", "U", "I", "O", "P"},
    {"A", "S", "D", "F", "G", "H", "J", "K", "L"},
    {"Z", "X", "C", "V", "B", "N", "M"},
    {"123", ",", "."},
    {},
};
const Rows kLargeGermanPlain = {
    {"q", "w", "e", "r", "t", "z", "u", "i", "o", "p"},
    kLargePlain[1],
    {"y", "x", "c", "v", "b", "n", "m"},
    kLargePlain[3],
    {},
};
const Rows kLargeGermanShifted = {
    {"Q", "W", "E", "R", "T", "Z", "U", "I", "O", "P"},
    kLargeShifted[1],
    {"Y", "X", "C", "V", "B", "N", "M"},
    kLargePlain[3],
    {},
};
const Rows kLargeFrenchPlain = {
    {"a", "z", "e", "r", "t", "y", "u", "i", "o", "p"},
    {"q", "s", "d", "f", "g", "h", "j", "k", "l", "m"},
    {"w", "x", "c", "v", "b", "n"},
    kLargePlain[3],
    {},
};
const Rows kLargeFrenchShifted = {
    {"A", "Z", "E", "R", "T", "Y", "U", "I", "O", "P"},
    {"Q", "S", "D", "F", "G", "H", "J", "K", "L", "M"},
    {"W", "X", "C", "V", "B", "N"},
    kLargePlain[3],
    {},
};
const Rows kLargeDigits = {
    {"1", "2", "3", "4", "5", "6", "7", "8", "9", "0"},
    {"-", "/", ":", ";", "(", ")", "&&", "@", "\""},
    {"'", "?", "!", "#", "+", "=", "%"},
    {"ABC", ",", "."},
    {},
};
const std::string kLargeDigitChars = "1234567890-/:;()&@\"'?!#+=%,. ";
const std::vector<std::string> kFunctionRow = {"Esc", "F1", "F2", "F3",  "F4",  "F5", "F6",
                                               "F7",  "F8", "F9", "F10", "F11", "F12"};
const Rows kCalculatorRows = {{"/", "*"}, {"7", "8", "9"}, {"4", "5", "6"}, {"1", "2", "3", "-"}, {"0", "."}};
const Rows kNumericRows = {{"7", "8", "9"}, {"4", "5", "6"}, {"1", "2", "3"}, {"0", "."}};

// Everything the checks expect of one key set.
struct Shape {
  std::vector<TKeySlot> Slots;
  std::array<int, 5> Row;  // keys in rows 1 to 5
  int Total;
  // A typewriter: rows 2 to 5 show Plain or Shifted by the modifiers, and a key click uses up
  // a latched shift. A pad: its rows show Fixed for good, and it types only PadChars.
  bool Typewriter;
  bool FunctionRow;
  const Rows* Plain;
  const Rows* Shifted;
  const Rows* Fixed;
  std::string PadChars;
  // Caps gives the letters their capitals and leaves every other key of rows 2 to 5 as Shift
  // alone has it (the countries' keyboards); otherwise Caps shifts them all (the typewriter).
  bool CapsLettersOnly = false;
};
const Shape kShapes[] = {
    {{ksTab, ksCaps, ksLeftShift, ksRightShift, ksEnter, ksBackspace, ksSpace},
     {0, 13, 13, 11, 10},
     54,
     true,
     false,
     &kPlainRows,
     &kShiftedRows,
     nullptr,
     ""},
    {{ksTab, ksCaps, ksLeftShift, ksRightShift, ksEnter, ksBackspace, ksSpace},
     {13, 13, 13, 11, 10},
     67,
     true,
     true,
     &kPlainRows,
     &kShiftedRows,
     nullptr,
     ""},
    {{ksEnter, ksBackspace, ksPlus},
     {2, 3, 3, 4, 2},
     17,
     false,
     false,
     nullptr,
     nullptr,
     &kCalculatorRows,
     "/*789456123-0.+"},
    {{ksBackspace}, {3, 3, 3, 2, 0}, 12, false, false, nullptr, nullptr, &kNumericRows, "7894561230."},
    {{ksTab, ksCaps, ksLeftShift, ksRightShift, ksEnter, ksBackspace, ksSpace},
     {0, 13, 13, 11, 10},
     54,
     true,
     false,
     &kGermanPlain,
     &kGermanShifted,
     nullptr,
     "",
     true},
    {{ksTab, ksCaps, ksLeftShift, ksRightShift, ksEnter, ksBackspace, ksSpace},
     {0, 13, 13, 11, 10},
     54,
     true,
     false,
     &kFrenchPlain,
     &kFrenchShifted,
     nullptr,
     "",
     true},
    {{ksTab, ksCaps, ksLeftShift, ksRightShift, ksEnter, ksBackspace, ksSpace},
     {0, 13, 13, 11, 10},
     54,
     true,
     false,
     &kSpanishPlain,
     &kSpanishShifted,
     nullptr,
     "",
     true},
    {{ksTab, ksCaps, ksLeftShift, ksRightShift, ksEnter, ksBackspace, ksSpace},
     {0, 13, 13, 11, 10},
     54,
     true,
     false,
     &kSwedishPlain,
     &kSwedishShifted,
     nullptr,
     "",
     true},
    {{ksTab, ksCaps, ksLeftShift, ksRightShift, ksEnter, ksBackspace, ksSpace},
     {0, 13, 13, 11, 10},
     54,
     true,
     false,
     &kDanishPlain,
     &kDanishShifted,
     nullptr,
     "",
     true},
    {{ksTab, ksCaps, ksLeftShift, ksRightShift, ksEnter, ksBackspace, ksSpace},
     {0, 13, 13, 11, 10},
     54,
     true,
     false,
     &kNorwegianPlain,
     &kNorwegianShifted,
     nullptr,
     "",
     true},
    {{ksTab, ksCaps, ksLeftShift, ksRightShift, ksEnter, ksBackspace, ksSpace},
     {0, 13, 13, 11, 10},
     54,
     true,
     false,
     &kItalianPlain,
     &kItalianShifted,
     nullptr,
     "",
     true},
    {{ksTab, ksCaps, ksLeftShift, ksRightShift, ksEnter, ksBackspace, ksSpace},
     {0, 13, 13, 11, 10},
     54,
     true,
     false,
     &kPortuguesePlain,
     &kPortugueseShifted,
     nullptr,
     "",
     true},
    {{ksLeftShift, ksEnter, ksBackspace, ksSpace},
     {10, 9, 7, 3, 0},
     33,
     true,
     false,
     &kLargePlain,
     &kLargeShifted,
     nullptr,
     "",
     true},
    {{ksEnter, ksBackspace, ksSpace},
     {10, 9, 7, 3, 0},
     32,
     false,
     false,
     nullptr,
     nullptr,
     &kLargeDigits,
     kLargeDigitChars,
     true},
    {{ksLeftShift, ksEnter, ksBackspace, ksSpace},
     {10, 9, 7, 3, 0},
     33,
     true,
     false,
     &kLargeGermanPlain,
     &kLargeGermanShifted,
     nullptr,
     "",
     true},
    {{ksEnter, ksBackspace, ksSpace},
     {10, 9, 7, 3, 0},
     32,
     false,
     false,
     nullptr,
     nullptr,
     &kLargeDigits,
     kLargeDigitChars,
     true},
    {{ksLeftShift, ksEnter, ksBackspace, ksSpace},
     {10, 10, 6, 3, 0},
     33,
     true,
     false,
     &kLargeFrenchPlain,
     &kLargeFrenchShifted,
     nullptr,
     "",
     true},
    {{ksEnter, ksBackspace, ksSpace},
     {10, 9, 7, 3, 0},
     32,
     false,
     false,
     nullptr,
     nullptr,
     &kLargeDigits,
     kLargeDigitChars,
     true},
};
// A new key set does not build until its shape is written here.
static_assert(std::size(kShapes) == keyboard::KeySets.size(), "every key set needs its expected shape in kShapes");

constexpr int kModes = static_cast<int>(std::size(kShapes));
const Shape& ShapeOf(TKbMode m) { return kShapes[m]; }

// VELTO_FUZZ_TRACE=1 lists the steps of an input as they run, to read a finding.
bool Trace() {
  static const bool on = std::getenv("VELTO_FUZZ_TRACE") != nullptr;
  return on;
}

bool IsPad(TKbMode m) { return !ShapeOf(m).Typewriter; }

// ---- What a key does, by the caption it shows ----

// Captions a program might give a key: none, letters and signs beyond ASCII and beyond Latin-1,
// function-key names, a word, and a character that needs more than 16 bits.
const char* const kCaptions[] = {"",       "\u00e9", "\u00c9", "\u00c4", "\u00df", "\u0141",
                                 "\u0142", "\u20ac", "F5",     "Esc",    "F12",    "f5",
                                 "x",      "Q",      "&&",     "7",      "Zebra",  "\U0001F697"};

std::string Hex(char16_t c) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "U+%04X", static_cast<unsigned>(c));
  return buf;
}

// A country's letters have their other case 0x20 apart in Latin-1; the sharp s has none.
bool LatinCapital(char32_t c) { return (c >= 'A' && c <= 'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7); }
bool LatinSmall(char32_t c) { return (c >= 'a' && c <= 'z') || (c >= 0xE0 && c <= 0xFE && c != 0xF7); }
// Whether a key set shows the small letter c on a Shift face, where it types it shifted.
bool OnAShiftFace(char32_t c) {
  for (const Shape& shape : kShapes)
    if (shape.Shifted != nullptr)
      for (const auto& row : *shape.Shifted)
        for (const std::string& caption : row) {
          std::size_t at = 0;
          if (os::NextUtf8(caption, at) == c && at == caption.size()) return true;
        }
  return false;
}

// What a click of a key should do, worked out from the caption it showed when the click began.
struct Expected {
  bool Types = false;  // OnKey with Lower or Upper, as CharCase and the modifiers pick
  char16_t Lower = 0, Upper = 0;
  std::optional<TSpecialKey> Special;  // the key OnSpecialKey reports instead
};

// The one key each direct click takes, remembered as it began; none for what the form dispatches.
struct Running {
  TSpeedButton* Key = nullptr;
  bool Modifier = false;  // Shift or Caps, which report themselves
  Expected Want;
};

// ---- The host ----

class HostForm : public gui::TForm {
 public:
  explicit HostForm(gui::TComponent* owner) : gui::TForm(owner) {
    SetBorderStyle(gui::TFormBorderStyle::bsNone);
    SetBounds(0, 0, 1600, 1000);
    SetVisible(true);
  }
};

// A windowed control that takes what the keyboard types.
class Sink : public gui::TWinControl {
 public:
  using gui::TWinControl::TWinControl;
  void WndProc(gui::TMessage& m) override { Received.push_back(m.Msg); }
  std::vector<os::UINT> Received;
};

enum class Behaviour : std::uint8_t {
  Observe,
  Empty,
  ThrowFault,
  ThrowOther,
  SwitchMode,
  ClickOther,
  Resize,
  FreeLinked
};
constexpr int kBehaviours = 8;
enum Event : int { evKey, evSpecial, evShift, evCaps, evResize, kEvents };

// A handler of ours is throwing now: the steps after it are skipped, on purpose.
struct HandlerFault : std::runtime_error {
  HandlerFault() : std::runtime_error("handler fault") {}
};

// What a button was when a direct click took it.
enum class Kind { ShiftKey, CapsKey, Retired, Other };

class Harness {
 public:
  explicit Harness(FuzzedDataProvider& in) : in_(in) {
    desk_.SetTimeLimit(1'000'000);
    desk_.SetRecordPaint(false);  // nothing here reads a paint; the keyboard still paints
    app_.OnException = [this](gui::TObject*, const std::exception&) { faultInDispatch_ = true; };
    app_.CreateForm(form_);
    kb_ = gui::TComponent::Make<TKeyboard>(form_);
    kb_->SetParent(form_);
    kb_->SetBounds(10, 10, 750, 280);
    behaviour_.fill(Behaviour::Observe);
    param_.fill(0);
    InstallHandlers();
    CheckAll("construction");
  }

  void Run() {
    for (int step = 0; step < 300 && in_.remaining_bytes() > 0; ++step) Step();
  }

 private:
  // ---- Steps ----

  void Step() {
    const int op = in_.ConsumeIntegralInRange(0, 16);
    stepName_ = "op " + std::to_string(op);
    nested_ = false;
    faultInDispatch_ = false;
    rebuiltOutsideClick_ = false;
    const bool s0 = kb_->ShiftOn(), c0 = kb_->CapsOn();
    const TKbMode mode0 = kb_->KeyboardMode();
    const int modeWrites0 = modeWrites_;
    TSpeedButton* clicked = nullptr;
    bool threw = false;
    try {
      switch (op) {
        case 0:
        case 1:
        case 2: clicked = ClickAny(); break;
        case 3: Tap(); break;
        case 4: Press(); break;
        case 5: Release(); break;
        case 6: WriteMode(static_cast<TKbMode>(in_.ConsumeIntegralInRange(0, kModes - 1)), false); break;
        case 7: WriteOptions(); break;
        case 8:
          kb_->SetFlatKeys(in_.ConsumeBool());
          optionsFresh_ = true;
          break;
        case 9: kb_->SetCharCase(static_cast<gui::TEditCharCase>(in_.ConsumeIntegralInRange(0, 2))); break;
        case 10: WriteBounds(); break;
        case 11: WriteInsets(); break;
        case 12: ChooseHandler(); break;
        case 13: Link(); break;
        case 14:
          kb_->SetHighlightColor(in_.ConsumeIntegral<std::int32_t>() & 0xFFFFFF);
          kb_->SetBeepOnKeyPressed(in_.ConsumeBool());
          break;
        case 16: SetSomeCaption(); break;
        default: Pump(); break;
      }
    } catch (const std::exception&) {
      threw = true;
    }
    const bool clicks = op <= 6 || op == 15;
    const bool faulted = threw || faultInDispatch_;
    // A page key put the other page on the keyboard: every key is new, and fresh unless the
    // rebuild faulted in its layout pass.
    if (kb_->KeyboardMode() != mode0 && modeWrites_ == modeWrites0) {
      ownCaption_.clear();
      layoutFresh_ = optionsFresh_ = captionsFresh_ = !faulted;
    }
    if (faulted && clicks) captionsFresh_ = false;
    if (Trace())
      std::fprintf(stderr, "step: %s%s -> %dx%d at %d,%d\n", stepName_.c_str(), faulted ? " (fault)" : "", kb_->Width(),
                   kb_->Height(), kb_->Left(), kb_->Top());
    if (clicked != nullptr && !nested_) CheckClickRule(s0, c0);
    // Every change of the state ends with a refresh of the look and the captions, and so does every
    // Shift or Caps click: without a fault on the way, they are fresh now.
    const bool modifierClick = clicked != nullptr && (clickedKind_ == Kind::ShiftKey || clickedKind_ == Kind::CapsKey);
    if (clicks && !faulted && (modifierClick || Now() != State{s0, c0})) captionsFresh_ = true;
    CheckAll(stepName_);
  }

  TSpeedButton* AnyButton(std::uint8_t pick) const {
    const int n = kb_->ComponentCount();
    return n == 0 ? nullptr : dynamic_cast<TSpeedButton*>(kb_->Components(pick % n));
  }

  // Remembers what the button is before the click: the click may replace it.
  TSpeedButton* ClickAny() {
    TSpeedButton* b = AnyButton(in_.ConsumeIntegral<std::uint8_t>());
    if (b == nullptr) return nullptr;
    stepName_ = "click of " + Describe(b);
    clickedKind_ = KindOf(b);
    Click(b);
    return b;
  }

  void Click(TSpeedButton* b) {
    ++clickDepth_;
    running_.push_back(
        {b, b == kb_->LeftShiftKey() || b == kb_->RightShiftKey() || b == kb_->CapsKey(), ExpectedOf(b)});
    struct Leave {
      int& depth;
      std::vector<Running>& running;
      ~Leave() {
        --depth;
        running.pop_back();
      }
    } leave{clickDepth_, running_};
    b->Click();
  }

  // A caption on one of the keys on show: from the list, or bytes of any kind.
  void SetSomeCaption() {
    const std::vector<TSpeedButton*> keys = CurrentKeys();
    if (keys.empty()) return;
    TSpeedButton* b = keys[in_.ConsumeIntegral<std::uint8_t>() % keys.size()];
    const std::string caption = in_.ConsumeBool()
                                    ? in_.ConsumeRandomLengthString(6)
                                    : kCaptions[in_.ConsumeIntegralInRange<std::size_t>(0, std::size(kCaptions) - 1)];
    stepName_ = "caption \"" + caption + "\" on " + Describe(b);
    b->SetCaption(caption);
    VELTO_CHECK(b->Caption() == caption, "a caption set reads back another");
    ownCaption_[b] = caption;
  }

  // The captions the key set gives the key at (row, col), or a named key; empty for none.
  std::vector<std::string> OwnCaptions(TSpeedButton* b) const {
    const Shape& shape = ShapeOf(kb_->KeyboardMode());
    for (int s = ksTab; s <= ksPlus; ++s)
      if (kb_->SlotKey(static_cast<TKeySlot>(s)) == b) return {kSlotCaption[s]};
    for (int r = 1; r <= 5; ++r)
      for (int c = 1; c <= shape.Row[r - 1]; ++c) {
        if (kb_->Keys(r, c) != b) continue;
        const auto at = static_cast<std::size_t>(c - 1);
        if (shape.Fixed != nullptr) return {(*shape.Fixed)[r - 1][at]};
        if (r == 1 && shape.FunctionRow) return {kFunctionRow[at]};
        return {(*shape.Plain)[r - 1][at], (*shape.Shifted)[r - 1][at]};
      }
    return {};
  }

  // By the keyboard's rules: in the set with a function row a caption naming Esc or F1 to F12
  // reports that key; Tab, Enter and Backspace are themselves; any other key types the first
  // character of its caption, cased a to z only unless the caption is one the key set gives that
  // very key (a country's letters then case as in Latin-1), and nothing (the range fault) for a
  // caption without one that fits in 16 bits.
  Expected ExpectedOf(TSpeedButton* b) const {
    Expected want;
    if (b->Parent() != kb_ || b == kb_->LeftShiftKey() || b == kb_->RightShiftKey() || b == kb_->CapsKey())
      return want;  // a replaced button clicks nothing; Shift and Caps are checked by their state
    const std::string& caption = b->Caption();
    if (ShapeOf(kb_->KeyboardMode()).FunctionRow)
      for (std::size_t i = 0; i < kFunctionRow.size(); ++i)
        if (caption == kFunctionRow[i]) {
          want.Special = static_cast<TSpecialKey>(skEscape + i);
          return want;
        }
    if (b == kb_->TabKey()) want.Special = skTab;
    if (b == kb_->EnterKey()) want.Special = skEnter;
    if (b == kb_->BackspaceKey()) want.Special = skBackspace;
    if (want.Special || caption.empty()) return want;
    std::size_t at = 0;
    const char32_t c = os::NextUtf8(caption, at);
    if (c > 0xFFFF) return want;
    want.Types = true;
    bool own = false;
    for (const std::string& mine : OwnCaptions(b)) own |= caption == mine;
    const bool latin = own || c < 0x80;
    want.Lower = static_cast<char16_t>(latin && LatinCapital(c) ? c + 0x20 : c);
    // A key set's small letter beyond ASCII (a Shift face, as Italian è shifts to é) types itself
    // alone; a car set's small ASCII letter types both its cases.
    want.Upper = static_cast<char16_t>(latin && (!own || c < 0x80) && LatinSmall(c) ? c - 0x20 : c);
    return want;
  }

  // The screen point of a button's middle, or of anywhere near the keyboard.
  bool PointOf(std::int64_t& x, std::int64_t& y) {
    if (in_.ConsumeBool()) {
      x = in_.ConsumeIntegralInRange(-20, 1620);
      y = in_.ConsumeIntegralInRange(-20, 1020);
      return true;
    }
    TSpeedButton* b = AnyButton(in_.ConsumeIntegral<std::uint8_t>());
    if (b == nullptr || b->Parent() != kb_) return false;
    x = std::int64_t{kb_->Left()} + b->Left() + b->Width() / 2;
    y = std::int64_t{kb_->Top()} + b->Top() + b->Height() / 2;
    return x > INT32_MIN && x < INT32_MAX && y > INT32_MIN && y < INT32_MAX;
  }

  void Tap() {
    std::int64_t x, y;
    if (!PointOf(x, y)) return;
    stepName_ = "tap at " + std::to_string(x) + "," + std::to_string(y);
    desk_.Click(static_cast<int>(x), static_cast<int>(y));
    Pump();
  }
  void Press() {
    std::int64_t x, y;
    if (!PointOf(x, y)) return;
    stepName_ = "press at " + std::to_string(x) + "," + std::to_string(y);
    desk_.MouseDown(static_cast<int>(x), static_cast<int>(y));
    Pump();
  }
  void Release() {
    std::int64_t x, y;
    if (!PointOf(x, y)) return;
    stepName_ = "release at " + std::to_string(x) + "," + std::to_string(y);
    if (in_.ConsumeBool()) desk_.MouseMove(static_cast<int>(x), static_cast<int>(y));
    desk_.MouseUp(static_cast<int>(x), static_cast<int>(y));
    Pump();
  }
  void Pump() {
    running_.push_back({});  // which key a dispatched tap clicks is the form's business
    struct Done {
      std::vector<Running>& running;
      ~Done() { running.pop_back(); }
    } done{running_};
    // A panel draws its bevel one frame per pixel of BevelWidth, as far as its size allows: with
    // both in the hundreds of millions one paint would take minutes. That is the cost of such a
    // bevel, not a fault; no paint then.
    const std::int64_t frames = std::min<std::int64_t>(kb_->BevelWidth(), std::min(kb_->Width(), kb_->Height()) / 2);
    if (frames > 100000) return;
    ++clickDepth_;  // what the form dispatches may click
    struct Leave {
      int& depth;
      ~Leave() { --depth; }
    } leave{clickDepth_};
    app_.ProcessMessages();
  }

  void WriteMode(TKbMode mode, bool fromHandler) {
    stepName_ = "KeyboardMode " + std::to_string(mode);
    ++modeWrites_;
    ownCaption_.clear();  // every key is new, with the key set's own caption
    try {
      kb_->SetKeyboardMode(mode);
    } catch (...) {
      // The rebuild stopped in its key build: options, captions and look were not applied.
      layoutFresh_ = optionsFresh_ = captionsFresh_ = false;
      throw;
    }
    layoutFresh_ = optionsFresh_ = captionsFresh_ = true;
    if (!fromHandler && clickDepth_ == 0) rebuiltOutsideClick_ = true;
  }

  void WriteOptions() {
    TOptions o;
    const std::uint32_t bits = in_.ConsumeIntegral<std::uint32_t>();
    for (int i = 0; i <= BoldShiftIndicator; ++i)
      if ((bits >> i) & 1u) o.Include(static_cast<TOptionItems>(i));
    kb_->SetOptions(o);
    VELTO_CHECK(kb_->Options() == o, "Options reads back another set");
    optionsFresh_ = true;
  }

  static int Ranged(FuzzedDataProvider& in) {
    switch (in.ConsumeIntegralInRange(0, 7)) {
      case 0:
      case 1:
      case 2:
      case 3: return in.ConsumeIntegralInRange(0, 2000);
      case 4: return in.ConsumeIntegralInRange(-50, 50);
      case 5: return in.ConsumeIntegralInRange(-100000, 0);
      case 6: return in.ConsumeIntegralInRange(1 << 28, INT32_MAX);
      default: return in.ConsumeIntegral<std::int32_t>();
    }
  }

  static int Inset(FuzzedDataProvider& in, int least) {
    return in.ConsumeBool() ? in.ConsumeIntegralInRange(1 << 28, INT32_MAX)
                            : in.ConsumeIntegralInRange(least, INT32_MAX);
  }

  void SetSize(int left, int top, int w, int h) {
    stepName_ = "bounds " + std::to_string(left) + "," + std::to_string(top) + " " + std::to_string(w) + "x" +
                std::to_string(h);
    const bool resized = w != kb_->Width() || h != kb_->Height();
    try {
      kb_->SetBounds(left, top, w, h);
    } catch (...) {
      layoutFresh_ = false;
      throw;
    }
    if (resized) layoutFresh_ = true;
  }

  void WriteBounds() {
    const int left = in_.ConsumeIntegralInRange(-2000, 2000);
    const int top = in_.ConsumeIntegralInRange(-2000, 2000);
    const int w = Ranged(in_);
    const int h = Ranged(in_);
    SetSize(left, top, w, h);
  }

  void WriteInsets() {
    const Area before = AreaOf();
    switch (in_.ConsumeIntegralInRange(0, 3)) {
      case 0: kb_->SetBevelInner(static_cast<gui::TBevelCut>(in_.ConsumeIntegralInRange(0, 3))); break;
      case 1: kb_->SetBevelOuter(static_cast<gui::TBevelCut>(in_.ConsumeIntegralInRange(0, 3))); break;
      // Each within its own domain: a bevel is at least 1 wide, a border 0 or more.
      case 2: kb_->SetBevelWidth(in_.ConsumeBool() ? in_.ConsumeIntegralInRange(1, 12) : Inset(in_, 1)); break;
      default: kb_->SetBorderWidth(in_.ConsumeBool() ? in_.ConsumeIntegralInRange(0, 12) : Inset(in_, 0)); break;
    }
    // The new insets count from the next layout pass on.
    const Area after = AreaOf();
    if (before.X0 != after.X0 || before.Y0 != after.Y0 || before.W != after.W || before.H != after.H)
      layoutFresh_ = false;
  }

  void Link() {
    switch (in_.ConsumeIntegralInRange(0, 2)) {
      case 0:
        if (sink_ == nullptr) sink_ = gui::TComponent::Make<Sink>(form_);
        kb_->SetLinkedControl(sink_);
        break;
      case 1: kb_->SetLinkedControl(nullptr); break;
      default: FreeSink(); break;
    }
  }

  void FreeSink() {
    if (sink_ == nullptr) return;
    Sink* gone = sink_;
    sink_ = nullptr;
    gone->Free();
    VELTO_CHECK(kb_->LinkedControl() != gone, "the keyboard still names a destroyed linked control");
  }

  // ---- Handlers ----

  void ChooseHandler() {
    const int ev = in_.ConsumeIntegralInRange(0, kEvents - 1);
    behaviour_[ev] = static_cast<Behaviour>(in_.ConsumeIntegralInRange(0, kBehaviours - 1));
    param_[ev] = in_.ConsumeIntegral<std::uint8_t>();
    stepName_ = "handler of event " + std::to_string(ev) + " := behaviour " +
                std::to_string(static_cast<int>(behaviour_[ev])) + " (" + std::to_string(param_[ev]) + ")";
    InstallHandlers();
  }

  void InstallHandlers() {
    auto empty = [this](Event e) { return behaviour_[e] == Behaviour::Empty; };
    kb_->OnKey = empty(evKey) ? keyboard::TKeyEvent() : [this](gui::TObject* s, char16_t c) {
      SawKey(s, c);
      Act(evKey);
    };
    kb_->OnSpecialKey = empty(evSpecial) ? keyboard::TSpecialKeyEvent() : [this](gui::TObject* s, TSpecialKey k) {
      SawSpecial(s, k);
      Act(evSpecial);
    };
    kb_->OnShiftStateChange = empty(evShift) ? keyboard::TShiftStateChange() : [this](gui::TObject* s, bool on) {
      SawShift(s, on);
      Act(evShift);
    };
    kb_->OnCapsStateChange = empty(evCaps) ? keyboard::TCapsStateChange() : [this](gui::TObject* s, bool on) {
      SawCaps(s, on);
      Act(evCaps);
    };
    kb_->OnResize = empty(evResize) ? gui::TNotifyEvent() : [this](gui::TObject* s) {
      VELTO_CHECK(s == kb_, "OnResize from another sender");
      // The layout pass after the notification is skipped; a key build that ran it is caught in
      // WriteMode.
      if (behaviour_[evResize] == Behaviour::ThrowFault || behaviour_[evResize] == Behaviour::ThrowOther)
        layoutFresh_ = false;
      Act(evResize);
    };
    // Every change of the modifier state is seen only while all three state events are watched.
    observing_ = !empty(evSpecial) && !empty(evShift) && !empty(evCaps);
    model_ = {kb_->ShiftOn(), kb_->CapsOn()};
  }

  void Act(Event e) {
    const std::uint8_t p = param_[e];
    if (Trace())
      std::fprintf(stderr, "  handler of event %d: behaviour %d (%d), state %s\n", e, static_cast<int>(behaviour_[e]),
                   p, Text(Now()).c_str());
    switch (behaviour_[e]) {
      case Behaviour::Observe:
      case Behaviour::Empty: return;
      case Behaviour::ThrowFault:
        if (e != evResize) captionsFresh_ = false;
        throw rtl::ERangeError();
      case Behaviour::ThrowOther:
        if (e != evResize) captionsFresh_ = false;
        throw HandlerFault();
      case Behaviour::SwitchMode:
        if (switching_) return;  // one switch from inside another is plenty
        {
          switching_ = true;
          struct Leave {
            bool& flag;
            ~Leave() { flag = false; }
          } leave{switching_};
          WriteMode(static_cast<TKbMode>(p % kModes), true);
        }
        return;
      case Behaviour::ClickOther:
        if (clickDepth_ >= 3 || e == evResize) return;
        if (TSpeedButton* b = AnyButton(p)) {
          nested_ = true;
          Click(b);
        }
        return;
      case Behaviour::Resize:
        if (resizing_) return;
        {
          resizing_ = true;
          struct Leave {
            bool& flag;
            ~Leave() { flag = false; }
          } leave{resizing_};
          SetSize(kb_->Left(), kb_->Top(), 40 + p * 7, 20 + p * 3);
        }
        return;
      case Behaviour::FreeLinked: FreeSink(); return;
    }
  }

  // ---- What the events tell ----

  struct State {
    bool Shift = false, Caps = false;
    friend bool operator==(const State&, const State&) = default;
  };
  State Now() const { return {kb_->ShiftOn(), kb_->CapsOn()}; }
  static std::string Text(State s) {
    return std::string("(shift ") + (s.Shift ? "on" : "off") + ", caps " + (s.Caps ? "on" : "off") + ")";
  }
  void ExpectState(State want, const char* event) {
    VELTO_CHECK(Now() == want, std::string(event) + " in " + stepName_ + ": state " + Text(Now()) + ", by the rules " +
                                   Text(want) + " (from " + Text(model_) + ")");
  }

  void SawKey(gui::TObject* s, char16_t c) {
    VELTO_CHECK(s == kb_, "OnKey from another sender");
    if (observing_) ExpectState(model_, "OnKey");
    const bool shifted = kb_->ShiftOn() != kb_->CapsOn();
    bool upper = shifted;
    if (kb_->CharCase() != gui::TEditCharCase::ecNormal) upper = kb_->CharCase() == gui::TEditCharCase::ecUpperCase;
    if (!running_.empty() && running_.back().Key != nullptr) {
      // Nothing of the click ran before OnKey: the key, its caption and the state are as it began.
      const Expected& want = running_.back().Want;
      VELTO_CHECK(want.Types, "OnKey " + Hex(c) + " from a key whose caption types nothing, in " + stepName_);
      const char16_t typed = upper ? want.Upper : want.Lower;
      VELTO_CHECK(c == typed, "OnKey " + Hex(c) + " where the caption types " + Hex(typed) + " with " + Text(Now()) +
                                  " and CharCase " + std::to_string(static_cast<int>(kb_->CharCase())) + ", in " +
                                  stepName_);
    }
    if (!ownCaption_.empty()) return;  // a caption of our own may type anything
    // The key sets' own captions: their letters case as in Latin-1.
    VELTO_CHECK(!(LatinSmall(c) && upper && !OnAShiftFace(c)) && !(LatinCapital(c) && !upper),
                "letter " + Hex(c) + " against the shift and caps state " + Text(Now()));
    if (IsPad(kb_->KeyboardMode()))
      VELTO_CHECK(c < 0x80 && ShapeOf(kb_->KeyboardMode()).PadChars.find(static_cast<char>(c)) != std::string::npos,
                  "pad key typed " + Hex(c));
  }

  void SawSpecial(gui::TObject* s, TSpecialKey k) {
    VELTO_CHECK(s == kb_, "OnSpecialKey from another sender");
    VELTO_CHECK(k <= skF12, "OnSpecialKey out of range: " + std::to_string(k));
    if (!running_.empty() && running_.back().Key != nullptr && !running_.back().Modifier) {
      const Expected& want = running_.back().Want;
      VELTO_CHECK(want.Special == k, "OnSpecialKey " + std::to_string(k) + " from a key whose caption says " +
                                         (want.Special ? std::to_string(*want.Special) : "none") + ", in " + stepName_);
    }
    const TKbMode m = kb_->KeyboardMode();
    if (k == skTab || k == skCaps || k == skLeftShift || k == skRightShift)
      VELTO_CHECK(!IsPad(m), "OnSpecialKey " + std::to_string(k) + " in a pad mode");
    if (k >= skEscape) VELTO_CHECK(ShapeOf(m).FunctionRow, "function key in a set without a function row");
    if (!observing_) return;
    if (k == skLeftShift || k == skRightShift) {
      ExpectState({!model_.Shift, model_.Caps}, "OnSpecialKey(shift)");
    } else if (k == skCaps) {
      ExpectState({false, !model_.Caps}, "OnSpecialKey(caps)");
    } else {
      ExpectState(model_, "OnSpecialKey");
    }
    model_ = Now();
  }

  void SawCaps(gui::TObject* s, bool on) {
    VELTO_CHECK(s == kb_, "OnCapsStateChange from another sender");
    VELTO_CHECK(on == kb_->CapsOn(), "OnCapsStateChange carries another value than the state");
    if (observing_) ExpectState(model_, "OnCapsStateChange");
  }

  void SawShift(gui::TObject* s, bool on) {
    VELTO_CHECK(s == kb_, "OnShiftStateChange from another sender");
    // A Caps click announces "shift off" as such; a click run from one of its handlers may have
    // latched shift again by then. Every other announcement carries the state.
    VELTO_CHECK(on == kb_->ShiftOn() || (nested_ && !on), "OnShiftStateChange carries another value than the state");
    if (!observing_ || Now() == model_) return;
    // The one change not announced before: the release of a latched shift after a key, which comes
    // only in the alphanumeric modes and after the look and captions were refreshed.
    ExpectState({false, model_.Caps}, "OnShiftStateChange(release)");
    VELTO_CHECK(model_.Shift, "release without a latched shift");
    VELTO_CHECK(!IsPad(kb_->KeyboardMode()), "shift released in a pad mode");
    model_ = Now();
    captionsFresh_ = true;
    CheckCaptionsAndLook("release");
  }

  // ---- The rule of one plain click, when no other click ran inside it ----

  Kind KindOf(TSpeedButton* b) const {
    if (b == kb_->LeftShiftKey() || b == kb_->RightShiftKey()) return Kind::ShiftKey;
    if (b == kb_->CapsKey()) return Kind::CapsKey;
    return b->Parent() == nullptr ? Kind::Retired : Kind::Other;
  }

  void CheckClickRule(bool s0, bool c0) {
    const State now = Now(), before{s0, c0};
    switch (clickedKind_) {
      case Kind::ShiftKey: ExpectState({!s0, c0}, "after a Shift click"); break;
      case Kind::CapsKey: ExpectState({false, !c0}, "after a Caps click"); break;
      case Kind::Retired: ExpectState(before, "after a click of a replaced button"); break;
      case Kind::Other:
        VELTO_CHECK(now.Caps == c0, "a key click changed caps");
        VELTO_CHECK(!now.Shift || (s0 && IsPad(kb_->KeyboardMode())),
                    "shift still latched after a key click in " + std::to_string(kb_->KeyboardMode()));
        break;
    }
  }

  // ---- Invariants ----

  struct Area {
    std::int64_t X0 = 0, Y0 = 0, W = 0, H = 0;
  };
  Area AreaOf() const {
    const std::int64_t bw = kb_->BevelWidth();
    const std::int64_t m =
        (kb_->BevelInner() != gui::TBevelCut::bvNone ? bw : 0) + (kb_->BevelOuter() != gui::TBevelCut::bvNone ? bw : 0);
    const std::int64_t b = kb_->BorderWidth();
    return {b + m, m + b, std::int64_t{kb_->Width()} - 2 * m - 2 * b, std::int64_t{kb_->Height()} - 2 * m - 2 * b};
  }

  std::string Describe(const TSpeedButton* b) const {
    for (int s = ksTab; s <= ksPlus; ++s)
      if (kb_->SlotKey(static_cast<TKeySlot>(s)) == b) return std::string("slot ") + kSlotCaption[s];
    for (int r = 1; r <= 5; ++r)
      for (int c = 1; c <= 20; ++c)
        if (kb_->Keys(r, c) == b)
          return "key " + std::to_string(r) + "," + std::to_string(c) + " \"" + b->Caption() + "\"";
    return "a replaced button";
  }

  std::vector<TSpeedButton*> CurrentKeys() const {
    std::vector<TSpeedButton*> keys;
    for (int s = ksTab; s <= ksPlus; ++s)
      if (TSpeedButton* b = kb_->SlotKey(static_cast<TKeySlot>(s))) keys.push_back(b);
    for (int r = 1; r <= 5; ++r)
      for (int c = 1; c <= 20; ++c)
        if (TSpeedButton* b = kb_->Keys(r, c)) keys.push_back(b);
    return keys;
  }

  void CheckAll(const std::string& after) {
    const TKbMode mode = kb_->KeyboardMode();
    VELTO_CHECK(mode < kModes, "KeyboardMode out of range");
    const Shape& shape = kShapes[mode];
    const std::string where = " after " + after + " in mode " + std::to_string(mode);

    // The slots hold exactly the key set of the mode.
    for (int s = ksTab; s <= ksPlus; ++s) {
      bool want = false;
      for (TKeySlot x : shape.Slots) want |= x == s;
      VELTO_CHECK((kb_->SlotKey(static_cast<TKeySlot>(s)) != nullptr) == want,
                  std::string("slot ") + kSlotCaption[s] + (want ? " empty" : " filled") + where);
    }
    for (int r = 1; r <= 5; ++r)
      for (int c = 1; c <= 20; ++c)
        VELTO_CHECK((kb_->Keys(r, c) != nullptr) == (c <= shape.Row[r - 1]),
                    "grid slot " + std::to_string(r) + "," + std::to_string(c) + " wrong" + where);
    const std::vector<TSpeedButton*> keys = CurrentKeys();
    VELTO_CHECK(static_cast<int>(keys.size()) == shape.Total, "button count" + where);
    VELTO_CHECK(kb_->ControlCount() == shape.Total,
                "the keyboard shows " + std::to_string(kb_->ControlCount()) + " controls" + where);
    for (TSpeedButton* b : keys) {
      VELTO_CHECK(b->Owner() == kb_ && b->Parent() == kb_, "a key button that is not the keyboard's own" + where);
      VELTO_CHECK(static_cast<bool>(b->OnClick), "a key button without a click handler" + where);
    }
    // Sorted, a button in two slots shows as two equal neighbours.
    std::vector<TSpeedButton*> sorted = keys;
    std::sort(sorted.begin(), sorted.end());
    VELTO_CHECK(std::adjacent_find(sorted.begin(), sorted.end()) == sorted.end(), "one button in two slots" + where);
    // Everything else the keyboard owns is a replaced button: off the keyboard, hidden and inert.
    // The keys are its own and distinct, so when it owns as many as there are keys it owns nothing
    // else.
    int retired = 0;
    for (int i = 0; kb_->ComponentCount() != shape.Total && i < kb_->ComponentCount(); ++i) {
      gui::TComponent* c = kb_->Components(i);
      VELTO_CHECK(typeid(*c) == typeid(TKeyButton), "the keyboard owns something that is not a key button");
      auto* b = static_cast<TKeyButton*>(c);
      if (b->Parent() == kb_) continue;
      ++retired;
      VELTO_CHECK(b->Parent() == nullptr && !b->Visible() && !b->OnClick, "a replaced button is still live" + where);
    }
    VELTO_CHECK(kb_->ComponentCount() == shape.Total + retired, "owned buttons not accounted for" + where);
    if (rebuiltOutsideClick_) VELTO_CHECK(retired == 0, "replaced buttons outlive a rebuild outside any click" + where);

    // The modifier state moves only by the rules.
    if (observing_) ExpectState(model_, "at the end of the step");
    model_ = Now();

    // Fixed captions, but where we gave a key one of our own.
    for (TKeySlot s : shape.Slots)
      VELTO_CHECK(ShowsOurs(kb_->SlotKey(s)) || kb_->SlotKey(s)->Caption() == kSlotCaption[s],
                  std::string("caption of ") + kSlotCaption[s] + where);
    if (shape.Fixed != nullptr) {
      const Rows& rows = *shape.Fixed;
      for (std::size_t r = 0; r < rows.size(); ++r)
        for (std::size_t c = 0; c < rows[r].size(); ++c) {
          TSpeedButton* b = kb_->Keys(static_cast<int>(r + 1), static_cast<int>(c + 1));
          VELTO_CHECK(ShowsOurs(b) || b->Caption() == rows[r][c], "pad caption" + where);
        }
    }
    if (captionsFresh_) CheckCaptionsAndLook(after);

    if (optionsFresh_) {
      const TOptions o = kb_->Options();
      for (TSpeedButton* b : keys) VELTO_CHECK(b->Flat() == kb_->FlatKeys(), "Flat not applied" + where);
      for (TKeySlot s : shape.Slots) {
        TSpeedButton* b = kb_->SlotKey(s);
        const bool disabled = kDisableBit[s] >= 0 && o.Contains(static_cast<TOptionItems>(kDisableBit[s]));
        const bool hidden = kHideBit[s] >= 0 && o.Contains(static_cast<TOptionItems>(kHideBit[s]));
        VELTO_CHECK(b->Enabled() == !disabled && b->Visible() == !hidden,
                    std::string("options not applied to ") + kSlotCaption[s] + where);
      }
      for (int r = 1; r <= 5; ++r)
        for (int c = 1; c <= shape.Row[r - 1]; ++c) {
          TSpeedButton* b = kb_->Keys(r, c);
          const bool esc = shape.FunctionRow && r == 1 && c == 1;
          const bool disabled = esc && o.Contains(DisableEscape), hidden = esc && o.Contains(HideEscape);
          VELTO_CHECK(b->Enabled() == !disabled && b->Visible() == !hidden, "a grid key greyed or hidden" + where);
        }
    }

    // No key with an extent lies outside the key area, and none overlaps another.
    if (layoutFresh_) {
      const Area a = AreaOf();
      solid_.clear();
      for (TSpeedButton* b : keys) {
        if (b->Width() <= 0 || b->Height() <= 0) continue;
        const std::int64_t l = b->Left(), t = b->Top(), r = l + b->Width(), btm = t + b->Height();
        VELTO_CHECK(l >= a.X0 && t >= a.Y0 && r <= a.X0 + a.W && btm <= a.Y0 + a.H,
                    Describe(b) + " at " + std::to_string(l) + "," + std::to_string(t) + " " + std::to_string(r - l) +
                        "x" + std::to_string(btm - t) + " outside the key area " + std::to_string(a.X0) + "," +
                        std::to_string(a.Y0) + " " + std::to_string(a.W) + "x" + std::to_string(a.H) + where);
        solid_.push_back({l, t, r, btm, b});
      }
      // A sweep from left to right: each key meets only the keys that start before it ends, which
      // in a keyboard are the few of its column, not all of them.
      std::sort(solid_.begin(), solid_.end(), [](const Extent& p, const Extent& q) { return p.L < q.L; });
      for (std::size_t i = 0; i < solid_.size(); ++i)
        for (std::size_t j = i + 1; j < solid_.size() && solid_[j].L < solid_[i].R; ++j) {
          const Extent &p = solid_[i], &q = solid_[j];
          VELTO_CHECK(p.B <= q.T || q.B <= p.T, Describe(p.Key) + " overlaps " + Describe(q.Key) + where);
        }
    }

    if (sink_ == nullptr) VELTO_CHECK(kb_->LinkedControl() == nullptr, "linked control outlived" + where);
  }

  // The key still shows the caption we gave it: the key set has not given it its own back.
  bool ShowsOurs(const TSpeedButton* b) const {
    const auto it = ownCaption_.find(b);
    return it != ownCaption_.end() && it->second == b->Caption();
  }

  void CheckCaptionsAndLook(const std::string& after) {
    const Shape& shape = ShapeOf(kb_->KeyboardMode());
    if (!shape.Typewriter) return;
    const std::string where = " after " + after;
    for (int r = shape.FunctionRow ? 2 : 1; r <= 5; ++r)
      for (std::size_t c = 0; c < (*shape.Plain)[r - 1].size(); ++c) {
        const std::string& plain = (*shape.Plain)[r - 1][c];
        std::size_t at = 0;
        // A letter that Shift turns into something else keeps its face under Caps; the large sets
        // write their letters small until shifted.
        const char32_t first = os::NextUtf8(plain, at);
        const std::string& up = (*shape.Shifted)[r - 1][c];
        std::size_t upAt = 0;
        const bool letter =
            (LatinCapital(first) && up == plain) || (LatinSmall(first) && at == plain.size() && !up.empty() &&
                                                     os::NextUtf8(up, upAt) == first - 0x20 && upAt == up.size());
        const bool shifted = shape.CapsLettersOnly && !letter ? kb_->ShiftOn() : kb_->ShiftOn() != kb_->CapsOn();
        const std::string& want = shifted ? (*shape.Shifted)[r - 1][c] : plain;
        TSpeedButton* b = kb_->Keys(r, static_cast<int>(c + 1));
        const std::string& got = b->Caption();
        VELTO_CHECK(ShowsOurs(b) || got == want, "key " + std::to_string(r) + "," + std::to_string(c + 1) +
                                                     " reads \"" + got + "\" with " + Text(Now()) + where);
      }
    if (shape.FunctionRow)
      for (std::size_t c = 0; c < kFunctionRow.size(); ++c)
        VELTO_CHECK(ShowsOurs(kb_->Keys(1, static_cast<int>(c + 1))) ||
                        kb_->Keys(1, static_cast<int>(c + 1))->Caption() == kFunctionRow[c],
                    "function row caption" + where);
    // Highlighted keys have a font of their own; plain ones follow the keyboard's.
    auto look = [&](TSpeedButton* b, bool on, const char* name) {
      if (b == nullptr) return;  // a set without that key
      VELTO_CHECK(b->ParentFont() == !on,
                  std::string(name) + (on ? " not highlighted" : " not plain") + " with " + Text(Now()) + where);
      if (!on)
        VELTO_CHECK(b->Font().SameAs(kb_->Font()), std::string(name) + " plain but not in the keyboard's font" + where);
    };
    look(kb_->LeftShiftKey(), kb_->ShiftOn(), "left Shift");
    look(kb_->RightShiftKey(), kb_->ShiftOn(), "right Shift");
    look(kb_->CapsKey(), kb_->CapsOn(), "Caps");
  }

  struct Extent {
    std::int64_t L, T, R, B;
    TSpeedButton* Key;
  };
  std::vector<Extent> solid_;  // kept, so that each step does not allocate it anew

  FuzzedDataProvider& in_;
  sim::SimDesktop desk_;  // first made, last gone: everything below talks to it
  gui::TApplication app_;
  HostForm* form_ = nullptr;
  TKeyboard* kb_ = nullptr;
  Sink* sink_ = nullptr;

  std::array<Behaviour, kEvents> behaviour_{};
  std::array<std::uint8_t, kEvents> param_{};
  bool observing_ = true;
  State model_;

  std::string stepName_;
  std::vector<Running> running_;  // the clicks under way, innermost last
  std::map<const TSpeedButton*, std::string> ownCaption_;  // captions we gave keys since the last rebuild
  Kind clickedKind_ = Kind::Other;  // of the button a direct click took, before it ran
  int clickDepth_ = 0;
  int modeWrites_ = 0;  // KeyboardMode writes of ours, to tell them from a page key's
  bool nested_ = false;
  bool switching_ = false;
  bool resizing_ = false;
  bool faultInDispatch_ = false;
  bool rebuiltOutsideClick_ = false;
  bool captionsFresh_ = true;  // captions and modifier look as the state has them
  bool optionsFresh_ = true;
  bool layoutFresh_ = true;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  Harness h(in);
  h.Run();
  return 0;
}
