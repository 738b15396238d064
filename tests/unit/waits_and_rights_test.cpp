// The start-up's waits and the shutdown's passes on a coarse system timer, the messages answered
// meanwhile, and a navigation program that runs with higher rights than ours.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/unit/OverlayFixture.h"

namespace velto_test {
namespace {

using sim::Event;

constexpr const char* kNoHandle = "Could not pick up handle from Garmin Mobile PC Windows!";
constexpr const char* kAbnormal = "Abnormal termination!";
constexpr const char* kRightsTooLow =
    "The navigation program runs as administrator, and Windows does not let velto type into it. Start velto as "
    "administrator too (README: \"Running with the navigation program's rights\").";
// Windows' default timer tick, about 15.6 ms, which a process keeps unless it asks for a finer one.
constexpr std::uint64_t kCoarseTick = 16;

// When the start-up's Escape reached the inner window (0: never).
std::uint64_t EscapeTime(const sim::SimDesktop& d) {
  for (const Event& e : d.Events())
    if (e.What == Event::Sent && e.Msg == os::WM_KEYDOWN && e.WParam == 27) return e.Time;
  return 0;
}

// ---- The waits take their time on a coarse clock ----

// The simulated desktop's timer: a sleep ends at the system's tick, or at the finest period the
// program asked for while that is in force; begins and ends pair up.
TEST(WaitsOnACoarseClock, TheDesktopsSleepsEndAtTheTickOfTheFinestPeriodInForce) {
  sim::SimDesktop d;
  d.SetSystemTimerTick(kCoarseTick);
  auto sleepOnce = [&d] {
    const std::uint64_t from = d.Now();
    d.Sleep(1);
    return d.Now() - from;
  };
  EXPECT_EQ(sleepOnce(), kCoarseTick) << "from 0 to the first tick";
  d.RunUntil(20);
  EXPECT_EQ(sleepOnce(), 12u) << "from 20 to the tick at 32";
  EXPECT_EQ(d.timeBeginPeriod(0), os::TIMERR_NOCANDO);
  EXPECT_EQ(d.timeEndPeriod(1), os::TIMERR_NOCANDO) << "nothing begun";
  EXPECT_EQ(d.timeBeginPeriod(5), os::TIMERR_NOERROR);
  EXPECT_EQ(d.timeBeginPeriod(1), os::TIMERR_NOERROR);
  EXPECT_EQ(sleepOnce(), 1u);
  EXPECT_EQ(d.timeEndPeriod(1), os::TIMERR_NOERROR);
  EXPECT_EQ(d.TimerTick(), 5u) << "the finer request still in force";
  EXPECT_EQ(d.timeEndPeriod(5), os::TIMERR_NOERROR);
  EXPECT_EQ(d.TimerTick(), kCoarseTick);
  EXPECT_EQ(d.TimerPeriodsBegun(), 2);
  EXPECT_EQ(d.TimerPeriodsEnded(), 2);
}

// The launch comes at 20. The 1000 sleeps of the window wait, the 500 ms pause and the
// shutdown's 1000 passes last as on a 1 ms timer whatever the system's tick, and every
// timeBeginPeriod is ended again.
TEST(WaitsOnACoarseClock, TheWaitThePauseAndTheShutdownLastAsOnAOneMillisecondTimer) {
  struct Row {
    const char* Name;
    std::uint64_t Tick;
    bool WindowsCome;
  } rows[] = {
      {"1 ms tick, the windows never come", 1, false},
      {"16 ms tick, the windows never come", kCoarseTick, false},
      {"1 ms tick, attached, the program ignores the quit", 1, true},
      {"16 ms tick, attached, the program ignores the quit", kCoarseTick, true},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.Name);
    OverlayRun run;
    sim::SimDesktop& d = run.desk;
    d.SetSystemTimerTick(r.Tick);
    sim::NavProgram nav;
    nav.CreateMain = r.WindowsCome;
    nav.IgnoreQuit = true;
    run.RegisterNav(nav);
    int periodsDuringWait = -1;
    d.At(500, [&] { periodsDuringWait = d.TimerPeriodsInForce(); });
    constexpr std::uint64_t kClose = 3000;
    if (r.WindowsCome) run.CloseAt(kClose);
    EXPECT_EQ(run.Run(), 0);
    EXPECT_FALSE(d.Expired()) << d.ExpiredWhy();
    EXPECT_EQ(periodsDuringWait, 1) << "the wait runs on the fine timer";
    ASSERT_GE(d.Boxes().size(), 1u);
    if (!r.WindowsCome) {
      EXPECT_EQ(d.Boxes()[0].Text, kNoHandle);
      // 15.6 s on the coarse tick without the finer timer.
      EXPECT_EQ(d.Boxes()[0].Shown, 20u + 1000u);
    } else {
      // Windows 300 ms after the launch, then the pause.
      EXPECT_GE(EscapeTime(d), 20u + 300 + 500);
      EXPECT_LE(EscapeTime(d), 20u + 300 + 500 + r.Tick);
      EXPECT_EQ(d.Boxes()[0].Text, kAbnormal);
      // The overlay's own close ends its loop first, so the box of pass 1000 flashes only; the
      // passes began at the close.
      EXPECT_GE(d.Boxes()[0].Shown, kClose + 999);
      EXPECT_LE(d.Boxes()[0].Shown, kClose + 999 + 2 * r.Tick);
    }
    EXPECT_GE(d.TimerPeriodsBegun(), r.WindowsCome ? 3 : 2) << "the wait, the pause, the shutdown";
    EXPECT_EQ(d.TimerPeriodsEnded(), d.TimerPeriodsBegun());
    EXPECT_EQ(d.TimerPeriodsInForce(), 0);
    EXPECT_EQ(d.TimerTick(), r.Tick) << "the system's tick is back once the waits are over";
  }
}

// Another program sends the overlay a message every 10 ms, from its window's creation until a
// second after the start-up's Escape; the user taps the ball during the wait and during the
// pause. Every message is answered within a few milliseconds, and each tap at once.
TEST(WaitsOnACoarseClock, EveryMessageTapAndPaintIsAnsweredDuringTheWaitAndThePause) {
  struct Row {
    const char* Name;
    std::uint64_t Tick;
  } rows[] = {{"1 ms tick", 1}, {"16 ms tick", kCoarseTick}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.Name);
    OverlayRun run;
    sim::SimDesktop& d = run.desk;
    d.SetSystemTimerTick(r.Tick);
    sim::NavProgram nav;
    nav.WindowDelay = 800;  // inside the 1000 sleeps: launched at 20, windows at 820
    run.RegisterNav(nav);
    std::uint64_t worst = 0;
    int sent = 0, answered = 0;
    for (std::uint64_t t = 1; t < 20 + 800 + 500 + 1000; t += 10)
      d.At(t, [&, t] {
        if (run.Overlay() == 0) return;
        ++sent;
        d.SendFromOther(run.Overlay(), os::WM_NULL, 0, 0, [&, t] {
          ++answered;
          worst = std::max(worst, d.Now() - t);
        });
      });
    bool unfoldedInWait = false, foldedInPause = false;
    int paintsBefore = 0, paintsInWait = 0;
    d.At(400, [&] {
      paintsBefore = d.GetWindow(run.Overlay())->Paints;
      run.TapBall();
    });
    d.At(450, [&] {
      unfoldedInWait = frmVelto->keyBoard->Visible();
      paintsInWait = d.GetWindow(run.Overlay())->Paints;
    });
    // In the pause: the windows came at 820, the overlay folded at their corner.
    d.At(1000, [&] { run.TapBall(); });
    d.At(1050, [&] { foldedInPause = !frmVelto->keyBoard->Visible(); });
    run.CloseAt(20 + 800 + 500 + 1500);
    EXPECT_EQ(run.Run(), 0);
    EXPECT_TRUE(run.BoxTexts().empty());
    EXPECT_GT(sent, 200);
    EXPECT_EQ(answered, sent);
    EXPECT_LE(worst, 10u + r.Tick) << "answered between two sleeps or pause steps";
    EXPECT_TRUE(unfoldedInWait) << "the tap during the wait";
    EXPECT_GT(paintsInWait, paintsBefore) << "painted during the wait";
    EXPECT_TRUE(foldedInPause) << "the tap during the pause";
    EXPECT_GE(EscapeTime(d), 20u + 800 + 500) << "the pause still lasts its 500 ms";
  }
}

