// The overlay's start, settings, attachment and end, run from the program's entry point on the
// simulated desktop.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

#include "fuzz/ProfileModel.h"
#include "tests/unit/OverlayFixture.h"

namespace velto_test {
namespace {

using sim::Event;

// What the form holds once it is created, read before the start-up timer fires.
struct Loaded : LoadedSettings {
  // The texts of the message boxes shown during the whole run, in order. LoadWith fills them in
  // after Run has returned, unlike the inherited settings.
  std::vector<std::string> Boxes;
  friend bool operator==(const Loaded&, const Loaded&) = default;
};

// GoogleTest prints both sides of a failed comparison with this. The cast picks the base class's
// operator; without it the call would come back here without end.
std::ostream& operator<<(std::ostream& os, const Loaded& s) {
  os << static_cast<const LoadedSettings&>(s) << " Boxes:";
  for (const auto& b : s.Boxes) os << " [" << b << "]";
  return os;
}

// Runs the whole program once with the given settings lines and returns what the form took from
// them. With nullopt no settings are written at all, while an empty list still writes them, only
// without a key.
Loaded LoadWith(const std::optional<std::vector<std::string>>& lines) {
  OverlayRun run;
  if (lines) run.Settings(*lines);
  Loaded out;
  // At 10 the form is created, and the start-up timer has not fired, which it does at 20. Closing
  // now keeps the navigation program from being looked for or launched, so the boxes can only come
  // from reading the settings.
  run.desk.At(10, [&] {
    // Assigns the inherited part alone. Boxes is left for later, as the run can still show one.
    static_cast<LoadedSettings&>(out) = SettingsOfTheForm();
    run.desk.RequestClose(run.Overlay());
  });
  EXPECT_EQ(run.Run(), 0);
  EXPECT_FALSE(run.desk.Expired()) << run.desk.ExpiredWhy();
  out.Boxes = run.BoxTexts();
  return out;
}

// The defaults, but for what a test changes.
Loaded Defaults(const std::function<void(Loaded&)>& change = {}) {
  Loaded s;
  // An empty function is a valid argument and stands for no change; the tables below write it as
  // {} for a value that leaves the default in place.
  if (change) change(s);
  return s;
}

// The comparison includes Boxes, so a missing file must also raise no message.
TEST(Settings, WithoutFileEveryKeyTakesItsDefault) { EXPECT_EQ(LoadWith(std::nullopt), Loaded{}); }

// A value of the row's key other than its default, as the file writes it, and the settings the
// program takes from a file of that line alone. Numbers lie above the row's bound and differ from
// row to row, so a key read under another row's name shows.
struct Sample {
  std::string Line;
  TSettings Want;
};

// Starts from the default settings, changes the one member the row points to, and writes the same
// value as text in the file's notation. The index goes into the numbers so that two rows don't
// share one.
Sample SampleOf(const TSettingRow& row, int index) {
  Sample sample;
  std::string value;
  // row.Field holds a pointer to a member of TSettings, of one of several types. The lambda is
  // compiled once for each of them, and the branches below choose by type at compile time.
  std::visit(
      [&](auto field) {
        // A reference into sample.Want, so assigning to it is what changes the expected settings.
        auto& want = sample.Want.*field;
        using T = std::remove_cvref_t<decltype(want)>;
        if constexpr (std::is_same_v<T, std::string>) {
          // The key's own name goes into the text, so two string settings read under each other's
          // names would differ.
          value = want = std::string("value of ") + row.Key;
        } else if constexpr (std::is_same_v<T, bool>) {
          want = !want;
          value = want ? "1" : "0";
        } else if constexpr (std::is_same_v<T, std::int32_t>) {
          // Lies above both the default and the bound, so the program neither replaces nor raises
          // it. A default of 100 with a bound of 20 at index 3 would give 110.
          want = std::max(want, row.Bound) + 7 + index;
          value = std::to_string(want);
        } else if constexpr (std::is_same_v<T, TKeyboardLook>) {
          // Takes the next look and wraps to the first after the last. It relies on
          // kKeyboardLookNames being in the order of the enumeration's values.
          const auto other = (static_cast<std::size_t>(want) + 1) % kKeyboardLookNames.size();
          want = static_cast<TKeyboardLook>(other);
          value = kKeyboardLookNames[other];
        } else if constexpr (std::is_same_v<T, keyboard::TKbMode>) {
          // Looks for the first key set that has a name in the settings file and is not the
          // default. The test for an empty value stops it there; since want changes inside the
          // loop, later sets would otherwise match again and replace the choice.
          for (const keyboard::TKeySet& set : keyboard::KeySets)
            if (!set.SettingName.empty() && set.Mode != want && value.empty()) {
              value = set.SettingName;
              want = set.Mode;
            }
        } else if constexpr (std::is_same_v<T, keyboard::TKeyGaps>) {
          // Two values only, so the other one is the sample; the text is chosen after the switch
          // and therefore names the new value.
          want = want == keyboard::kgThrough ? keyboard::kgNearest : keyboard::kgThrough;
          value = want == keyboard::kgNearest ? "nearest" : "through";
        } else if constexpr (std::is_same_v<T, TKeyboardKeys>) {
          want = want == TKeyboardKeys::kkLarge ? TKeyboardKeys::kkStandard : TKeyboardKeys::kkLarge;
          value = KeyboardKeysName(want);
        } else if constexpr (std::is_same_v<T, TKeyboardScale>) {
          // The result is a fixed percentage either way: from an automatic default it becomes 100
          // plus the index, from a fixed one it moves 7 plus the index away from it.
          want = want.Auto ? TKeyboardScale{false, 100 + index} : TKeyboardScale{false, want.Percent + 7 + index};
          value = KeyboardScaleText(want);
        } else if constexpr (std::is_same_v<T, TKeyCodes>) {
          want = want == kcCharacter ? kcVirtual : kcCharacter;
          value = want == kcVirtual ? "virtual" : "character";
        } else if constexpr (std::is_same_v<T, TKeyboardOpens>) {
          want = want == TKeyboardOpens::koTap ? TKeyboardOpens::koCaret : TKeyboardOpens::koTap;
          value = KeyboardOpensName(want);
        } else {
          // The condition depends on T, so it is checked only if this branch is compiled for some
          // type. A setting of a new type then stops the build here until it gets its own branch.
          static_assert(sizeof(T) == 0, "a setting of a new type needs its sample value here");
        }
      },
      row.Field);
  sample.Line = std::string(row.Key) + "=" + value;
  return sample;
}

// Each row alone in the file changes its own member and nothing else, in the program and in the
// fuzz targets' second reading alike (a row without its rule there keeps its default).
TEST(Settings, EveryKeyIsReadFromItsOwnName) {
  int index = 0;
  for (const TSettingRow& row : kSettings) {
    // The index rises with each row and gives the numeric samples their distance from each other.
    const Sample sample = SampleOf(row, index++);
    SCOPED_TRACE(sample.Line);
    // A sample equal to the defaults would pass even if the program never read the key.
    ASSERT_NE(sample.Want, TSettings{});
    // Compares the complete settings, so a key that also changed another row's member fails, as
    // does one that raised a box.
    EXPECT_EQ(LoadWith(std::vector<std::string>{sample.Line}), (Loaded{sample.Want, {}}));
    // The same line goes through the fuzz targets' model, which has its own reading of the file.
    // If the two differ, the model would judge the program by other rules.
    const velto_fuzz::ExpectedSettings model =
        velto_fuzz::ExpectSettings(velto_fuzz::ProfileTable(GarminIni({sample.Line})));
    EXPECT_EQ(model.Values, sample.Want) << "fuzz/ProfileModel.h reads it otherwise";
    // The sample numbers lie above their bounds, so the model has no reason to expect a range
    // error.
    EXPECT_FALSE(model.RangeFault);
  }
}

// Decimal, 0x and $ notations are read, in either case and with a sign. Text that is not a number
// as a whole, such as 10px or a bare 0x, gives the default of 0, and so does a number beyond 32
// bits: 2147483648 does not wrap to a negative one. Key names ignore case, and spaces around name
// and value are dropped.
TEST(Settings, IntegerValuesByTheReadingRules) {
  struct Row {
    const char* Line;  // nullptr: key absent
    std::int32_t Top;
  } rows[] = {
      {"Window top=10", 10},
      {"Window top=0x10", 16},
      {"Window top=0X1f", 31},
      {"Window top=$10", 16},
      {"Window top=10px", 0},
      {"Window top=", 0},
      {nullptr, 0},
      {"Window top=-7", -7},
      {"Window top=0x", 0},
      {"Window top=2147483647", INT32_MAX},
      {"Window top=2147483648", 0},
      {"Window top=-2147483648", INT32_MIN},
      {"Window top=$7FFFFFFF", INT32_MAX},
      {"Window top=0x100000000", 0},
      {"window TOP = 5 ", 5},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.Line != nullptr ? r.Line : "(absent)");
    std::vector<std::string> lines;
    // For the absent key the list stays empty, which is still a file, only one without this
    // setting.
    if (r.Line != nullptr) lines.push_back(r.Line);
    EXPECT_EQ(LoadWith(lines), Defaults([&](Loaded& s) { s.Top = r.Top; }));
  }
}

// The value is read as a number and only zero means off. Words are no numbers and leave the
// default, which is on; so even "false" and "no" keep the option on.
TEST(Settings, BooleanValuesOnlyZeroTurnsTheWelcomeOptionOff) {
  struct Row {
    const char* Value;
    bool On;
  } rows[] = {{"0", false}, {"$0", false}, {"0x0", false}, {"false", true}, {"no", true},
              {"", true},   {"1", true},   {"-1", true},   {"0x10", true}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.Value);
    EXPECT_EQ(LoadWith(std::vector<std::string>{std::string("Remove welcome screen=") + r.Value}),
              Defaults([&](Loaded& s) { s.RemoveWelcome = r.On; }));
  }
}

