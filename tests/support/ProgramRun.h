// The whole program run from its entry point on the simulated desktop, as the unit tests, the fuzz
// targets and the benchmarks run it: a scratch folder for its VELTO.INI, the file's text, a count
// of the form's destroy handler, and the settings the form took, read off it in one place.
#pragma once

#include <stdlib.h>  // mkdtemp
#include <sys/stat.h>  // mkfifo

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

#include "app/Settings.h"
#include "sim/SimDesktop.h"
#include "app/Velto.h"
#include "app/Velto_U1.h"

namespace velto_test {

// The texts of the program's boxes, and its title.
inline constexpr const char* kNoHandle = "Could not pick up handle from Garmin Mobile PC Windows!";
inline constexpr const char* kAbnormal = "Abnormal termination!";
inline constexpr const char* kIniTooLarge =
    "VELTO.INI is larger than 16 MB and was not read. velto starts with the default settings.";
inline constexpr const char* kTitle = "Garmin velto app";

// A fresh folder under the system's temporary one, removed with the object.
class TempDir {
 public:
  explicit TempDir(std::string_view prefix = "velto") {
    std::string tmpl = (std::filesystem::temp_directory_path() / (std::string(prefix) + "-XXXXXX")).string();
    if (mkdtemp(tmpl.data()) == nullptr) throw std::runtime_error("no temporary folder " + tmpl);
    path_ = tmpl;
  }
  ~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& Path() const { return path_; }
  // Byte for byte: a test's file may be no text at all.
  void Write(const std::string& name, std::string_view bytes) const {
    std::ofstream(path_ + "/" + name, std::ios::binary | std::ios::trunc)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  // Things in place of a file: a folder, and a named pipe nobody writes to.
  void Folder(const std::string& name) const { std::filesystem::create_directory(path_ + "/" + name); }
  void Pipe(const std::string& name) const { mkfifo((path_ + "/" + name).c_str(), 0600); }

 private:
  std::string path_;
};

// A VELTO.INI with these lines under [GARMIN], with the CR LF line ends Windows editors write.
inline std::string GarminIni(const std::vector<std::string>& lines) {
  std::string text = "[GARMIN]\r\n";
  for (const auto& l : lines) text += l + "\r\n";
  return text;
}

// How a run of the program ended.
struct ProgramRun {
  int ExitCode = -1;
  int Destroys = 0;  // calls of the form's destroy handler
  bool ClosingInDestroy = false;  // the form said it was closing once that handler had run
};

// Runs the program on desk to its end; what a caller wants to look at meanwhile it schedules on
// desk beforehand. The form's destroy handler is counted by wrapping the one it has.
inline ProgramRun RunProgram(sim::SimDesktop& desk) {
  ProgramRun run;
  desk.At(0, [&run] {
    auto original = frmVelto->OnDestroy;
    frmVelto->OnDestroy = [&run, original](gui::TObject* sender) {
      ++run.Destroys;
      original(sender);
      run.ClosingInDestroy = frmVelto != nullptr && frmVelto->Closing();
    };
  });
  run.ExitCode = VeltoMain();
  return run;
}

// What the form took from its settings; initialised to the default of every key.
using LoadedSettings = TSettings;

// Where the form handed a setting's value on, read back from there. Every row of kSettings has
// one (the test SettingsTable.EveryRowIsReadBackFromWhereTheFormHandsIt checks); a value the form
// keeps for itself is read from what it holds.
struct FormReading {
  TSettingField Field;
  void (*Read)(LoadedSettings&);
};

#define VELTO_HANDED_TO(member, where)                                                               \
  FormReading {                                                                                      \
    &TSettings::member, [](LoadedSettings& s) { s.member = static_cast<decltype(s.member)>(where); } \
  }

inline const std::vector<FormReading>& FormReadings() {
  static const std::vector<FormReading> readings{
      VELTO_HANDED_TO(Path, frmVelto->LMDStarter1->DefaultDir()),
      VELTO_HANDED_TO(Command, frmVelto->LMDStarter1->Command()),
      VELTO_HANDED_TO(MainClass, frmVelto->MainWndClass()),
      VELTO_HANDED_TO(SubClass, frmVelto->SubWndClass()),
      VELTO_HANDED_TO(Top, frmVelto->WinTop()),
      VELTO_HANDED_TO(Left, frmVelto->WinLeft()),
      VELTO_HANDED_TO(Height, frmVelto->WinHeight()),
      VELTO_HANDED_TO(Width, frmVelto->WinWidth()),
      VELTO_HANDED_TO(RemoveWelcome, frmVelto->RemoveWelcome()),
      VELTO_HANDED_TO(Interval, frmVelto->timCheckWinPos->Interval()),
      VELTO_HANDED_TO(RepeatDelay, frmVelto->keyBoard->RepeatDelay()),
      VELTO_HANDED_TO(RepeatInterval, frmVelto->keyBoard->RepeatInterval()),
      VELTO_HANDED_TO(ActivateOnTap, frmVelto->ActivateOnClick()),
      VELTO_HANDED_TO(WindowWait, frmVelto->WindowWait()),
      VELTO_HANDED_TO(KeyboardLook, frmVelto->KeyboardLook()),
      // With large keys the keyboard carries the car set of the layout's letters, which several
      // layouts share: the layout read is what chose it (KeySetFor, tested on its own).
      VELTO_HANDED_TO(Layout, IsLargeKeySet(frmVelto->keyBoard->KeyboardMode()) ? frmVelto->Settings().Layout
                                                                                : frmVelto->keyBoard->KeyboardMode()),
      VELTO_HANDED_TO(
          Keys, IsLargeKeySet(frmVelto->keyBoard->KeyboardMode()) ? TKeyboardKeys::kkLarge : TKeyboardKeys::kkStandard),
      // What the form draws at is the scale in force, worked out from this and the density.
      VELTO_HANDED_TO(Scale, frmVelto->Settings().Scale),
      // With large keys and no delay set, the long press is on at 500 ms: the delay read is what
      // chose it (LongPressDelayFor, tested on its own).
      VELTO_HANDED_TO(AccentDelay, frmVelto->Settings().Keys == TKeyboardKeys::kkLarge
                                       ? frmVelto->Settings().AccentDelay
                                       : frmVelto->keyBoard->AccentDelay()),
      VELTO_HANDED_TO(Gaps, frmVelto->keyBoard->KeyGaps()),
      VELTO_HANDED_TO(KeyCodes, frmVelto->keyDelivery->KeyCodes()),
      VELTO_HANDED_TO(Opens, frmVelto->CaretWatch().Opens()),
      VELTO_HANDED_TO(KeyBeep, frmVelto->keyBoard->BeepOnKeyPressed()),
  };
  return readings;
}

#undef VELTO_HANDED_TO

// Reads them off the running form: what it read, and where the form hands a value on, the value
// where it went.
inline LoadedSettings SettingsOfTheForm() {
  LoadedSettings s = frmVelto->Settings();
  for (const FormReading& reading : FormReadings()) reading.Read(s);
  return s;
}

// A text in quotes as a reader wants it in a failure: quotes, backslashes and bytes outside
// printable ASCII escaped, and cut after max bytes with the whole length said.
inline std::string Quoted(std::string_view s, std::size_t max = 60) {
  std::string out = "\"";
  for (std::size_t i = 0; i < s.size() && i < max; ++i) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c >= 32 && c < 127) {
      out += static_cast<char>(c);
    } else {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02X", c);
      out += buf;
    }
  }
  if (s.size() > max) out += "...(" + std::to_string(s.size()) + " bytes)";
  return out + "\"";
}

}  // namespace velto_test

