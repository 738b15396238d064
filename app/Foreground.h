// Bringing a navigation window to the foreground, by the means the system version allows.
#pragma once

#include <functional>

#include "os/Os.h"

// The Windows version as GetVersionExA reported it when the program started.
struct TWindowsVersion {
  os::DWORD Platform = 0;
  os::DWORD Major = 0;
  os::DWORD Minor = 0;
};
void ReadWindowsVersion();
const TWindowsVersion& WindowsVersion();

// Restores wnd if minimised and makes it the foreground window: through the foreground thread's
// input where the system has the foreground lock (Windows 98 and 2000 on), lifting the lock for
// the call when that fails and mayLiftLock allows it (see TForegroundKeeper::MayLift). True when
// wnd is the foreground window afterwards.
// Nothing here waits for wnd's thread unless `answers` has just said that it answers: the restore
// and the raise are posted, and SetForegroundWindow (which under Wine waits for a program still
// handling the activation the raise began) and the lock lift (two broadcasts) come after it.
bool ForceForeground(os::HWND wnd, bool mayLiftLock, const std::function<bool()>& answers);
