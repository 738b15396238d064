// Key codes: what a key's messages carry, by the character's code (the default) or as a physical
// keyboard of the inner window's layout types the character; and what an edit control makes of
// each, the reason for the setting.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "app/KeyDelivery.h"
#include "sim/EditControl.h"
#include "sim/KeyLayouts.h"
#include "sim/SimDesktop.h"
#include "gui/Forms.h"
#include "tests/unit/OverlayFixture.h"

namespace velto_test {
namespace {

struct KeyMsg {
  os::UINT Msg;
  os::WPARAM WParam;
  std::uint32_t LParam;
  friend bool operator==(const KeyMsg&, const KeyMsg&) = default;
};

std::ostream& operator<<(std::ostream& os, const KeyMsg& m) {
  const char* kind = m.Msg == os::WM_KEYDOWN ? "down" : m.Msg == os::WM_CHAR ? "char" : "up";
  return os << kind << " 0x" << std::hex << m.WParam << " lParam 0x" << m.LParam << std::dec;
}

// A key as a physical keyboard sends it: repeat count 1 and the scan code; the key-up with the
// previous-state and transition bits.
std::vector<KeyMsg> Physical(os::WPARAM vk, std::uint32_t scan, os::WPARAM ch) {
  const std::uint32_t down = 1u | scan << 16;
  return {{os::WM_KEYDOWN, vk, down}, {os::WM_CHAR, ch, down}, {os::WM_KEYUP, vk, down | 0xC0000000u}};
}
std::vector<KeyMsg> CharOnly(os::WPARAM ch) { return {{os::WM_CHAR, ch, 0}}; }
std::vector<KeyMsg> AsCharacter(os::WPARAM code) {
  return {{os::WM_KEYDOWN, code, 0}, {os::WM_CHAR, code, 0}, {os::WM_KEYUP, code, 0}};
}

// The part over a scripted program whose thread has the given layout, its windows registered
// wide so that every character arrives as its own code.
class Codes {
 public:
  Codes(TKeyCodes codes, os::HKL layout, bool edit = false, std::u16string text = {}) {
    sim::NavProgram p;
    p.WindowDelay = 0;
    p.Unicode = true;
    p.KeyboardLayout = layout;
    p.EditInner = edit;
    p.EditText = std::move(text);
    pid = desk.StartProgram(p);
    desk.RunUntil(1);
    sub = desk.FindProcess(pid)->Sub;
    keys->SetNavWindows(desk.FindProcess(pid)->Main, sub);
    keys->SetKeyCodes(codes);
  }
  std::vector<KeyMsg> Type(std::uint16_t code) {
    const std::size_t before = desk.MessagesTo(sub).size();
    keys->SendKey(code);
    std::vector<KeyMsg> out;
    const std::vector<sim::Event> all = desk.MessagesTo(sub);
    for (std::size_t i = before; i < all.size(); ++i)
      out.push_back({all[i].Msg, all[i].WParam, static_cast<std::uint32_t>(all[i].LParam)});
    return out;
  }
  const sim::EditControl& Edit() const { return desk.FindProcess(pid)->Edit; }

