// Arbitrary bytes as VELTO.INI, read by the whole program.
//
// GetPrivateProfileStringA answers each setting into buffers of several sizes, and the program
// starts on the file and is closed before it attaches. Every value must be what the settings rules
// give over the second reading of the profile rules (ProfileModel.h), or its default; the only box
// allowed is "Range check error", and only for a negative "Window search update". Nothing may crash
// or hit undefined behaviour on the way. The profile reader's own rules are fuzz_profile's.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "FuzzSupport.h"
#include "ProfileModel.h"

namespace {

using velto_fuzz::kBufferSize;
using velto_fuzz::kSettingKeys;
using velto_fuzz::ProfileTable;
using velto_fuzz::Quoted;

// The profile call, for every setting, into buffers of a few sizes: the value the rules give, cut
// to fit, always with its terminating zero, and nothing written past the buffer.
void CheckProfileCall(sim::SimDesktop& desk, const ProfileTable& table) {
  for (const auto& key : kSettingKeys) {
    const std::string full = table.Value("GARMIN", key.Name).value_or("dflt");
    for (std::uint32_t size : {1u, 2u, 16u, static_cast<std::uint32_t>(kBufferSize)}) {
      std::vector<char> buffer(size + 8, '\x7F');
      os::DWORD n = desk.GetPrivateProfileStringA("GARMIN", key.Name, "dflt", buffer.data(), size, ".\\VELTO.INI");
      const std::string_view want = std::string_view(full).substr(0, size - 1);
      VELTO_CHECK(n == want.size() && std::string_view(buffer.data(), n) == want && buffer[n] == '\0',
                  std::string("GetPrivateProfileStringA of ") + key.Name + " into " + std::to_string(size) +
                      " bytes: got " + Quoted(std::string_view(buffer.data(), n)) + ", want " + Quoted(want));
      VELTO_CHECK(buffer[size] == '\x7F', "GetPrivateProfileStringA wrote past its buffer");
    }
  }
}

// The program reads the file at start; looked at before the start-up timer, then closed. Without
// a prediction (want is null) it must still start and end cleanly.
void CheckProgramStart(sim::SimDesktop& desk, const velto_fuzz::ExpectedSettings* want) {
  desk.SetTimeLimit(60'000);
  bool looked = false;
  desk.At(10, [&] {
    looked = true;
    if (want != nullptr) {
      const TfrmVelto& f = *frmVelto;
      auto same = [](const std::string& what, const std::string& got, const std::string& expected) {
        VELTO_CHECK(got == expected, what + ": got " + Quoted(got) + ", want " + Quoted(expected));
      };
      auto sameNumber = [](const std::string& what, long long got, long long expected) {
        VELTO_CHECK(got == expected, what + ": got " + std::to_string(got) + ", want " + std::to_string(expected));
      };
      same("Path", f.LMDStarter1->DefaultDir(), want->Path);
      same("Command", f.LMDStarter1->Command(), want->Command);
      same("Main Garmin Window", f.MainWndClass(), want->MainClass);
      same("Sub Garmin Window", f.SubWndClass(), want->SubClass);
      sameNumber("Window top", f.WinTop(), want->Top);
      sameNumber("Window left", f.WinLeft(), want->Left);
      sameNumber("Window height", f.WinHeight(), want->Height);
      sameNumber("Window width", f.WinWidth(), want->Width);
      sameNumber("Remove welcome screen", f.RemoveWelcome(), want->RemoveWelcome);
      sameNumber("Window search update", f.timCheckWinPos->Interval(), want->SearchUpdate < 0 ? 100 : want->SearchUpdate);
      VELTO_CHECK(!f.timCheckWinPos->Enabled(), "tracking enabled before attachment");
    }
    desk.RequestClose(desk.OwnWindow("TfrmVelto"));
  });
  velto_fuzz::ProgramRun run = velto_fuzz::RunProgram(desk);

  VELTO_CHECK(looked, "the program ended before its settings could be looked at");
  VELTO_CHECK(run.ExitCode == 0, "exit code " + std::to_string(run.ExitCode));
  VELTO_CHECK(run.Destroys == 1, "FormDestroy ran " + std::to_string(run.Destroys) + " times");
  VELTO_CHECK(!desk.Expired(), "the desktop expired: " + desk.ExpiredWhy());
  VELTO_CHECK(desk.Launches().empty(), "launched before the start-up timer");
  if (want == nullptr) return;
  const bool negative = want->SearchUpdate < 0;
  std::string boxes;
  for (const auto& b : desk.Boxes()) boxes += Quoted(b.Text) + " ";
  VELTO_CHECK(desk.Boxes().size() == (negative ? 1u : 0u) &&
                  (!negative || desk.Boxes()[0].Text == "Range check error"),
              "boxes shown: " + boxes);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view file(reinterpret_cast<const char*>(data), size);
  velto_fuzz::Scratch().Write("VELTO.INI", file);
  sim::SimDesktop desk;
  desk.SetCurrentDirectory(velto_fuzz::Scratch().Path());
  if (velto_fuzz::Predictable(file)) {
    const ProfileTable table(file);
    const velto_fuzz::ExpectedSettings want = velto_fuzz::ExpectSettings(table);
    CheckProfileCall(desk, table);
    CheckProgramStart(desk, &want);
  } else {
    CheckProgramStart(desk, nullptr);
  }
  return 0;
}
