// Long presses: a letter key held for the accent delay shows its other forms in a row of keys; the
// lift types the form under the finger, the plain letter on the held key, nothing anywhere else.
// On the keyboard alone in virtual time, and on the overlay with real presses, slides and lifts
// into ANSI windows on two code pages and into a window registered wide.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "keyboard/Accents.h"
#include "keyboard/KeyTables.h"
#include "os/Unicode.h"
#include "tests/unit/OverlayFixture.h"
#include "tests/unit/keyboard_fixture.h"

namespace velto_test {
namespace {

using keyboard::TKeyboard;
using keyboard::TKeyButton;
using keyboard_test::KeyboardTest;
using Log = std::vector<std::string>;

std::string Utf8(char16_t c) { return os::Utf8Of(std::u16string(1, c)); }

// ---- Where the row goes ----

TEST(AccentRow, AboveTheHeldKeyShiftedLeftAtTheRightEdgeAndBelowWithoutRoomAbove) {
  struct Row {
    const char* Name;
    int Left, Top, Width, Height, Count, Board;
    keyboard::TAccentRowPlace Want;
  } rows[] = {
      {"room everywhere: directly above", 102, 112, 51, 56, 8, 750, {102, 56}},
      {"the row ends on the right edge: stays", 342, 56, 51, 56, 8, 750, {342, 0}},
      {"one pixel past the right edge: one pixel left", 343, 56, 51, 56, 8, 750, {342, 0}},
      {"the last key on the right: shifted as far as needed", 688, 56, 51, 56, 8, 750, {342, 0}},
      {"a single form on the right edge: above", 699, 56, 51, 56, 1, 750, {699, 0}},
      {"on the left edge: above, running right", 0, 112, 51, 56, 3, 750, {0, 56}},
      {"exactly room above", 0, 56, 51, 56, 3, 750, {0, 0}},
      {"one pixel short of room above: below", 0, 55, 51, 56, 3, 750, {0, 111}},
      {"in the top row: below", 0, 0, 51, 56, 8, 750, {0, 56}},
      {"wider than the keyboard: from its left edge", 200, 112, 51, 56, 8, 300, {0, 56}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.Name);
    const keyboard::TAccentRowPlace got = keyboard::AccentRowPlace(r.Left, r.Top, r.Width, r.Height, r.Count, r.Board);
    EXPECT_EQ(got.Left, r.Want.Left);
    EXPECT_EQ(got.Top, r.Want.Top);
  }
}

TEST(AccentForms, TheLettersAndTheirFormsInOrderWithTheirCapitals) {
  const struct {
    char16_t Letter;
    const char* Lower;
    const char* Upper;
  } rows[] = {
      {u'a', "àáâäæãåā", "ÀÁÂÄÆÃÅĀ"},
      {u'c', "çćč", "ÇĆČ"},
      {u'e', "éèêëēėę", "ÉÈÊËĒĖĘ"},
      {u'i', "îïíìįī", "ÎÏÍÌĮĪ"},
      {u'l', "ł", "Ł"},
      {u'n', "ñń", "ÑŃ"},
      {u'o', "ôöòóœøōõ", "ÔÖÒÓŒØŌÕ"},
      {u's', "ßśš", "ßŚŠ"},
      {u'u', "ûùüúū", "ÛÙÜÚŪ"},
      {u'y', "ÿý", "ŸÝ"},
      {u'z', "žźż", "ŽŹŻ"},
  };
  int letters = 0;
  for (char16_t c = u'a'; c <= u'z'; ++c) letters += keyboard::AccentFormsOf(c).empty() ? 0 : 1;
  EXPECT_EQ(letters, 11);
  for (const auto& r : rows) {
    std::string lower, upper, lowerChars, upperChars;
    for (const keyboard::TAccentForm& f : keyboard::AccentFormsOf(r.Letter)) {
      lower += f.Lower;
      upper += f.Upper;
      lowerChars += Utf8(f.LowerChar);
      upperChars += Utf8(f.UpperChar);
    }
    EXPECT_EQ(lower, r.Lower);
    EXPECT_EQ(upper, r.Upper);
    EXPECT_EQ(lowerChars, r.Lower) << "each caption types itself";
    EXPECT_EQ(upperChars, r.Upper);
  }
  for (char16_t c : {u'A', u'b', u'1', u' ', u'é', u'ä'}) EXPECT_TRUE(keyboard::AccentFormsOf(c).empty());
}

// ---- The keyboard alone, in virtual time ----

class KeyboardAccents : public KeyboardTest {
 protected:
  KeyboardAccents() {
    kb->SetOptions({keyboard::HideTab});
    kb->SetAccentDelay(500);
    kb->OnKey = [this](gui::TObject*, char16_t c) { log.push_back("key " + Utf8(c)); };
    kb->OnShiftStateChange = [this](gui::TObject*, bool on) { log.push_back(on ? "shift on" : "shift off"); };
  }
  void Wait(std::uint64_t ms) {
    const std::uint64_t end = desk.Now() + ms;
    for (;;) {
      os::MSG m;
      while (desk.PeekMessageA(&m, true)) desk.DispatchMessageA(&m);
      if (desk.Now() >= end) return;
      desk.Sleep(1);
    }
  }
  // The key showing this caption; every grid key and slot looked at.
  TKeyButton* KeyShowing(const std::string& caption) const {
    for (int row = 1; row <= TKeyboard::TKeyGrid::RowCount; ++row)
      for (int col = 1; col <= TKeyboard::TKeyGrid::ColCount; ++col)
        if (TKeyButton* key = kb->Keys(row, col); key != nullptr && key->Caption() == caption) return key;
    return nullptr;
  }
  // The finger, in the keyboard's coordinates, as the form routes it to the held key.
  void Press(TKeyButton* key) {
    held = key;
    held->MouseDown(key->Width() / 2, key->Height() / 2);
  }
  void Slide(int x, int y) { held->MouseMove(x - held->Left(), y - held->Top()); }
  void Lift(int x, int y) { held->MouseUp(x - held->Left(), y - held->Top()); }
  static std::pair<int, int> MiddleOf(const gui::TControl* c) {
    return {c->Left() + c->Width() / 2, c->Top() + c->Height() / 2};
  }
  std::string RowCaptions() const {
    std::string out;
    for (const gui::TSpeedButton* b : kb->AccentKeys()) out += (out.empty() ? "" : " ") + b->Caption();
    return out;
  }