  sim::SimDesktop desk;
  gui::TApplication app;
  TKeyDelivery* keys = gui::TComponent::Make<TKeyDelivery>(&app);
  os::DWORD pid = 0;
  os::HWND sub = 0;
};

constexpr os::HKL kUs = sim::kLayoutUs;
constexpr os::HKL kDe = sim::kLayoutGerman;

// The program's own thread has the US layout, so the German rows also show that the inner
// window's thread's layout is the one asked.
TEST(KeyCodes, EachCharacterGoesAsTheKeyThatTypesItInTheInnerWindowsLayout) {
  struct Row {
    const char* Name;
    os::HKL Layout;
    std::uint16_t Code;
    std::vector<KeyMsg> Want;
  } rows[] = {
      {"a, us", kUs, u'a', Physical('A', 0x1E, u'a')},
      {"capital A, us: no Shift around it", kUs, u'A', Physical('A', 0x1E, u'A')},
      {"z, us", kUs, u'z', Physical('Z', 0x2C, u'z')},
      {"z, de: where us has y", kDe, u'z', Physical('Z', 0x15, u'z')},
      {"y, de", kDe, u'y', Physical('Y', 0x2C, u'y')},
      {"1, us", kUs, u'1', Physical('1', 0x02, u'1')},
      {"0, de", kDe, u'0', Physical('0', 0x0B, u'0')},
      {"., us: not VK_DELETE", kUs, u'.', Physical(0xBE, 0x34, u'.')},
      {"., de", kDe, u'.', Physical(0xBE, 0x34, u'.')},
      {"', us: not VK_RIGHT", kUs, u'\'', Physical(0xDE, 0x28, u'\'')},
      {"/, us", kUs, u'/', Physical(0xBF, 0x35, u'/')},
      {"/, de: Shift+7", kDe, u'/', Physical('7', 0x08, u'/')},
      {"-, de", kDe, u'-', Physical(0xBD, 0x35, u'-')},
      {"space", kDe, u' ', Physical(0x20, 0x39, u' ')},
      {"ä, de", kDe, u'ä', Physical(0xDE, 0x28, u'ä')},
      {"Ü, de", kDe, u'Ü', Physical(0xBA, 0x1A, u'Ü')},
      {"ß, de", kDe, u'ß', Physical(0xDB, 0x0C, u'ß')},
      {"@, de: AltGr+Q, no Ctrl or Alt around it", kDe, u'@', Physical('Q', 0x10, u'@')},
      {"€, de: AltGr+E", kDe, u'€', Physical('E', 0x12, u'€')},
      {"ä, us: no key, the character alone", kUs, u'ä', CharOnly(u'ä')},
      {"€, us: no key", kUs, u'€', CharOnly(u'€')},
      {"é, de: no key", kDe, u'é', CharOnly(u'é')},
      {"^, de: a dead key alone types nothing", kDe, u'^', CharOnly(u'^')},
      {"Backspace, us", kUs, 8, Physical(os::VK_BACK, 0x0E, 8)},
      {"Backspace, de", kDe, 8, Physical(os::VK_BACK, 0x0E, 8)},
      {"Enter", kUs, 13, Physical(os::VK_RETURN, 0x1C, 13)},
      {"Escape", kDe, 27, Physical(os::VK_ESCAPE, 0x01, 27)},
      {"Shift and Caps (code 0): nothing", kUs, 0, {}},
      {"a layout not known: the character alone", 0x04110411, u'a', CharOnly(u'a')},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.Name);
    Codes c(kcVirtual, r.Layout);
    EXPECT_EQ(c.Type(r.Code), r.Want);
  }
}

TEST(KeyCodes, TheDefaultSendsTheCharactersCodeAsBefore) {
  struct Row {
    const char* Name;
    os::HKL Layout;
    std::uint16_t Code;
  } rows[] = {
      {"a", kUs, u'a'},      {"A", kDe, u'A'},   {".", kUs, u'.'},    {"ä", kDe, u'ä'},           {"€", kUs, u'€'},
      {"Backspace", kUs, 8}, {"Enter", kDe, 13}, {"Escape", kUs, 27}, {"Shift and Caps", kUs, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.Name);
    Codes c(kcCharacter, r.Layout);
    EXPECT_EQ(c.Type(r.Code), AsCharacter(r.Code));
  }
}

// The layout is looked up at each key's begin: a program whose user switches layouts between two
// keys gets the second in the new one.
TEST(KeyCodes, ALayoutChangedBetweenTwoKeysCountsFromTheNextKey) {
  Codes c(kcVirtual, kUs);
  EXPECT_EQ(c.Type(u'z'), Physical('Z', 0x2C, u'z'));
  c.desk.FindProcess(c.pid)->Script.KeyboardLayout = kDe;
  EXPECT_EQ(c.Type(u'z'), Physical('Z', 0x15, u'z'));
}

// What an edit control makes of a typed text, caret before "abc": with the characters' codes
// '.' deletes the character after the caret (VK_DELETE) and ''' moves the caret (VK_RIGHT) before
// each is inserted; with the keys' codes every character stays.
TEST(KeyCodes, AnEditControlKeepsEveryCharacterOnlyWithTheKeysCodes) {
  struct Row {
    const char* Name;
    TKeyCodes Codes;
    std::u16string Typed;
    std::u16string Text;
    std::size_t Caret;
  } rows[] = {
      {"x. virtual", kcVirtual, u"x.", u"x.abc", 2},
      {"x. character: the b goes", kcCharacter, u"x.", u"x.bc", 2},
      {"' virtual", kcVirtual, u"'", u"'abc", 1},
      {"' character: inserted after the a", kcCharacter, u"'", u"a'bc", 2},
      {"%x character: VK_LEFT at the start, then x", kcCharacter, u"%x", u"%xabc", 2},
      {"x then Backspace, virtual", kcVirtual, u"x\b", u"abc", 0},
      {"x then Backspace, character", kcCharacter, u"x\b", u"abc", 0},
      {"Enter and Escape insert nothing", kcVirtual, u"\r\x1b", u"abc", 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.Name);
    Codes c(r.Codes, kUs, true, u"abc");
    for (char16_t ch : r.Typed) c.Type(ch);
    EXPECT_EQ(c.Edit().Text, r.Text);
    EXPECT_EQ(c.Edit().Caret, r.Caret);
  }
}

// The whole overlay with Key codes=virtual over a German navigation program: the start-up's
// Escape, Shift and Caps that send nothing, a capital with no Shift around it, Backspace and
// Enter, each as the German keyboard's key.
TEST(KeyCodes, TheOverlaySendsTheKeysOfTheNavigationProgramsLayout) {
  OverlayRun r;
  sim::NavProgram nav;
  nav.KeyboardLayout = kDe;
  r.RegisterNav(nav);
  r.Settings({"Key codes=virtual"});
  os::HWND sub = 0;
  r.desk.At(950, [&] {
    for (const auto& l : r.desk.Launches())
      if (l.ProcessId != 0) sub = r.desk.FindProcess(l.ProcessId)->Sub;
    r.TapBall();
  });
  // The us typewriter: row 5's first key is z, row 2's last but one -.
  const std::vector<std::function<gui::TControl*()>> taps = {
      [] { return frmVelto->keyBoard->LeftShiftKey(); }, [] { return frmVelto->keyBoard->Keys(5, 1); },
      [] { return frmVelto->keyBoard->CapsKey(); },      [] { return frmVelto->keyBoard->CapsKey(); },
      [] { return frmVelto->keyBoard->Keys(2, 12); },    [] { return frmVelto->keyBoard->BackspaceKey(); },
      [] { return frmVelto->keyBoard->EnterKey(); },
  };
  std::uint64_t t = 1000;
  for (const auto& tap : taps) {
    r.desk.At(t, [&r, tap] { r.Tap(tap()); });
    t += 20;
  }
  r.CloseAt(t + 100);
  r.Run();
  std::vector<KeyMsg> got;
  for (const sim::Event& e : r.desk.MessagesTo(sub))
    if (e.What == sim::Event::Sent && (e.Msg == os::WM_KEYDOWN || e.Msg == os::WM_CHAR || e.Msg == os::WM_KEYUP))
      got.push_back({e.Msg, e.WParam, static_cast<std::uint32_t>(e.LParam)});
  std::vector<KeyMsg> want;
  for (const auto& key : {Physical(os::VK_ESCAPE, 0x01, 27), Physical('Z', 0x15, u'Z'), Physical(0xBD, 0x35, u'-'),
                          Physical(os::VK_BACK, 0x0E, 8), Physical(os::VK_RETURN, 0x1C, 13)})
    want.insert(want.end(), key.begin(), key.end());
  EXPECT_EQ(got, want);
}

// The model on its own, at the text's edges.
TEST(EditControl, ActsOnKeyDownsAndCharactersAsWindowsEditControlDoes) {
  struct Step {
    os::UINT Msg;
    os::WPARAM WParam;
  };
  struct Row {
    const char* Name;
    std::u16string Text;
    std::size_t Caret;
    std::vector<Step> Steps;
    std::u16string WantText;
    std::size_t WantCaret;
  } rows[] = {
      {"Delete at the end deletes nothing", u"ab", 2, {{os::WM_KEYDOWN, os::VK_DELETE}}, u"ab", 2},
      {"Delete before the last", u"ab", 1, {{os::WM_KEYDOWN, os::VK_DELETE}}, u"a", 1},
      {"Left at the start stays", u"ab", 0, {{os::WM_KEYDOWN, os::VK_LEFT}}, u"ab", 0},
      {"Right at the end stays", u"ab", 2, {{os::WM_KEYDOWN, os::VK_RIGHT}}, u"ab", 2},
      {"Home, End",
       u"ab",
       1,
       {{os::WM_KEYDOWN, os::VK_END}, {os::WM_CHAR, u'!'}, {os::WM_KEYDOWN, os::VK_HOME}},
       u"ab!",
       0},
      {"Backspace at the start deletes nothing", u"ab", 0, {{os::WM_CHAR, 8}}, u"ab", 0},
      {"key-up and a letter's key-down change nothing",
       u"ab",
       1,
       {{os::WM_KEYDOWN, 'A'}, {os::WM_KEYUP, os::VK_DELETE}},
       u"ab",
       1},
      {"a character inserts at the caret", u"ab", 1, {{os::WM_CHAR, u'ü'}}, u"aüb", 2},
      {"Tab and Enter insert nothing", u"ab", 1, {{os::WM_CHAR, 9}, {os::WM_CHAR, 13}}, u"ab", 1},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.Name);
    sim::EditControl e{r.Text, r.Caret};
    for (const Step& s : r.Steps) e.Receives(s.Msg, s.WParam);
    EXPECT_EQ(e.Text, r.WantText);
    EXPECT_EQ(e.Caret, r.WantCaret);
  }
}

TEST(KeyLayouts, ScanCodesOfTheKeysWithoutCharacters) {
  for (os::HKL layout : {kUs, kDe}) {
    EXPECT_EQ(sim::ScanCodeOf(os::VK_DELETE, layout), 0x53u);
    EXPECT_EQ(sim::ScanCodeOf(os::VK_SHIFT, layout), 0x2Au);
    EXPECT_EQ(sim::ScanCodeOf(0xFF, layout), 0u);
  }
  EXPECT_EQ(sim::VkKeyScan(u'A', kUs), 0x0141) << "Shift in the high byte";
  EXPECT_EQ(sim::VkKeyScan(u'@', kDe), 0x0651) << "AltGr is Ctrl and Alt";
  EXPECT_EQ(sim::VkKeyScan(u'\\', kUs), 0x00DC) << "the main key before the 102nd";
  EXPECT_EQ(sim::VkKeyScan(u'ä', kUs), -1);
}

}  // namespace
}  // namespace velto_test