TEST(Settings, NegativeSearchUpdateShowsRangeErrorOnceAndKeeps100) {
  // The width, read before the fault, stays in force.
  EXPECT_EQ(LoadWith(std::vector<std::string>{"Window width=640", "Window search update=-1"}), Defaults([](Loaded& s) {
              s.Width = 640;
              // The whole list is compared, so a second box for the same value would fail.
              // Interval is not mentioned and must therefore still have its default.
              s.Boxes = {"Range check error"};
            }));
}

// There are two kinds of repair. A negative repeat delay or window wait falls back to the default,
// whereas a repeat interval under 20 is raised to 20, so 19, 0 and -50 all end there. Words are
// compared as a whole and without regard to case: NEAREST counts, near and nearest key do not.
TEST(Settings, RepeatAndActivationValuesOutOfRangeAreMadeSafe) {
  struct Row {
    const char* Line;
    std::function<void(Loaded&)> Change;
  } rows[] = {
      {"Key repeat delay=500", [](Loaded& s) { s.RepeatDelay = 500; }},
      {"Key repeat delay=$1F4", [](Loaded& s) { s.RepeatDelay = 500; }},
      {"Key repeat delay=-1", {}},
      {"Key repeat delay=-2147483648", {}},
      {"Key repeat delay=half a second", {}},
      {"Key repeat delay=", {}},
      {"Key repeat interval=20", [](Loaded& s) { s.RepeatInterval = 20; }},
      {"Key repeat interval=19", [](Loaded& s) { s.RepeatInterval = 20; }},
      {"Key repeat interval=0", [](Loaded& s) { s.RepeatInterval = 20; }},
      {"Key repeat interval=-50", [](Loaded& s) { s.RepeatInterval = 20; }},
      {"Key repeat interval=fast", {}},
      {"Key repeat interval=2147483647", [](Loaded& s) { s.RepeatInterval = INT32_MAX; }},
      {"Activate on tap=0", [](Loaded& s) { s.ActivateOnTap = false; }},
      {"Activate on tap=0x0", [](Loaded& s) { s.ActivateOnTap = false; }},
      {"Activate on tap=no", {}},
      {"Activate on tap=", {}},
      {"Activate on tap=2", {}},
      {"Window wait=30000", [](Loaded& s) { s.WindowWait = 30000; }},
      {"Window wait=$7530", [](Loaded& s) { s.WindowWait = 30000; }},
      {"Window wait=-1", {}},
      {"Window wait=-2147483648", {}},
      {"Window wait=slow", {}},
      {"Window wait=2147483647", [](Loaded& s) { s.WindowWait = INT32_MAX; }},
      // A negative delay is kept as read: the keyboard takes it, as 0, for no long presses.
      {"Accent delay=500", [](Loaded& s) { s.AccentDelay = 500; }},
      {"Accent delay=0x1F4", [](Loaded& s) { s.AccentDelay = 500; }},
      {"Accent delay=-1", [](Loaded& s) { s.AccentDelay = -1; }},
      {"Accent delay=half a second", {}},
      {"Accent delay=", {}},
      {"Keyboard gaps=nearest", [](Loaded& s) { s.Gaps = keyboard::kgNearest; }},
      {"Keyboard gaps=NEAREST", [](Loaded& s) { s.Gaps = keyboard::kgNearest; }},
      {"Keyboard gaps=through", {}},
      {"Keyboard gaps=near", {}},
      {"Keyboard gaps=nearest key", {}},
      {"Keyboard gaps=", {}},
      {"Key codes=virtual", [](Loaded& s) { s.KeyCodes = kcVirtual; }},
      {"Key codes=VIRTUAL", [](Loaded& s) { s.KeyCodes = kcVirtual; }},
      {"Key codes=character", {}},
      {"Key codes=virtual key", {}},
      {"Key codes=", {}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.Line);
    EXPECT_EQ(LoadWith(std::vector<std::string>{r.Line}), Defaults(r.Change));
  }
}

// A faulty search update must not cost the user the other settings. The faulty line comes first in
// the file and the good ones follow, and each of them has to arrive; the interval itself stays at
// its default.
TEST(Settings, RepeatAndActivationStayInForceWhenTheSearchUpdateFaults) {
  EXPECT_EQ(
      LoadWith(std::vector<std::string>{"Window search update=-1", "Key repeat delay=500", "Key repeat interval=40",
                                        "Activate on tap=0", "Window wait=9000", "Keyboard layout=sv",
                                        "Accent delay=450", "Keyboard gaps=nearest", "Key codes=virtual"}),
      Defaults([](Loaded& s) {
        s.RepeatDelay = 500;
        s.RepeatInterval = 40;
        s.ActivateOnTap = false;
        s.WindowWait = 9000;
        s.Layout = keyboard::kbmSwedish;
        s.AccentDelay = 450;
        s.Gaps = keyboard::kgNearest;
        s.KeyCodes = kcVirtual;
        s.Boxes = {"Range check error"};
      }));
}

