// What the fuzz targets share: a check that stops the run with a readable reason, a scratch folder,
// and the whole program run on the simulated desktop with its destroy handler counted.
#pragma once

#include <stdlib.h>  // mkdtemp

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <string_view>

#include "SimDesktop.h"
#include "Velto.h"
#include "Velto_U1.h"

namespace velto_fuzz {

// A broken rule is a finding: say which and stop, so that libFuzzer keeps the input.
[[noreturn]] inline void Fail(const char* file, int line, const std::string& what) {
  std::fprintf(stderr, "\n==== velto fuzz: rule broken at %s:%d\n     %s\n", file, line, what.c_str());
  std::fflush(stderr);
  std::abort();
}

#define VELTO_CHECK(cond, what)                                      \
  do {                                                               \
    if (!(cond)) ::velto_fuzz::Fail(__FILE__, __LINE__, (what));     \
  } while (false)

// One scratch folder for the whole fuzzing process: made at the first use, removed at exit.
class ScratchDir {
 public:
  static const std::string& Path() {
    static ScratchDir dir;
    return dir.path_;
  }
  static void Write(const std::string& name, std::string_view bytes) {
    std::ofstream(Path() + "/" + name, std::ios::binary | std::ios::trunc).write(bytes.data(),
                                                                                 static_cast<std::streamsize>(bytes.size()));
  }

 private:
  ScratchDir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "velto-fuzz-XXXXXX").string();
    if (mkdtemp(tmpl.data()) == nullptr) Fail(__FILE__, __LINE__, "no scratch folder");
    path_ = tmpl;
  }
  ~ScratchDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  std::string path_;
};

// Runs VeltoMain on desk and counts the form's destroy handler, wrapping the one it has.
struct ProgramRun {
  int ExitCode = -1;
  int Destroys = 0;
  bool ClosingInDestroy = false;
};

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

inline std::string Quoted(std::string_view s, std::size_t max = 60) {
  std::string out = "\"";
  for (std::size_t i = 0; i < s.size() && i < max; ++i) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c >= 32 && c < 127 && c != '"' && c != '\\') {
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

}  // namespace velto_fuzz
