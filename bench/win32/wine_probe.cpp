// Measures what Wine itself costs on the paths that the whole-program figures go through, so
// that those figures can be read against them:
//
//   wine_probe.exe out=FILE sleep N          N calls of Sleep(1)
//   wine_probe.exe out=FILE send CLASS N     N messages (WM_NULL) sent to a window of another
//                                            process, found by class
//   wine_probe.exe out=FILE find CLASS N     N calls of FindWindowW(CLASS, NULL)
//   wine_probe.exe out=FILE launch EXE N     N launches of EXE (bench/idle/idle_timer.exe) through
//                                            the shell, as the overlay launches the navigation
//                                            program: the call alone, and until the started
//                                            program's own code runs (its mark file appears)
//   wine_probe.exe out=FILE keys CLASS N     N keys sent to a window of another process as the
//                                            overlay sends one: key-down, character, Sleep(1),
//                                            key-up, each with SendMessageA (the floor of a tap)
//   wine_probe.exe out=FILE tapfloor CLASS X Y W H KX KY KW KH N
//                                            N times what a tap on a key cannot do without: a
//                                            message sent to a window of another process for the
//                                            press, a hand-over of a key-sized part (KX, KY, KW,
//                                            KH) of a W by H layered window at screen (X, Y) of
//                                            its own, a message for the release, the key's three
//                                            messages with Sleep(1) before the key-up, and the
//                                            released key's hand-over (the floor of a tap)
//   wine_probe.exe out=FILE tap CLASS X Y N [HOLD]
//                                            N synchronous taps on a window of another process:
//                                            WM_LBUTTONDOWN and WM_LBUTTONUP at client (X, Y),
//                                            each with SendMessageA, HOLD ms apart (default 0),
//                                            taps 50 ms apart; the press, the release and the
//                                            pair (without the hold) are timed
//   wine_probe.exe out=FILE hang CLASS MS    how a program that stops answering looks from here:
//                                            run in the stand-in's folder, it has the stand-in
//                                            hang MS (its command file), then every 100 ms asks
//                                            IsHungAppWindow and SendMessageTimeout with
//                                            SMTO_ABORTIFHUNG (what each answers, how long each
//                                            takes), sends one WM_KEYDOWN 'k' with SMTO_NORMAL
//                                            that times out and, once the system counts the
//                                            program as hung, one WM_CHAR 'z' with
//                                            SMTO_ABORTIFHUNG (the stand-in's log shows whether
//                                            either arrives later), and notes when a
//                                            SendMessageCallback made at the start of the hang
//                                            calls back
//
// Writes "name value" lines (milliseconds) to FILE: mean, median, min and max of one call.
#include <windows.h>
#include <shellapi.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/win32/Timing.h"

namespace {

using velto_timing::Ms;
using velto_timing::Report;
using velto_timing::Time;

double NowMs() {
  LARGE_INTEGER freq, now;
  QueryPerformanceFrequency(&freq);
  QueryPerformanceCounter(&now);
  return static_cast<double>(now.QuadPart) * 1000.0 / static_cast<double>(freq.QuadPart);
}

double gCalledBack = -1;

void CALLBACK Answered(HWND, UINT, ULONG_PTR, LRESULT) { gCalledBack = NowMs(); }

void Pump() {
  MSG m;
  while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&m);
}