TEST(Settings, KeyboardLookByNameAndStandardOtherwiseAndInForceWhenTheSearchUpdateFaults) {
  struct Row {
    // A list, because the last row needs the faulty search update next to the look.
    std::vector<std::string> Lines;
    std::function<void(Loaded&)> Change;
  } rows[] = {
      {{"Keyboard look=sunlight"}, [](Loaded& s) { s.KeyboardLook = TKeyboardLook::klSunlight; }},
      {{"keyboard LOOK = Night "}, [](Loaded& s) { s.KeyboardLook = TKeyboardLook::klNight; }},
      {{"Keyboard look=standard"}, {}},
      {{"Keyboard look=1"}, {}},
      {{"Keyboard look=\"night\""}, [](Loaded& s) { s.KeyboardLook = TKeyboardLook::klNight; }},
      {{"Window search update=-1", "Keyboard look=night"},
       [](Loaded& s) {
         s.KeyboardLook = TKeyboardLook::klNight;
         s.Boxes = {"Range check error"};
       }},
  };
  for (const Row& r : rows) {
    // The look is the last line in every row, so it names the row in a failure message.
    SCOPED_TRACE(r.Lines.back());
    EXPECT_EQ(LoadWith(r.Lines), Defaults(r.Change));
  }
}

// Zero is a valid value, unlike -1: it is kept as it is and raises no box. Other tests use this
// setting to switch the tracking off.
TEST(Settings, ZeroSearchUpdateGivesAnIntervalThatNeverFires) {
  EXPECT_EQ(LoadWith(std::vector<std::string>{"Window search update=0"}), Defaults([](Loaded& s) { s.Interval = 0; }));
}

// ---- Start-up and attachment ----

class StartUp : public OverlayFixture {
 protected:
  // Uses EXPECT because the ASSERT macros return without a value and can't stand in a function
  // that returns one. A failed count is therefore reported but does not stop the test, and callers
  // must check for nullptr before they use the result.
  const sim::Launch* OnlyLaunch() const {
    EXPECT_EQ(desk.Launches().size(), 1u);
    return desk.Launches().empty() ? nullptr : &desk.Launches()[0];
  }
  // The process of the first launch that succeeded; a launch without a process has the id 0 and is
  // passed over. Programs a test starts itself with StartProgram are not among the launches, so
  // those tests keep the process id instead.
  sim::Process* Nav() {
    for (const auto& l : desk.Launches())
      if (l.ProcessId != 0) return desk.FindProcess(l.ProcessId);
    return nullptr;
  }
};

TEST_F(StartUp, LaunchesThroughTheShellWithTheConfiguredCommandAndFolder) {
  Settings({"Path=C:\\Nav Folder", "Command=Que.exe"});
  RegisterNav();
  os::HWND overlay = 0;
  // The handle is taken while the overlay runs, for the comparison with the launch after Run, when
  // the window no longer exists.
  desk.At(100, [&] { overlay = Overlay(); });
  CloseAt(2000);
  EXPECT_EQ(Run(), 0);
  const sim::Launch* l = OnlyLaunch();
  ASSERT_NE(l, nullptr);
  EXPECT_EQ(l->Time, 20u) << "the start-up timer fires 20 ms after the form was made";
  EXPECT_EQ(l->cbSize, 60u);
  // This flag makes the shell hand back a handle to the new process, without which the overlay
  // would have nothing to wait on for the program's end.
  EXPECT_EQ(l->fMask, os::SEE_MASK_NOCLOSEPROCESS);
  EXPECT_EQ(l->hwnd, overlay) << "the overlay owns the launch";
  EXPECT_EQ(l->Verb, "open");
  EXPECT_EQ(l->File, "Que.exe");
  EXPECT_EQ(l->Parameters, "");
  EXPECT_EQ(l->Directory, "C:\\Nav Folder");
  EXPECT_EQ(l->nShow, os::SW_RESTORE);
}

// A key that is present without a text counts as set to the empty string, and the launch gets just
// that as its folder.
TEST_F(StartUp, PresentEmptyPathLaunchesWithAnEmptyFolder) {
  Settings({"Path="});
  RegisterNav();
  CloseAt(2000);
  Run();
  ASSERT_NE(OnlyLaunch(), nullptr);
  EXPECT_EQ(OnlyLaunch()->Directory, "");
}

// One window of the two is not enough: the overlay launches unless it finds both.
TEST(StartUpTable, LaunchesOnlyWhenAWindowIsMissing) {
  struct Row {
    bool Main, Sub;
    std::size_t Launches;
  } rows[] = {{false, false, 1}, {true, false, 1}, {false, true, 1}, {true, true, 0}};
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << "main " << r.Main << " sub " << r.Sub);
    OverlayRun run;
    sim::SimDesktop& d = run.desk;
    // Registered in all rows, even where the windows exist already, so that an unwanted launch
    // would succeed and be counted.
    run.RegisterNav();
    sim::NavProgram present;
    present.CreateMain = r.Main;
    present.CreateSub = r.Sub;
    // Without a delay the windows are made at once, and running the desktop to 1 before the
    // overlay starts makes sure they are there at its first lookup.
    present.WindowDelay = 0;
    d.StartProgram(present);
    d.RunUntil(1);
    run.CloseAt(3000);
    run.Run();
    EXPECT_EQ(d.Launches().size(), r.Launches);
  }
}

// The launch is at 20 and the wait takes 1000 sleeps of 1 ms, so the last lookup is at 1020.
// Windows 1000 ms after the launch are just found, those after 1001 ms are not.
TEST(StartUpTable, WaitsAtMost1000SleepsAndAttachesWhenTheWindowsComeAtTheLastLookup) {
  struct Row {
    std::uint64_t Delay;
    bool Attaches;
  } rows[] = {{1000, true}, {1001, false}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.Delay);
    OverlayRun run;
    sim::SimDesktop& d = run.desk;
    sim::NavProgram nav;
    // Counted from the launch and not from the start of the run.
    nav.WindowDelay = r.Delay;
    run.RegisterNav(nav);
    int lookups = -1, sleeps = -1;
    // Inside the 500 ms pause after the wait: the launch came at 20, the wait is 1 ms a sleep.
    d.At(20 + 1000 + 1, [&] {
      // At 1021 the wait is over and nothing further has been looked up yet, so the counters show
      // the wait alone: 2 * 1002 = 2004 lookups and 1001 sleeps.
      lookups = d.FindWindowCalls();
      sleeps = d.Sleeps();
    });
    run.CloseAt(5000);
    run.Run();
    std::vector<std::string> boxes;
    for (const auto& b : d.Boxes()) boxes.push_back(b.Text);
    if (r.Attaches) {
      EXPECT_TRUE(boxes.empty());
      // One lookup before the launch, then 1001 in the wait, each of two windows.
      EXPECT_EQ(lookups, 2 * (1 + 1001));
      EXPECT_EQ(sleeps, 1000 + 1) << "1000 sleeps of the wait, then the pause";
    } else {
      ASSERT_FALSE(boxes.empty());
      EXPECT_EQ(boxes[0], kNoHandle);
      // The box comes at 1020, as soon as the last lookup has failed and without the 500 ms pause.
      EXPECT_EQ(d.Boxes()[0].Shown, 20u + 1000u);
    }
  }
}

