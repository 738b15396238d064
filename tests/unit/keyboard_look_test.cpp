// The keyboard's looks on the simulated desktop, through the whole program: what each look
// draws for a key in each of its states, and that the standard look is the one without the
// setting, drawing call for drawing call.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "app/KeyboardLook.h"
#include "tests/unit/OverlayFixture.h"
#include "tests/unit/keyboard_fixture.h"

namespace {

using namespace velto_test;
using keyboard::TKeyboard;

// Attached at 821 and anchored by the first tracking tick at 920; the next tick comes at 1020.
constexpr std::uint64_t kUnfold = 930;
constexpr std::uint64_t kAct = 970;
constexpr std::uint64_t kLook = 1000;

std::string Describe(const std::vector<sim::PaintOp>& ops) {
  std::string out;
  for (const sim::PaintOp& op : ops) {
    static const char* const kinds[] = {"fill", "edge", "caption", "picture", "solid", "opacity"};
    out += std::string(kinds[op.What]) + " " + std::to_string(op.Rect.Left) + "," + std::to_string(op.Rect.Top) + "," +
           std::to_string(op.Rect.Right) + "," + std::to_string(op.Rect.Bottom) + " " + op.Text + " " +
           std::to_string(op.Disabled) + " " + op.Font.Name + std::to_string(op.Font.Height) +
           std::to_string(op.Font.Bold) + " " + std::to_string(op.Color) + "\n";
  }
  return out;
}

// A key's place in the overlay's client coordinates.
os::RECT Place(const gui::TControl* c) {
  int x = 0, y = 0;
  c->WindowOrigin(x, y);
  return {x, y, x + c->Width(), y + c->Height()};
}

// How the last paint drew one key: its drawing runs from the mark of its rectangle as taking
// taps to the next such mark.
struct KeyDrawing {
  bool Drawn = false;
  std::optional<int> Opacity;
  std::optional<os::COLORREF> Face;  // the fill of its whole rectangle
  int SystemEdges = 0;
  std::vector<os::COLORREF> Captions;  // the colour of every caption call, in order
  bool Embossed = false;
  // The caption itself: the last call's colour.
  os::COLORREF Caption() const { return Captions.empty() ? 0xFFFFFFFF : Captions.back(); }
};

KeyDrawing DrawingOf(const std::vector<sim::PaintOp>& ops, const os::RECT& key) {
  KeyDrawing d;
  bool inside = false;
  for (const sim::PaintOp& op : ops) {
    if (op.What == sim::PaintOp::Solid) {
      inside = op.Rect == key;
      d.Drawn = d.Drawn || inside;
      continue;
    }
    if (!inside) continue;
    switch (op.What) {
      case sim::PaintOp::Opacity: d.Opacity = static_cast<int>(op.Color); break;
      case sim::PaintOp::Fill:
        if (op.Rect == key) d.Face = op.Color;
        break;
      case sim::PaintOp::Edge: ++d.SystemEdges; break;
      case sim::PaintOp::Caption:
        d.Captions.push_back(op.Color);
        d.Embossed = d.Embossed || op.Disabled;
        break;
      default: break;
    }
  }
  return d;
}

// The overlay unfolded with these settings; at kLook, what looking wants to see, after act (if
// given) has done its part at kAct.
class LookRun : public OverlayRun {
 public:
  explicit LookRun(const std::vector<std::string>& lines) {
    Settings(lines);
    RegisterNav();
    desk.At(kUnfold, [this] { TapBall(); });
  }
  void Then(std::function<void()> act, std::function<void()> look) {
    if (act) desk.At(kAct, std::move(act));
    desk.At(kLook, std::move(look));
    CloseAt(kLook + 100);
    EXPECT_EQ(Run(), 0);
  }
  const std::vector<sim::PaintOp>& Paint() const { return desk.LastPaint(Overlay()); }
};

std::string UnfoldedPaint(const std::vector<std::string>& lines) {
  LookRun run(lines);
  std::string paint;
  run.Then({}, [&] { paint = Describe(run.Paint()); });
  return paint;
}

TEST(KeyboardLook, TheSettingNamesALookInAnyCaseAndAnythingElseIsStandard) {
  struct Row {
    const char* Value;
    TKeyboardLook Look;
  } rows[] = {
      {"standard", TKeyboardLook::klStandard}, {"night", TKeyboardLook::klNight},
      {"NIGHT", TKeyboardLook::klNight},       {"Sunlight", TKeyboardLook::klSunlight},
      {"", TKeyboardLook::klStandard},         {"dark", TKeyboardLook::klStandard},
      {"night ", TKeyboardLook::klNight},  // the profile API drops the blanks around a value
      {"nightx", TKeyboardLook::klStandard},   {"sun light", TKeyboardLook::klStandard},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.Value);
    std::optional<TKeyboardLook> got;
    LookRun run({std::string("Keyboard look=") + r.Value});
    run.Then({}, [&] { got = frmVelto->KeyboardLook(); });
    EXPECT_EQ(got, r.Look);
  }
}

