// Key delivery on its own, without the form: the queue and its whole keys, the answer wait, a
// program that does not answer, a window lost meanwhile, and the hand-over at the close.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "app/KeyDelivery.h"
#include "tests/unit/OverlayFixture.h"

namespace velto_test {
namespace {

using Keys = OverlayRun::Keys;

constexpr const char* kMainClass = "QUE_SUBAPP_WND_CLASS";
constexpr const char* kSubClass = "CDP_FIELD_WND";
// The program's windows are there from the start; the tests type from here on.
constexpr std::uint64_t kStart = 10;

Keys Triples(const std::string& codes) {
  Keys out;
  for (char c : codes) {
    const Keys three = Three(static_cast<unsigned char>(c));
    out.insert(out.end(), three.begin(), three.end());
  }
  return out;
}

// Under both profiles of the desktop: the sends and their answer waits.
class KeyDelivery : public ::testing::TestWithParam<sim::DesktopProfile> {};

// The part over a scripted navigation program, on a desktop of its own; keys are typed by the
// user at scheduled times, from inside whatever wait the part is in, as taps come.
class Delivery {
 public:
  explicit Delivery(sim::DesktopProfile profile) { desk.SetProfile(profile); }
  void Start(sim::NavProgram program = {}) {
    program.WindowDelay = 0;
    pid = desk.StartProgram(program);
    desk.RunUntil(1);
    sub = desk.FindProcess(pid)->Sub;
    keys->OnFindWindows = [this](gui::TObject*) {
      keys->SetNavWindows(desk.FindWindowA(kMainClass, nullptr), desk.FindWindowA(kSubClass, nullptr));
    };
    keys->OnPendingChange = [this](gui::TObject*, bool pending) { held = pending; };
  }
  void TypeAt(std::uint64_t t, char code) {
    desk.At(t, [this, code] { keys->SendKey(static_cast<unsigned char>(code)); });
  }
  // Runs the thread's loop until time t (the watch timer ticks in it).
  void RunUntil(std::uint64_t t) {
    desk.At(t, [this] { desk.PostMessageA(0, os::WM_NULL, 0, 0); });
    while (desk.Now() < t && !desk.Expired()) app.HandleMessage();
  }
  // Looks at the part every millisecond from `from` to `to`: the first time it counted the program
  // as not answering (0: never).
  std::uint64_t* WatchAnswering(std::uint64_t from, std::uint64_t to) {
    for (std::uint64_t t = from; t < to; ++t)
      desk.At(t, [this, t] {
        if (!keys->NavAnswering() && notAnsweringFrom == 0) notAnsweringFrom = t;
      });
    return &notAnsweringFrom;
  }
  Keys KeysTo(os::HWND wnd) const { return KeysSentTo(desk, wnd); }
  Keys Typed() const { return KeysTo(sub); }
  // When the program took each message sent to the window, as "down q@110".
  std::vector<std::string> Taken(os::HWND wnd) const {
    std::vector<std::string> out;
    for (const sim::Event& e : desk.MessagesTo(wnd))
      if (e.What == sim::Event::Sent) out.push_back(KeyMessage(e.Msg, e.WParam) + "@" + std::to_string(e.Time));
    return out;
  }