// With a window wait, the wait is elapsed time, whatever the sleeps take: launched at 20, the
// last lookup comes when the wait has run out, also across the tick count's wrap.
TEST(StartUpTable, AWindowWaitLastsThatManyMillisecondsAndAttachesWhenTheWindowsCome) {
  struct Row {
    const char* Name;
    std::int32_t Wait;
    std::uint64_t Delay;  // from the launch to the windows; 0: they never come
    // Where the simulated tick count begins. A base of 0xFFFFFFFF - 1000 makes it wrap to 0 about
    // a second into the run, in the middle of the 3000 ms wait.
    os::DWORD TickBase;
    bool Attaches;
  } rows[] = {
      {"several seconds late", 30000, 8000, 0, true},
      {"at the last lookup", 3000, 3000, 0, true},
      {"a millisecond too late", 3000, 3001, 0, false},
      {"never", 3000, 0, 0, false},
      {"across the wrap", 3000, 3000, 0xFFFFFFFFu - 1000u, true},
      {"too late across the wrap", 3000, 3001, 0xFFFFFFFFu - 1000u, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.Name);
    OverlayRun run;
    sim::SimDesktop& d = run.desk;
    d.SetTickCountBase(r.TickBase);
    run.Settings({"Window wait=" + std::to_string(r.Wait)});
    sim::NavProgram nav;
    nav.WindowDelay = r.Delay;
    // A delay of 0 would mean windows at once. For the row where they never come, the main window
    // is therefore not made at all.
    nav.CreateMain = r.Delay != 0;
    run.RegisterNav(nav);
    // Later than the longest wait of 30000 ms, so the close can't cut a wait short.
    run.CloseAt(40000);
    EXPECT_EQ(run.Run(), 0);
    EXPECT_FALSE(d.Expired()) << d.ExpiredWhy();
    // The time of the first Escape key-down sent to a navigation window, which serves as the sign
    // that the overlay attached; 0 means that none was sent.
    std::uint64_t escape = 0;
    for (const Event& e : d.Events())
      if (e.What == Event::Sent && e.Msg == os::WM_KEYDOWN && e.WParam == 27 && escape == 0) escape = e.Time;
    ASSERT_EQ(d.Launches().size(), 1u);
    if (r.Attaches) {
      EXPECT_TRUE(d.Boxes().empty());
      // The pause of 500 ms after the windows came, within one step of the wait.
      EXPECT_GE(escape, 20 + r.Delay + 500);
      // The wait looks in steps, so the windows may be noticed up to 10 ms late. For a delay of
      // 8000 the Escape has to fall between 8520 and 8530.
      EXPECT_LE(escape, 20 + r.Delay + 500 + 10);
    } else {
      ASSERT_FALSE(d.Boxes().empty());
      EXPECT_EQ(d.Boxes()[0].Text, kNoHandle);
      // For a wait of 3000 this is 3020, whether or not the tick count wrapped on the way.
      EXPECT_EQ(d.Boxes()[0].Shown, 20u + static_cast<std::uint64_t>(r.Wait));
      EXPECT_EQ(escape, 0u);
    }
  }
}

TEST_F(StartUp, DuringAWindowWaitTheOverlayAnswersTapsAndPaints) {
  Settings({"Window wait=30000"});
  sim::NavProgram nav;
  // The windows come at 8020, so both callbacks below, at 1000 and at 1100, run in the middle of
  // the wait.
  nav.WindowDelay = 8000;
  RegisterNav(nav);
  int paintsBefore = 0, paintsAfter = 0;
  bool unfolded = false;
  desk.At(1000, [&] {
    // The paint count is taken before the tap, so that the repaint caused by unfolding shows as an
    // increase.
    paintsBefore = desk.GetWindow(Overlay())->Paints;
    TapBall();
  });
  desk.At(1100, [&] {
    unfolded = frmVelto->keyBoard->Visible();
    paintsAfter = desk.GetWindow(Overlay())->Paints;
  });
  CloseAt(10000);
  EXPECT_EQ(Run(), 0);
  EXPECT_TRUE(unfolded) << "the tap was answered while the windows were awaited";
  EXPECT_GT(paintsAfter, paintsBefore);
  EXPECT_TRUE(BoxTexts().empty());
  // Stays 0 unless an Escape was sent, and that happens only after the windows were found.
  os::HWND sub = 0;
  for (const Event& e : desk.Events())
    if (e.What == Event::Sent && e.Msg == os::WM_KEYDOWN && e.WParam == 27) sub = e.Window;
  EXPECT_NE(sub, 0u) << "attached once the windows came";
}

TEST(StartUpTable, EndingDuringAWindowWaitGoesThroughTheUsualShutdownAtOnce) {
  struct Row {
    const char* Name;
    bool CloseFromOutside;  // otherwise the navigation program ends
    std::vector<std::string> Boxes;
  } rows[] = {
      // The quit goes to our own queue (no main window yet), so the box of pass 1000 only flashes.
      {"closed from outside", true, {kAbnormal}},
      {"navigation program ended", false, {}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.Name);
    OverlayRun run;
    sim::SimDesktop& d = run.desk;
    run.Settings({"Window wait=30000"});
    sim::NavProgram nav;
    // Far later than the end at 1000 and its shutdown, so the run's end time can show that the
    // wait was broken off.
    nav.WindowDelay = 20000;
    run.RegisterNav(nav);
    d.At(1000, [&] {
      if (r.CloseFromOutside)
        d.RequestClose(run.Overlay());
      else
        d.EndProcess(d.Launches().front().ProcessId, 0);
    });
    EXPECT_EQ(run.Run(), 0);
    EXPECT_EQ(run.destroyCount, 1);
    EXPECT_FALSE(d.Expired()) << d.ExpiredWhy();
    // A shutdown that first let the wait run out would end after 20000.
    EXPECT_LT(d.Now(), 20000u) << "ended before the windows would have come";
    std::vector<std::string> boxes;
    for (const auto& b : d.Boxes()) boxes.push_back(b.Text);
    EXPECT_EQ(boxes, r.Boxes);
    ASSERT_EQ(d.Launches().size(), 1u);
    EXPECT_FALSE(d.FindProcess(d.Launches()[0].ProcessId)->Running) << "the launched program does not stay behind";
    EXPECT_EQ(d.OpenHandles(), 0);
  }
}