  TKeyButton* held = nullptr;
  Log log;
};

TEST_F(KeyboardAccents, TheRowShowsAtTheDelayAboveTheHeldKeyEachKeyItsSize) {
  struct Row {
    const char* Caption;
    int Count;
    int Left, Top;  // of the first form key
  } rows[] = {
      {"A", 8, 102, 56},  // row 4, column 1: above, to the right
      {"E", 7, 178, 0},  // row 3, column 3: in the number row's place
      {"O", 8, 342, 0},  // row 3, column 9: shifted left to the keyboard's right edge
      {"L", 1, 510, 56},  // row 4, column 9
      {"Z", 3, 128, 112},  // row 5, column 1
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.Caption);
    log.clear();
    TKeyButton* key = KeyShowing(r.Caption);
    ASSERT_NE(key, nullptr);
    Press(key);
    Wait(499);
    EXPECT_TRUE(kb->AccentKeys().empty()) << "not before the delay";
    Wait(1);
    ASSERT_EQ(kb->AccentKeys().size(), static_cast<std::size_t>(r.Count));
    int left = r.Left;
    for (const gui::TSpeedButton* b : kb->AccentKeys()) {
      EXPECT_EQ(b->BoundsRect(), (os::RECT{left, r.Top, left + key->Width(), r.Top + key->Height()}));
      EXPECT_LE(b->Left() + b->Width(), kb->Width());
      left += key->Width();
    }
    Lift(-100, -100);
    EXPECT_TRUE(kb->AccentKeys().empty());
    EXPECT_EQ(log, Log{});
  }
}

TEST_F(KeyboardAccents, AKeyInTheTopRowShowsItsRowBelow) {
  TKeyButton* key = kb->Keys(2, 5);  // the 4 of the number row, given a letter by a program
  key->SetCaption("A");
  Press(key);
  Wait(500);
  ASSERT_EQ(kb->AccentKeys().size(), 8u);
  EXPECT_EQ(kb->AccentKeys()[0]->Top(), key->Top() + key->Height());
  EXPECT_EQ(kb->AccentKeys()[0]->Left(), key->Left());
  auto [x, y] = MiddleOf(kb->AccentKeys()[1]);
  Lift(x, y);
  EXPECT_EQ(log, Log{"key á"});
}

TEST_F(KeyboardAccents, TheLiftTypesTheFormUnderTheFingerThePlainLetterOnTheKeyAndNothingElsewhere) {
  struct Row {
    const char* Name;
    std::function<void()> Gesture;  // after the press of E
    Log Want;
  } rows[] = {
      {"the first form",
       [this] {
         Wait(500);
         auto [x, y] = MiddleOf(kb->AccentKeys()[0]);
         Slide(x, y);
         Lift(x, y);
       },
       {"key é"}},
      {"the last form, at its top-left pixel",
       [this] {
         Wait(500);
         const gui::TControl* last = kb->AccentKeys().back();
         Slide(last->Left(), last->Top());
         Lift(last->Left(), last->Top());
       },
       {"key ę"}},
      {"past the last form's right edge",
       [this] {
         Wait(500);
         const gui::TControl* last = kb->AccentKeys().back();
         Lift(last->Left() + last->Width(), last->Top());
       },
       {}},
      {"on the held key",
       [this] {
         Wait(800);
         auto [x, y] = MiddleOf(held);
         Lift(x, y);
       },
       {"key e"}},
      {"onto a form and back onto the held key",
       [this] {
         Wait(500);
         auto [fx, fy] = MiddleOf(kb->AccentKeys()[2]);
         Slide(fx, fy);
         auto [x, y] = MiddleOf(held);
         Slide(x, y);
         Lift(x, y);
       },
       {"key e"}},
      {"on another key",
       [this] {
         Wait(500);
         auto [x, y] = MiddleOf(KeyShowing("M"));
         Slide(x, y);
         Lift(x, y);
       },
       {}},
      {"outside the keyboard",
       [this] {
         Wait(500);
         Lift(2000, -300);
       },
       {}},
      {"before the delay: a tap",
       [this] {
         Wait(499);
         auto [x, y] = MiddleOf(held);
         Lift(x, y);
       },
       {"key e"}},
      {"slid off before the delay: no row, nothing typed",
       [this] {
         auto [x, y] = MiddleOf(KeyShowing("M"));
         Slide(x, y);
         Wait(1000);
         EXPECT_TRUE(kb->AccentKeys().empty());
         auto [hx, hy] = MiddleOf(held);
         Slide(hx, hy);
         Lift(hx, hy);  // back on the key: a tap of it
       },
       {"key e"}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.Name);
    log.clear();
    Press(KeyShowing("E"));
    r.Gesture();
    EXPECT_EQ(log, r.Want);
    EXPECT_TRUE(kb->AccentKeys().empty()) << "the row goes with the lift";
    Wait(1000);
    EXPECT_EQ(log, r.Want) << "and nothing comes later";
  }
}

TEST_F(KeyboardAccents, TheFormUnderTheFingerIsDrawnPressed) {
  Press(KeyShowing("U"));
  Wait(500);
  const std::vector<gui::TSpeedButton*> forms = kb->AccentKeys();
  auto pressed = [&] {
    std::string out;
    for (const gui::TSpeedButton* b : forms) out += b->Pressed() ? '#' : '.';
    return out + (held->Pressed() ? " held down" : " held up");
  };
  EXPECT_EQ(pressed(), "..... held down");
  auto [x, y] = MiddleOf(forms[3]);
  Slide(x, y);
  EXPECT_EQ(pressed(), "...#. held up");
  std::tie(x, y) = MiddleOf(forms[0]);
  Slide(x, y);
  EXPECT_EQ(pressed(), "#.... held up");
  Lift(x, y);
  EXPECT_EQ(log, Log{"key û"});
}

TEST_F(KeyboardAccents, ShiftAndCapsGiveTheCapitalsAndALongPressUsesUpAShift) {
  struct Row {
    const char* Name;
    std::function<void(TKeyboard&)> Setup;
    const char* Letter;
    int Form;
    const char* Shown;  // the row's captions
    Log Want;
  } rows[] = {
      {"plain", [](TKeyboard&) {}, "A", 0, "à á â ä æ ã å ā", {"key à"}},
      {"Shift",
       [](TKeyboard& k) { k.LeftShiftKey()->Click(); },
       "A",
       0,
       "À Á Â Ä Æ Ã Å Ā",
       {"shift on", "key À", "shift off"}},
      {"Caps", [](TKeyboard& k) { k.CapsKey()->Click(); }, "Y", 0, "Ÿ Ý", {"shift off", "key Ÿ"}},
      {"Caps and Shift",
       [](TKeyboard& k) {
         k.CapsKey()->Click();
         k.RightShiftKey()->Click();
       },
       "Y",
       0,
       "ÿ ý",
       {"shift off", "shift on", "key ÿ", "shift off"}},
      {"the sharp s has no capital",
       [](TKeyboard& k) { k.LeftShiftKey()->Click(); },
       "S",
       0,
       "ß Ś Š",
       {"shift on", "key ß", "shift off"}},
      {"Shift, a capital beyond Latin-1",
       [](TKeyboard& k) { k.LeftShiftKey()->Click(); },
       "Z",
       1,
       "Ž Ź Ż",
       {"shift on", "key Ź", "shift off"}},
      {"upper case always",
       [](TKeyboard& k) { k.SetCharCase(gui::TEditCharCase::ecUpperCase); },
       "C",
       2,
       "Ç Ć Č",
       {"key Č"}},
      {"lower case always, Shift on",
       [](TKeyboard& k) {
         k.SetCharCase(gui::TEditCharCase::ecLowerCase);
         k.LeftShiftKey()->Click();
       },
       "N",
       1,
       "ñ ń",
       {"shift on", "key ń", "shift off"}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.Name);
    log.clear();
    kb->SetCharCase(gui::TEditCharCase::ecNormal);
    if (kb->CapsOn()) kb->CapsKey()->Click();
    if (kb->ShiftOn()) kb->LeftShiftKey()->Click();
    log.clear();
    r.Setup(*kb);
    Press(KeyShowing(r.Letter));
    Wait(500);
    EXPECT_EQ(RowCaptions(), r.Shown);
    ASSERT_GT(kb->AccentKeys().size(), static_cast<std::size_t>(r.Form));
    auto [x, y] = MiddleOf(kb->AccentKeys()[static_cast<std::size_t>(r.Form)]);
    Slide(x, y);
    Lift(x, y);
    EXPECT_EQ(log, r.Want);
    EXPECT_FALSE(kb->ShiftOn());
  }
}

TEST_F(KeyboardAccents, ALiftAnywhereElseKeepsALatchedShift) {
  kb->LeftShiftKey()->Click();
  log.clear();
  Press(KeyShowing("A"));
  Wait(500);
  Lift(-5, -5);
  EXPECT_EQ(log, Log{});
  EXPECT_TRUE(kb->ShiftOn());
}

TEST_F(KeyboardAccents, WithoutFormsOrWithTheDelayOffAKeyTypesAsATapHoweverLongItIsHeld) {
  struct Row {
    const char* Name;
    int Delay;
    std::function<TKeyButton*()> Key;
    Log Want;
  } rows[] = {
      {"off by default", 0, [this] { return KeyShowing("E"); }, {"key e"}},
      {"a negative delay", -500, [this] { return KeyShowing("E"); }, {"key e"}},
      {"a letter without forms", 500, [this] { return KeyShowing("B"); }, {"key b"}},
      {"a digit", 500, [this] { return KeyShowing("1"); }, {"key 1"}},
      {"a symbol", 500, [this] { return KeyShowing(";"); }, {"key ;"}},
      {"the space bar", 500, [this] { return kb->SpaceKey(); }, {"key  "}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.Name);
    log.clear();
    kb->SetAccentDelay(r.Delay);
    TKeyButton* key = r.Key();
    ASSERT_NE(key, nullptr);
    Press(key);
    Wait(3000);
    EXPECT_TRUE(kb->AccentKeys().empty());
    auto [x, y] = MiddleOf(key);
    Lift(x, y);
    EXPECT_EQ(log, r.Want);
  }
}

TEST_F(KeyboardAccents, BackspaceKeepsItsRepeat) {
  int backspaces = 0;
  kb->OnSpecialKey = [&](gui::TObject*, keyboard::TSpecialKey k) { backspaces += k == keyboard::skBackspace; };
  kb->SetRepeatDelay(400);
  kb->SetRepeatInterval(50);
  Press(kb->BackspaceKey());
  Wait(520);
  EXPECT_TRUE(kb->AccentKeys().empty());
  auto [x, y] = MiddleOf(kb->BackspaceKey());
  Lift(x, y);
  EXPECT_EQ(backspaces, 3);  // at 400, 450, 500
}

TEST_F(KeyboardAccents, AnEndedHoldTakesTheRowAwayAndTypesNothing) {
  struct Row {
    const char* Name;
    std::function<void(TKeyboard&)> End;
    bool KeyFreed = false;  // outside a handler a rebuild frees the held key at once
  } rows[] = {
      {"key set rebuilt", [](TKeyboard& k) { k.SetKeyboardMode(k.KeyboardMode()); }, true},
      {"keyboard hidden", [](TKeyboard& k) { k.Hide(); }},
      {"stopped by the host (the fold)", [](TKeyboard& k) { k.StopRepeat(); }},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.Name);
    log.clear();
    kb->Show();
    Press(KeyShowing("O"));
    Wait(600);
    ASSERT_EQ(kb->AccentKeys().size(), 8u);
    r.End(*kb);
    EXPECT_TRUE(kb->AccentKeys().empty());
    EXPECT_EQ(kb->ControlCount(), 54) << "the keys of the set, and no form key";
    if (!r.KeyFreed) Lift(held->Left() + 2, held->Top() + 2);
    Wait(100);
    EXPECT_EQ(log, Log{});
  }
}