  sim::SimDesktop desk;
  gui::TApplication app;
  TKeyDelivery* keys = gui::TComponent::Make<TKeyDelivery>(&app);
  os::DWORD pid = 0;
  os::HWND sub = 0;
  bool held = false;
  std::uint64_t notAnsweringFrom = 0;
};

// Keys typed while one is on its way only queue and follow it whole: key-down, character, the
// pending messages and 1 ms, key-up, and only then the next key-down.
TEST_P(KeyDelivery, KeysTypedDuringADeliveryFollowItWholeInOrder) {
  Delivery d(GetParam());
  sim::NavProgram slow;
  slow.AnswerDelay = 30;
  d.Start(slow);
  d.TypeAt(kStart, 'q');
  std::size_t pendingMeanwhile = 0;
  bool heldMeanwhile = false;
  d.TypeAt(kStart + 20, 'w');  // while q's key-down waits for its answer
  d.TypeAt(kStart + 45, 'e');  // while q's character does
  d.desk.At(kStart + 50, [&] {
    pendingMeanwhile = d.keys->KeysPending();
    heldMeanwhile = d.held;
  });
  d.RunUntil(1000);
  EXPECT_EQ(pendingMeanwhile, 3u) << "q on its way, w and e queued behind it";
  EXPECT_TRUE(heldMeanwhile) << "a held key does not repeat while keys are on their way";
  // Under Windows the 1 ms sleep before a key-up ends at the next tick of the default 16 ms timer
  // resolution: each key costs a tick (docs/windows.md, the timer-tick row, open).
  const std::vector<std::string> want =
      GetParam() == sim::DesktopProfile::Windows
          ? std::vector<std::string>{"down q@10", "char q@40",  "up q@80",    "down w@110", "char w@140",
                                     "up w@176",  "down e@206", "char e@236", "up e@272"}
          : std::vector<std::string>{"down q@10", "char q@40",  "up q@71",    "down w@101", "char w@131",
                                     "up w@162",  "down e@192", "char e@222", "up e@253"};
  EXPECT_EQ(d.Taken(d.sub), want) << "each message once the one before is answered; a sleep before each key-up";
  EXPECT_EQ(d.keys->KeysPending(), 0u);
  EXPECT_FALSE(d.held);
  EXPECT_TRUE(d.keys->NavAnswering());
}

// A message may wait 250 ms for its answer. A program that answers within that keeps the keys
// flowing and never counts as not answering; one that answers later counts as not answering from
// the 250th millisecond until its answer, and the keys go on from where they stopped, once each.
TEST_P(KeyDelivery, AProgramCountsAsNotAnsweringOnlyAfterTheAnswerWait) {
  struct Row {
    const char* Name;
    std::uint64_t AnswerDelay;
    std::uint64_t NotAnsweringFrom;  // after the key-down was sent, the first look after the wait ran out; 0: never
    std::uint64_t CharTaken;  // after the key-down was sent: at its answer, or at the watch's tick after it
  } rows[] = {
      {"answers at once", 0, 0, 0},
      {"answers after 100 ms", 100, 0, 100},
      {"answers after 240 ms", 240, 0, 240},
      {"answers after 260 ms", 260, 251, 270},  // the watch's next tick after the answer
      {"answers after 400 ms", 400, 251, 410},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.Name);
    Delivery t(GetParam());
    sim::NavProgram p;
    p.AnswerDelay = r.AnswerDelay;
    t.Start(p);
    t.TypeAt(kStart, 'q');
    t.TypeAt(kStart + 5, 'w');
    const std::uint64_t* from = t.WatchAnswering(kStart, kStart + 2000);
    t.RunUntil(kStart + 3000);
    EXPECT_EQ(*from == 0 ? 0 : *from - kStart, r.NotAnsweringFrom);
    EXPECT_EQ(t.Typed(), Triples("qw")) << "every key whole, once, in order";
    const std::vector<std::string> taken = t.Taken(t.sub);
    ASSERT_GE(taken.size(), 2u);
    EXPECT_EQ(taken[1], "char q@" + std::to_string(kStart + r.CharTaken));
    EXPECT_TRUE(t.keys->NavAnswering());
    EXPECT_FALSE(t.keys->timNavAnswer->Enabled()) << "the watch stops once the answer is in";
  }
}

// The probe is waited for as a key's message is: a program that does not answer it in time counts
// as not answering, keys typed meanwhile wait, and they follow once it answers.
TEST_P(KeyDelivery, AProbeNotAnsweredInTimeHoldsTheKeysUntilTheAnswer) {
  Delivery d(GetParam());
  d.Start();
  const os::HWND main = d.desk.FindProcess(d.pid)->Main;
  d.desk.Hang(d.pid, 1000);
  EXPECT_FALSE(d.keys->Probe(main));
  EXPECT_EQ(d.desk.Now(), 1u + kAnswerWait);
  EXPECT_FALSE(d.keys->NavAnswering());
  d.keys->SendKey('q');
  EXPECT_EQ(d.keys->KeysPending(), 1u);
  EXPECT_TRUE(d.held);
  EXPECT_TRUE(d.desk.MessagesTo(d.sub).empty()) << "nothing is sent while the program does not answer";
  d.RunUntil(1100);
  EXPECT_TRUE(d.keys->NavAnswering());
  EXPECT_EQ(d.Typed(), Three('q'));
  EXPECT_EQ(d.Taken(d.sub).front(), "down q@1011")
      << "at the watch's first tick (every 20 ms from 251) after the answer at 1001";
  EXPECT_TRUE(d.keys->Probe(main)) << "answered at once again";
}

// While the program does not answer, the inner window it was sent to goes: the program lost it, or
// ended. That window will never answer, and the keys waiting for it are dropped: they were typed
// into that window, not into the one that replaces it. A key typed afterwards goes to the new one.
TEST_P(KeyDelivery, KeysWaitingForALostWindowAreDroppedNotTypedIntoTheNext) {
  struct Row {
    const char* Name;
    bool Ends;  // the program ends; else it re-creates its inner window and answers again
  } rows[] = {{"the inner window re-created", false}, {"the program ended", true}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.Name);
    Delivery t(GetParam());
    t.Start();
    t.desk.At(kStart - 1, [&t] { t.desk.Hang(t.pid, 500); });
    t.TypeAt(kStart, 'q');  // its key-down waits in the program
    t.TypeAt(kStart + 100, 'w');
    t.TypeAt(kStart + 150, 'e');
    os::HWND newSub = 0;
    t.desk.At(kStart + 300, [&] {
      t.desk.DestroyForeign(t.sub);
      if (r.Ends)
        t.desk.EndProcess(t.pid, 1);
      else
        newSub = t.desk.AddWindowOf(t.pid, kSubClass, {100, 60, 740, 460});
    });
    std::size_t pendingAfter = 1;
    bool answeringAfter = false;
    t.desk.At(kStart + 400, [&] {
      pendingAfter = t.keys->KeysPending();
      answeringAfter = t.keys->NavAnswering();
    });
    t.TypeAt(kStart + 1000, 'r');
    t.RunUntil(kStart + 2000);
    EXPECT_EQ(pendingAfter, 0u) << "dropped at the watch's first tick after the loss";
    EXPECT_TRUE(answeringAfter);
    EXPECT_FALSE(t.held);
    EXPECT_TRUE(t.desk.MessagesTo(t.sub).empty()) << "the old window went before it took anything";
    if (!r.Ends) {
      EXPECT_EQ(t.KeysTo(newSub), Three('r')) << "only what was typed after the loss";
    }
    EXPECT_EQ(t.keys->KeysPending(), 0u);
  }
}