// Answering messages, the wait sees a close (or the launched program's end) and stops at once;
// the usual shutdown follows with nothing attached.
TEST(WaitsOnACoarseClock, AClosingDuringTheWaitOrThePauseEndsItAtOnce) {
  struct Row {
    const char* Name;
    std::uint64_t CloseAt;
    std::uint64_t WindowDelay;
  } rows[] = {
      {"in the 1000 sleeps", 500, 5000},
      {"in the pause", 20 + 300 + 200, 300},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.Name);
    OverlayRun run;
    sim::SimDesktop& d = run.desk;
    d.SetSystemTimerTick(kCoarseTick);
    sim::NavProgram nav;
    nav.WindowDelay = r.WindowDelay;
    run.RegisterNav(nav);
    run.CloseAt(r.CloseAt);
    EXPECT_EQ(run.Run(), 0);
    EXPECT_EQ(run.destroyCount, 1);
    EXPECT_EQ(EscapeTime(d), 0u) << "nothing sent after the close";
    EXPECT_LT(run.endTime, r.CloseAt + 1100) << "the shutdown's passes at the most, not the rest of the wait";
    EXPECT_EQ(d.TimerPeriodsEnded(), d.TimerPeriodsBegun());
    EXPECT_EQ(d.TimerPeriodsInForce(), 0);
  }
}