TEST_F(KeyboardAccents, EveryLayoutOffersTheFormsOfItsLetters) {
  struct Row {
    keyboard::TKbMode Mode;
    const char* Caption;  // its key
    const char* Shown;
  } rows[] = {
      {keyboard::kbmGerman, "Z", "ž ź ż"},
      {keyboard::kbmGerman, "Y", "ÿ ý"},
      {keyboard::kbmFrench, "A", "à á â ä æ ã å ā"},
      {keyboard::kbmFrench, "É", ""},
      {keyboard::kbmSpanish, "Ñ", ""},
      {keyboard::kbmSwedish, "E", "é è ê ë ē ė ę"},
      {keyboard::kbmDanish, "Ø", ""},
      {keyboard::kbmPortuguese, "Ã", ""},
      {keyboard::kbmItalian, "O", "ô ö ò ó œ ø ō õ"},
      {keyboard::kbmAlphaNumericFunction, "I", "î ï í ì į ī"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.Caption);
    kb->SetKeyboardMode(r.Mode);
    TKeyButton* key = KeyShowing(r.Caption);
    ASSERT_NE(key, nullptr);
    Press(key);
    Wait(600);
    EXPECT_EQ(RowCaptions(), r.Shown);
    Lift(-5, -5);
  }
}

// ---- Caps: letters only in the country sets ----

