// The Keyboard layout setting: each country's typewriter shows its letters where they belong, and
// every key reaches the navigation window as the character shown, as UTF-16 to a window
// registered wide and in the ANSI code page to the others.
#include <gtest/gtest.h>

#include <cctype>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "tests/unit/OverlayFixture.h"
#include "keyboard/Keyboard.h"
#include "sim/SimDesktop.h"
#include "keyboard/KeyTables.h"
#include "os/Unicode.h"

namespace velto_test {
namespace {

using keyboard::TKbMode;

// Captions of rows 2 to 5, unshifted and shifted, blank-separated.
struct LayoutCase {
  const char* Value;  // Keyboard layout=
  TKbMode Mode;
  const char* Plain[4];
  const char* Shifted[4];
};

const LayoutCase kLayouts[] = {
    {"us",
     keyboard::kbmAlphaNumeric,
     {"` 1 2 3 4 5 6 7 8 9 0 - =", "Q W E R T Y U I O P [ ] \\", "A S D F G H J K L ; '", "Z X C V B N M , . /"},
     {"~ ! @ # $ % ^ && * ( ) _ +", "Q W E R T Y U I O P { } |", "A S D F G H J K L : \"", "Z X C V B N M < > ?"}},
    {"de",
     keyboard::kbmGerman,
     {"^ 1 2 3 4 5 6 7 8 9 0 ß <", "Q W E R T Z U I O P Ü + #", "A S D F G H J K L Ö Ä", "Y X C V B N M , . -"},
     {"° ! \" § $ % && / ( ) = ? >", "Q W E R T Z U I O P Ü * '", "A S D F G H J K L Ö Ä", "Y X C V B N M ; : _"}},
    {"fr",
     keyboard::kbmFrench,
     {"< 1 2 3 4 5 6 7 8 9 0 ) =", "A Z E R T Y U I O P É È Ç", "Q S D F G H J K L M Ù", "W X C V B N , ; : À"},
     {"> && ~ \" ' ( - ` _ ^ @ ° +", "A Z E R T Y U I O P É È Ç", "Q S D F G H J K L M Ù", "W X C V B N ? . / À"}},
    {"es",
     keyboard::kbmSpanish,
     {"º 1 2 3 4 5 6 7 8 9 0 ' ¡", "Q W E R T Y U I O P ` + Ç", "A S D F G H J K L Ñ <", "Z X C V B N M , . -"},
     {"ª ! \" · $ % && / ( ) = ? ¿", "Q W E R T Y U I O P ^ * Ç", "A S D F G H J K L Ñ >", "Z X C V B N M ; : _"}},
    {"sv",
     keyboard::kbmSwedish,
     {"§ 1 2 3 4 5 6 7 8 9 0 + <", "Q W E R T Y U I O P Å ¨ '", "A S D F G H J K L Ö Ä", "Z X C V B N M , . -"},
     {"½ ! \" # ¤ % && / ( ) = ? >", "Q W E R T Y U I O P Å ^ *", "A S D F G H J K L Ö Ä", "Z X C V B N M ; : _"}},
    {"da",
     keyboard::kbmDanish,
     {"½ 1 2 3 4 5 6 7 8 9 0 + <", "Q W E R T Y U I O P Å ¨ '", "A S D F G H J K L Æ Ø", "Z X C V B N M , . -"},
     {"§ ! \" # ¤ % && / ( ) = ? >", "Q W E R T Y U I O P Å ^ *", "A S D F G H J K L Æ Ø", "Z X C V B N M ; : _"}},
    {"no",
     keyboard::kbmNorwegian,
     {"| 1 2 3 4 5 6 7 8 9 0 + <", "Q W E R T Y U I O P Å ¨ '", "A S D F G H J K L Ø Æ", "Z X C V B N M , . -"},
     {"§ ! \" # ¤ % && / ( ) = ? >", "Q W E R T Y U I O P Å ^ *", "A S D F G H J K L Ø Æ", "Z X C V B N M ; : _"}},
    {"it",
     keyboard::kbmItalian,
     {"\\ 1 2 3 4 5 6 7 8 9 0 ' Ì", "Q W E R T Y U I O P È + Ù", "A S D F G H J K L Ò À", "Z X C V B N M , . -"},
     {"| ! \" £ $ % && / ( ) = ? ^", "Q W E R T Y U I O P é * §", "A S D F G H J K L ç °", "Z X C V B N M ; : _"}},
    {"pt",
     keyboard::kbmPortuguese,
     {"\\ 1 2 3 4 5 6 7 8 9 0 ' «", "Q W E R T Y U I O P + Ã Õ", "A S D F G H J K L Ç º", "Z X C V B N M , . -"},
     {"| ! \" # $ % && / ( ) = ? »", "Q W E R T Y U I O P * Ã Õ", "A S D F G H J K L Ç ª", "Z X C V B N M ; : _"}},
};

std::vector<std::string> Split(const char* row) {
  std::vector<std::string> out;
  std::istringstream in(row);
  for (std::string word; in >> word;) out.push_back(word);
  return out;
}

// What a key with this caption types: the caption's character, a letter small unless shifted; the
// Latin-1 letters case 0x20 apart, and the sharp s has no capital.
char32_t Typed(const std::string& caption, bool shifted) {
  if (caption == "&&") return '&';
  std::size_t at = 0;
  char32_t c = os::NextUtf8(caption, at);
  const bool capital = (c >= 'A' && c <= 'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7);
  if (!shifted && capital) c += 0x20;
  return c;
}

// Bytes of the Western code page (1252) and of the Central European one (1250) for the letters
// and signs of the layouts; 0: the page has none. Beyond ASCII, 1250 has these of Latin-1 at the
// same code.
unsigned Ansi(char32_t c, os::UINT codePage) {
  if (c < 0x80 || codePage == 1252) return static_cast<unsigned>(c);
  for (char32_t same : U"\u00a0¤¦§¨©«¬\u00ad®°±´µ¶·¸»ÁÂÄÇÉËÍÎÓÔÖ×ÚÜÝßáâäçéëíîóôö÷úüý")
    if (c == same) return static_cast<unsigned>(c);
  return 0;
}

// One run of the overlay with a layout.
struct LayoutRun : OverlayRun {
  // Runs the overlay with the layout over a navigation program of that kind and, after the ball
  // has unfolded the keyboard, taps every key of rows 2 to 5, each once plain and once after Shift.
  // Returns the inner window.
  os::HWND TypeEveryKey(const LayoutCase& layout, bool unicode, os::UINT codePage) {
    desk.SetAnsiCodePage(codePage);
    sim::NavProgram nav;
    nav.Unicode = unicode;
    RegisterNav(nav);
    Settings({std::string("Keyboard layout=") + layout.Value});
    os::HWND sub = 0;
    desk.At(950, [&] {
      for (const auto& l : desk.Launches())
        if (l.ProcessId != 0) sub = desk.FindProcess(l.ProcessId)->Sub;
      EXPECT_EQ(frmVelto->keyBoard->KeyboardMode(), layout.Mode);
      TapBall();
    });
    std::uint64_t t = 1000;
    for (int shifted = 0; shifted < 2; ++shifted)
      for (int row = 2; row <= 5; ++row)
        for (std::size_t col = 1; col <= Split(layout.Plain[row - 2]).size(); ++col) {
          if (shifted) {
            desk.At(t, [this] { Tap(frmVelto->keyBoard->LeftShiftKey()); });
            t += 20;
          }
          desk.At(t, [this, row, col] { Tap(frmVelto->keyBoard->Keys(row, static_cast<int>(col))); });
          t += 20;
        }
    CloseAt(t + 100);
    Run();
    return sub;
  }
};

// Every key of every layout: its caption and shifted caption on the keyboard, and what the inner
// window receives, plain and shifted, registered wide or not, on the Western code page.
TEST(Layouts, EveryKeyShowsItsCaptionsAndArrivesAsTheCharacterShown) {
  for (const LayoutCase& layout : kLayouts)
    for (const bool unicode : {false, true}) {
      SCOPED_TRACE(std::string(layout.Value) + (unicode ? " unicode" : " ansi"));
      LayoutRun r;
      std::vector<std::vector<std::string>> plainSeen, shiftedSeen;
      r.desk.At(960, [&] {
        for (int shifted = 0; shifted < 2; ++shifted) {
          auto& seen = shifted ? shiftedSeen : plainSeen;
          for (int row = 2; row <= 5; ++row) {
            std::vector<std::string> captions;
            for (int col = 1; frmVelto->keyBoard->Keys(row, col) != nullptr; ++col)
              captions.push_back(frmVelto->keyBoard->Keys(row, col)->Caption());
            seen.push_back(captions);
          }
          frmVelto->keyBoard->LeftShiftKey()->Click();  // on, then off again
        }
      });
      const os::HWND sub = r.TypeEveryKey(layout, unicode, 1252);
      ASSERT_EQ(plainSeen.size(), 4u);
      // The two Shift clicks that showed the shifted captions report Shift, as NUL.
      OverlayRun::Keys want = Three(0);
      for (const std::string& m : Three(0)) want.push_back(m);
      for (int shifted = 0; shifted < 2; ++shifted)
        for (int row = 0; row < 4; ++row) {
          const std::vector<std::string> plain = Split(layout.Plain[row]);
          const std::vector<std::string> shiftedCaptions = Split(layout.Shifted[row]);
          EXPECT_EQ(plainSeen[static_cast<std::size_t>(row)], plain) << "row " << row + 2;
          EXPECT_EQ(shiftedSeen[static_cast<std::size_t>(row)], shiftedCaptions) << "row " << row + 2;
          for (std::size_t col = 0; col < plain.size(); ++col) {
            const char32_t c = Typed(shifted ? shiftedCaptions[col] : plain[col], shifted != 0);
            if (shifted)
              for (const std::string& m : Three(0)) want.push_back(m);
            want.push_back(KeyMessage(os::WM_KEYDOWN, c));
            want.push_back(KeyMessage(os::WM_CHAR, unicode ? c : Ansi(c, 1252)));
            want.push_back(KeyMessage(os::WM_KEYUP, c));
          }
        }
      EXPECT_EQ(r.Typed(sub), want);
    }
}

// On a code page without some of the letters: a window registered wide still gets each as UTF-16,
// an ANSI window gets the page's byte, or '?' for a letter the page lacks.
TEST(Layouts, OnAnotherCodePageAnAnsiWindowGetsThatPagesBytes) {
  for (const LayoutCase& layout : kLayouts)
    for (const bool unicode : {false, true}) {
      SCOPED_TRACE(std::string(layout.Value) + (unicode ? " unicode" : " ansi"));
      LayoutRun r;
      const os::HWND sub = r.TypeEveryKey(layout, unicode, 1250);
      OverlayRun::Keys want;
      for (int shifted = 0; shifted < 2; ++shifted)
        for (int row = 0; row < 4; ++row)
          for (const std::string& caption : Split(shifted ? layout.Shifted[row] : layout.Plain[row])) {
            const char32_t c = Typed(caption, shifted != 0);
            const unsigned byte = Ansi(c, 1250);
            if (shifted)
              for (const std::string& m : Three(0)) want.push_back(m);  // the Shift tap
            want.push_back(KeyMessage(os::WM_KEYDOWN, c));
            want.push_back(KeyMessage(os::WM_CHAR, unicode ? c : (byte != 0 ? byte : '?')));
            want.push_back(KeyMessage(os::WM_KEYUP, c));
          }
      EXPECT_EQ(r.Typed(sub), want);
    }
}

// The signs of an address, `/ - ' . ,`, each in one tap or two (Shift, then the key) in every
// country's set, whatever the country's keyboard makes of them.
TEST(Layouts, EveryCountryTypesTheSignsOfAnAddressInAtMostTwoTaps) {
  sim::SimDesktop desk;
  gui::TComponent root{nullptr};
  auto* kb = gui::TComponent::Make<keyboard::TKeyboard>(&root);
  kb->SetBounds(0, 0, 750, 250);
  std::u16string typed;
  kb->OnKey = [&](gui::TObject*, char16_t c) { typed += c; };
  for (const keyboard::TKeySet& set : keyboard::KeySets) {
    // The country typewriters: named by a layout and locking the letters alone (the car sets,
    // which do so too, are chosen by no name and have their signs on the digit page).
    if (!set.CapsLocksLettersOnly || set.SettingName.empty()) continue;
    SCOPED_TRACE(std::string(set.SettingName));
    kb->SetKeyboardMode(set.Mode);
    std::u16string oneTap, twoTaps;
    for (int row = 2; row <= 5; ++row)
      for (int col = 1; kb->Keys(row, col) != nullptr; ++col) {
        typed.clear();
        kb->Keys(row, col)->Click();
        oneTap += typed;
        typed.clear();
        kb->LeftShiftKey()->Click();
        kb->Keys(row, col)->Click();
        twoTaps += typed;
      }
    for (const char16_t sign : std::u16string(u"/-'.,"))
      EXPECT_NE((oneTap + twoTaps).find(sign), std::u16string::npos) << static_cast<char>(sign);
    EXPECT_FALSE(kb->ShiftOn()) << "each key uses up the Shift before it";
  }
}

// Every key set that a Keyboard layout value chooses has its case above, and nothing else has one.
TEST(Layouts, EveryKeySetWithASettingNameHasItsCase) {
  std::size_t named = 0;
  for (const keyboard::TKeySet& set : keyboard::KeySets) {
    if (set.SettingName.empty()) continue;
    ++named;
    int cases = 0;
    for (const LayoutCase& layout : kLayouts) cases += layout.Value == set.SettingName && layout.Mode == set.Mode;
    EXPECT_EQ(cases, 1) << "Keyboard layout=" << set.SettingName << ": its captions in kLayouts";
  }
  EXPECT_EQ(named, std::size(kLayouts));
}

// A value that names no layout gives the us typewriter, as a value that is no number gives the
// default elsewhere; the names are read in any case.
TEST(LayoutSetting, EachNameGivesItsKeySetAndAnyOtherTheUsTypewriter) {
  struct Row {
    std::optional<std::string> Line;
    TKbMode Mode;
  };
  std::vector<Row> rows{{std::nullopt, keyboard::kbmAlphaNumeric},
                        {"Keyboard layout=", keyboard::kbmAlphaNumeric},
                        {"Keyboard layout=1", keyboard::kbmAlphaNumeric}};
  for (const keyboard::TKeySet& set : keyboard::KeySets) {
    if (set.SettingName.empty()) continue;
    std::string name(set.SettingName), upper = name, mixed = name;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    mixed[0] = upper[0];
    for (const std::string& value : {name, upper, mixed}) rows.push_back({"Keyboard layout=" + value, set.Mode});
    rows.push_back({"Keyboard layout=" + name + "x", keyboard::kbmAlphaNumeric});
  }
  for (const Row& row : rows) {
    SCOPED_TRACE(row.Line.value_or("no key"));
    OverlayRun run;
    run.RegisterNav();
    run.Settings(row.Line ? std::vector<std::string>{*row.Line} : std::vector<std::string>{});
    TKbMode mode = keyboard::kbmNumeric;
    run.desk.At(500, [&] { mode = frmVelto->keyBoard->KeyboardMode(); });
    run.CloseAt(600);
    run.Run();
    EXPECT_EQ(mode, row.Mode);
  }
}

}  // namespace
}  // namespace velto_test
