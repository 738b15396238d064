// What the program may do on the desktop around it: the integrity level it and the navigation
// program run at, and the finer timer it asks for while it waits.
#pragma once

#include <optional>

#include "os/Os.h"

// The integrity level of the process (the RID of its token's label, SECURITY_MANDATORY_*_RID),
// or nothing where the system has no levels (before Vista) or will not tell.
std::optional<os::DWORD> IntegrityLevelOf(os::DWORD processId);
std::optional<os::DWORD> OwnIntegrityLevel();
// Whether the window's program runs at a higher integrity level than ours: Windows then keeps
// every message of ours from it (UIPI), refused or silently dropped. False when either level
// cannot be read.
bool RunsAboveUs(os::HWND wnd);

// While it lives, the program's sleeps end on a 1 ms timer: since Windows 10 2004 a process that
// does not ask keeps the system's tick of about 15.6 ms, so 1000 sleeps of 1 ms would take 15.6 s.
// Each begin is matched by its end, also when a fault or the failure exit leaves the wait.
class TFineTimer {
 public:
  TFineTimer();
  ~TFineTimer();
  TFineTimer(const TFineTimer&) = delete;
  TFineTimer& operator=(const TFineTimer&) = delete;

 private:
  bool FBegun = false;
};