TEST_F(KeyboardAccents, CapsShiftsTheWholeTypewriterInUsAndOnlyTheLettersInTheCountrySets) {
  struct Row {
    keyboard::TKbMode Mode;
    const char* DigitRowWithCaps;  // columns 1 to 4
    const char* TypedWithCaps;  // the keys 1, Q's place, a symbol of the letter rows
    const char* TypedWithCapsAndShift;
  } rows[] = {
      {keyboard::kbmAlphaNumeric, "~ ! @ #", "!Q:", "1q;"},
      {keyboard::kbmAlphaNumericFunction, "~ ! @ #", "!Q:", "1q;"},
      {keyboard::kbmGerman, "^ 1 2 3", "1Q+", "!q*"},
      {keyboard::kbmFrench, "< 1 2 3", "1A,", "&a?"},
      {keyboard::kbmSpanish, "º 1 2 3", "1Q<", "!q>"},
      {keyboard::kbmSwedish, "§ 1 2 3", "1Q'", "!q*"},
      {keyboard::kbmDanish, "½ 1 2 3", "1Q'", "!q*"},
      {keyboard::kbmNorwegian, "| 1 2 3", "1Q'", "!q*"},
      {keyboard::kbmItalian, "\\ 1 2 3", "1Q+", "!q*"},
      {keyboard::kbmPortuguese, "\\ 1 2 3", "1Q+", "!q*"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(int(r.Mode));
    kb->SetKeyboardMode(r.Mode);
    if (!kb->CapsOn()) kb->CapsKey()->Click();
    EXPECT_EQ(keyboard_test::RowCaptions(*kb, 2, 4), r.DigitRowWithCaps);
    // The symbol: us ';' (row 4, column 10), de and it '+' (row 3, 12), fr ',' (row 5, 7), es '<'
    // (row 4, 11), the Nordic sets "'" (row 3, 13), pt '+' (row 3, 11).
    auto symbol = [&]() -> gui::TSpeedButton* {
      switch (r.Mode) {
        case keyboard::kbmGerman:
        case keyboard::kbmItalian: return kb->Keys(3, 12);
        case keyboard::kbmFrench: return kb->Keys(5, 7);
        case keyboard::kbmSpanish: return kb->Keys(4, 11);
        case keyboard::kbmSwedish:
        case keyboard::kbmDanish:
        case keyboard::kbmNorwegian: return kb->Keys(3, 13);
        case keyboard::kbmPortuguese: return kb->Keys(3, 11);
        default: return kb->Keys(4, 10);
      }
    };
    std::u16string typed;
    kb->OnKey = [&](gui::TObject*, char16_t c) { typed += c; };
    kb->Keys(2, 2)->Click();
    kb->Keys(3, 1)->Click();
    symbol()->Click();
    EXPECT_EQ(os::Utf8Of(typed), r.TypedWithCaps);
    typed.clear();
    for (auto key : {std::function<gui::TSpeedButton*()>([&] { return kb->Keys(2, 2); }),
                     std::function<gui::TSpeedButton*()>([&] { return kb->Keys(3, 1); }),
                     std::function<gui::TSpeedButton*()>(symbol)}) {
      kb->LeftShiftKey()->Click();
      key()->Click();
    }
    EXPECT_EQ(os::Utf8Of(typed), r.TypedWithCapsAndShift);
    kb->CapsKey()->Click();
  }
}

// Italian letters that Shift turns into a sign or another letter: Caps gives their capitals and
// keeps them on their key, Shift gives what the country's keyboard gives, with Caps or without.
TEST_F(KeyboardAccents, CapsGivesTheCapitalOfALetterThatShiftsToAnotherCharacter) {
  struct Row {
    int Row, Col;
    const char* Plain;  // caption and character: off, Caps, Shift, Caps and Shift
    const char* Caps;
    const char* Shift;
    const char* Both;
  } rows[] = {
      {2, 13, "Ì ì", "Ì Ì", "^ ^", "^ ^"}, {3, 11, "È è", "È È", "é é", "é é"}, {3, 13, "Ù ù", "Ù Ù", "§ §", "§ §"},
      {4, 10, "Ò ò", "Ò Ò", "ç ç", "ç ç"}, {4, 11, "À à", "À À", "° °", "° °"},
  };
  kb->SetKeyboardMode(keyboard::kbmItalian);
  std::u16string typed;
  kb->OnKey = [&](gui::TObject*, char16_t c) { typed += c; };
  for (const Row& r : rows)
    for (const bool caps : {false, true})
      for (const bool shift : {false, true}) {
        SCOPED_TRACE(std::to_string(r.Row) + "," + std::to_string(r.Col) + (caps ? " caps" : "") +
                     (shift ? " shift" : ""));
        if (kb->CapsOn() != caps) kb->CapsKey()->Click();
        if (shift) kb->LeftShiftKey()->Click();
        typed.clear();
        const std::string caption = kb->Keys(r.Row, r.Col)->Caption();
        kb->Keys(r.Row, r.Col)->Click();
        EXPECT_EQ(caption + " " + os::Utf8Of(typed), caps ? (shift ? r.Both : r.Caps) : (shift ? r.Shift : r.Plain));
      }
  if (kb->CapsOn()) kb->CapsKey()->Click();
}

// The country typewriters and, after them, the large car sets: Caps gives their letters alone.
TEST(KeySets, OnlyTheCountryAndCarSetsLockTheLettersAlone) {
  static_assert(keyboard::kbmLarge > keyboard::kbmPortuguese);
  for (const keyboard::TKeySet& set : keyboard::KeySets)
    EXPECT_EQ(set.CapsLocksLettersOnly, set.Mode >= keyboard::kbmGerman) << int(set.Mode);
}

// ---- On the overlay, with real presses ----

// The bytes of the Western (1252) and Central European (1250) code pages for every form in both
// cases; 0: the page has none.
struct FormBytes {
  char16_t Char;
  unsigned Cp1252;
  unsigned Cp1250;
};
const FormBytes kFormBytes[] = {
    {u'à', 0xE0, 0},    {u'À', 0xC0, 0},    {u'á', 0xE1, 0xE1}, {u'Á', 0xC1, 0xC1}, {u'â', 0xE2, 0xE2},
    {u'Â', 0xC2, 0xC2}, {u'ä', 0xE4, 0xE4}, {u'Ä', 0xC4, 0xC4}, {u'æ', 0xE6, 0},    {u'Æ', 0xC6, 0},
    {u'ã', 0xE3, 0},    {u'Ã', 0xC3, 0},    {u'å', 0xE5, 0},    {u'Å', 0xC5, 0},    {u'ā', 0, 0},
    {u'Ā', 0, 0},       {u'ç', 0xE7, 0xE7}, {u'Ç', 0xC7, 0xC7}, {u'ć', 0, 0xE6},    {u'Ć', 0, 0xC6},
    {u'č', 0, 0xE8},    {u'Č', 0, 0xC8},    {u'é', 0xE9, 0xE9}, {u'É', 0xC9, 0xC9}, {u'è', 0xE8, 0},
    {u'È', 0xC8, 0},    {u'ê', 0xEA, 0},    {u'Ê', 0xCA, 0},    {u'ë', 0xEB, 0xEB}, {u'Ë', 0xCB, 0xCB},
    {u'ē', 0, 0},       {u'Ē', 0, 0},       {u'ė', 0, 0},       {u'Ė', 0, 0},       {u'ę', 0, 0xEA},
    {u'Ę', 0, 0xCA},    {u'î', 0xEE, 0xEE}, {u'Î', 0xCE, 0xCE}, {u'ï', 0xEF, 0},    {u'Ï', 0xCF, 0},
    {u'í', 0xED, 0xED}, {u'Í', 0xCD, 0xCD}, {u'ì', 0xEC, 0},    {u'Ì', 0xCC, 0},    {u'į', 0, 0},
    {u'Į', 0, 0},       {u'ī', 0, 0},       {u'Ī', 0, 0},       {u'ł', 0, 0xB3},    {u'Ł', 0, 0xA3},
    {u'ñ', 0xF1, 0},    {u'Ñ', 0xD1, 0},    {u'ń', 0, 0xF1},    {u'Ń', 0, 0xD1},    {u'ô', 0xF4, 0xF4},
    {u'Ô', 0xD4, 0xD4}, {u'ö', 0xF6, 0xF6}, {u'Ö', 0xD6, 0xD6}, {u'ò', 0xF2, 0},    {u'Ò', 0xD2, 0},
    {u'ó', 0xF3, 0xF3}, {u'Ó', 0xD3, 0xD3}, {u'œ', 0x9C, 0},    {u'Œ', 0x8C, 0},    {u'ø', 0xF8, 0},
    {u'Ø', 0xD8, 0},    {u'ō', 0, 0},       {u'Ō', 0, 0},       {u'õ', 0xF5, 0},    {u'Õ', 0xD5, 0},
    {u'ß', 0xDF, 0xDF}, {u'ś', 0, 0x9C},    {u'Ś', 0, 0x8C},    {u'š', 0x9A, 0x9A}, {u'Š', 0x8A, 0x8A},
    {u'û', 0xFB, 0},    {u'Û', 0xDB, 0},    {u'ù', 0xF9, 0},    {u'Ù', 0xD9, 0},    {u'ü', 0xFC, 0xFC},
    {u'Ü', 0xDC, 0xDC}, {u'ú', 0xFA, 0xFA}, {u'Ú', 0xDA, 0xDA}, {u'ū', 0, 0},       {u'Ū', 0, 0},
    {u'ÿ', 0xFF, 0},    {u'Ÿ', 0x9F, 0},    {u'ý', 0xFD, 0xFD}, {u'Ý', 0xDD, 0xDD}, {u'ž', 0x9E, 0x9E},
    {u'Ž', 0x8E, 0x8E}, {u'ź', 0, 0x9F},    {u'Ź', 0, 0x8F},    {u'ż', 0, 0xBF},    {u'Ż', 0, 0xAF},
};

unsigned AnsiByte(char16_t c, os::UINT codePage) {
  for (const FormBytes& f : kFormBytes)
    if (f.Char == c) return codePage == 1250 ? f.Cp1250 : f.Cp1252;
  ADD_FAILURE() << "no bytes written for " << Utf8(c);
  return 0;
}

// The character messages the window got, in order.
std::vector<std::string> CharsTo(const sim::SimDesktop& desk, os::HWND hwnd) {
  std::vector<std::string> out;
  for (const auto& e : desk.MessagesTo(hwnd))
    if (e.What == sim::Event::Sent && e.Msg == os::WM_CHAR) out.push_back(KeyMessage(e.Msg, e.WParam));
  return out;
}

struct AccentRun : OverlayRun {
  AccentRun(const std::string& layout, bool unicode, os::UINT codePage, std::vector<std::string> lines = {}) {
    desk.SetAnsiCodePage(codePage);
    sim::NavProgram nav;
    nav.Unicode = unicode;
    RegisterNav(nav);
    lines.push_back("Accent delay=500");
    lines.push_back("Keyboard layout=" + layout);
    Settings(lines);
    desk.At(821, [this] {
      for (const auto& l : desk.Launches())
        if (l.ProcessId != 0) sub = desk.FindProcess(l.ProcessId)->Sub;
    });
    desk.At(950, [this] { TapBall(); });
  }
  static keyboard::TKeyButton* LetterKey(char16_t letter) {
    for (int row = 1; row <= TKeyboard::TKeyGrid::RowCount; ++row)
      for (int col = 1; col <= TKeyboard::TKeyGrid::ColCount; ++col)
        if (keyboard::TKeyButton* key = frmVelto->keyBoard->Keys(row, col); key != nullptr && key->Lower() == letter)
          return key;
    return nullptr;
  }
  // At t: pressed on the letter's key, held 600 ms, slid onto form i and lifted there; with
  // Shift tapped first when capital. By touch or by mouse. Returns the time after it.
  std::uint64_t LongPress(std::uint64_t t, char16_t letter, std::size_t form, bool capital, bool touch = false) {
    if (capital) {
      desk.At(t, [this] { Tap(frmVelto->keyBoard->LeftShiftKey()); });
      t += 20;
    }
    desk.At(t, [this, letter, touch] {
      const keyboard::TKeyButton* key = LetterKey(letter);
      ASSERT_NE(key, nullptr) << Utf8(letter);
      auto [x, y] = Middle(key);
      touch ? desk.TouchDown(x, y) : desk.MouseDown(x, y);
    });
    desk.At(t + 600, [this, form, touch] {
      const auto& forms = frmVelto->keyBoard->AccentKeys();
      ASSERT_LT(form, forms.size());
      auto [x, y] = Middle(forms[form]);
      touch ? desk.TouchMove(x, y) : desk.MouseMove(x, y);
      touch ? desk.TouchUp(x, y) : desk.MouseUp(x, y);
    });
    return t + 650;
  }

  os::HWND sub = 0;
};

// Every form of every letter, small and capital, in each layout, reaches an ANSI window on the
// Western and on the Central European code page as that page's byte ('?' where it has none), and
// a window registered wide as its UTF-16 code.
TEST(OverlayAccents, EveryFormOfEveryLetterInEachLayoutReachesTheWindowAsItsCharacter) {
  const struct {
    bool Unicode;
    os::UINT CodePage;
  } windows[] = {{false, 1252}, {false, 1250}, {true, 1252}};
  for (const char* layout : {"us", "de", "fr", "es", "sv", "da"})
    for (const auto& w : windows) {
      SCOPED_TRACE(std::string(layout) + (w.Unicode ? " unicode" : " ansi ") + std::to_string(w.CodePage));
      AccentRun run(layout, w.Unicode, w.CodePage);
      std::vector<std::string> want;
      std::uint64_t t = 1000;
      for (char16_t letter = u'a'; letter <= u'z'; ++letter) {
        const auto forms = keyboard::AccentFormsOf(letter);
        for (std::size_t i = 0; i < forms.size(); ++i)
          for (const bool capital : {false, true}) {
            t = run.LongPress(t, letter, i, capital);
            const char16_t c = capital ? forms[i].UpperChar : forms[i].LowerChar;
            const unsigned byte = AnsiByte(c, w.CodePage);
            want.push_back(KeyMessage(os::WM_CHAR, w.Unicode ? c : byte != 0 ? byte : '?'));
          }
      }
      run.CloseAt(t + 200);
      run.Run();
      std::vector<std::string> got = CharsTo(run.desk, run.sub);
      // The start-up Escape, and a NUL for each Shift tap, are not the forms.
      std::erase_if(got, [](const std::string& m) { return m == "char Esc" || m == "char NUL"; });
      EXPECT_EQ(got, want);
    }
}

TEST(OverlayAccents, ByTouchAsByMouse) {
  AccentRun run("fr", true, 1252);
  std::uint64_t t = run.LongPress(1000, u'i', 0, true, true);
  t = run.LongPress(t, u'e', 2, false, true);
  run.CloseAt(t + 200);
  run.Run();
  std::vector<std::string> got = CharsTo(run.desk, run.sub);
  std::erase_if(got, [](const std::string& m) { return m == "char Esc" || m == "char NUL"; });
  EXPECT_EQ(got, (std::vector<std::string>{KeyMessage(os::WM_CHAR, u'Î'), KeyMessage(os::WM_CHAR, u'ê')}));
}

// ---- Gaps ----

class KeyboardGaps : public KeyboardTest {
 protected:
  KeyboardGaps() {
    kb->SetOptions({keyboard::HideTab});
    kb->OnKey = [this](gui::TObject*, char16_t c) { typed += Utf8(c); };
    kb->OnSpecialKey = [this](gui::TObject*, keyboard::TSpecialKey k) { typed += "<" + std::to_string(int(k)) + ">"; };
  }
  // A tap at a point of the keyboard, routed as the form routes it: to the key under it, else to
  // the keyboard.
  void TapAt(int x, int y) {
    gui::TControl* target = kb->ControlAtPos(x, y, false);
    int ox = 0, oy = 0;
    if (target != nullptr) {
      ox = target->Left();
      oy = target->Top();
    } else {
      target = kb;
    }
    target->MouseDown(x - ox, y - oy);
    target->MouseUp(x - ox, y - oy);
  }
  std::string typed;
};

// The us typewriter at 750 by 280 with Tab hidden: keys 51 by 56, rows at 0, 56, 112, 168 and the
// space bar at 224; Q at 76, Caps 0 to 101 at 112, T at 280 and Y at 331 in row 3.
TEST_F(KeyboardGaps, ATapOnNoKeyPressesTheNearestKeyUpperThenLeftOnATie) {
  struct Row {
    const char* Name;
    int X, Y;
    bool HideT;  // T hidden, for a gap inside a row
    const char* Want;
  } rows[] = {
      {"the hidden Tab slot, beside Q", 70, 84, false, "q"},
      {"the hidden Tab slot, low, nearer Caps", 20, 108, false, "<1>"},
      {"the hidden Tab slot, high, nearer the grave accent", 20, 58, false, "`"},
      {"as far from Q as from Caps: the upper", 66, 102, false, "q"},
      {"one pixel nearer Caps", 66, 103, false, "<1>"},
      {"the gap of T, as far from R as from Y: the left", 305, 84, true, "r"},
      {"the gap of T, one pixel nearer Y", 306, 84, true, "y"},
      {"the right edge of R is not R's: one pixel from it", 280, 84, true, "r"},
      // The grave accent's last row is 55, so its bottom edge at 56 is 28 above, as Caps is below.
      {"28 below the grave accent's bottom edge and 28 above Caps: Caps, 29 from its last row", 20, 84, false, "<1>"},
      {"beside the space bar, left", 140, 250, false, " "},
      {"the bottom-left corner", 0, 279, false, "<2>"},  // Left Shift above
      {"right of Backspace", 745, 20, false, "<5>"},
      {"the bottom-right corner", 749, 279, false, "<3>"},  // Right Shift
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.Name);
    if (kb->CapsOn()) kb->CapsKey()->Click();  // a row before may have pressed a modifier
    if (kb->ShiftOn()) kb->LeftShiftKey()->Click();
    typed.clear();
    kb->Keys(3, 5)->SetVisible(!r.HideT);
    kb->SetKeyGaps(keyboard::kgNearest);
    EXPECT_TRUE(kb->HitSolid(r.X, r.Y));
    TapAt(r.X, r.Y);
    EXPECT_EQ(typed, r.Want);
    typed.clear();
    kb->SetKeyGaps(keyboard::kgThrough);
    EXPECT_FALSE(kb->HitSolid(r.X, r.Y)) << "goes through";
    TapAt(r.X, r.Y);
    EXPECT_EQ(typed, "");
  }
}