// Every value, key by key, so that a failed comparison shows the whole difference at once.
inline std::ostream& operator<<(std::ostream& os, const TSettings& s) {
  const char* sep = "";
  for (const TSettingRow& row : kSettings) {
    os << sep << row.Key << '=';
    sep = " ";
    std::visit(
        [&](auto field) {
          using T = std::remove_cvref_t<decltype(s.*field)>;
          if constexpr (std::is_same_v<T, std::string>) {
            os << velto_test::Quoted(s.*field);
          } else if constexpr (std::is_same_v<T, TKeyboardLook>) {
            os << KeyboardLookName(s.*field);
          } else if constexpr (std::is_same_v<T, keyboard::TKbMode> || std::is_same_v<T, keyboard::TKeyGaps> ||
                               std::is_same_v<T, TKeyCodes>) {
            os << static_cast<int>(s.*field);
          } else if constexpr (std::is_same_v<T, TKeyboardKeys>) {
            os << KeyboardKeysName(s.*field);
          } else if constexpr (std::is_same_v<T, TKeyboardScale>) {
            os << KeyboardScaleText(s.*field);
          } else if constexpr (std::is_same_v<T, TKeyboardOpens>) {
            os << KeyboardOpensName(s.*field);
          } else {
            os << s.*field;
          }
        },
        row.Field);
  }
  return os;
}
