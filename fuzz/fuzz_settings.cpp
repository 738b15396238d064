// Arbitrary bytes as VELTO.INI, read by the whole program.
//
// GetPrivateProfileStringA answers each setting into buffers of several sizes, and the program
// starts on the file, launches the navigation program its settings name, attaches to the windows of
// the classes they name, and is closed. Before the start-up timer every value must be what the
// settings rules give over the second reading of the profile rules (ProfileModel.h), or its
// default, where the file is ASCII. Then the launch goes to the command in the folder, the
// navigation windows go to the configured rectangle (as far as the coordinate range allows), Escape
// goes out only when the welcome screen is to be removed, and the program ends once; the boxes are
// "Range check error" first and only for a negative "Window search update", and "Integer overflow"
// only for geometry near the end of the coordinate range. Nothing may crash or hit undefined
// behaviour on the way.
// The profile reader's own rules are fuzz_profile's.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/FuzzSupport.h"
#include "fuzz/ProfileModel.h"

namespace {

using velto_fuzz::kBufferSize;
using velto_fuzz::ProfileTable;
using velto_fuzz::Quoted;

// The profile call, for every setting, into buffers of a few sizes: the value the rules give, cut
// to fit, always with its terminating zero, and nothing written past the buffer.
void CheckProfileCall(sim::SimDesktop& desk, const ProfileTable& table) {
  for (const TSettingRow& row : kSettings) {
    const std::string full = table.Value("GARMIN", row.Key).value_or("dflt");
    for (std::uint32_t size : {1u, 2u, 16u, static_cast<std::uint32_t>(kBufferSize)}) {
      std::vector<char> buffer(size + 8, '\x7F');
      os::DWORD n = desk.GetPrivateProfileStringA("GARMIN", row.Key, "dflt", buffer.data(), size, ".\\VELTO.INI");
      const std::string_view want = std::string_view(full).substr(0, size - 1);
      VELTO_CHECK(n == want.size() && std::string_view(buffer.data(), n) == want && buffer[n] == '\0',
                  std::string("GetPrivateProfileStringA of ") + row.Key + " into " + std::to_string(size) +
                      " bytes: got " + Quoted(std::string_view(buffer.data(), n)) + ", want " + Quoted(want));
      VELTO_CHECK(buffer[size] == '\x7F', "GetPrivateProfileStringA wrote past its buffer");
    }
  }
}

// Whether a class name is one of the program's own windows': the program then attaches to itself,
// which the rules allow but this target does not predict.
bool OwnClass(const sim::SimDesktop& desk, const std::string& name) {
  for (os::HWND h : desk.ZOrder()) {
    const sim::Window* w = desk.GetWindow(h);
    if (w->Process == sim::SimDesktop::kOwnProcess && velto_fuzz::Upper(w->ClassName) == velto_fuzz::Upper(name))
      return true;
  }
  return false;
}

// How far a span reaches on the desktop: its far edge stops at the last coordinate.
std::int32_t FarEdge(std::int32_t from, std::int32_t length) {
  const std::int64_t e = std::int64_t{from} + std::max(0, length);
  return static_cast<std::int32_t>(std::min<std::int64_t>(e, INT32_MAX));
}

constexpr std::uint64_t kClose = 2500;  // after the start-up, its 500 ms pause and a few ticks

// The program on the file, from its start through the start-up timer to a close from outside.
// Without a prediction (want is null) it must still start and end cleanly.
void CheckProgramRun(sim::SimDesktop& desk, const velto_fuzz::ExpectedSettings* want) {
  desk.SetTimeLimit(120'000);
  bool looked = false, strict = false;
  std::string mainClass, subClass;
  desk.At(10, [&] {
    looked = true;
    const TfrmVelto& f = *frmVelto;
    if (want != nullptr) {
      const TSettings got = velto_test::SettingsOfTheForm();
      if (!(got == want->Values)) {
        std::ostringstream why;
        why << "settings: got " << got << "\nwant " << want->Values;
        VELTO_CHECK(false, why.str());
      }
      VELTO_CHECK(!f.timCheckWinPos->Enabled(), "tracking enabled before attachment");
    }
    // The navigation program the settings name, with windows of the classes they name.
    mainClass = f.MainWndClass();
    subClass = f.SubWndClass();
    sim::NavProgram nav;
    nav.MainClass = mainClass;
    nav.SubClass = subClass;
    nav.WindowDelay = 50;
    desk.RegisterProgram(f.LMDStarter1->Command(), nav);
    // A window wait shorter than the program takes to show its windows rightly ends with the
    // no-handle box; near that time either outcome is right.
    const bool waitsLongEnough = want == nullptr || want->Values.WindowWait == 0 ||
                                 want->Values.WindowWait >= 2 * static_cast<std::int32_t>(nav.WindowDelay);
    strict = want != nullptr && waitsLongEnough && mainClass.size() <= 255 && subClass.size() <= 255 &&
             velto_fuzz::Upper(mainClass) != velto_fuzz::Upper(subClass) && !OwnClass(desk, mainClass) &&
             !OwnClass(desk, subClass);
  });
  desk.At(kClose, [&] { desk.RequestClose(desk.OwnWindow("TfrmVelto")); });
  velto_fuzz::ProgramRun run = velto_fuzz::RunProgram(desk);

  VELTO_CHECK(looked, "the program ended before its settings could be looked at");
  VELTO_CHECK(run.ExitCode == 0, "exit code " + std::to_string(run.ExitCode));
  VELTO_CHECK(run.Destroys == 1, "FormDestroy ran " + std::to_string(run.Destroys) + " times");
  VELTO_CHECK(run.ClosingInDestroy, "FClosing not set by FormDestroy");
  VELTO_CHECK(!desk.Expired(), "the desktop expired: " + desk.ExpiredWhy() + " at " + std::to_string(desk.Now()));
  VELTO_CHECK(desk.OpenHandles() == 0, std::to_string(desk.OpenHandles()) + " process handles left open");
  // Nothing runs before the program but its own windows: it launches, unless it takes those.
  const std::size_t launches = desk.Launches().size();
  VELTO_CHECK(strict ? launches == 1 : launches <= 1, std::to_string(launches) + " launches");
  for (const auto& l : desk.Launches())
    if (l.ProcessId != 0)
      VELTO_CHECK(!desk.FindProcess(l.ProcessId)->Running, "the navigation program is still running");

  std::string boxes;
  for (const auto& b : desk.Boxes()) boxes += Quoted(b.Text) + " ";
  if (!strict) {
    static const std::set<std::string> kFixed{"Range check error", "Integer overflow", "File not found.",
                                              "Could not pick up handle from Garmin Mobile PC Windows!",
                                              "Abnormal termination!"};
    for (const auto& b : desk.Boxes()) VELTO_CHECK(kFixed.count(b.Text) != 0, "boxes shown: " + boxes);
    return;
  }

  const sim::Launch& launch = desk.Launches()[0];
  VELTO_CHECK(launch.File == want->Values.Command && launch.Directory == want->Values.Path,
              "launched " + Quoted(launch.File) + " in " + Quoted(launch.Directory));
  // Geometry this far from the end of the range leaves no sum of the program's near it.
  auto far = [](std::int32_t v) { return v >= (1 << 30) || v <= -(1 << 30); };
  const bool extreme =
      far(want->Values.Left) || far(want->Values.Top) || far(want->Values.Width) || far(want->Values.Height);
  const bool negative = want->RangeFault;
  for (std::size_t i = 0; i < desk.Boxes().size(); ++i) {
    const std::string& text = desk.Boxes()[i].Text;
    VELTO_CHECK((text == "Range check error" && i == 0 && negative) || (text == "Integer overflow" && extreme),
                "boxes shown: " + boxes);
  }
  VELTO_CHECK(!negative || (!desk.Boxes().empty() && desk.Boxes()[0].Text == "Range check error"),
              "no \"Range check error\" for a negative search update: " + boxes);

  // The overlay goes to the configured corner + 2 first; past the last coordinate that is the
  // fault, and the start-up stops there.
  const bool placed = want->Values.Left <= INT32_MAX - 2 && want->Values.Top <= INT32_MAX - 2;
  const sim::Process* nav = desk.FindProcess(launch.ProcessId);
  VELTO_CHECK(nav != nullptr, "no navigation process");
  std::map<os::HWND, os::RECT> moved;
  bool escape = false;
  for (const sim::Event& e : desk.Events()) {
    if (e.What == sim::Event::Moved && moved.count(e.Window) == 0) moved[e.Window] = e.Rect;
    if (e.What == sim::Event::Sent && e.Msg == os::WM_KEYDOWN && e.WParam == 27) escape = true;
  }
  const os::RECT want_rect{want->Values.Left, want->Values.Top, FarEdge(want->Values.Left, want->Values.Width),
                           FarEdge(want->Values.Top, want->Values.Height)};
  auto text = [](const os::RECT& r) {
    return std::to_string(r.Left) + "," + std::to_string(r.Top) + "," + std::to_string(r.Right) + "," +
           std::to_string(r.Bottom);
  };
  if (!placed) {
    VELTO_CHECK(moved.empty(), "the navigation windows moved after the fault at placing");
    VELTO_CHECK(!escape, "Escape sent after the fault at placing");
    return;
  }
  VELTO_CHECK(moved.size() == 2, std::to_string(moved.size()) + " navigation windows moved");
  for (const auto& [h, r] : moved)
    VELTO_CHECK(r == want_rect, "a navigation window went to " + text(r) + ", not " + text(want_rect));
  VELTO_CHECK(escape == want->Values.RemoveWelcome, std::string("Escape ") + (escape ? "sent" : "not sent"));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view file(reinterpret_cast<const char*>(data), size);
  sim::SimDesktop desk;
  desk.SetRecordPaint(false);
  desk.SetProfileFile(".\\VELTO.INI", std::string(file));
  if (velto_fuzz::Predictable(file)) {
    const ProfileTable table(file);
    const velto_fuzz::ExpectedSettings want = velto_fuzz::ExpectSettings(table);
    CheckProfileCall(desk, table);
    CheckProgramRun(desk, velto_fuzz::AsciiAfterMark(file) ? &want : nullptr);
  } else {
    CheckProgramRun(desk, nullptr);
  }
  return 0;
}