TEST_F(KeyboardGaps, OutsideTheKeyboardOnAGreyedKeyOrWithNoKeyNothingIsPressed) {
  kb->SetKeyGaps(keyboard::kgNearest);
  EXPECT_FALSE(kb->HitSolid(750, 100));
  EXPECT_FALSE(kb->HitSolid(100, 280));
  EXPECT_FALSE(kb->HitSolid(-1, 100));
  kb->SetOptions({keyboard::HideTab, keyboard::DisableEnter});
  TapAt(700, 130);  // on the greyed Enter
  EXPECT_EQ(typed, "");
  TapAt(745, 130);  // beside it: Enter is nearest, and greyed
  EXPECT_EQ(typed, "");
  kb->SetKeyboardMode(static_cast<keyboard::TKbMode>(200));  // no keys at all
  EXPECT_FALSE(kb->HitSolid(10, 10));
  TapAt(10, 10);
  EXPECT_EQ(typed, "");
}

TEST_F(KeyboardGaps, APressInAGapSlidesAndLiftsAsOnTheNearestKeyAndCanBeHeldForItsForms) {
  kb->SetKeyGaps(keyboard::kgNearest);
  kb->SetAccentDelay(500);
  kb->MouseDown(70, 84);  // beside Q: pressed at Q's left edge, 6 pixels right
  kb->MouseMove(30, 84);  // and the finger's moves go 6 pixels right too: off Q
  kb->MouseUp(30, 84);
  EXPECT_EQ(typed, "") << "slid off Q";
  kb->MouseDown(100, 225);  // just below Left Shift
  kb->MouseUp(100, 225);
  EXPECT_EQ(typed, "<2>");
  typed.clear();
  // In the gap of T, nearer Y (331): pressed 11 pixels further right, held for Y's forms.
  kb->Keys(3, 5)->SetVisible(false);
  kb->MouseDown(320, 84);
  const std::uint64_t end = desk.Now() + 500;
  for (os::MSG m;;) {
    while (desk.PeekMessageA(&m, true)) desk.DispatchMessageA(&m);
    if (desk.Now() >= end) break;
    desk.Sleep(1);
  }
  ASSERT_EQ(kb->AccentKeys().size(), 2u);
  const gui::TControl* form = kb->AccentKeys()[1];
  kb->MouseMove(form->Left() + 5 - 11, form->Top() + 5);
  kb->MouseUp(form->Left() + 5 - 11, form->Top() + 5);
  EXPECT_EQ(typed, "Ý") << "the Shift latched by the tap below it";
  EXPECT_FALSE(kb->ShiftOn());
}

