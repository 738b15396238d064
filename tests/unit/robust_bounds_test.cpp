// Controls whose bounds reach the end of the 32-bit range, as a host may give the keyboard: hit
// testing and painting must neither overflow nor lose what lies inside. A guarded "Integer
// overflow" is an answer too; wrapping around is not.
#include <gtest/gtest.h>

#include <climits>

#include "gui/Buttons.h"
#include "gui/ExtCtrls.h"
#include "rtl/Rtl.h"
#include "sim/SimDesktop.h"

namespace velto_test {
namespace {

class EdgeCounter : public os::Canvas {
 public:
  void FillRect(const os::RECT&, os::COLORREF) override {}
  void DrawEdge(const os::RECT& r, os::Edge) override {
    ++edges;
    last = r;
  }
  void DrawText(const os::RECT&, std::string_view, const os::FontDesc&, bool) override {}
  void DrawBitmap(int, int, const os::Bitmap&, os::COLORREF) override {}
  void MarkSolid(const os::RECT&) override {}
  int edges = 0;
  os::RECT last;
};

class Bounds : public ::testing::Test {
 protected:
  sim::SimDesktop desk;
  gui::TComponent root{nullptr};
  gui::TPanel* panel = gui::TComponent::Make<gui::TPanel>(&root);
};

// Found by fuzz_keyboard: a keyboard 2147483647 wide at x = 1598 of its form.
TEST_F(Bounds, ATapInsideAControlWhoseRightEdgePassesTheLastCoordinateFindsIt) {
  auto* key = gui::TComponent::Make<gui::TSpeedButton>(&root);
  key->SetParent(panel);
  key->SetBounds(1598, 0, INT_MAX, 20);
  gui::TControl* found = nullptr;
  bool overflow = false;
  try {
    found = panel->ControlAtPos(1600, 10, true);
  } catch (const rtl::EIntOverflow&) {
    overflow = true;
  }
  EXPECT_TRUE(overflow || found == key) << "the point lies 2 pixels inside the key";
}

// Found by fuzz_keyboard: BorderWidth 2147483647 on a keyboard at x = 10 of its form.
TEST_F(Bounds, APanelWhoseBorderTakesAllOfItPaintsNoInnerBevel) {
  panel->SetBounds(10, 10, 100, 50);
  panel->SetBevelOuter(gui::TBevelCut::bvNone);
  panel->SetBevelInner(gui::TBevelCut::bvLowered);
  panel->SetBorderWidth(INT_MAX);
  EdgeCounter canvas;
  bool overflow = false;
  try {
    panel->Paint(canvas, 10, 10);
  } catch (const rtl::EIntOverflow&) {
    overflow = true;
  }
  EXPECT_TRUE(overflow || canvas.edges == 0)
      << canvas.edges << " bevel frame(s), the last at " << canvas.last.Left << "," << canvas.last.Top << " to "
      << canvas.last.Right << "," << canvas.last.Bottom;
}

}  // namespace
}  // namespace velto_test