// ---- A navigation program with higher rights ----

// The user types three keys after the start-up. Above our level, Windows refuses every message
// (error 5) or takes it and never answers: no key is sent or kept, the box says once what to do,
// and the overlay goes on. A level that cannot be read is found out by the first refusal.
TEST(HigherRights, AProgramAboveOurLevelGetsNoKeysAndOneBoxSaysWhatToDo) {
  constexpr os::DWORD kMedium = os::SECURITY_MANDATORY_MEDIUM_RID;
  constexpr os::DWORD kHigh = os::SECURITY_MANDATORY_HIGH_RID;
  struct Row {
    const char* Name;
    os::DWORD Ours, Theirs;
    bool Drops;  // UIPI takes the messages and drops them, else refuses them
    bool Unreadable;  // its process cannot be opened, so its level is unknown
    bool Normal;  // the keys arrive
  } rows[] = {
      {"same level: normal", kMedium, kMedium, false, false, true},
      {"both elevated: normal", kHigh, kHigh, false, false, true},
      {"below us: normal", kHigh, kMedium, false, false, true},
      {"above us, refused with error 5", kMedium, kHigh, false, false, false},
      {"above us, silently dropped", kMedium, kHigh, true, false, false},
      {"above us, refused, its level unreadable", kMedium, kHigh, false, true, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.Name);
    OverlayRun run;
    sim::SimDesktop& d = run.desk;
    d.SetProgramIntegrityLevel(r.Ours);
    sim::NavProgram nav;
    nav.IntegrityLevel = r.Theirs;
    nav.UipiDropsSilently = r.Drops;
    nav.OpenRefused = r.Unreadable;
    run.RegisterNav(nav);
    os::HWND sub = 0;
    // Launched at 20, windows at 320, attached at 820.
    d.At(1000, [&] {
      sub = d.FindProcess(d.Launches().at(0).ProcessId)->Sub;
      run.TapBall();
    });
    for (int i = 0; i < 3; ++i) d.At(1100 + 100 * i, [&] { run.Tap(frmVelto->keyBoard->Keys(3, 1)); });
    std::size_t pendingAfter = 99;
    bool answering = false;
    d.At(2500, [&] {
      pendingAfter = frmVelto->KeysPending();
      answering = frmVelto->NavAnswering();
    });
    run.CloseAt(3000);
    d.SetBoxAutoConfirm(100);
    EXPECT_EQ(run.Run(), 0);
    EXPECT_EQ(pendingAfter, 0u) << "nothing kept for later";
    EXPECT_TRUE(answering);
    int rightsBoxes = 0;
    for (const std::string& text : run.BoxTexts()) rightsBoxes += text == kRightsTooLow ? 1 : 0;
    const OverlayRun::Keys keys = run.KeysTo(sub);
    if (r.Normal) {
      EXPECT_EQ(rightsBoxes, 0);
      EXPECT_EQ(keys.size(), 3u * 4) << "the Escape and three keys";
    } else {
      EXPECT_EQ(rightsBoxes, 1) << "one box, not one per key";
      EXPECT_TRUE(keys.empty());
      // Already at the start-up's Escape, before the user typed anything.
      ASSERT_FALSE(d.Boxes().empty());
      EXPECT_LT(d.Boxes()[0].Shown, 1000u);
    }
  }
}

