// <windows.h> for the Win32 backend. Include it after every portable header: the portable
// constants (os::WM_CLOSE and the like) share their names with macros of <windows.h>.
#pragma once

// The boundary's own headers come first from here, so that a file of the backend may include
// them in any order.
#include "os/desktop/DesktopApi.h"
#include "os/GuiApi.h"

#include <windows.h>
#include <objbase.h>
#include <shellapi.h>

// Macros that would rename portable members declared with the same names.
#undef CreateWindow
#undef CreateWindowA
#undef DrawText
#undef MessageBox
