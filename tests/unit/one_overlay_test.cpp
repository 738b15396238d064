// One overlay per user session: a second start of the program while one runs changes nothing but
// bringing the running overlay forward. Both starts run on one simulated desktop, the second from
// inside the first's run, as a second process would start while the first waits for messages.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/unit/OverlayFixture.h"

namespace velto_test {
namespace {

constexpr const char* kInstance = "Local\\velto.overlay";
constexpr std::uint64_t kSecondStart = 1500;  // attached at 821, tracking from 920

// What a run of the program has made that is still there: its own windows.
std::vector<os::HWND> OwnWindows(const sim::SimDesktop& desk) {
  std::vector<os::HWND> own;
  for (os::HWND h : desk.ZOrder())
    if (desk.GetWindow(h)->Process == sim::SimDesktop::kOwnProcess) own.push_back(h);
  return own;
}

// One run of the program with a second start in the middle of it.
class SecondStart : public OverlayRun {
 public:
  SecondStart() { RegisterNav(); }

  // Starts the program a second time at kSecondStart, after `before` has set the scene, and keeps
  // what the desktop looked like around it.
  void StartAgainAt(const std::function<void()>& before) {
    desk.At(kSecondStart, [this, before] {
      overlay = Overlay();
      if (before) before();
      eventsBefore = desk.Events().size();
      requestsBefore = desk.ForegroundRequests().size();
      ownBefore = OwnWindows(desk);
      handlesDuring = desk.NamedObjectHandles(kInstance);
      secondExit = VeltoMain();
      secondTook = desk.Now() - kSecondStart;
      eventsAfter = desk.Events().size();
      for (std::size_t i = requestsBefore; i < desk.ForegroundRequests().size(); ++i)
        requested.push_back(desk.ForegroundRequests()[i].Window);
      ownAfter = OwnWindows(desk);
      front = desk.ZOrder().front();
      iconic = desk.IsIconic(Overlay());
      visible = desk.IsWindowVisible(Overlay());
      topMost = desk.GetWindow(Overlay())->TopMost;
      handlesAfter = desk.NamedObjectHandles(kInstance);
    });
  }

  os::HWND overlay = 0;  // the first run's
  int secondExit = -1;
  std::uint64_t secondTook = 0;
  std::size_t eventsBefore = 0, eventsAfter = 0, requestsBefore = 0;
  std::vector<os::HWND> requested, ownBefore, ownAfter;
  os::HWND front = 0;
  bool iconic = true;
  bool visible = false, topMost = false;
  int handlesDuring = 0, handlesAfter = 0;
};

TEST(OneOverlay, ASecondStartChangesNothingBringsTheOverlayForwardAndTheFirstKeepsWorking) {
  struct Row {
    const char* Name;
    std::function<void(SecondStart&)> Scene;
  } rows[] = {
      {"covered by another stay-on-top window",
       [](SecondStart& t) {
         t.desk.AddForeignWindow("Other", {0, 0, 300, 300}, true, true);
       }},
      {"minimised", [](SecondStart& t) { t.desk.ShowWindow(t.Overlay(), os::SW_MINIMIZE); }},
      // Hidden, it would be raised where no one sees it: no ball, no taskbar entry.
      {"hidden by another program", [](SecondStart& t) { t.desk.ShowWindow(t.Overlay(), os::SW_HIDE); }},
      {"minimised, then hidden",
       [](SecondStart& t) {
         t.desk.ShowWindow(t.Overlay(), os::SW_MINIMIZE);
         t.desk.ShowWindow(t.Overlay(), os::SW_HIDE);
       }},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.Name);
    SecondStart t;
    t.StartAgainAt([&t, &r] { r.Scene(t); });
    // The first overlay still types: unfold, tap q.
    t.desk.At(kSecondStart + 100, [&t] { t.TapBall(); });
    t.desk.At(kSecondStart + 200, [&t] { t.Tap(frmVelto->keyBoard->Keys(3, 1)); });
    os::HWND sub = 0;
    t.desk.At(kSecondStart + 300, [&t, &sub] { sub = t.desk.FindWindowA("CDP_FIELD_WND", nullptr); });
    t.CloseAt(kSecondStart + 400);
    EXPECT_EQ(t.Run(), 0);

    EXPECT_EQ(t.secondExit, 0);
    EXPECT_EQ(t.secondTook, 0u) << "the second start waits for nothing";
    EXPECT_EQ(t.desk.Launches().size(), 1u) << "nothing launched a second time";
    EXPECT_EQ(t.eventsAfter, t.eventsBefore) << "nothing moved, shown or sent to another program's window";
    EXPECT_EQ(t.ownAfter.size(), t.ownBefore.size()) << "no second overlay";
    ASSERT_NE(t.overlay, 0u);
    EXPECT_EQ(t.front, t.overlay) << "the running overlay is in front";
    EXPECT_FALSE(t.iconic);
    EXPECT_TRUE(t.visible);
    EXPECT_TRUE(t.topMost);
    EXPECT_EQ(t.requested, std::vector<os::HWND>{t.overlay});
    EXPECT_EQ(t.handlesDuring, 1);
    EXPECT_EQ(t.handlesAfter, 1) << "the second start let go of its handle";
    EXPECT_EQ(t.Typed(sub), Three('q'));
    EXPECT_EQ(t.desk.NamedObjectHandles(kInstance), 0) << "the first let go at its end";
    EXPECT_TRUE(t.BoxTexts().empty());
  }
}

TEST(OneOverlay, WhileAnotherCopyHoldsTheNameNothingHappensAtAll) {
  for (bool denied : {false, true}) {
    SCOPED_TRACE(denied ? "held out of our reach" : "held");
    OverlayRun run;
    sim::SimDesktop& desk = run.desk;
    run.RegisterNav();
    desk.HoldNamedObject(kInstance, denied);
    EXPECT_EQ(run.Run(), 0);
    EXPECT_EQ(desk.Now(), 0u);
    EXPECT_TRUE(desk.Launches().empty());
    EXPECT_TRUE(desk.ZOrder().empty()) << "no window was made";
    EXPECT_TRUE(desk.Boxes().empty());
    EXPECT_EQ(desk.FindWindowCalls(), 1) << "one look for the running overlay, none for the navigation windows";
    EXPECT_EQ(desk.NamedObjectHandles(kInstance), 1) << "only the other copy's handle is left";
  }
}

TEST(OneOverlay, EveryWayTheProgramEndsLetsGoOfTheName) {
  struct Row {
    const char* Name;
    bool NavShows;
    std::function<void(sim::SimDesktop&)> End;
  } rows[] = {
      {"closed from outside", true, [](sim::SimDesktop& d) { d.RequestClose(d.OwnWindow("TfrmVelto")); }},
      {"navigation program ended", true, [](sim::SimDesktop& d) { d.EndProcess(d.Launches().front().ProcessId, 0); }},
      {"failure exit", false, {}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.Name);
    OverlayRun run;
    sim::SimDesktop& desk = run.desk;
    sim::NavProgram nav;
    nav.CreateMain = r.NavShows;
    run.RegisterNav(nav);
    int during = 0;
    desk.At(500, [&] { during = desk.NamedObjectHandles(kInstance); });
    if (r.End) desk.At(1500, [&] { r.End(desk); });
    EXPECT_EQ(run.Run(), 0);
    EXPECT_FALSE(desk.Expired()) << desk.ExpiredWhy();
    EXPECT_EQ(during, 1);
    EXPECT_EQ(desk.NamedObjectHandles(kInstance), 0);
  }
}

}  // namespace
}  // namespace velto_test
