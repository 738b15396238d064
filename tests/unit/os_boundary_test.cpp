// Each layer crosses its own interface of the OS boundary: the component layer and the keyboard
// run on a backend that offers them the GUI interface alone, as a port without the overlay's
// desktop would. A call of theirs on the desktop interface ends the run ("no desktop backend").
#include <gtest/gtest.h>

#include <string>

#include "Forms.h"
#include "Keyboard.h"
#include "SimDesktop.h"

namespace {

TEST(OsBoundary, TheComponentLayerRunsOnTheGuiInterfaceAlone) {
  sim::SimDesktop d;
  os::SetBackend(&d, nullptr);
  std::string typed;
  int ticks = 0;
  {
    gui::TApplication app;
    gui::TForm* form = nullptr;
    app.CreateForm(form);
    form->SetBorderStyle(gui::TFormBorderStyle::bsNone);
    form->SetBounds(100, 100, 400, 200);
    auto* kb = gui::TComponent::Make<keyboard::TKeyboard>(form);
    kb->SetParent(form);
    kb->SetBounds(0, 0, 400, 200);
    kb->SetBeepOnKeyPressed(true);
    kb->OnKey = [&](gui::TObject*, char c) { typed += c; };
    form->SetVisible(true);

    auto* timer = gui::TComponent::Make<gui::TTimer>(form);
    timer->SetInterval(100);
    timer->SetOnTimer([&](gui::TObject*) {
      if (++ticks == 1) {
        gui::TSpeedButton* key = kb->Keys(2, 2);
        const sim::Window* w = d.GetWindow(form->Handle());
        d.Click(w->Rect.Left + key->Left() + key->Width() / 2, w->Rect.Top + key->Top() + key->Height() / 2);
      } else if (ticks == 2) {
        timer->SetEnabled(false);
        app.MessageBox("done");
        form->Close();
      }
    });
    timer->SetEnabled(true);
    app.Run();
  }
  EXPECT_FALSE(d.Expired()) << d.ExpiredWhy();
  EXPECT_EQ(ticks, 2);
  EXPECT_EQ(typed.size(), 1u);
  EXPECT_EQ(d.BeepCount(), 1);
  ASSERT_EQ(d.Boxes().size(), 1u);
  EXPECT_EQ(d.Boxes()[0].Text, "done");
}

}  // namespace
