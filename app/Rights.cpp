/*
 * Compares integrity levels by way of process tokens: a window leads to its process id, that to a
 * process handle, and that to the token holding the level. A failed step gives an empty result,
 * which RunsAboveUs turns into false. The timer class pairs its request with its release.
 */
#include "app/Rights.h"

#include "os/desktop/DesktopApi.h"

namespace {

std::optional<os::DWORD> LevelOfProcess(os::HANDLE process) {
  os::HANDLE token = 0;
  if (!os::Desktop().OpenProcessToken(process, os::TOKEN_QUERY, &token)) return std::nullopt;
  os::DWORD level = 0;
  const bool read = os::Desktop().GetTokenInformation(token, os::TokenIntegrityLevel, &level);
  // Closed before the result is looked at, so a failed read leaks no handle.
  os::Desktop().CloseHandle(token);
  if (!read) return std::nullopt;
  return level;
}

}  // namespace

std::optional<os::DWORD> IntegrityLevelOf(os::DWORD processId) {
  // The limited query is granted on processes of a higher level too, and is enough for the token.
  const os::HANDLE process = os::Desktop().OpenProcess(os::PROCESS_QUERY_LIMITED_INFORMATION, false, processId);
  if (process == 0) return std::nullopt;
  const std::optional<os::DWORD> level = LevelOfProcess(process);
  os::Desktop().CloseHandle(process);
  return level;
}

std::optional<os::DWORD> OwnIntegrityLevel() { return LevelOfProcess(os::Desktop().GetCurrentProcess()); }

bool RunsAboveUs(os::HWND wnd) {
  os::DWORD pid = 0;
  if (wnd == 0 || os::Desktop().GetWindowThreadProcessId(wnd, &pid) == 0 || pid == 0) return false;
  const std::optional<os::DWORD> theirs = IntegrityLevelOf(pid);
  if (!theirs) return false;
  const std::optional<os::DWORD> ours = OwnIntegrityLevel();
  // Strictly higher: a program at our own level does not count as above us.
  return ours && *theirs > *ours;
}

TFineTimer::TFineTimer() : FBegun(os::Desktop().timeBeginPeriod(1) == os::TIMERR_NOERROR) {}

TFineTimer::~TFineTimer() {
  // An end without a successful begin would be unmatched, so a refused request is not released.
  if (FBegun) os::Desktop().timeEndPeriod(1);
}
