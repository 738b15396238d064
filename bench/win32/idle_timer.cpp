// The floor of the overlay's idle figures: the least a Win32 program with a 100 ms timer can do.
// One small visible window (so that the program is connected to the display as the overlay is),
// a window timer of 100 ms whose ticks do nothing, and the message loop.
//
//   idle_timer.exe [mark=FILE] [calls=1]
//
// mark=FILE: writes one line to FILE as soon as the program's own code runs, so that a Wine
// process start can be timed from outside.
// calls=1: each tick makes the Windows calls that the overlay's tracking tick makes when there is
// nothing to correct (FindWindowA of both navigation classes, GetWindowRect, both again,
// GetForegroundWindow), and nothing else: the platform's share of the overlay's idle cost.
// The program ends on WM_CLOSE or when killed.
#include <windows.h>

#include <cstdio>
#include <cstring>

namespace {

bool gCalls = false;
volatile LONG_PTR gSink = 0;  // keeps the calls' results alive

void TickCalls() {
  RECT r;
  HWND main = FindWindowA("QUE_SUBAPP_WND_CLASS", nullptr);
  HWND sub = FindWindowA("CDP_FIELD_WND", nullptr);
  GetWindowRect(main, &r);
  main = FindWindowA("QUE_SUBAPP_WND_CLASS", nullptr);
  sub = FindWindowA("CDP_FIELD_WND", nullptr);
  gSink = gSink + (GetForegroundWindow() != sub) + reinterpret_cast<LONG_PTR>(main) + r.left;
}

LRESULT CALLBACK WindowProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_TIMER:
      if (gCalls) TickCalls();
      return 0;
    case WM_DESTROY: PostQuitMessage(0); return 0;
    default: return DefWindowProcA(hwnd, msg, wp, lp);
  }
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
  for (int i = 1; i < __argc; ++i) {
    if (std::strncmp(__argv[i], "mark=", 5) == 0) {
      if (FILE* f = std::fopen(__argv[i] + 5, "wb")) {
        std::fputs("started\n", f);
        std::fclose(f);
      }
    }
    if (std::strcmp(__argv[i], "calls=1") == 0) gCalls = true;
  }
  WNDCLASSA wc{};
  wc.lpfnWndProc = WindowProc;
  wc.hInstance = instance;
  wc.lpszClassName = "velto_idle_timer";
  if (RegisterClassA(&wc) == 0) return 1;
  // Top right, out of the way of the overlay and the stand-in.
  HWND hwnd = CreateWindowExA(WS_EX_TOOLWINDOW, wc.lpszClassName, "idle_timer", WS_POPUP | WS_VISIBLE, 990, 2, 32,
                              32, nullptr, nullptr, instance, nullptr);
  if (hwnd == nullptr) return 1;
  SetTimer(hwnd, 1, 100, nullptr);
  MSG msg;
  while (GetMessageA(&msg, nullptr, 0, 0) > 0) DispatchMessageA(&msg);
  return 0;
}