TEST_F(StartUp, PlacesFoldedPausesMovesInnerFirstSendsEscapeThenForeground) {
  Settings({"Window left=40", "Window top=30", "Window width=700", "Window height=420"});
  RegisterNav();  // windows 300 ms after the launch at 20
  // Filled at 321, one millisecond after the windows came at 320 and inside the pause, which shows
  // that the overlay is placed before the navigation windows are moved.
  os::RECT placed{};
  desk.At(321, [&] { placed = OverlayRect(); });
  CloseAt(3000);
  Run();
  EXPECT_EQ(placed, (os::RECT{42, 32, 42 + 34, 32 + 34})) << "client 32 by 32 inside a 1-pixel border";
  sim::Process* nav = Nav();
  ASSERT_NE(nav, nullptr);

  // These point into the desktop's event list, which is possible because the run is over and the
  // list no longer grows.
  std::vector<const Event*> moves, escape;
  os::HWND mainWnd = 0, subWnd = 0;
  // Tells the windows apart by the order of their creation: the first is the main window, a later
  // one the inner window.
  for (const auto& e : desk.Events()) {
    if (e.What == Event::Created && mainWnd == 0)
      mainWnd = e.Window;
    else if (e.What == Event::Created)
      subWnd = e.Window;
    if (e.What == Event::Moved) moves.push_back(&e);
    if (e.What == Event::Sent) escape.push_back(&e);
  }
  // Exactly one move for each window, the inner one before the main one.
  ASSERT_EQ(moves.size(), 2u);
  EXPECT_EQ(moves[0]->Window, subWnd);
  EXPECT_EQ(moves[1]->Window, mainWnd);
  for (const Event* m : moves) {
    // Left, top, width and height turn into edges: 40 + 700 = 740 and 30 + 420 = 450. Both windows
    // get the same rectangle.
    EXPECT_EQ(m->Rect, (os::RECT{40, 30, 740, 450}));
    EXPECT_EQ(m->Time, 320u + 500u) << "the 500 ms pause comes first";
  }
  ASSERT_EQ(escape.size(), 3u);
  // The Escape is typed as a full key stroke in this order, and it goes to the inner window.
  const os::UINT kinds[] = {os::WM_KEYDOWN, os::WM_CHAR, os::WM_KEYUP};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(escape[i]->Window, subWnd);
    EXPECT_EQ(escape[i]->Msg, kinds[i]);
    EXPECT_EQ(escape[i]->WParam, 27u);
    EXPECT_EQ(escape[i]->LParam, 0);
    EXPECT_GE(escape[i]->Time, moves[1]->Time);
  }
  EXPECT_EQ(escape[2]->Time, escape[1]->Time + 1) << "the key-up follows a 1 ms sleep";

  const auto& fg = desk.ForegroundRequests();
  ASSERT_GE(fg.size(), 2u);
  EXPECT_EQ(fg[0].Window, mainWnd);
  EXPECT_EQ(fg[1].Window, subWnd);
  // The foreground is asked for only after the last message of the Escape, for the main window
  // first and then for the inner one.
  EXPECT_GE(fg[0].Time, escape[2]->Time);
}

TEST_F(StartUp, NoEscapeWhenTheWelcomeOptionIsOff) {
  Settings({"Remove welcome screen=0"});
  RegisterNav();
  CloseAt(3000);
  Run();
  // With the default settings the start-up's Escape is the only thing that gives Sent events, so
  // none at all may be left here.
  for (const auto& e : desk.Events()) EXPECT_NE(e.What, Event::Sent);
}

TEST_F(StartUp, OtherClassNamesAreWaitedForMovedAndTyped) {
  Settings({"Main Garmin Window=MyMain", "Sub Garmin Window=MySub"});
  sim::NavProgram nav;
  // The program uses the same names as the settings, so the windows can only be found if both
  // names were read and used.
  nav.MainClass = "MyMain";
  nav.SubClass = "MySub";
  RegisterNav(nav);
  CloseAt(3000);
  Run();
  EXPECT_TRUE(desk.Boxes().empty());
  ASSERT_NE(Nav(), nullptr);
  int sent = 0;
  for (const auto& e : desk.Events()) sent += e.What == Event::Sent ? 1 : 0;
  // The three messages of one Escape: key-down, character and key-up. They show that the start-up
  // went through to its end with the other names.
  EXPECT_EQ(sent, 3);
}

TEST_F(StartUp, ClassNameLongerThan255FindsNoWindowNotEvenItsPrefix) {
  std::string longName(300, 'C');
  Settings({"Main Garmin Window=" + longName});
  // A running program whose main window has the 255-character prefix as class name.
  sim::NavProgram prefix;
  // If the program cut the long name to 255 characters, this window would match it and no launch
  // would be needed.
  prefix.MainClass = longName.substr(0, 255);
  prefix.WindowDelay = 0;
  desk.StartProgram(prefix);
  desk.RunUntil(1);
  // The program that is launched has the default class names, so it does not provide the window of
  // the long name either.
  RegisterNav();
  CloseAt(3000);
  Run();
  EXPECT_EQ(desk.Launches().size(), 1u) << "the prefix window must not count as the main window";
  ASSERT_FALSE(desk.Boxes().empty());
  // The wait after the launch has to fail as well; a cut name would have found the prefix window
  // there.
  EXPECT_EQ(desk.Boxes()[0].Text, kNoHandle);
}

// The limit itself: a 255-character class name still names a window, one more names none.
TEST(ClassNameLimit, UpTo255CharactersAttachAndLongerNamesDoNot) {
  const struct {
    std::size_t length;
    bool attaches;
  } rows[] = {{255, true}, {256, false}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.length);
    OverlayRun run;
    // The program's class and the setting have the same length in both rows, so only the limit
    // decides whether the window is found.
    const std::string name(row.length, 'M');
    run.Settings({"Main Garmin Window=" + name});
    sim::NavProgram nav;
    nav.MainClass = name;
    run.RegisterNav(nav);
    run.CloseAt(3000);
    run.Run();
    // No box at all means attached. On failure the texts are printed, as the comparison itself
    // gives just true or false.
    EXPECT_EQ(run.BoxTexts() == std::vector<std::string>{}, row.attaches) << ::testing::PrintToString(run.BoxTexts());
    EXPECT_EQ(run.desk.Launches().size(), 1u);
  }
}

// ---- The failure exit ----

TEST_F(StartUp, FailureExitShowsTheBoxThenEndsWithCodeZeroAndOneDestroy) {
  // The program starts and shows its main window only, and will not quit when asked.
  sim::NavProgram half;
  // One window is missing for good, so the wait runs out at 1020 although the program is running.
  half.CreateSub = false;
  // Forces the shutdown through to its last step, the termination.
  half.IgnoreQuit = true;
  RegisterNav(half);
  EXPECT_EQ(Run(), 0);
  EXPECT_FALSE(desk.Expired()) << desk.ExpiredWhy();
  ASSERT_EQ(desk.Boxes().size(), 2u);
  EXPECT_EQ(desk.Boxes()[0].Caption, kTitle);
  EXPECT_EQ(desk.Boxes()[0].Text, kNoHandle);
  EXPECT_EQ(desk.Boxes()[0].Shown, 20u + 1000u);
  // The shutdown runs out and terminates it; no quit was taken, so its box waits for the user.
  EXPECT_EQ(desk.Boxes()[1].Caption, kTitle);
  EXPECT_EQ(desk.Boxes()[1].Text, kAbnormal);
  // The main window exists here, so the quit went to the navigation program and none is left in
  // the overlay's own queue to close this box.
  EXPECT_FALSE(desk.Boxes()[1].ClosedByItself);
  ASSERT_EQ(desk.Terminations().size(), 1u);
  EXPECT_EQ(desk.Terminations()[0].Code, 1u);
  EXPECT_EQ(destroyCount, 1);
  EXPECT_TRUE(closingAfterDestroy);
}