int ProbeHang(FILE* out, HWND target, int hangMs) {
  DWORD_PTR r = 0;
  Report(out, "answer",
         Time(2000, [target, &r] { SendMessageTimeoutA(target, WM_NULL, 0, 0, SMTO_NORMAL, 5000, &r); }));
  if (FILE* cmd = std::fopen("standin.cmd.tmp", "wb")) {
    std::fprintf(cmd, "hang %d\n", hangMs);
    std::fclose(cmd);
    MoveFileExA("standin.cmd.tmp", "standin.cmd", MOVEFILE_REPLACE_EXISTING);
  }
  // The hang has begun once a message is not answered within 50 ms.
  while (SendMessageTimeoutA(target, WM_NULL, 0, 0, SMTO_NORMAL, 50, &r) != 0) Sleep(5);
  const double begin = NowMs();
  const BOOL queued = SendMessageCallbackA(target, WM_NULL, 0, 0, &Answered, 0);
  std::fprintf(out, "callback.queued %d\n", queued ? 1 : 0);
  double t = NowMs();
  SetLastError(0);
  LRESULT sent = SendMessageTimeoutA(target, WM_KEYDOWN, 'k', 0, SMTO_NORMAL, 100, &r);
  std::fprintf(out, "normal.keydown at=%.0f ok=%d err=%lu took=%.1f\n", t - begin, sent != 0 ? 1 : 0, GetLastError(),
               NowMs() - t);
  bool charSent = false;
  while (gCalledBack < 0 && NowMs() - begin < hangMs + 5000) {
    t = NowMs();
    const BOOL hung = IsHungAppWindow(target);
    const double hungTook = NowMs() - t;
    t = NowMs();
    SetLastError(0);
    sent = SendMessageTimeoutA(target, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 300, &r);
    const DWORD err = GetLastError();
    const double sentTook = NowMs() - t;
    std::fprintf(out, "at=%.0f ishung=%d took=%.1f abortifhung ok=%d err=%lu took=%.1f\n", t - begin, hung ? 1 : 0,
                 hungTook, sent != 0 ? 1 : 0, err, sentTook);
    if (!charSent && sent == 0 && sentTook < 50) {
      charSent = true;
      SetLastError(0);
      sent = SendMessageTimeoutA(target, WM_CHAR, 'z', 0, SMTO_ABORTIFHUNG, 300, &r);
      std::fprintf(out, "abortifhung.char at=%.0f ok=%d err=%lu\n", NowMs() - begin, sent != 0 ? 1 : 0, GetLastError());
    }
    Pump();
    Sleep(100);
    Pump();
  }
  std::fprintf(out, "callback.at %.0f\n", gCalledBack < 0 ? -1.0 : gCalledBack - begin);
  return gCalledBack < 0 ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4 || std::strncmp(argv[1], "out=", 4) != 0) {
    std::fprintf(stderr, "usage: wine_probe out=FILE sleep N | send CLASS N | find CLASS N\n");
    return 2;
  }
  FILE* out = std::fopen(argv[1] + 4, "wb");
  if (out == nullptr) return 1;
  const std::string what = argv[2];
  int status = 0;
  if (what == "sleep") {
    Report(out, "sleep1", Time(std::atoi(argv[3]), [] { Sleep(1); }));
  } else if ((what == "send" || what == "find") && argc >= 5) {
    const char* cls = argv[3];
    const int n = std::atoi(argv[4]);
    HWND target = FindWindowA(cls, nullptr);
    if (target == nullptr) {
      std::fprintf(out, "error no window of class %s\n", cls);
      status = 1;
    } else if (what == "send") {
      Report(out, "send", Time(n, [target] { SendMessageA(target, WM_NULL, 0, 0); }));
    } else {
      // Wide, as the overlay's tick looks its windows up.
      wchar_t wide[256] = L"";
      MultiByteToWideChar(CP_ACP, 0, cls, -1, wide, 256);
      Report(out, "find", Time(n, [&wide] { FindWindowW(wide, nullptr); }));
    }
  } else if (what == "keys" && argc >= 5) {
    HWND target = FindWindowA(argv[3], nullptr);
    if (target == nullptr) {
      std::fprintf(out, "error no window of class %s\n", argv[3]);
      status = 1;
    } else {
      Report(out, "keys", Time(std::atoi(argv[4]), [target] {
               SendMessageA(target, WM_KEYDOWN, 'q', 0);
               SendMessageA(target, WM_CHAR, 'q', 0);
               Sleep(1);
               SendMessageA(target, WM_KEYUP, 'q', 0);
             }));
    }
  } else if (what == "tapfloor" && argc >= 13) {
    HWND target = FindWindowA(argv[3], nullptr);
    const int x = std::atoi(argv[4]), y = std::atoi(argv[5]), w = std::atoi(argv[6]), h = std::atoi(argv[7]);
    const RECT key{std::atoi(argv[8]), std::atoi(argv[9]), std::atoi(argv[8]) + std::atoi(argv[10]),
                   std::atoi(argv[9]) + std::atoi(argv[11])};
    const int n = std::atoi(argv[12]);
    using Indirect = BOOL(WINAPI*)(HWND, const UPDATELAYEREDWINDOWINFO*);
    FARPROC f = GetProcAddress(GetModuleHandleA("user32.dll"), "UpdateLayeredWindowIndirect");
    Indirect indirect;
    std::memcpy(&indirect, &f, sizeof indirect);
    WNDCLASSA wc{};
    wc.lpfnWndProc = DefWindowProcA;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = "velto_tap_floor";
    RegisterClassA(&wc);
    HWND layered =
        CreateWindowExA(WS_EX_LAYERED | WS_EX_TOOLWINDOW | WS_EX_TOPMOST | WS_EX_NOACTIVATE, wc.lpszClassName,
                        "tap floor", WS_POPUP, x, y, w, h, nullptr, nullptr, wc.hInstance, nullptr);
    DWORD* px = nullptr;
    HDC dc = velto_timing::StripedPicture(w, h, 0x01000000u, &px);
    if (target == nullptr || layered == nullptr || dc == nullptr || indirect == nullptr) {
      std::fprintf(out, "error no window of class %s or no layered window\n", argv[3]);
      status = 1;
    } else {
      SIZE size{w, h};
      POINT source{0, 0}, dest{x, y};
      BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
      UPDATELAYEREDWINDOWINFO info{};
      info.cbSize = sizeof info;
      info.pptDst = &dest;
      info.psize = &size;
      info.hdcSrc = dc;
      info.pptSrc = &source;
      info.pblend = &blend;
      info.dwFlags = ULW_ALPHA;
      ShowWindow(layered, SW_SHOWNA);
      indirect(layered, &info);  // the whole picture once, as the unfolded overlay has it
      info.prcDirty = &key;
      DWORD look = 0xC8202020u;
      // The key drawn pressed or released: its pixels change before each hand-over.
      auto draw = [&] {
        look ^= 0x00C0C0C0u;
        for (int row = key.top; row < key.bottom && row < h; ++row)
          for (int col = key.left; col < key.right && col < w; ++col) px[row * w + col] = look;
        GdiFlush();
      };
      Sleep(100);
      LARGE_INTEGER freq, t0, t1;
      QueryPerformanceFrequency(&freq);
      std::vector<double> taps;
      for (int i = 0; i < n; ++i) {
        QueryPerformanceCounter(&t0);
        SendMessageA(target, WM_NULL, 0, 0);  // the press reaches the overlay
        draw();
        indirect(layered, &info);
        SendMessageA(target, WM_NULL, 0, 0);  // the release
        SendMessageA(target, WM_KEYDOWN, 'q', 0);
        SendMessageA(target, WM_CHAR, 'q', 0);
        draw();
        indirect(layered, &info);
        Sleep(1);
        SendMessageA(target, WM_KEYUP, 'q', 0);
        QueryPerformanceCounter(&t1);
        taps.push_back(Ms(t0, t1, freq));
        Sleep(50);  // as between the taps on the overlay: the X server's part is done
      }
      Report(out, "tapfloor", taps);
    }
    if (layered != nullptr) DestroyWindow(layered);
  } else if (what == "tap" && argc >= 7) {
    HWND target = FindWindowA(argv[3], nullptr);
    const LPARAM at = MAKELPARAM(std::atoi(argv[4]), std::atoi(argv[5]));
    const int n = std::atoi(argv[6]);
    const DWORD hold = argc >= 8 ? static_cast<DWORD>(std::atoi(argv[7])) : 0;
    if (target == nullptr) {
      std::fprintf(out, "error no window of class %s\n", argv[3]);
      status = 1;
    } else {
      LARGE_INTEGER freq, t0, t1, t2;
      QueryPerformanceFrequency(&freq);
      std::vector<double> press, release, tap;
      for (int i = 0; i < n; ++i) {
        QueryPerformanceCounter(&t0);
        SendMessageA(target, WM_LBUTTONDOWN, MK_LBUTTON, at);
        QueryPerformanceCounter(&t1);
        LARGE_INTEGER held = t1;
        if (hold > 0) {
          Sleep(hold);  // a finger's hold: what the press left to do is done before the release
          QueryPerformanceCounter(&held);
        }
        SendMessageA(target, WM_LBUTTONUP, 0, at);
        QueryPerformanceCounter(&t2);
        press.push_back(Ms(t0, t1, freq));
        release.push_back(Ms(held, t2, freq));
        tap.push_back(Ms(t0, t1, freq) + Ms(held, t2, freq));
        Sleep(50);  // whatever the tap left to do is done before the next
      }
      Report(out, "tap.press", press);
      Report(out, "tap.release", release);
      Report(out, "tap", tap);
    }
  } else if (what == "hang" && argc >= 5) {
    HWND target = FindWindowA(argv[3], nullptr);
    if (target == nullptr) {
      std::fprintf(out, "error no window of class %s\n", argv[3]);
      status = 1;
    } else {
      status = ProbeHang(out, target, std::atoi(argv[4]));
    }
  } else if (what == "launch" && argc >= 5) {
    const std::string exe = argv[3];
    const int n = std::atoi(argv[4]);
    LARGE_INTEGER freq, t0, t1, t2;
    QueryPerformanceFrequency(&freq);
    std::vector<double> call, start;
    for (int i = 0; i < n; ++i) {
      const std::string mark = "probe-launch-" + std::to_string(i) + ".mark";
      DeleteFileA(mark.c_str());
      const std::string params = "mark=" + mark;
      velto_timing::Launch launch(exe.c_str(), params.c_str());
      QueryPerformanceCounter(&t0);
      const HANDLE process = launch.Run(ShellExecuteExW);
      QueryPerformanceCounter(&t1);
      if (process == nullptr) {
        status = 1;
        break;
      }
      const DWORD deadline = GetTickCount() + 10000;
      while (GetFileAttributesA(mark.c_str()) == INVALID_FILE_ATTRIBUTES && GetTickCount() < deadline) Sleep(0);
      QueryPerformanceCounter(&t2);
      call.push_back(Ms(t0, t1, freq));
      start.push_back(Ms(t0, t2, freq));
      TerminateProcess(process, 0);
      WaitForSingleObject(process, 5000);
      CloseHandle(process);
      DeleteFileA(mark.c_str());
      Sleep(200);
    }
    Report(out, "launch.call", call);
    Report(out, "launch.start", start);
  } else {
    status = 2;
  }
  std::fclose(out);
  return status;
}
