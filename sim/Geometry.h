// Screen geometry of the simulated desktop, for its own files only.
//
// Rectangles are 32-bit, as Windows has them. Whatever would land past the first or the last
// coordinate stops there, so that no window or point, however far out, makes the desktop's own
// arithmetic overflow; a hit test still finds the window a point is in.
#pragma once

#include <algorithm>
#include <cstdint>

#include "os/Os.h"
#include "rtl/Rtl.h"

namespace sim {

inline std::int32_t Clamp32(std::int64_t v) {
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(v, INT32_MIN, INT32_MAX));
}

// The far edge of a span from `from`, `length` long; a negative length is none.
inline std::int32_t FarEdge(std::int32_t from, std::int32_t length) { return rtl::SatAdd(from, std::max(0, length)); }

// A screen coordinate as a window's client area sees it: from the window's edge, inside its border.
inline std::int32_t ClientCoordinate(std::int32_t screen, std::int32_t windowEdge, std::int32_t border) {
  return Clamp32(std::int64_t{screen} - windowEdge - border);
}

// The client area's extent across a window from `from` to `to`, inside a border on both sides.
inline std::int32_t ClientExtent(std::int32_t from, std::int32_t to, std::int32_t border) {
  return Clamp32(std::max<std::int64_t>(0, std::int64_t{to} - from - 2 * std::int64_t{border}));
}

inline bool Contains(const os::RECT& r, int x, int y) {
  return x >= r.Left && y >= r.Top && x < r.Right && y < r.Bottom;
}

}  // namespace sim