// The box of a bad value is up inside FormCreate and the whole start-up runs inside its loop.
// When that start-up gives up, the program ends at once: the box under it goes, the overlay is
// never shown, and only the exit processing runs.
TEST_F(StartUp, FailureExitInsideTheBoxOfABadValueEndsAtOnceWithoutShowingTheOverlay) {
  // The negative value raises the range error while the form is being created, and its box is what
  // the start-up then runs inside of.
  Settings({"Window search update=-1"});
  sim::NavProgram noWindows;  // launched and running, but never shows a window
  noWindows.CreateMain = false;
  noWindows.CreateSub = false;
  RegisterNav(noWindows);
  // A snapshot of the overlay at the moment its exit processing begins. The initial values are
  // ones the checks reject, so a handler that never ran is noticed.
  struct AtDestroy {
    std::uint64_t Time = 0;
    int Shows = -1;
    os::RECT Rect{};
    bool Tracking = true;
    bool NavRunning = false;
  } at;
  // Hooks in at 0, when the form exists but the start-up has not begun. The handler that was there
  // is kept and called at the end, or destroyCount would no longer be counted.
  desk.At(0, [this, &at] {
    auto counted = frmVelto->OnDestroy;
    frmVelto->OnDestroy = [this, &at, counted](gui::TObject* s) {
      // Taken before the original handler runs, so it shows the state ahead of any exit
      // processing; the program being still alive at this point is part of what is checked.
      at = {desk.Now(), desk.GetWindow(Overlay())->Shows, OverlayRect(), frmVelto->timCheckWinPos->Enabled(),
            Nav() != nullptr && Nav()->Running};
      counted(s);
    };
  });
  EXPECT_EQ(Run(), 0);
  EXPECT_FALSE(desk.Expired()) << desk.ExpiredWhy() << " at " << desk.Now();

  // Listed in the order they opened: the bad value, the missing windows inside its loop, and the
  // shutdown's own box.
  ASSERT_EQ(BoxTexts(), (std::vector<std::string>{"Range check error", kNoHandle, kAbnormal}));
  const auto& boxes = desk.Boxes();
  EXPECT_EQ(boxes[1].Shown, 20u + 1000u);
  // The closing time is dereferenced below, so the test stops here if the box never closed.
  ASSERT_TRUE(boxes[1].Closed.has_value());
  EXPECT_FALSE(boxes[1].Abandoned) << "confirmed by the user";
  EXPECT_TRUE(boxes[0].Abandoned) << "the box of the bad value goes with the failure exit";
  // Both close at the same instant: confirming the inner box takes the outer one with it, with no
  // second confirmation.
  EXPECT_EQ(boxes[0].Closed, boxes[1].Closed);
  // The exit processing starts as the user confirms, with nothing run in between.
  EXPECT_EQ(destroyCount, 1);
  EXPECT_TRUE(closingAfterDestroy);
  EXPECT_EQ(at.Time, *boxes[1].Closed);
  EXPECT_EQ(at.Shows, 0) << "the overlay was never shown";
  // The size and place from before the start-up's placing; a folded overlay would be 34 by 34 near
  // the corner of the navigation window.
  EXPECT_EQ(at.Rect, (os::RECT{336, 268, 336 + 458, 268 + 320})) << "never placed at the corner";
  EXPECT_FALSE(at.Tracking);
  EXPECT_TRUE(at.NavRunning);
  // The shutdown ran in full: the launched program is terminated at pass 1000. Its quit landed
  // in our own queue (no main window), so the last box only flashes.
  ASSERT_EQ(desk.Terminations().size(), 1u);
  EXPECT_EQ(desk.Terminations()[0].Code, 1u);
  EXPECT_TRUE(boxes[2].ClosedByItself);
  EXPECT_FALSE(Nav()->Running);
}

TEST_F(StartUp, MainWindowGoneTheQuitLandsInOurOwnQueueAndTheBoxOnlyFlashes) {
  sim::NavProgram subOnly;
  // With the inner window alone the wait runs out as well, but now the shutdown has no main window
  // to send its quit to.
  subOnly.CreateMain = false;
  RegisterNav(subOnly);
  EXPECT_EQ(Run(), 0);
  // The same texts as in the failure exit with a main window; what differs is how the second box
  // ends.
  ASSERT_EQ(BoxTexts(), (std::vector<std::string>{kNoHandle, kAbnormal}));
  EXPECT_TRUE(desk.Boxes()[1].ClosedByItself) << "our own quit was taken by the shutdown's processing";
  ASSERT_EQ(desk.Terminations().size(), 1u);
  EXPECT_FALSE(Nav()->Running);
  EXPECT_EQ(destroyCount, 1);
}

TEST_F(StartUp, FailedLaunchNeitherWaitsNorShowsAbnormalTermination) {
  // No program answers to "Que.exe": the shell reports it, then the window wait runs out.
  EXPECT_EQ(Run(), 0);
  // The failed launch does not break off the start-up: the second box comes only after the usual
  // wait for the windows.
  EXPECT_EQ(BoxTexts(), (std::vector<std::string>{"File not found.", kNoHandle}));
  EXPECT_EQ(destroyCount, 1);
  // There is no process to wait for or to terminate, so the exit follows the user's confirmation
  // within a few milliseconds and the abnormal termination is not reported.
  EXPECT_LT(endTime, desk.Boxes()[1].Closed.value() + 10) << "no 1000-pass wait after the box";
}

// ---- The end ----

TEST_F(StartUp, NavigationEndingClosesTheOverlayWithin500ms) {
  RegisterNav();
  desk.At(2000, [this] { desk.EndProcess(Nav()->Id, 0); });
  EXPECT_EQ(Run(), 0);
  EXPECT_GE(endTime, 2000u);
  // The outer limit only, the one that holds even where the end is polled for; the next test asks
  // for the exact moment.
  EXPECT_LE(endTime, 2000u + 500u);
  EXPECT_TRUE(desk.Boxes().empty());
  EXPECT_EQ(destroyCount, 1);
}

// The end is waited for, not looked for: the overlay closes the moment the program ends, and
// while it runs nothing but the tracking timer wakes the overlay (all timers on one window).
TEST(NavigationEnd, IsNoticedAtOnceAndNothingPollsForIt) {
  struct Row {
    const char* Name;
    std::vector<std::string> Settings;
    bool FoundRunning;
    // The exit code STILL_ACTIVE is what Windows also returns for a running process, so a check of
    // the exit code alone would never see that program end.
    os::DWORD ExitCode;
    std::vector<os::UINT> Timers;  // that run at 2000, after the start-up
  } rows[] = {
      {"launched, tracking every 100 ms", {}, false, 0, {100}},
      {"launched, no tracking", {"Window search update=0"}, false, 0, {}},
      {"found running", {}, true, 0, {100}},
      {"ended with the code that reads as still running", {}, false, os::STILL_ACTIVE, {100}},
  };
  // Lies between the tracking ticks at 2320 and 2420, so an end noticed by a timer would come
  // later than this.
  constexpr std::uint64_t kEnd = 2345;
  for (const Row& r : rows) {
    SCOPED_TRACE(r.Name);
    OverlayRun run;
    run.Settings(r.Settings);
    os::DWORD pid = 0;
    // Started ahead of the overlay, so it is adopted and not launched; its process id is known
    // from here, while that of a launched one is read at 2000.
    if (r.FoundRunning) {
      sim::NavProgram nav;
      nav.WindowDelay = 0;
      pid = run.desk.StartProgram(nav);
      run.desk.RunUntil(1);
    } else {
      run.RegisterNav();
    }
    std::vector<os::UINT> timers;
    int timerWindows = -1;
    run.desk.At(2000, [&] {
      timers = run.desk.TimerIntervals();
      timerWindows = run.desk.MessageOnlyWindows();
      if (pid == 0) pid = run.desk.Launches().at(0).ProcessId;
    });
    run.desk.At(kEnd, [&] { run.desk.EndProcess(pid, r.ExitCode); });
    EXPECT_EQ(run.Run(), 0);
    EXPECT_FALSE(run.desk.Expired()) << run.desk.ExpiredWhy();
    // Exact equality: the overlay is gone in the same millisecond in which the program ended.
    EXPECT_EQ(run.endTime, kEnd);
    EXPECT_EQ(timers, r.Timers);
    // The one window that all timers share; it is there even in the row where no timer runs.
    EXPECT_EQ(timerWindows, 1);
    EXPECT_TRUE(run.desk.Boxes().empty());
    EXPECT_EQ(run.destroyCount, 1);
    EXPECT_EQ(run.desk.OpenHandles(), 0);
  }
}

