// What a repaint covers: the component layer asks for the rectangles that changed, and the
// window repaints their union, not the whole picture.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "gui/Buttons.h"
#include "gui/ExtCtrls.h"
#include "gui/Forms.h"
#include "tests/unit/OverlayFixture.h"

namespace velto_test {
namespace {

// A form of 400 by 300 with a panel at (100, 50) of 200 by 100 and two buttons on it.
class Repaints : public ::testing::Test {
 public:
  Repaints() {
    form->SetBounds(0, 0, 400, 300);
    form->AfterConstruction();
    form->Show();
    panel->SetParent(form);
    panel->SetBounds(100, 50, 200, 100);
    a->SetParent(panel);
    a->SetBounds(10, 20, 30, 40);
    b->SetParent(panel);
    b->SetBounds(150, 60, 30, 20);
    Settle();
  }

  // Lets the window paint what waits; the paints it made.
  int Settle() {
    const int before = Window().Paints;
    os::MSG m;
    while (desk.PeekMessageA(&m, true)) desk.DispatchMessageA(&m);
    return Window().Paints - before;
  }
  const sim::Window& Window() const { return *desk.GetWindow(form->Handle()); }

  sim::SimDesktop desk;
  gui::TComponent root{nullptr};
  gui::TForm* form = gui::TComponent::Make<gui::TForm>(&root);
  gui::TPanel* panel = gui::TComponent::Make<gui::TPanel>(&root);
  gui::TSpeedButton* a = gui::TComponent::Make<gui::TSpeedButton>(&root);
  gui::TSpeedButton* b = gui::TComponent::Make<gui::TSpeedButton>(&root);
};

TEST_F(Repaints, ChangesRepaintTheUnionOfWhatChangedInWindowCoordinates) {
  struct Case {
    const char* what;
    std::function<void(Repaints&)> change;
    os::RECT painted;  // empty: no paint at all
  };
  const std::vector<Case> cases{
      {"a caption", [](Repaints& t) { t.a->SetCaption("x"); }, {110, 70, 140, 110}},
      {"the same caption again", [](Repaints& t) { t.a->SetCaption("x"); }, {}},
      {"two buttons",
       [](Repaints& t) {
         t.a->SetCaption("y");
         t.b->SetCaption("z");
       },
       {110, 70, 280, 130}},
      {"a move: where it was and where it is",
       [](Repaints& t) { t.a->SetBounds(20, 25, 30, 40); },
       {110, 70, 150, 115}},
      {"hiding shows what was underneath", [](Repaints& t) { t.b->Hide(); }, {250, 110, 280, 130}},
      {"a hidden button changes nothing on screen", [](Repaints& t) { t.b->SetCaption("w"); }, {}},
      {"showing it again", [](Repaints& t) { t.b->Show(); }, {250, 110, 280, 130}},
      {"only the part inside the panel shows",
       [](Repaints& t) { t.b->SetBounds(190, 90, 40, 40); },
       {250, 110, 300, 150}},
      {"a button taken off its panel", [](Repaints& t) { t.a->SetParent(nullptr); }, {120, 75, 150, 115}},
      {"the panel's own colour: all of it", [](Repaints& t) { t.panel->SetColor(gui::clRed); }, {100, 50, 300, 150}},
      {"a hold on the panel: all of it, whatever its buttons asked",
       [](Repaints& t) {
         gui::TRepaintHold hold(*t.panel);
         gui::TRepaintHold inner(*t.panel);
         t.b->SetCaption("h");
       },
       {100, 50, 300, 150}},
      {"a hold that nothing asked of: nothing", [](Repaints& t) { gui::TRepaintHold hold(*t.panel); }, {}},
      {"a hold that a fault ends still asks",
       [](Repaints& t) {
         try {
           gui::TRepaintHold hold(*t.panel);
           t.b->SetCaption("f");
           rtl::RaiseRange();
         } catch (const rtl::ERangeError&) {
         }
       },
       {100, 50, 300, 150}},
      {"the panel hidden", [](Repaints& t) { t.panel->Hide(); }, {100, 50, 300, 150}},
      {"inside a hidden panel: nothing", [](Repaints& t) { t.b->SetCaption("v"); }, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.change(*this);
    const int paints = Settle();
    if (os::IsRectEmpty(c.painted)) {
      EXPECT_EQ(paints, 0);
      continue;
    }
    EXPECT_EQ(paints, 1);
    EXPECT_EQ(Window().Painted, c.painted);
  }
}

TEST_F(Repaints, APaintOfOneButtonDrawsThatButtonAndNoOther) {
  a->SetCaption("A");
  b->SetCaption("B");
  Settle();
  b->SetCaption("C");
  ASSERT_EQ(Settle(), 1);
  std::vector<std::string> captions;
  for (const sim::PaintOp& op : desk.LastPaint(form->Handle()))
    if (op.What == sim::PaintOp::Caption) captions.push_back(op.Text);
  EXPECT_EQ(captions, std::vector<std::string>{"C"});
}

TEST_F(Repaints, MovingOrShowingTheWindowRepaintsAllOfIt) {
  a->SetCaption("x");
  form->SetBounds(10, 10, 300, 200);  // the move comes before the paint: all of it, at the new size
  os::RECT all{};
  desk.GetClientRect(form->Handle(), &all);
  ASSERT_EQ(Settle(), 1);
  EXPECT_EQ(Window().Painted, all);
  form->Hide();
  b->SetCaption("y");
  form->Show();
  ASSERT_EQ(Settle(), 1);
  EXPECT_EQ(Window().Painted, all);
}

// ---- The overlay's keyboard ----

constexpr std::uint64_t kAttached = 821;

// What a key's drawing is made of, one line per drawing call.
class LookCanvas final : public os::Canvas {
 public:
  void FillRect(const os::RECT& r, os::COLORREF color) override { Add("fill", r, std::to_string(color)); }
  void DrawEdge(const os::RECT& r, os::Edge edge) override { Add("edge", r, edge == os::Edge::Raised ? "up" : "down"); }
  void DrawText(const os::RECT& r, std::string_view text, const os::FontDesc& font, bool disabled) override {
    Add("text", r,
        std::string(text) + (font.Bold ? " bold " : " ") + std::to_string(font.Color) + (disabled ? " grey" : ""));
  }
  void DrawBitmap(int x, int y, const os::Bitmap& bmp, os::COLORREF) override {
    Add("picture", {x, y, x + bmp.Width, y + bmp.Height}, "");
  }
  void MarkSolid(const os::RECT& r) override { Add("solid", r, ""); }
  std::string look;

 private:
  void Add(const char* what, const os::RECT& r, const std::string& more) {
    look += std::string(what) + " " + std::to_string(r.Left) + "," + std::to_string(r.Top) + "," +
            std::to_string(r.Right) + "," + std::to_string(r.Bottom) + " " + more + "\n";
  }
};

// The overlay, attached at kAttached; each step at its own time, what it repainted looked at
// 5 ms later.
class KeyboardRepaints : public OverlayFixture {
 protected:
  using Looks = std::map<const gui::TControl*, std::string>;

  void SetUp() override { RegisterNav(); }

  sim::Window& OverlayWindow() { return *desk.GetWindow(Overlay()); }
  // A control's rectangle in the overlay's client coordinates.
  static os::RECT Place(const gui::TControl* c) {
    int x = 0, y = 0;
    c->WindowOrigin(x, y);
    return {x, y, x + c->Width(), y + c->Height()};
  }
  // How every key of the keyboard is drawn now.
  static Looks KeyLooks() {
    Looks out;
    TKeyboard* kb = frmVelto->keyBoard;
    for (int i = 0; i < kb->ControlCount(); ++i) {
      gui::TControl* key = kb->Controls(i);
      LookCanvas canvas;
      if (key->Visible()) key->Paint(canvas, 0, 0);
      out[key] = canvas.look;
    }
    return out;
  }
  // The union of the keys that are no longer drawn as before.
  static os::RECT Changed(const Looks& before) {
    os::RECT r{};
    for (const auto& [key, look] : KeyLooks())
      if (before.at(key) != look) r = os::UnionRect(r, Place(key));
    return r;
  }

  struct Step {
    const char* what;
    std::function<void()> act;
    std::function<os::RECT(const Looks& before)> repainted;  // worked out after the act
  };
  // Runs the steps 100 ms apart from kAttached + 100 on.
  void RunSteps(const std::vector<Step>& steps) {
    std::uint64_t t = kAttached + 100;
    for (const Step& s : steps) {
      auto before = std::make_shared<Looks>();
      desk.At(t, [this, &s, before] {
        OverlayWindow().Repainted = {};
        if (frmVelto->keyBoard->Visible()) *before = KeyLooks();
        s.act();
      });
      desk.At(t + 5, [this, &s, before] {
        SCOPED_TRACE(s.what);
        EXPECT_EQ(OverlayWindow().Repainted, s.repainted(*before));
      });
      t += 100;
    }
    CloseAt(t);
    Run();
  }
};

TEST_F(KeyboardRepaints, APressAndAReleaseRepaintOneKeyShiftAndCapsTheKeysThatChangeARebuildTheKeyboardFoldingAll) {
  auto q = [] { return frmVelto->keyBoard->Keys(3, 1); };
  auto tap = [this](std::function<gui::TSpeedButton*()> k) { return [this, k] { Tap(k()); }; };
  auto all = [this](const Looks&) {
    const os::RECT c = Client();
    return os::RECT{0, 0, c.Right - c.Left, c.Bottom - c.Top};
  };
  auto keyQ = [&](const Looks&) { return Place(q()); };
  auto keyboard = [](const Looks&) { return Place(frmVelto->keyBoard); };
  auto nothing = [](const Looks&) { return os::RECT{}; };
  auto rebuild = [] { frmVelto->keyBoard->SetKeyboardMode(frmVelto->keyBoard->KeyboardMode()); };
  // A tap on shift or caps, or on a letter that ends a latched shift: the tapped key (pressed and
  // released) and the keys drawn differently now.
  auto tapped = [](std::function<gui::TSpeedButton*()> k) {
    return [k](const Looks& before) { return os::UnionRect(Changed(before), Place(k())); };
  };
  auto leftShift = [] { return frmVelto->keyBoard->LeftShiftKey(); };
  auto rightShift = [] { return frmVelto->keyBoard->RightShiftKey(); };
  auto caps = [] { return frmVelto->keyBoard->CapsKey(); };
  const std::vector<Step> steps{
      {"unfold", [this] { TapBall(); }, all},
      {"press",
       [&] {
         auto [x, y] = Middle(q());
         desk.MouseDown(x, y);
       },
       keyQ},
      {"release",
       [&] {
         auto [x, y] = Middle(q());
         desk.MouseUp(x, y);
       },
       keyQ},
      {"a tap", tap(q), keyQ},
      {"shift", tap(leftShift), tapped(leftShift)},
      {"a letter after shift", tap(q), tapped(q)},
      {"caps", tap(caps), tapped(caps)},
      {"shift with caps", tap(rightShift), tapped(rightShift)},
      {"caps again", tap(caps), tapped(caps)},
      {"a rebuild: the whole keyboard, margins too", rebuild, keyboard},
      {"fold", [this] { TapBall(); }, all},
      {"a rebuild while folded", rebuild, nothing},
  };
  RunSteps(steps);
}

// ---- What the keys ask for, one request at a time ----

// Takes the keyboard's requests, in its own coordinates (it sits at 0, 0).
class RequestLog : public gui::TWinControl {
 public:
  using gui::TWinControl::TWinControl;
  void RequestRepaint(const os::RECT* r) override { asked.insert(Corners(r != nullptr ? *r : os::RECT{})); }
  static std::tuple<int, int, int, int> Corners(const os::RECT& r) { return {r.Left, r.Top, r.Right, r.Bottom}; }
  std::set<std::tuple<int, int, int, int>> asked;
};

// A tap on Shift or Caps, or on a key that ends a latched shift, asks for the keys that are drawn
// differently now and for no other: not for a modifier key styled again to the look it has. The
// overlay's own highlight (black on the keyboard's window-text colour) looks like the plain keys.
TEST(KeyRequests, ShiftAndCapsAskForTheKeysThatLookDifferentOnly) {
  struct Config {
    const char* what;
    gui::TColor highlight;
    bool bold;
  };
  const Config configs[] = {
      {"highlight that looks plain", gui::clBlack, false},
      {"red highlight", gui::clRed, false},
      {"bold highlight that looks plain otherwise", gui::clBlack, true},
  };
  using keyboard::TKeyboard;
  const std::pair<const char*, std::function<gui::TSpeedButton*(TKeyboard&)>> steps[] = {
      {"shift", [](TKeyboard& kb) { return kb.LeftShiftKey(); }},
      {"a letter after shift", [](TKeyboard& kb) { return kb.Keys(3, 1); }},
      {"caps", [](TKeyboard& kb) { return kb.CapsKey(); }},
      {"shift with caps", [](TKeyboard& kb) { return kb.RightShiftKey(); }},
      {"shift off again", [](TKeyboard& kb) { return kb.LeftShiftKey(); }},
      {"caps off", [](TKeyboard& kb) { return kb.CapsKey(); }},
      {"a letter", [](TKeyboard& kb) { return kb.Keys(3, 1); }},
  };
  for (const Config& config : configs) {
    SCOPED_TRACE(config.what);
    sim::SimDesktop desk;
    gui::TComponent root{nullptr};
    auto* log = gui::TComponent::Make<RequestLog>(&root);
    auto* kb = gui::TComponent::Make<TKeyboard>(&root);
    kb->SetParent(log);
    kb->SetBounds(0, 0, 750, 280);
    kb->SetHighlightColor(config.highlight);
    if (config.bold) kb->SetOptions(keyboard::TOptions{keyboard::BoldShiftIndicator});
    auto looks = [kb] {
      std::map<const gui::TControl*, std::string> out;
      for (int i = 0; i < kb->ControlCount(); ++i) {
        LookCanvas canvas;
        kb->Controls(i)->Paint(canvas, 0, 0);
        out[kb->Controls(i)] = canvas.look;
      }
      return out;
    };
    for (const auto& [what, key] : steps) {
      SCOPED_TRACE(what);
      const auto before = looks();
      log->asked.clear();
      key(*kb)->Click();
      std::set<std::tuple<int, int, int, int>> changed;
      for (const auto& [control, look] : looks())
        if (before.at(control) != look) changed.insert(RequestLog::Corners(control->BoundsRect()));
      EXPECT_EQ(log->asked, changed);
    }
  }
}

}  // namespace
}  // namespace velto_test
