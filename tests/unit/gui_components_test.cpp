// Ownership in the component layer: owners list what they own in order of creation and destroy it
// last made first, whatever was freed from the middle before. Freeing from inside handlers:
// Release frees at once outside any handler and otherwise when the outermost message or click
// returns, never while a nested one ends; a released control is inert until then; owners
// destroyed first take their released components along. The timer, whose handler starts and
// stops it the moment it is set. And the faults that handlers let out, from a tick or a tap.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "gui/Buttons.h"
#include "gui/ExtCtrls.h"
#include "gui/Forms.h"
#include "rtl/Rtl.h"
#include "sim/SimDesktop.h"

namespace velto_test {
namespace {

using Log = std::vector<std::string>;

// Writes its name into the log when it is destroyed.
template <class Base>
class Logged : public Base {
 public:
  Logged(gui::TComponent* owner, std::string name, Log* log) : Base(owner), FName(std::move(name)), FLog(log) {}
  ~Logged() override { FLog->push_back(FName); }

 private:
  std::string FName;
  Log* FLog;
};
using Button = Logged<gui::TSpeedButton>;
using Panel = Logged<gui::TPanel>;

class HostForm : public gui::TForm {
 public:
  explicit HostForm(gui::TComponent* owner) : gui::TForm(owner) {
    SetBorderStyle(gui::TFormBorderStyle::bsNone);
    SetBounds(0, 0, 400, 300);
    SetVisible(true);
  }
};

// A form with a panel holding two buttons, on the simulated desktop.
struct Scene {
  Scene() {
    desk.SetTimeLimit(60'000);
    app.CreateForm(form);
    panel->SetParent(form);
    panel->SetBounds(0, 0, 200, 100);
    a->SetParent(panel);
    a->SetBounds(10, 10, 40, 30);
    b->SetParent(panel);
    b->SetBounds(60, 10, 40, 30);
  }

  bool Alive(const std::string& name) const {
    return std::find(destroyed.begin(), destroyed.end(), name) == destroyed.end();
  }

  Log destroyed;  // before everything that writes to it
  sim::SimDesktop desk;
  gui::TApplication app;
  HostForm* form = nullptr;
  Panel* panel = gui::TComponent::Make<Panel>(&app, "panel", &destroyed);
  Button* a = gui::TComponent::Make<Button>(panel, "a", &destroyed);
  Button* b = gui::TComponent::Make<Button>(panel, "b", &destroyed);
};

class Release : public ::testing::Test, public Scene {};

std::vector<std::string> BoxTextsOf(const sim::SimDesktop& desk) {
  std::vector<std::string> texts;
  for (const sim::Box& b : desk.Boxes()) texts.push_back(b.Text);
  return texts;
}

std::vector<gui::TComponent*> Owned(const gui::TComponent& owner) {
  std::vector<gui::TComponent*> owned;
  for (int i = 0; i < owner.ComponentCount(); ++i) owned.push_back(owner.Components(i));
  return owned;
}

TEST_F(Release, OwnersKeepTheOrderOfCreationThroughFreesAndDestroyLastMadeFirst) {
  auto* c = gui::TComponent::Make<Button>(panel, "c", &destroyed);
  auto* d = gui::TComponent::Make<Button>(panel, "d", &destroyed);
  b->Free();  // from the middle
  a->Free();  // then the first
  EXPECT_EQ(Owned(*panel), (std::vector<gui::TComponent*>{c, d}));
  auto* e = gui::TComponent::Make<Button>(panel, "e", &destroyed);
  c->Free();
  EXPECT_EQ(panel->ComponentCount(), 2);
  EXPECT_EQ(Owned(*panel), (std::vector<gui::TComponent*>{d, e}));
  gui::TComponent::Make<Button>(panel, "f", &destroyed);
  e->Free();  // the list is not read in between
  EXPECT_EQ(panel->ComponentCount(), 2);
  destroyed.clear();
  panel->Free();
  EXPECT_EQ(destroyed, (Log{"panel", "f", "d"}));
}

struct ReleaseCase {
  const char* name;
  std::function<void(Scene&)> run;  // runs inside a handler scope unless outside is set
  bool outside;
  Log destroyedInside;  // destroyed before the scope ends
  Log destroyedAfter;  // all destroyed once it has ended
};

TEST(ReleaseRules, FreesAtTheEndOfTheOutermostHandlerInTheOrderOfRelease) {
  const ReleaseCase cases[] = {
      {"OutsideAnyHandlerAtOnce", [](Scene& t) { t.a->Release(); }, true, {}, {"a"}},
      {"InsideOnlyWhenTheScopeEnds", [](Scene& t) { t.a->Release(); }, false, {}, {"a"}},
      {"InTheOrderOfRelease",
       [](Scene& t) {
         t.b->Release();
         t.a->Release();
       },
       false,
       {},
       {"b", "a"}},
      {"TwiceIsOnce",
       [](Scene& t) {
         t.a->Release();
         t.a->Release();
       },
       false,
       {},
       {"a"}},
      {"ANestedScopeFreesNothing",
       [](Scene& t) {
         t.a->Release();
         gui::THandlerScope nested;
       },
       false,
       {},
       {"a"}},
      {"AnOwnerFreedMeanwhileTakesItAlong",
       [](Scene& t) {
         t.a->Release();
         t.panel->Free();
       },
       false,
       {"panel", "b", "a"},
       {"panel", "b", "a"}},
      {"AnOwnerReleasedFirstTakesItAlong",
       [](Scene& t) {
         t.panel->Release();
         t.a->Release();
       },
       false,
       {},
       {"panel", "b", "a"}},
  };
  for (const ReleaseCase& c : cases) {
    SCOPED_TRACE(c.name);
    Scene t;
    if (c.outside) {
      c.run(t);
    } else {
      gui::THandlerScope scope;
      c.run(t);
      EXPECT_EQ(t.destroyed, c.destroyedInside);
    }
    EXPECT_EQ(t.destroyed, c.destroyedAfter);
  }
}

TEST_F(Release, AReleasedControlIsInertUntilItIsFreed) {
  gui::THandlerScope scope;
  a->OnClick = [](gui::TObject*) {};
  a->Release();
  ASSERT_TRUE(Alive("a"));
  EXPECT_TRUE(a->Released());
  EXPECT_EQ(a->Parent(), nullptr);
  EXPECT_FALSE(a->Visible());
  EXPECT_FALSE(a->OnClick);
  EXPECT_EQ(panel->ControlCount(), 1);
  EXPECT_EQ(panel->ControlAtPos(20, 20, true), nullptr);
  EXPECT_EQ(panel->ComponentCount(), 2);  // still owned
}

TEST_F(Release, WithoutOwnerItIsLeftAlone) {
  auto loose = std::make_unique<Button>(nullptr, "loose", &destroyed);
  loose->SetParent(panel);
  {
    gui::THandlerScope scope;
    loose->Release();
  }
  EXPECT_TRUE(Alive("loose"));
  EXPECT_FALSE(loose->Released());
  EXPECT_EQ(loose->Parent(), panel);
}

// A handler that releases its own button and then processes messages: the messages dispatched
// meanwhile end their own scopes, and the button must outlive all of them.
TEST_F(Release, AButtonReleasedByItsOwnTapLivesUntilTheTapsMessageIsDone) {
  int keysSeen = 0;
  form->OnKeyDown = [&](gui::TObject*, std::uint16_t&, gui::TShiftState) {
    ++keysSeen;
    EXPECT_TRUE(Alive("a"));
  };
  int clicks = 0;
  a->OnClick = [&](gui::TObject* sender) {
    ++clicks;
    EXPECT_EQ(sender, a);
    a->Release();
    desk.PostMessageA(form->Handle(), os::WM_KEYDOWN, 65, 0);
    app.ProcessMessages();
    EXPECT_TRUE(Alive("a"));
  };
  desk.Click(20, 20);
  app.ProcessMessages();
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(keysSeen, 1);
  EXPECT_EQ(destroyed, Log{"a"});
}

// Clicks made by hand, outside any message, are handler scopes of their own.
TEST_F(Release, AButtonReleasedByItsOwnClickByHandGoesWhenTheClickReturns) {
  a->OnClick = [&](gui::TObject*) {
    a->Release();
    b->Click();  // a nested click ends first
    EXPECT_TRUE(Alive("a"));
  };
  a->Click();
  EXPECT_EQ(destroyed, Log{"a"});
}

// ---- The timer ----

TEST_F(Release, ATimerRunsFromTheMomentItsHandlerIsSetAndStopsWithoutOne) {
  auto* timer = gui::TComponent::Make<Logged<gui::TTimer>>(form, "timer", &destroyed);
  timer->SetInterval(50);
  int ticks = 0;
  timer->SetOnTimer([&](gui::TObject* sender) {
    EXPECT_EQ(sender, timer);
    ++ticks;
  });
  app.HandleMessage();
  EXPECT_EQ(ticks, 1);
  EXPECT_EQ(desk.Now(), 50u);
  timer->SetOnTimer(nullptr);
  app.ProcessMessages();
  desk.SetTimeLimit(desk.Now() + 500);
  app.HandleMessage();  // nothing comes: the wait runs into the limit
  EXPECT_TRUE(desk.Expired());
  EXPECT_EQ(ticks, 1);
}

TEST_F(Release, ATimerMayReleaseItselfFromItsHandler) {
  auto* timer = gui::TComponent::Make<Logged<gui::TTimer>>(form, "timer", &destroyed);
  timer->SetInterval(50);
  timer->SetOnTimer([&](gui::TObject*) {
    timer->Release();
    EXPECT_TRUE(Alive("timer"));
  });
  app.HandleMessage();
  EXPECT_EQ(destroyed, Log{"timer"});
}

// ---- Watched handles ----

// A watcher is called once, when its process has ended, from the loop's wait or from a look into
// the queue, and never after its watch was ended; what it lets out goes where a timer's fault goes.
TEST(HandleWatch, TheWatcherOfAnEndedProcessIsCalledOnceFromTheLoopOrALookIntoTheQueue) {
  for (bool fromLoop : {true, false}) {
    SCOPED_TRACE(fromLoop ? "the loop's wait" : "ProcessMessages");
    Scene s;
    sim::NavProgram nav;
    const os::DWORD a = s.desk.StartProgram(nav), b = s.desk.StartProgram(nav);
    const os::HANDLE ha = s.desk.OpenProcess(os::SYNCHRONIZE, false, a);
    const os::HANDLE hb = s.desk.OpenProcess(os::SYNCHRONIZE, false, b);
    std::vector<std::string> calls;
    s.app.WatchHandle(ha, [&](bool signalled) {
      calls.push_back((signalled ? "a ended at " : "a failed at ") + std::to_string(s.desk.Now()));
      throw std::runtime_error("in the watcher");
    });
    s.app.WatchHandle(hb, [&](bool) { calls.push_back("b"); });
    s.app.StopWatching(hb);
    s.desk.At(300, [&] {
      s.desk.EndProcess(a, 0);
      s.desk.EndProcess(b, 0);
    });
    if (fromLoop) {
      s.app.HandleMessage();  // woken by the end
    } else {
      s.desk.RunUntil(300);
      s.app.ProcessMessages();
    }
    EXPECT_EQ(calls, (std::vector<std::string>{"a ended at 300"}));
    EXPECT_EQ(BoxTextsOf(s.desk), (std::vector<std::string>{"in the watcher"}));
    s.app.ProcessMessages();
    s.desk.SetTimeLimit(s.desk.Now() + 1000);
    s.app.HandleMessage();  // nothing is watched any more: the wait runs into the limit
    EXPECT_TRUE(s.desk.Expired());
    EXPECT_EQ(calls.size(), 1u);
  }
}

// ---- Faults out of handlers ----

// What a handler lets out: a fault of ours or any standard exception shows its text in a box, once,
// however often the handler faults again while the box is up; anything else is dropped; the
// failure exit passes on. Either way the loop goes on after it.
struct FaultCase {
  const char* What;
  std::function<void()> Raise;
  std::vector<std::string> Box;  // the box one handled message shows
  bool Halts;
};

std::vector<FaultCase> FaultCases() {
  return {
      {"a fault of ours", [] { throw rtl::EIntOverflow(); }, {"Integer overflow"}, false},
      {"a standard exception", [] { throw std::runtime_error("disk full"); }, {"disk full"}, false},
      {"anything else", [] { throw 42; }, {}, false},
      {"the failure exit", [] { gui::Application->Halt(); }, {}, true},
  };
}

std::vector<std::string> BoxTexts(const sim::SimDesktop& desk) {
  std::vector<std::string> texts;
  for (const sim::Box& b : desk.Boxes()) texts.push_back(b.Text);
  return texts;
}

std::vector<std::string> Twice(const std::vector<std::string>& v) {
  std::vector<std::string> twice = v;
  twice.insert(twice.end(), v.begin(), v.end());
  return twice;
}

TEST(HandlerFaults, FromATimerTick) {
  for (const FaultCase& c : FaultCases()) {
    SCOPED_TRACE(c.What);
    Scene s;
    auto* timer = gui::TComponent::Make<gui::TTimer>(s.form);
    timer->SetInterval(50);
    int ticks = 0;
    timer->SetOnTimer([&](gui::TObject*) {
      ++ticks;
      c.Raise();
    });
    if (c.Halts) {
      EXPECT_THROW(s.app.HandleMessage(), gui::EHalt);
      EXPECT_EQ(ticks, 1);
      EXPECT_TRUE(s.desk.Boxes().empty());
      continue;
    }
    s.app.HandleMessage();  // a tick, and the box it shows until the user confirms it
    s.app.HandleMessage();
    EXPECT_EQ(BoxTexts(s.desk), Twice(c.Box));
    // Inside a box the timer goes on ticking, and its faults show nothing.
    EXPECT_EQ(ticks > 2, !c.Box.empty()) << ticks << " ticks";
    EXPECT_FALSE(s.desk.Expired());
  }
}

TEST(HandlerFaults, FromATapOnAButton) {
  for (const FaultCase& c : FaultCases()) {
    SCOPED_TRACE(c.What);
    Scene s;
    int clicks = 0;
    s.a->OnClick = [&](gui::TObject*) {
      ++clicks;
      c.Raise();
    };
    s.desk.Click(20, 20);
    if (c.Halts) {
      EXPECT_THROW(s.app.ProcessMessages(), gui::EHalt);
      EXPECT_EQ(clicks, 1);
      EXPECT_TRUE(s.desk.Boxes().empty());
      continue;
    }
    s.app.ProcessMessages();
    s.desk.Click(20, 20);
    s.app.ProcessMessages();
    EXPECT_EQ(clicks, 2);
    EXPECT_EQ(BoxTexts(s.desk), Twice(c.Box));
  }
}

TEST(HandlerFaults, AnOwnHandlerTakesTheFaultInsteadOfTheBoxAndItsOwnFaultIsDropped) {
  Scene s;
  std::vector<std::string> seen;
  s.app.OnException = [&](gui::TObject* sender, const std::exception& e) {
    seen.push_back(std::string(sender == s.form ? "form: " : "other: ") + e.what());
    throw std::runtime_error("while reporting");
  };
  s.a->OnClick = [](gui::TObject*) { throw rtl::ERangeError(); };
  s.desk.Click(20, 20);
  s.app.ProcessMessages();
  s.desk.Click(20, 20);
  s.app.ProcessMessages();
  EXPECT_TRUE(s.desk.Boxes().empty());
  // The form's message is what the fault came out of.
  EXPECT_EQ(seen, (std::vector<std::string>{"form: Range check error", "form: Range check error"}));
}

}  // namespace
}  // namespace velto_test