// The simulated desktop's rules for a program above ours: what the program sends or posts is
// refused or dropped, attaching to its thread fails, and both levels are read from the tokens.
TEST(HigherRights, TheDesktopKeepsOurMessagesFromAProgramAboveUs) {
  struct Row {
    const char* Name;
    bool Drops;
  } rows[] = {{"refused", false}, {"dropped", true}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.Name);
    sim::SimDesktop d;
    sim::NavProgram nav;
    nav.WindowDelay = 0;
    nav.IntegrityLevel = os::SECURITY_MANDATORY_HIGH_RID;
    nav.UipiDropsSilently = r.Drops;
    const os::DWORD pid = d.StartProgram(nav);
    d.RunUntil(1);
    const os::HWND sub = d.FindProcess(pid)->Sub;
    int callbacks = 0;
    const bool sent = d.SendMessageCallbackA(
        sub, os::WM_KEYDOWN, 'q', 0,
        [](os::HWND, os::UINT, std::uintptr_t data, os::LRESULT) { ++*reinterpret_cast<int*>(data); },
        reinterpret_cast<std::uintptr_t>(&callbacks));
    EXPECT_EQ(sent, r.Drops);
    if (!r.Drops) {
      EXPECT_EQ(d.GetLastError(), os::ERROR_ACCESS_DENIED);
    }
    EXPECT_EQ(d.PostMessageA(sub, os::WM_QUIT, 0, 0), r.Drops);
    d.WaitForSentMessages(1000, [] { return false; });
    EXPECT_EQ(callbacks, 0) << "no answer ever";
    EXPECT_TRUE(d.MessagesTo(sub).empty()) << "nothing reached it";
    EXPECT_FALSE(d.AttachThreadInput(sim::SimDesktop::kOwnThread, d.GetWindowThreadProcessId(sub, nullptr), true));

    os::DWORD ours = 0, theirs = 0;
    os::HANDLE token = 0;
    ASSERT_TRUE(d.OpenProcessToken(d.GetCurrentProcess(), os::TOKEN_QUERY, &token));
    ASSERT_TRUE(d.GetTokenInformation(token, os::TokenIntegrityLevel, &ours));
    d.CloseHandle(token);
    const os::HANDLE process = d.OpenProcess(os::PROCESS_QUERY_LIMITED_INFORMATION, false, pid);
    ASSERT_TRUE(d.OpenProcessToken(process, os::TOKEN_QUERY, &token));
    ASSERT_TRUE(d.GetTokenInformation(token, os::TokenIntegrityLevel, &theirs));
    d.CloseHandle(token);
    d.CloseHandle(process);
    EXPECT_EQ(ours, os::SECURITY_MANDATORY_MEDIUM_RID);
    EXPECT_EQ(theirs, os::SECURITY_MANDATORY_HIGH_RID);
    EXPECT_EQ(d.OpenHandles(), 0);
  }
}

}  // namespace
}  // namespace velto_test
