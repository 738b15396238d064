// Each layer crosses its own interface of the OS boundary: the component layer and the keyboard
// (key repeat and a form that does not activate included) run on a backend that offers them the
// GUI interface alone, as a port without the overlay's desktop would. A call of theirs on the
// desktop interface ends the run ("no desktop backend").
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "gui/Forms.h"
#include "desktop/IniFiles.h"
#include "keyboard/Keyboard.h"
#include "sim/SimDesktop.h"
#include "desktop/Starter.h"

namespace {

TEST(OsBoundary, TheComponentLayerRunsOnTheGuiInterfaceAlone) {
  sim::SimDesktop d;
  os::SetBackend(&d, nullptr);
  std::u16string typed;
  int ticks = 0, backspaces = 0;
  {
    gui::TApplication app;
    gui::TForm* form = nullptr;
    app.CreateForm(form);
    form->SetActivateOnClick(false);
    form->SetBorderStyle(gui::TFormBorderStyle::bsNone);
    form->SetBounds(100, 100, 400, 200);
    auto* kb = gui::TComponent::Make<keyboard::TKeyboard>(form);
    kb->SetParent(form);
    kb->SetBounds(0, 0, 400, 200);
    kb->SetBeepOnKeyPressed(true);
    kb->OnKey = [&](gui::TObject*, char16_t c) { typed += c; };
    kb->OnSpecialKey = [&](gui::TObject*, keyboard::TSpecialKey k) { backspaces += k == keyboard::skBackspace; };
    kb->SetRepeatDelay(30);
    kb->SetRepeatInterval(30);
    form->SetVisible(true);

    auto* timer = gui::TComponent::Make<gui::TTimer>(form);
    timer->SetInterval(100);
    auto middle = [&](gui::TSpeedButton* key) {
      const sim::Window* w = d.GetWindow(form->Handle());
      return std::pair{w->Rect.Left + key->Left() + key->Width() / 2, w->Rect.Top + key->Top() + key->Height() / 2};
    };
    timer->SetOnTimer([&](gui::TObject*) {
      if (++ticks == 1) {
        auto [x, y] = middle(kb->Keys(2, 2));
        d.Click(x, y);
      } else if (ticks == 2) {
        auto [x, y] = middle(kb->BackspaceKey());
        d.MouseDown(x, y);  // held until the next tick: repeats at 30, 60 and 90 ms
      } else if (ticks == 3) {
        auto [x, y] = middle(kb->BackspaceKey());
        d.MouseUp(x, y);
      } else if (ticks == 4) {
        timer->SetEnabled(false);
        app.MessageBox("done");
        form->Close();
      }
    });
    timer->SetEnabled(true);
    app.Run();
  }
  EXPECT_FALSE(d.Expired()) << d.ExpiredWhy();
  EXPECT_EQ(ticks, 4);
  EXPECT_EQ(typed.size(), 1u);
  EXPECT_EQ(backspaces, 3);
  EXPECT_EQ(d.BeepCount(), 4) << "one a key, each repeat included";
  ASSERT_EQ(d.Boxes().size(), 1u);
  EXPECT_EQ(d.Boxes()[0].Text, "done");
}

// What the run above relies on: the desktop's components (desktop/) do cross the desktop interface,
// and on a backend without it that call ends the run instead of reaching something.
TEST(OsBoundaryDeathTest, TheDesktopComponentsNeedTheDesktopInterface) {
  const struct {
    const char* name;
    void (*use)();
  } cases[] = {
      {"settings file", [] { (void)gui::TIniFile("VELTO.INI").ReadString("GARMIN", "Left", ""); }},
      {"process starter",
       [] {
         gui::TLMDStarter starter(nullptr);
         starter.SetCommand("nav.exe");
         starter.Execute();
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_DEATH(
        {
          sim::SimDesktop d;
          os::SetBackend(&d, nullptr);
          c.use();
        },
        "no desktop backend");
  }
}

}  // namespace
