// Between the portable handles and the native ones, for every file of the backend.
#pragma once

#include <algorithm>
#include <limits>

#include "os/Os.h"
#include "win32/WinApi.h"

namespace win32 {

inline HWND H(os::HWND h) { return reinterpret_cast<HWND>(h); }
inline os::HWND ToOs(HWND h) { return reinterpret_cast<os::HWND>(h); }
inline HANDLE NativeHandle(os::HANDLE h) { return reinterpret_cast<HANDLE>(h); }
inline os::HANDLE ToOs(HANDLE h) { return reinterpret_cast<os::HANDLE>(h); }

// Coordinates worked out in 64 bits, saturated back into the system's int.
inline int Clamp(long long v) {
  return static_cast<int>(std::clamp<long long>(v, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

}  // namespace win32
