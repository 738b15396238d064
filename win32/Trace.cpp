/*
 * Appends a timed text log of window messages and of the backend's own calls to the file named by
 * the environment variable VELTO_TRACE; with no such file the entry points write nothing. The log
 * is opened by whichever entry point runs first and is shared from then on. Message and Call each
 * write one line, starting with the microseconds and the window's handle and ending with the
 * visible z-order, and flush it so that a crash later loses none of it.
 */
#include "win32/Trace.h"

#include <cstdarg>
#include <cstdio>

namespace win32::trace {

namespace {

struct Log {
  std::FILE* file = nullptr;
  LARGE_INTEGER start{}, frequency{};

  Log() {
    char path[MAX_PATH];
    DWORD n = ::GetEnvironmentVariableA("VELTO_TRACE", path, sizeof path);
    // Zero means unset or empty; a value at or above the buffer's size is the length needed, with
    // no usable path in the buffer. Either way file stays null and tracing is off.
    if (n == 0 || n >= sizeof path) return;
    file = std::fopen(path, "ab");
    ::QueryPerformanceFrequency(&frequency);
    ::QueryPerformanceCounter(&start);
    // Where the trace's clock starts on the performance counter, which every program of the session
    // shares: so its times compare with another program's log.
    if (file != nullptr)
      std::fprintf(file, "0 0 trace start qpc_us=%lld\n",
                   start.QuadPart / frequency.QuadPart * 1000000 +
                       start.QuadPart % frequency.QuadPart * 1000000 / frequency.QuadPart);
  }
  ~Log() {
    if (file != nullptr) std::fclose(file);
  }
  Log(const Log&) = delete;
  Log& operator=(const Log&) = delete;

  // Microseconds since the program started tracing.
  long long Now() const {
    // Needs an open file: without a path the constructor returns before frequency is set, and the
    // division would be by zero. At 10,000,000 ticks a second, 25,000 ticks give 2500.
    LARGE_INTEGER t;
    ::QueryPerformanceCounter(&t);
    return (t.QuadPart - start.QuadPart) * 1000000 / frequency.QuadPart;
  }
};

Log& TheLog() {
  static Log log;
  return log;
}

unsigned long long Handle(HWND h) { return static_cast<unsigned long long>(reinterpret_cast<UINT_PTR>(h)); }

// Also the filter: Message logs nothing for a message that gets null here.
const char* Name(UINT msg) {
  switch (msg) {
    case WM_LBUTTONDOWN: return "lbuttondown";
    case WM_LBUTTONUP: return "lbuttonup";
    case WM_MOUSEMOVE: return "mousemove";
    case WM_MOUSEACTIVATE: return "mouseactivate";
    case WM_CAPTURECHANGED: return "capturechanged";
    case WM_ACTIVATE: return "activate";
    case WM_ACTIVATEAPP: return "activateapp";
    case WM_NCACTIVATE: return "ncactivate";
    case WM_WINDOWPOSCHANGED: return "windowposchanged";
    case WM_SHOWWINDOW: return "showwindow";
    case WM_SYSCOMMAND: return "syscommand";
    default: return nullptr;
  }
}

// The first visible top-level windows in the system's order, topmost ones marked with '*'.
void ZOrder(std::FILE* f) {
  std::fputs(" z=", f);
  int shown = 0;
  // Hidden windows are passed over without counting towards the four.
  for (HWND h = ::GetTopWindow(nullptr); h != nullptr && shown < 4; h = ::GetWindow(h, GW_HWNDNEXT)) {
    if (!::IsWindowVisible(h)) continue;
    std::fprintf(f, "%s%llx%s", shown == 0 ? "" : ",", Handle(h),
                 (::GetWindowLongA(h, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0 ? "*" : "");
    ++shown;
  }
}

// The capture, the foreground, the visible window right above ours in the system's order and
// the window under the cursor as the system sees it (X may stack otherwise under Wine).
void State(std::FILE* f, HWND hwnd) {
  // Hidden windows cover nothing, so the walk goes up past them; with none visible above, it logs
  // 0.
  HWND above = ::GetWindow(hwnd, GW_HWNDPREV);
  while (above != nullptr && !::IsWindowVisible(above)) above = ::GetWindow(above, GW_HWNDPREV);
  POINT cursor{};
  ::GetCursorPos(&cursor);
  std::fprintf(f, " capture=%llx fg=%llx active=%llx above=%llx topmost=%d cursor=%ld,%ld under=%llx",
               Handle(::GetCapture()), Handle(::GetForegroundWindow()), Handle(::GetActiveWindow()), Handle(above),
               (::GetWindowLongA(hwnd, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0 ? 1 : 0, static_cast<long>(cursor.x),
               static_cast<long>(cursor.y), Handle(::WindowFromPoint(cursor)));
  ZOrder(f);
}

}  // namespace

bool On() { return TheLog().file != nullptr; }

void Message(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  Log& log = TheLog();
  const char* name = Name(msg);
  if (log.file == nullptr || name == nullptr || msg == WM_MOUSEMOVE) return;
  std::fprintf(log.file, "%lld %llx %s wp=%llx", log.Now(), Handle(hwnd), name, static_cast<unsigned long long>(wp));
  // The casts to short keep the sign: with the mouse captured, a point left of the client area has
  // a low word such as 0xFFFB, which is -5.
  if (msg == WM_LBUTTONDOWN || msg == WM_LBUTTONUP)
    std::fprintf(log.file, " x=%d y=%d", static_cast<short>(LOWORD(lp)), static_cast<short>(HIWORD(lp)));
  else if (msg == WM_WINDOWPOSCHANGED && lp != 0) {
    // The system's record is valid only while the message is handled, so its fields are written
    // out now.
    const auto* pos = reinterpret_cast<const WINDOWPOS*>(lp);
    std::fprintf(log.file, " after=%llx flags=%x pos=%d,%d size=%dx%d", Handle(pos->hwndInsertAfter), pos->flags,
                 pos->x, pos->y, pos->cx, pos->cy);
  } else
    std::fprintf(log.file, " lp=%llx", static_cast<unsigned long long>(lp));
  State(log.file, hwnd);
  std::fputc('\n', log.file);
  std::fflush(log.file);
}

// The arguments must match fmt as for printf, and fmt needs no newline.
void Call(HWND hwnd, const char* fmt, ...) {
  Log& log = TheLog();
  if (log.file == nullptr) return;
  std::fprintf(log.file, "%lld %llx call ", log.Now(), Handle(hwnd));
  va_list args;
  va_start(args, fmt);
  std::vfprintf(log.file, fmt, args);
  va_end(args);
  ZOrder(log.file);
  std::fputc('\n', log.file);
  std::fflush(log.file);
}

}  // namespace win32::trace
