// The floor of the overlay's idle figures: the least a Win32 program with a 100 ms timer can do.
// One small visible window (so that the program is connected to the display as the overlay is),
// a window timer of 100 ms whose ticks do nothing, and the message loop.
//
//   idle_timer.exe [mark=FILE] [calls=1|2] [layered=W,H] [shell32=1] [launch=EXE]
//
// mark=FILE: writes one line to FILE as soon as the program's own code runs, so that a Wine
// process start can be timed from outside.
// calls=1: each tick makes the Windows calls that the overlay's tracking tick makes when there is
// nothing to correct (FindWindowW of both navigation classes, GetWindowRect, both again,
// GetForegroundWindow), and nothing else: the platform's share of the overlay's idle cost.
// calls=2: every call the folded overlay's own code makes in a tick, as Wine's relay trace lists
// them: those, and a loop that waits on a process handle (MsgWaitForMultipleObjectsEx), then
// takes the message (PeekMessageA), hands it over as taken (DispatchMessageA) and finds the
// window's state (GetWindowLongPtrA): what the platform charges for the overlay's calls, without
// the overlay's code. (The overlay asks nothing of its own window in a tick: it hears of changes.)
// layered=W,H: a second window, W by H pixels, layered with per-pixel alpha and handed one
// picture of its size, which is kept, as the unfolded overlay keeps its own: the floor of its
// memory. shell32=1: loads the shell's library, which the overlay needs to launch a program.
// launch=EXE: 20 ms after the start a timer launches EXE through the shell in the current
// folder, as the overlay launches the navigation program: the floor of its start-up. Like the
// overlay, it has the shell's library and COM from the start.
// The program ends on WM_CLOSE or when killed.
#include <windows.h>
#include <shellapi.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "bench/win32/Timing.h"

namespace {

int gCalls = 0;
const char* gLaunch = nullptr;
volatile LONG_PTR gSink = 0;  // keeps the calls' results alive

void TickCalls() {
  RECT r;
  HWND main = FindWindowW(L"QUE_SUBAPP_WND_CLASS", nullptr);
  HWND sub = FindWindowW(L"CDP_FIELD_WND", nullptr);
  GetWindowRect(main, &r);
  main = FindWindowW(L"QUE_SUBAPP_WND_CLASS", nullptr);
  sub = FindWindowW(L"CDP_FIELD_WND", nullptr);
  gSink = gSink + (GetForegroundWindow() != sub) + reinterpret_cast<LONG_PTR>(main) + r.left;
}

LRESULT CALLBACK WindowProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_TIMER:
      if (wp == 2) {
        KillTimer(hwnd, 2);
        // Found at run time, so that the other floors do not load the shell's library.
        HMODULE shell = GetModuleHandleA("shell32.dll");
        FARPROC f = shell != nullptr ? GetProcAddress(shell, "ShellExecuteExW") : nullptr;
        velto_timing::Launch::Execute execute;
        std::memcpy(&execute, &f, sizeof execute);
        if (HANDLE process = velto_timing::Launch(gLaunch).Run(execute)) CloseHandle(process);
        return 0;
      }
      if (gCalls > 0) TickCalls();
      if (gCalls > 1) gSink = gSink + GetWindowLongPtrA(hwnd, GWLP_USERDATA);
      return 0;
    case WM_DESTROY: PostQuitMessage(0); return 0;
    default: return DefWindowProcA(hwnd, msg, wp, lp);
  }
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
  int layeredW = 0, layeredH = 0;
  for (int i = 1; i < __argc; ++i) {
    if (std::strncmp(__argv[i], "mark=", 5) == 0) {
      if (FILE* f = std::fopen(__argv[i] + 5, "wb")) {
        std::fputs("started\n", f);
        std::fclose(f);
      }
    }
    if (std::strcmp(__argv[i], "calls=1") == 0) gCalls = 1;
    if (std::strcmp(__argv[i], "calls=2") == 0) gCalls = 2;
    if (std::strcmp(__argv[i], "shell32=1") == 0) LoadLibraryA("shell32.dll");
    if (std::strncmp(__argv[i], "layered=", 8) == 0) {
      layeredW = std::atoi(__argv[i] + 8);
      if (const char* comma = std::strchr(__argv[i], ',')) layeredH = std::atoi(comma + 1);
    }
    if (std::strncmp(__argv[i], "launch=", 7) == 0) gLaunch = __argv[i] + 7;
  }
  if (gLaunch != nullptr) {
    LoadLibraryA("shell32.dll");
    using Init = HRESULT(WINAPI*)(void*, DWORD);
    HMODULE ole = LoadLibraryA("ole32.dll");
    FARPROC f = ole != nullptr ? GetProcAddress(ole, "CoInitializeEx") : nullptr;
    Init init;
    std::memcpy(&init, &f, sizeof init);
    if (init != nullptr) init(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
  }
  WNDCLASSA wc{};
  wc.lpfnWndProc = WindowProc;
  wc.hInstance = instance;
  wc.lpszClassName = "velto_idle_timer";
  if (RegisterClassA(&wc) == 0) return 1;
  // Top right, out of the way of the overlay and the stand-in.
  HWND hwnd = CreateWindowExA(WS_EX_TOOLWINDOW, wc.lpszClassName, "idle_timer", WS_POPUP | WS_VISIBLE, 990, 2, 32, 32,
                              nullptr, nullptr, instance, nullptr);
  if (hwnd == nullptr) return 1;
  SetTimer(hwnd, 1, 100, nullptr);
  if (gLaunch != nullptr) SetTimer(hwnd, 2, 20, nullptr);
  if (layeredW > 0 && layeredH > 0) {
    // Off the screen: it must not cover what the measurements tap.
    HWND layered = CreateWindowExA(WS_EX_TOOLWINDOW | WS_EX_LAYERED, wc.lpszClassName, "layered", WS_POPUP, 0, 0,
                                   layeredW, layeredH, nullptr, nullptr, instance, nullptr);
    HDC dc = velto_timing::StripedPicture(layeredW, layeredH, 0);
    if (layered == nullptr || dc == nullptr) return 1;
    SIZE size{layeredW, layeredH};
    POINT source{0, 0}, dest{4000, 0};
    BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
    ShowWindow(layered, SW_SHOWNA);
    UpdateLayeredWindow(layered, nullptr, &dest, &size, dc, &source, 0, &blend, ULW_ALPHA);
  }
  MSG msg;
  if (gCalls > 1) {
    // A process that never ends, to wait on as the overlay waits on the navigation program.
    const HANDLE self = OpenProcess(SYNCHRONIZE, FALSE, GetCurrentProcessId());
    for (;;) {
      MsgWaitForMultipleObjectsEx(1, &self, INFINITE, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
      // One message a wake, as the overlay's loop takes them: what is left wakes the next wait.
      if (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT) return 0;
        DispatchMessageA(&msg);
      }
    }
  }
  while (GetMessageA(&msg, nullptr, 0, 0) > 0) DispatchMessageA(&msg);
  return 0;
}
