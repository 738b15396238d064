// What the fuzz targets share beyond the tests' own helpers (ProgramRun.h): a check that stops the
// run with a readable reason, and one scratch folder for the whole fuzzing process.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

#include "tests/support/ProgramRun.h"

namespace velto_fuzz {

using velto_test::ProgramRun;
using velto_test::Quoted;
using velto_test::RunProgram;

// A broken rule is a finding: say which and stop, so that libFuzzer keeps the input.
[[noreturn]] inline void Fail(const char* file, int line, const std::string& what) {
  std::fprintf(stderr, "\n==== velto fuzz: rule broken at %s:%d\n     %s\n", file, line, what.c_str());
  std::fflush(stderr);
  std::abort();
}

#define VELTO_CHECK(cond, what)                                  \
  do {                                                           \
    if (!(cond)) ::velto_fuzz::Fail(__FILE__, __LINE__, (what)); \
  } while (false)

// Made at the first use, removed at exit: every input of a run writes its VELTO.INI there.
inline const velto_test::TempDir& Scratch() {
  static const velto_test::TempDir dir("velto-fuzz");
  return dir;
}

}  // namespace velto_fuzz
