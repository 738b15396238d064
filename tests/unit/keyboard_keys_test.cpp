// Keys that know what they are: the check that rejects a key which would not draw or type as
// written, what every key of every set types against the rule of its caption, and captions held
// as Unicode and drawn with the wide text call.
#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "keyboard/KeyTables.h"
#include "os/Unicode.h"
#include "tests/unit/keyboard_fixture.h"

namespace keyboard_test {
namespace {

using namespace keyboard;

struct FaceCase {
  const char* name;
  TKeyFace face;
  bool accepted;
};

const FaceCase kFaces[] = {
    {"an ASCII letter in both cases", {"Q", U'q', U'Q'}, true},
    {"a digit", {"1", U'1', U'1'}, true},
    {"the ampersand written twice", {"&&", U'&', U'&'}, true},
    {"a blank", {" ", U' ', U' '}, true},
    {"a letter with both forms written", {"\u00c4", U'\u00e4', U'\u00c4'}, true},
    {"a small letter with both forms written", {"\u00f8", U'\u00f8', U'\u00d8'}, true},
    {"the sharp s, which has no capital", {"\u00df", U'\u00df', U'\u00df'}, true},
    {"a small letter typed as itself alone, as on a Shift face", {"\u00e9", U'\u00e9', U'\u00e9'}, true},
    {"a small letter typed as its capital alone", {"\u00e9", U'\u00c9', U'\u00c9'}, false},
    {"an empty caption", {"", 0, 0}, false},
    {"a lone ampersand, which underlines instead", {"&", U'&', U'&'}, false},
    {"two characters", {"ab", U'a', U'A'}, false},
    {"a truncated sequence", {"\xc3", U'\u00c3', U'\u00c3'}, false},
    {"an overlong form of '/'", {"\xc0\xaf", U'/', U'/'}, false},
    {"an encoded surrogate", {"\xed\xa0\x80", 0xD800, 0xD800}, false},
    {"a control character", {"\t", U'\t', U'\t'}, false},
    {"a C1 control character", {"\u0085", 0x85, 0x85}, false},
    {"a letter typed in one case only", {"Q", U'Q', U'Q'}, false},
    {"a letter outside ASCII without its other form", {"\u00c4", U'\u00c4', U'\u00c4'}, false},
    {"a character other than the caption's", {"Q", U'x', U'X'}, false},
    {"a sign beyond Latin-1, in one case", {"\u20ac", U'\u20ac', U'\u20ac'}, true},
    {"a letter beyond Latin-1 with both forms written", {"\u0141", U'\u0142', U'\u0141'}, true},
    {"a letter beyond Latin-1 typing another", {"\u0141", U'x', U'X'}, false},
    {"a character beyond 16 bits", {"\U0001F697", 0x1F697, 0x1F697}, false},
    {"a case beyond 16 bits", {"\u0141", U'\u0141', 0x1F697}, false},
};

TEST(KeyCheck, AFaceIsAcceptedExactlyWhenItDrawsAndTypesAsWritten) {
  for (const FaceCase& c : kFaces) {
    SCOPED_TRACE(c.name);
    const char* fault = CharFaceFault(c.face);
    EXPECT_EQ(fault == nullptr, c.accepted) << (fault ? fault : "accepted");
    // A key shows and types one face or the other: either one rejected rejects the key.
    TKeyDesc key{.Plain = {"1", U'1', U'1'}, .Shifted = c.face};
    EXPECT_EQ(KeyFault(key) == nullptr, c.accepted);
    std::swap(key.Plain, key.Shifted);
    EXPECT_EQ(KeyFault(key) == nullptr, c.accepted);
  }
}

TEST(KeyCheck, AKeyThatTypesNoCharacterNeedsOnlyACaptionThatDraws) {
  struct Case {
    const char* name;
    TKeyDesc key;
    bool accepted;
  } cases[] = {
      {"a word", {{"Enter"}, {"Enter"}, TKeyClick::Special, skEnter}, true},
      {"an ampersand written twice", {{"R&&D"}, {"R&&D"}, TKeyClick::Special, skF1}, true},
      {"a letter outside ASCII", {{"\u00c9chap"}, {"\u00c9chap"}, TKeyClick::Special, skEscape}, true},
      {"a lone ampersand", {{"R&D"}, {"R&D"}, TKeyClick::Special, skF1}, false},
      {"an empty caption", {{""}, {""}, TKeyClick::Caps, skCaps}, false},
      {"no UTF-8 when shifted", {{"Tab"}, {"\xff"}, TKeyClick::Special, skTab}, false},
      {"a Shift key that reports Tab", {{"Shift"}, {"Shift"}, TKeyClick::Shift, skTab}, false},
      {"a Shift key that reports itself", {{"Shift"}, {"Shift"}, TKeyClick::Shift, skRightShift}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const char* fault = KeyFault(c.key);
    EXPECT_EQ(fault == nullptr, c.accepted) << (fault ? fault : "accepted");
  }
}

// The rule the keys of the described sets have always followed: the first character of the
// caption shown, its letters a to z cased by CharCase or, under ecNormal, by the modifiers. A
// country's letters (U+00C0 to U+00FE but the two signs), written as capitals, case the same way,
// 0x20 apart; the sharp s has no capital and stays itself, and so does a small letter beyond ASCII
// on a Shift face (Italian è shifts to é), as it would in a caption a program sets.
char16_t ByCaption(const std::string& caption, gui::TEditCharCase charCase, bool shifted) {
  std::size_t at = 0;
  char32_t c = os::NextUtf8(caption, at);
  const bool upper =
      charCase == gui::TEditCharCase::ecUpperCase || (charCase == gui::TEditCharCase::ecNormal && shifted);
  const bool capital = (c >= 'A' && c <= 'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7);
  const bool small = c >= 'a' && c <= 'z';
  if (upper && small) c -= 0x20;
  if (!upper && capital) c += 0x20;
  return static_cast<char16_t>(c);
}

using KeyboardKeys = KeyboardTest;

// Every character key of every key set, in each of the four modifier states and the three
// CharCase values: OnKey and the linked control get what the caption on the key says.
TEST_F(KeyboardKeys, EveryCharacterKeyOfEverySetTypesWhatItsCaptionSays) {
  class Linked : public gui::TWinControl {
   public:
    using gui::TWinControl::TWinControl;
    void WndProc(gui::TMessage& m) override {
      if (m.Msg == os::WM_CHAR) chars.push_back(m.WParam);
    }
    std::vector<os::WPARAM> chars;
  };
  auto* linked = gui::TComponent::Make<Linked>(&root);
  kb->SetLinkedControl(linked);
  std::vector<char16_t> typed;
  kb->OnKey = [&typed](gui::TObject*, char16_t c) { typed.push_back(c); };
  int checked = 0;
  for (const TKeySet& set : KeySets) {
    kb->SetKeyboardMode(set.Mode);
    for (const gui::TEditCharCase charCase :
         {gui::TEditCharCase::ecNormal, gui::TEditCharCase::ecUpperCase, gui::TEditCharCase::ecLowerCase}) {
      kb->SetCharCase(charCase);
      for (int state = 0; state < 4; ++state) {
        // The states the set's modifier keys can set: Shift and Caps, Shift alone (the large
        // sets), or none (the pads and the large digit pages).
        const bool caps = kb->CapsKey() != nullptr, shift = kb->LeftShiftKey() != nullptr;
        if ((!caps && (state & 2) != 0) || (!shift && state != 0)) continue;
        auto key = [&](TKeyButton* button) {
          if (button == nullptr || button == kb->CapsKey() || button == kb->LeftShiftKey() ||
              button == kb->RightShiftKey() || button == kb->TabKey() || button == kb->EnterKey() ||
              button == kb->BackspaceKey() || button->Desc().Click == TKeyClick::Page)
            return;
          if (caps && kb->CapsOn() != ((state & 2) != 0)) kb->CapsKey()->Click();
          if (shift && kb->ShiftOn() != ((state & 1) != 0)) kb->LeftShiftKey()->Click();
          SCOPED_TRACE("mode " + std::to_string(int(set.Mode)) + " case " + std::to_string(int(charCase)) + " state " +
                       std::to_string(state) + " [" + button->Caption() + "]");
          const char16_t want = ByCaption(button->Caption(), charCase, kb->ShiftOn() != kb->CapsOn());
          typed.clear();
          linked->chars.clear();
          button->Click();
          ASSERT_EQ(typed, std::vector<char16_t>{want});
          EXPECT_EQ(linked->chars, std::vector<os::WPARAM>{want});
          ++checked;
        };
        for (TKeySlot slot : set.Slots) key(kb->SlotKey(slot));
        for (const TKeyRow& row : set.Rows)
          if (!(set.HasFunctionRow() && row.Row == 1))  // Esc and F1 to F12 are reported as keys
            for (int col = 1; col <= row.Count(); ++col) key(kb->Keys(row.Row, col));
      }
    }
  }
  // Every character key of the tables was met: those of a set with Caps in 12 states and cases,
  // those of a set with Shift alone in 6, those of a pad in 3.
  int characterKeys = 0;
  for (const TKeySet& set : KeySets) {
    int keys = 0;
    for (TKeySlot slot : set.Slots) keys += SlotKeys[slot].Click == TKeyClick::Char;
    for (const TKeyRow& row : set.Rows)
      for (const TKeyDesc& desc : row.Keys) keys += desc.Click == TKeyClick::Char;
    const bool hasCaps = std::find(set.Slots.begin(), set.Slots.end(), ksCaps) != set.Slots.end();
    const bool hasShift = std::find(set.Slots.begin(), set.Slots.end(), ksLeftShift) != set.Slots.end();
    characterKeys += keys * (hasCaps ? 12 : hasShift ? 6 : 3);
  }
  EXPECT_EQ(checked, characterKeys);
}

// Records the text calls of a paint, apart.
class TextCanvas final : public os::Canvas {
 public:
  void FillRect(const os::RECT&, os::COLORREF) override {}
  void DrawEdge(const os::RECT&, os::Edge) override {}
  void DrawText(const os::RECT&, std::string_view text, const os::FontDesc&, bool) override {
    narrow.emplace_back(text);
  }
  void DrawTextW(const os::RECT&, std::u16string_view text, const os::FontDesc& font, bool) override {
    wide.emplace_back(text);
    fonts.push_back(font);
  }
  void DrawBitmap(int, int, const os::Bitmap&, os::COLORREF) override {}
  void MarkSolid(const os::RECT&) override {}
  std::vector<std::string> narrow;
  std::vector<std::u16string> wide;
  std::vector<os::FontDesc> fonts;
};

// Every key of every set, shifted and not, draws its caption through the wide call in the
// keyboard's font; a caption outside ASCII reaches it as its UTF-16.
TEST_F(KeyboardKeys, EveryCaptionIsDrawnWideInTheKeyboardsFont) {
  for (const TKeySet& set : KeySets) {
    kb->SetKeyboardMode(set.Mode);
    for (int shift = 0; shift < (kb->LeftShiftKey() != nullptr ? 2 : 1); ++shift) {
      if (shift == 1) kb->LeftShiftKey()->Click();
      TextCanvas canvas;
      kb->Paint(canvas, 0, 0);
      EXPECT_TRUE(canvas.narrow.empty()) << "mode " << int(set.Mode);
      std::vector<std::u16string> want;
      for (gui::TSpeedButton* key : Buttons(*kb)) want.push_back(os::Utf16Of(key->Caption()));
      EXPECT_EQ(canvas.wide, want) << "mode " << int(set.Mode);
      for (const os::FontDesc& font : canvas.fonts) {
        EXPECT_EQ(font.Name, "Tahoma");
        EXPECT_EQ(font.Height, kb->Font().Desc().Height);
      }
      if (shift == 1) kb->LeftShiftKey()->Click();
    }
  }
  gui::TSpeedButton* key = kb->Keys(3, 1);
  key->SetCaption("\u00dc");
  TextCanvas canvas;
  key->Paint(canvas, 0, 0);
  EXPECT_EQ(canvas.wide, std::vector<std::u16string>{u"\u00dc"});
}

// UTF-8 to UTF-16 and back, as captions are converted for the wide call and the simulated
// desktop records them; what is no UTF-8 draws as the replacement character.
TEST(CaptionText, ConvertsBetweenUtf8AndUtf16) {
  struct Case {
    std::string_view utf8;
    std::u16string_view utf16;
    bool roundTrips;
  } cases[] = {
      {"Tab", u"Tab", true},
      {"\u00c4\u00df", u"\u00c4\u00df", true},
      {"\u20ac", u"\u20ac", true},
      {"\U0001F697", u"\U0001F697", true},
      {"", u"", true},
      {"a\xc3", u"a\ufffd", false},
      {"\xc0\xaf", u"\ufffd\ufffd", false},
      {"\xed\xa0\x80", u"\ufffd\ufffd\ufffd", false},
      {"\xf4\x90\x80\x80", u"\ufffd\ufffd\ufffd\ufffd", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.utf8));
    EXPECT_EQ(os::Utf16Of(c.utf8), c.utf16);
    EXPECT_EQ(os::IsUtf8(c.utf8), c.roundTrips);
    if (c.roundTrips) {
      EXPECT_EQ(os::Utf8Of(c.utf16), c.utf8);
    }
  }
  EXPECT_EQ(os::Utf8Of(u"a\xd800z"), "a\uFFFDz");  // a surrogate without its partner
}

}  // namespace
}  // namespace keyboard_test