TEST(KeyboardLook, StandardDrawsExactlyAsWithoutTheSettingAndMarksNoOpacity) {
  const std::string without = UnfoldedPaint({});
  ASSERT_NE(without.find("Shift"), std::string::npos) << "the unfolded keyboard was drawn";
  EXPECT_EQ(without.find("opacity"), std::string::npos);
  for (const char* line :
       {"Keyboard look=standard", "Keyboard look=Standard", "Keyboard look=daylight", "Keyboard look="}) {
    SCOPED_TRACE(line);
    EXPECT_EQ(UnfoldedPaint({line}), without);
  }
  EXPECT_NE(UnfoldedPaint({"Keyboard look=night"}), without);
  EXPECT_NE(UnfoldedPaint({"Keyboard look=sunlight"}), without);
}

constexpr os::COLORREF Rgb(unsigned r, unsigned g, unsigned b) { return r | (g << 8) | (b << 16); }

// What each added look draws, in the figures its design gives (docs/performance.md, "Keyboard
// looks"), written here apart from the looks' own table so that a change to either shows.
struct LookFigures {
  TKeyboardLook Look;
  int Opacity;
  os::COLORREF Face, PressedFace, Caption, Highlight, Greyed;
  bool Ring;  // the caption ringed in a colour of its own
};
constexpr LookFigures kFigures[] = {
    {TKeyboardLook::klNight, 236, Rgb(26, 28, 32), Rgb(70, 76, 88), Rgb(184, 184, 174), Rgb(224, 160, 48),
     Rgb(84, 86, 92), false},
    {TKeyboardLook::klSunlight, 255, Rgb(236, 236, 232), Rgb(255, 200, 0), Rgb(0, 0, 0), Rgb(0, 0, 200),
     Rgb(150, 150, 150), true},
};

// Every key of the two added looks: a face of its own colour at the look's alpha, no system
// edges, the caption in the look's colour; a pressed key, a highlighted Shift or Caps and a
// greyed key each drawn in their own colours, unlike a plain key.
TEST(KeyboardLook, AddedLooksGiveEveryKeyAFaceOfItsOwnAndKeepEveryStateApart) {
  for (const LookFigures& want : kFigures) {
    const TKeyboardLook look = want.Look;
    SCOPED_TRACE(KeyboardLookName(look));
    const os::COLORREF caption = want.Caption;

    // Every visible key, unfolded and untouched.
    {
      LookRun run({std::string("Keyboard look=") + KeyboardLookName(look)});
      int keys = 0;
      run.Then({}, [&] {
        TKeyboard* kb = frmVelto->keyBoard;
        const os::COLORREF keyColour = gui::ColorToRGB(gui::clBtnFace);
        for (int i = 0; i < kb->ControlCount(); ++i) {
          const gui::TControl* key = kb->Controls(i);
          const KeyDrawing d = DrawingOf(run.Paint(), Place(key));
          SCOPED_TRACE(key->Caption());
          EXPECT_EQ(d.Drawn, key->Visible());
          if (!key->Visible()) continue;
          ++keys;
          EXPECT_EQ(d.Opacity, want.Opacity);
          ASSERT_TRUE(d.Face.has_value());
          EXPECT_NE(*d.Face, keyColour) << "a see-through face";
          EXPECT_EQ(*d.Face, want.Face);
          EXPECT_EQ(d.SystemEdges, 0);
          EXPECT_FALSE(d.Embossed);
          EXPECT_EQ(d.Caption(), caption);
          // Halo: eight rings around the caption, then the caption.
          EXPECT_EQ(d.Captions.size(), want.Ring ? 9u : 1u);
        }
      });
      EXPECT_EQ(keys, 53);
    }

    struct State {
      const char* Name;
      std::function<void(LookRun&)> Act;
      std::function<gui::TControl*()> Key;
      std::pair<os::COLORREF, os::COLORREF> Drawn;  // face and caption
    };
    auto q = [] { return frmVelto->keyBoard->Keys(3, 1); };
    const State states[] = {
        {"plain", {}, q, {want.Face, want.Caption}},
        {"pressed",
         [q](LookRun& r) {
           auto [x, y] = r.Middle(q());
           r.desk.MouseDown(x, y);
         },
         q,
         {want.PressedFace, want.Caption}},
        {"shift on",
         [](LookRun& r) { r.Tap(frmVelto->keyBoard->LeftShiftKey()); },
         [] { return frmVelto->keyBoard->LeftShiftKey(); },
         {want.Face, want.Highlight}},
        {"caps on",
         [](LookRun& r) { r.Tap(frmVelto->keyBoard->CapsKey()); },
         [] { return frmVelto->keyBoard->CapsKey(); },
         {want.Face, want.Highlight}},
        {"greyed",
         [](LookRun&) {
           frmVelto->keyBoard->SetOptions({keyboard::HideTab, keyboard::DisableEnter});
         },
         [] { return frmVelto->keyBoard->EnterKey(); },
         {want.Face, want.Greyed}},
    };
    // Face and caption of each state; Shift and Caps highlight alike.
    std::map<std::string, std::pair<os::COLORREF, os::COLORREF>> seen;
    for (const State& s : states) {
      SCOPED_TRACE(s.Name);
      LookRun run({std::string("Keyboard look=") + KeyboardLookName(look)});
      KeyDrawing d;
      run.Then(s.Act ? std::function<void()>([&] { s.Act(run); }) : std::function<void()>{},
               [&] { d = DrawingOf(run.Paint(), Place(s.Key())); });
      ASSERT_TRUE(d.Drawn);
      ASSERT_TRUE(d.Face.has_value());
      EXPECT_FALSE(d.Embossed);
      seen[s.Name] = {*d.Face, d.Caption()};
      EXPECT_EQ(seen[s.Name], s.Drawn);
    }
    EXPECT_EQ(seen["shift on"], seen["caps on"]);
    seen.erase("caps on");
    std::set<std::pair<os::COLORREF, os::COLORREF>> apart;
    for (const auto& [name, drawn] : seen) apart.insert(drawn);
    EXPECT_EQ(apart.size(), seen.size()) << "two states drawn alike";
  }
}

