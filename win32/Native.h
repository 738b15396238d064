// Between the portable handles and the native ones, for every file of the backend.
#pragma once

#include <algorithm>
#include <cstring>
#include <limits>

#include "os/Os.h"
#include "win32/WinApi.h"

namespace win32 {

inline HWND H(os::HWND h) { return reinterpret_cast<HWND>(h); }
inline os::HWND ToOs(HWND h) { return reinterpret_cast<os::HWND>(h); }
inline HANDLE NativeHandle(os::HANDLE h) { return reinterpret_cast<HANDLE>(h); }
inline os::HANDLE ToOs(HANDLE h) { return reinterpret_cast<os::HANDLE>(h); }

// The portable texts are UTF-16 as char16_t; Windows' wide calls take the same units as wchar_t.
static_assert(sizeof(wchar_t) == sizeof(char16_t));
inline const wchar_t* W(const char16_t* text) { return reinterpret_cast<const wchar_t*>(text); }

// Coordinates worked out in 64 bits, saturated back into the system's int.
inline int Clamp(long long v) {
  return static_cast<int>(std::clamp<long long>(v, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

// A function of user32 looked up at run time, null where this Windows lacks it: an import of it
// would keep the program from starting on the Windows that do.
template <class Fn>
Fn User32Function(const char* name) {
  HMODULE user32 = ::GetModuleHandleA("user32.dll");
  FARPROC f = user32 != nullptr ? ::GetProcAddress(user32, name) : nullptr;
  Fn typed;
  static_assert(sizeof typed == sizeof f);
  std::memcpy(&typed, &f, sizeof typed);
  return typed;
}

}  // namespace win32