// Where the system refuses the wait, the end is looked for every 500 ms, as a timer does it.
TEST_F(StartUp, WhereTheWaitIsRefusedTheEndIsLookedForEvery500ms) {
  RegisterNav();
  // Set before Run, so it is in force when the overlay first tries to wait for the process.
  desk.SetWaitFails(true);
  std::vector<os::UINT> timers;
  desk.At(2000, [&] {
    timers = desk.TimerIntervals();
    // The order in which the desktop lists its timers does not matter here, so it is removed
    // before the comparison.
    std::sort(timers.begin(), timers.end());
  });
  desk.At(2345, [this] { desk.EndProcess(Nav()->Id, 0); });
  EXPECT_EQ(Run(), 0);
  // Later than the end itself, which shows that the fallback is at work and not the wait.
  EXPECT_GT(endTime, 2345u);
  EXPECT_LE(endTime, 2345u + 500u);
  EXPECT_EQ(timers, (std::vector<os::UINT>{100, 500}));
  EXPECT_TRUE(desk.Boxes().empty());
  EXPECT_EQ(desk.OpenHandles(), 0);
}

// A box's own loop waits for messages only; the end is still seen within 500 ms, and as before its
// close request ends the box.
TEST_F(StartUp, TheEndWhileABoxIsUpIsSeenWithin500msAndEndsTheBox) {
  sim::NavProgram noWindows;
  noWindows.CreateMain = false;
  noWindows.CreateSub = false;
  RegisterNav(noWindows);
  desk.SetBoxAutoConfirm(std::nullopt);  // the user never confirms
  // 1320, which is 300 ms after the box opened at 1020.
  constexpr std::uint64_t kEnd = 20 + 1000 + 300;  // the box of the window wait is up
  desk.At(kEnd, [this] { desk.EndProcess(Nav()->Id, 0); });
  EXPECT_EQ(Run(), 0);
  EXPECT_FALSE(desk.Expired()) << desk.ExpiredWhy();
  ASSERT_EQ(BoxTexts(), (std::vector<std::string>{kNoHandle}));
  EXPECT_TRUE(desk.Boxes()[0].ClosedByItself);
  EXPECT_GT(desk.Boxes()[0].Closed.value(), kEnd);
  EXPECT_LE(desk.Boxes()[0].Closed.value(), kEnd + 500);
  // The program ended by itself, so the shutdown finds nothing to terminate.
  EXPECT_TRUE(desk.Terminations().empty());
  EXPECT_EQ(destroyCount, 1);
}

// The shutdown's passes look at the process as they process messages: the first pass after the
// end sees it.
TEST_F(StartUp, TheShutdownReturnsAtThePassAfterTheEnd) {
  sim::NavProgram nav;
  // The program obeys the quit but takes 200 ms, which puts its end at 3200, in the middle of the
  // shutdown's passes.
  nav.QuitDelay = 200;
  RegisterNav(nav);
  CloseAt(3000);
  EXPECT_EQ(Run(), 0);
  EXPECT_FALSE(Nav()->Running);
  EXPECT_GE(endTime, 3000u + 200u);
  // One pass sleeps 1 ms, so the return is due by 3201; a look every 500 ms would miss this.
  EXPECT_LE(endTime, 3000u + 200u + 1u);
  EXPECT_TRUE(desk.Terminations().empty());
  EXPECT_TRUE(desk.Boxes().empty());
}

TEST_F(StartUp, OverlayClosedFirstAsksTheNavigationToQuitAndReturnsOnItsEnd) {
  RegisterNav();
  os::HWND mainWnd = 0;
  desk.At(2000, [&] {
    // Noted before the close is requested, as the form and its members are gone after Run.
    mainWnd = frmVelto->MainWnd();
    desk.RequestClose(Overlay());
  });
  Run();
  EXPECT_TRUE(desk.Boxes().empty());
  bool quitPosted = false;
  for (const auto& e : desk.MessagesTo(mainWnd))
    quitPosted |= e.What == Event::Posted && e.Msg == os::WM_QUIT && e.WParam == 0 && e.LParam == 0;
  EXPECT_TRUE(quitPosted);
  EXPECT_FALSE(Nav()->Running);
  // Ended through the quit with its code 0; a termination by the overlay would have left 1.
  EXPECT_EQ(Nav()->ExitCode, 0u);
  EXPECT_LE(endTime, 2000u + 500u + 10u) << "returns as soon as the end is reported";
  EXPECT_TRUE(desk.Terminations().empty());
}

TEST_F(StartUp, NavigationIgnoringTheQuitIsTerminatedAtPass1000) {
  sim::NavProgram stubborn;
  stubborn.IgnoreQuit = true;
  RegisterNav(stubborn);
  CloseAt(2000);
  Run();
  ASSERT_EQ(desk.Terminations().size(), 1u);
  EXPECT_EQ(desk.Terminations()[0].Code, 1u);
  // The close at 2000 starts the passes, so the termination falls at 2999.
  EXPECT_EQ(desk.Terminations()[0].Time, 2000u + 999u) << "999 passes of a 1 ms sleep come first";
  EXPECT_FALSE(Nav()->Running);
  EXPECT_EQ(Nav()->ExitCode, 1u);
  ASSERT_EQ(BoxTexts(), (std::vector<std::string>{kAbnormal}));
  EXPECT_TRUE(desk.Boxes()[0].ClosedByItself) << "the loop had taken its quit: the box only flashes";
}

TEST_F(StartUp, WindowsAlreadyThereTheOverlayWatchesThatProgramToo) {
  sim::NavProgram nav;
  nav.WindowDelay = 0;
  os::DWORD pid = desk.StartProgram(nav);
  // Lets the windows appear before the overlay starts, so it finds the program and launches
  // nothing.
  desk.RunUntil(1);
  desk.At(3000, [&] { desk.EndProcess(pid, 0); });
  EXPECT_EQ(Run(), 0);
  EXPECT_TRUE(desk.Launches().empty());
  EXPECT_LE(endTime, 3000u + 500u) << "the overlay closes with the program it found";
  EXPECT_TRUE(desk.Boxes().empty());
}

TEST_F(StartUp, WindowsAlreadyThereClosingWaitsForTheirEndInsteadOfRunningOut) {
  sim::NavProgram nav;
  nav.WindowDelay = 0;
  // Long enough to tell a real wait from an immediate return, and far shorter than the 1000 passes
  // after which the shutdown gives up.
  nav.QuitDelay = 200;
  os::DWORD pid = desk.StartProgram(nav);
  desk.RunUntil(1);
  CloseAt(3000);
  Run();
  EXPECT_TRUE(desk.Boxes().empty());
  EXPECT_FALSE(desk.FindProcess(pid)->Running);
  // The adopted program ended through the quit it was sent, not by force.
  EXPECT_EQ(desk.FindProcess(pid)->ExitCode, 0u);
  EXPECT_LE(endTime, 3000u + 200u + 500u + 10u);
  EXPECT_EQ(desk.OpenHandles(), 0) << "the adopted process handle is closed";
}