// At the close the rest of a key begun is handed over without waiting, and the program takes it
// once it answers; keys not begun go, and nothing typed after the close is sent.
TEST_P(KeyDelivery, TheCloseFinishesAKeyBegunWithoutWaitingAndDropsTheRest) {
  Delivery d(GetParam());
  d.Start();
  d.desk.At(kStart - 1, [&d] { d.desk.Hang(d.pid, 1000); });
  d.TypeAt(kStart, 'q');
  d.TypeAt(kStart + 100, 'w');
  d.RunUntil(kStart + 500);
  ASSERT_FALSE(d.keys->NavAnswering());
  d.keys->HandOver();
  EXPECT_EQ(d.desk.Now(), kStart + 500) << "handed over without waiting";
  EXPECT_EQ(d.keys->KeysPending(), 0u);
  d.keys->SendKey('e');
  d.RunUntil(kStart + 2000);
  EXPECT_EQ(d.Typed(), Three('q')) << "q whole, after the hang; w and e never";
}

// A letter beyond ASCII goes as the window takes characters: UTF-16 to a wide window, else the
// ANSI code page's byte, or '?' where the page lacks it.
TEST_P(KeyDelivery, ALetterBeyondAsciiGoesInTheKindTheWindowTakes) {
  struct Row {
    const char* Name;
    bool Wide;
    std::uint16_t Code;
    os::WPARAM Arrives;
  } rows[] = {
      {"ä to an ANSI window", false, 0xE4, 0xE4},
      {"ä to a wide window", true, 0xE4, 0xE4},
      {"ő to an ANSI window of page 1252", false, 0x151, '?'},
      {"ő to a wide window", true, 0x151, 0x151},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.Name);
    Delivery t(GetParam());
    sim::NavProgram p;
    p.Unicode = r.Wide;
    t.Start(p);
    t.keys->SendKey(r.Code);
    const std::vector<sim::Event> got = t.desk.MessagesTo(t.sub);
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0].WParam, r.Code);
    EXPECT_EQ(got[1].Msg, os::WM_CHAR);
    EXPECT_EQ(got[1].WParam, r.Arrives);
    EXPECT_EQ(got[2].WParam, r.Code);
  }
}

VELTO_UNDER_BOTH_PROFILES(KeyDelivery);

}  // namespace
}  // namespace velto_test
