// Opting a window out of the system's touch gestures, so that a touch is a press at once.
//
// Include it after every portable header: it brings <windows.h>.
#pragma once

#include "win32/WinApi.h"

namespace win32 {

// The pen and touch service's property with os::kNoTouchGestures, and the touch feedback turned
// off where the system has SetWindowFeedbackSetting (Windows 8 on). For a window just made.
void OptOutOfTouchGestures(HWND hwnd);
// The property goes before the window does, as the property calls want; nothing for a window
// without it.
void DropTouchOptOut(HWND hwnd);

}  // namespace win32