// Same passes and same box as for a launched program, but the last step differs: a program the
// overlay did not start is not terminated.
TEST_F(StartUp, WindowsAlreadyThereAProgramIgnoringTheQuitIsLeftRunningAtPass1000) {
  sim::NavProgram nav;
  nav.WindowDelay = 0;
  nav.IgnoreQuit = true;
  os::DWORD pid = desk.StartProgram(nav);
  desk.RunUntil(1);
  CloseAt(3000);
  EXPECT_EQ(Run(), 0);
  EXPECT_TRUE(desk.Terminations().empty()) << "the user started it; we never kill it";
  EXPECT_TRUE(desk.FindProcess(pid)->Running);
  ASSERT_EQ(BoxTexts(), (std::vector<std::string>{kAbnormal}));
  EXPECT_EQ(desk.Boxes()[0].Shown, 3000u + 999u) << "still shown at pass 1000";
  EXPECT_TRUE(desk.Boxes()[0].ClosedByItself);
  EXPECT_EQ(destroyCount, 1);
  EXPECT_EQ(desk.OpenHandles(), 0) << "the adopted process handle is closed";
}

// A program running before the overlay that it cannot open (another user's, or one of higher
// rights) is watched by its windows: its end closes the overlay as any adopted program's does,
// a window made again between two looks is no end, and the shutdown, with nothing to wait on,
// neither waits nor terminates it.
TEST(AdoptedUnopened, ItsEndClosesTheOverlayAndTheShutdownLeavesItAlone) {
  constexpr std::uint64_t kAt = 3000;
  struct Row {
    const char* Name;
    std::vector<std::string> Settings;
    bool IgnoresQuit;
    std::function<void(OverlayRun&, os::DWORD pid)> Then;  // at kAt
    // After a plain end the range is 500 to 1000 ms, which fits a look at the windows every 500 ms
    // that has to miss them twice in a row. When the overlay itself is closed it is at most 1 ms,
    // as there is no handle to wait on.
    std::uint64_t EndFrom, EndTo;  // when the overlay is gone
    bool StillRuns;
  } rows[] = {
      {"it ends",
       {},
       false,
       [](OverlayRun& run, os::DWORD pid) { run.desk.EndProcess(pid, 0); },
       kAt + 500,
       kAt + 1000,
       false},
      {"it ends, tracking off",
       {"Window search update=0"},
       false,
       [](OverlayRun& run, os::DWORD pid) { run.desk.EndProcess(pid, 0); },
       kAt + 500,
       kAt + 1000,
       false},
      {"its windows are made again, then it ends",
       {},
       false,
       [](OverlayRun& run, os::DWORD pid) {
         const sim::Process* p = run.desk.FindProcess(pid);
         // A copy, also captured by value below, because the callback runs 400 ms later, when this
         // function has long returned. The run outlives the callbacks and can be taken by
         // reference.
         const sim::NavProgram nav = p->Script;
         run.desk.DestroyForeign(p->Sub);
         run.desk.DestroyForeign(p->Main);
         // 400 ms without windows is shorter than the distance of two looks, so at most one look
         // can find them missing, and the overlay must stay.
         run.desk.After(400, [&run, pid, nav] {
           run.desk.AddWindowOf(pid, nav.MainClass, nav.Rect);
           run.desk.AddWindowOf(pid, nav.SubClass, nav.Rect);
         });
         // The second part proves that the watch goes on with the new windows: the end at 8000 has
         // to close the overlay between 8500 and 9000.
         run.desk.At(kAt + 5000, [&run, pid] { run.desk.EndProcess(pid, 0); });
       },
       kAt + 5500,
       kAt + 6000,
       false},
      {"the overlay is closed and the program ends on the quit",
       {},
       false,
       [](OverlayRun& run, os::DWORD) { run.desk.RequestClose(run.Overlay()); },
       kAt,
       kAt + 1,
       false},
      {"the overlay is closed and the program ignores the quit",
       {},
       true,
       [](OverlayRun& run, os::DWORD) { run.desk.RequestClose(run.Overlay()); },
       kAt,
       kAt + 1,
       true},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.Name);
    OverlayRun run;
    run.Settings(r.Settings);
    sim::NavProgram nav;
    nav.WindowDelay = 0;
    // The overlay can find the windows but gets no process handle, which separates this test from
    // the other ones with an adopted program.
    nav.OpenRefused = true;
    nav.IgnoreQuit = r.IgnoresQuit;
    const os::DWORD pid = run.desk.StartProgram(nav);
    run.desk.RunUntil(1);
    bool watching = true, attached = false;
    // Read at 2999, before any row acts, to show that the overlay was attached by its windows and
    // still had no process under watch.
    run.desk.At(kAt - 1, [&] {
      watching = frmVelto->LMDStarter1->Watching();
      attached = frmVelto->timCheckWinPos->Enabled();
    });
    run.desk.At(kAt, [&] { r.Then(run, pid); });
    // Leaves a minute after the row's action, so a watch that fails shows as an expired run and
    // not as an endless one.
    run.desk.SetTimeLimit(kAt + 60'000);
    EXPECT_EQ(run.Run(), 0);
    EXPECT_FALSE(run.desk.Expired()) << run.desk.ExpiredWhy();
    EXPECT_TRUE(run.desk.Launches().empty());
    EXPECT_TRUE(attached);
    EXPECT_FALSE(watching) << "no handle: nothing for the shutdown to wait on";
    EXPECT_GE(run.endTime, r.EndFrom);
    EXPECT_LE(run.endTime, r.EndTo);
    EXPECT_TRUE(run.desk.Boxes().empty());
    EXPECT_TRUE(run.desk.Terminations().empty());
    // The overlay returns without waiting, so the program may not have handled its quit yet. These
    // 100 ms let it do so before its state is read.
    run.desk.RunUntil(run.desk.Now() + 100);  // what it does with the quit, once the overlay is gone
    EXPECT_EQ(run.desk.FindProcess(pid)->Running, r.StillRuns);
    EXPECT_EQ(run.destroyCount, 1);
    EXPECT_EQ(run.desk.OpenHandles(), 0);
  }
}

TEST_F(StartUp, FormKeyDownDoesNothing) {
  RegisterNav();
  desk.At(1500, [this] {
    // Escape, Enter, A and F4 as virtual key codes, posted to the overlay's own window and not to
    // the navigation program.
    for (os::WPARAM k : {27u, 13u, 65u, 115u}) desk.PostMessageA(Overlay(), os::WM_KEYDOWN, k, 0);
  });
  CloseAt(2000);
  Run();
  EXPECT_TRUE(desk.Boxes().empty());
  int sent = 0;
  for (const auto& e : desk.Events()) sent += e.What == Event::Sent ? 1 : 0;
  // The count would be higher if the form passed a key on, and the run would end early, or with a
  // box, if it acted on one itself.
  EXPECT_EQ(sent, 3) << "only the start-up Escape reached the navigation windows";
}

}  // namespace
}  // namespace velto_test