TEST(KeyboardLook, NightDimsTheBallAndKeepsItsShapeSunlightAndStandardKeepTheBall) {
  const gui::TBitmap ball = gui::MakeRedBallBitmap();
  auto brightest = [](const gui::TBitmap& b) {
    os::COLORREF most = 0;
    for (os::COLORREF px : b.Pixels)
      if (px != 0xFFFFFF) most = std::max(most, px & 0xFFu);
    return most;
  };
  for (TKeyboardLook look : {TKeyboardLook::klStandard, TKeyboardLook::klNight, TKeyboardLook::klSunlight}) {
    SCOPED_TRACE(KeyboardLookName(look));
    gui::TBitmap shown;
    LookRun run({std::string("Keyboard look=") + KeyboardLookName(look)});
    run.Then({}, [&] { shown = frmVelto->LMDBitmapList1->Items(0); });
    ASSERT_EQ(shown.Pixels.size(), ball.Pixels.size());
    for (std::size_t i = 0; i < ball.Pixels.size(); ++i)
      ASSERT_EQ(shown.Pixels[i] == 0xFFFFFF, ball.Pixels[i] == 0xFFFFFF) << "pixel " << i << ": the tap shape moved";
    if (look == TKeyboardLook::klNight)
      EXPECT_LE(brightest(shown), brightest(ball) / 2);
    else
      EXPECT_EQ(shown.Pixels, ball.Pixels);
  }
}

class KeyboardKeyLook : public keyboard_test::KeyboardTest {};

TEST_F(KeyboardKeyLook, EveryKeyTakesItAndSoDoTheKeysOfLaterRebuilds) {
  gui::TButtonLook look;
  look.OwnColours = true;
  look.Face = 0x203040;
  look.Opacity = 99;
  kb->SetKeyLook(look);
  for (keyboard::TKbMode mode :
       {keyboard::kbmAlphaNumeric, keyboard::kbmAlphaNumericFunction, keyboard::kbmCalculator, keyboard::kbmNumeric}) {
    SCOPED_TRACE(static_cast<int>(mode));
    if (mode != kb->KeyboardMode()) kb->SetKeyboardMode(mode);
    for (gui::TSpeedButton* key : keyboard_test::Buttons(*kb)) EXPECT_EQ(key->Look(), look) << key->Caption();
  }
  kb->SetKeyLook({});
  for (gui::TSpeedButton* key : keyboard_test::Buttons(*kb)) EXPECT_EQ(key->Look(), gui::TButtonLook{});
}

TEST(KeyboardLook, DimmingNeverMakesAPixelTheTransparentColour) {
  gui::TBitmap b;
  b.Width = 4;
  b.Height = 1;
  b.Pixels = {0xFFFFFF, 0x000000, 0x808080, 0x010101};
  // Dimming to nothing makes every pixel black: a black transparent colour must survive it.
  const gui::TBitmap dark = gui::DimmedBitmap(b, gui::clBlack, 0);
  EXPECT_EQ(dark.Pixels[1], 0x000000u) << "the transparent colour itself stays";
  for (std::size_t i : {0u, 2u, 3u}) EXPECT_NE(dark.Pixels[i], 0x000000u) << i;
  EXPECT_EQ(gui::DimmedBitmap(b, gui::clWhite, 50).Pixels, (std::vector<os::COLORREF>{0xFFFFFF, 0, 0x404040, 0}));
}

}  // namespace