// On the overlay: the navigation program gets nothing of a tap in a gap, and the key nearest to it
// types; by default the tap goes through to it, as always. The keyboard marks its whole
// rectangle as taking taps, which is where the Win32 window's alpha rule reads it.
TEST(OverlayGaps, ATapInTheHiddenTabSlotTypesQAndReachesNothingBeneath) {
  for (const bool nearest : {true, false}) {
    SCOPED_TRACE(nearest ? "nearest" : "through");
    OverlayRun run;
    run.RegisterNav();
    run.Settings({nearest ? "Keyboard gaps=nearest" : "Keyboard gaps=through"});
    os::HWND sub = 0, main = 0;
    run.desk.At(821, [&] {
      for (const auto& l : run.desk.Launches())
        if (l.ProcessId != 0) {
          sub = run.desk.FindProcess(l.ProcessId)->Sub;
          main = run.desk.FindProcess(l.ProcessId)->Main;
        }
    });
    run.desk.At(950, [&] { run.TapBall(); });
    bool marked = false;
    run.desk.At(1000, [&] {
      const keyboard::TKeyButton* q = frmVelto->keyBoard->Keys(3, 1);
      auto [x, y] = run.Middle(q);
      run.desk.Click(x - q->Width() / 2 - 5, y);
      int kx = 0, ky = 0;
      frmVelto->keyBoard->WindowOrigin(kx, ky);
      const os::RECT board{kx, ky, kx + frmVelto->keyBoard->Width(), ky + frmVelto->keyBoard->Height()};
      for (const sim::PaintOp& op : run.desk.LastPaint(run.Overlay()))
        if (op.What == sim::PaintOp::Solid && op.Rect == board) marked = true;
    });
    run.CloseAt(1300);
    run.Run();
    std::vector<std::string> got = CharsTo(run.desk, sub);
    std::erase(got, "char Esc");
    EXPECT_EQ(got, nearest ? std::vector<std::string>{"char q"} : std::vector<std::string>{});
    int clicks = 0;
    for (const auto& e : run.desk.Events())
      if (e.What == sim::Event::Clicked && (e.Window == sub || e.Window == main)) ++clicks;
    EXPECT_EQ(clicks, nearest ? 0 : 2) << "press and release";
    EXPECT_EQ(marked, nearest);
  }
}

}  // namespace
}  // namespace velto_test
