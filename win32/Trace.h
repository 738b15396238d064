// A diagnostic log of what reaches the program's windows and of the window calls that move the
// stacking and the foreground, with the capture and stacking state at each moment. Off unless
// the environment variable VELTO_TRACE names a file; then every line is appended and flushed
// at once, so a log survives a killed process. Only for finding out why a tap went astray: when
// it is off, each hook costs one test of a flag.
#pragma once

#include "win32/WinApi.h"

namespace win32::trace {

bool On();
// A message that the window procedure of one of our windows received (the mouse, activation,
// capture and stacking ones, and the system's commands; others are left out).
void Message(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
// A call of ours, with the window it was about (printf format).
[[gnu::format(printf, 2, 3)]] void Call(HWND hwnd, const char* fmt, ...);

}  // namespace win32::trace
