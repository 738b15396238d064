// The overlay's start-up: launching or adopting the navigation program, waiting for its windows,
// and attaching to them (the fold at the configured corner, the pause, the moves, the Escape and
// the foreground), answering messages all the while.
#include <algorithm>
#include <string>

#include "app/Rights.h"
#include "app/Velto_U1.h"
#include "os/desktop/DesktopApi.h"
#include "rtl/Rtl.h"

using gui::Application;
using gui::TObject;

namespace {

constexpr const char* kNoHandle = "Could not pick up handle from Garmin Mobile PC Windows!";
// Between two lookups of a timed window wait: short enough that taps and paints feel immediate.
constexpr os::DWORD kWindowWaitStep = 10;
// The start-up's pause before it moves the navigation windows.
constexpr os::DWORD kAttachPause = 500;

}  // namespace

void TfrmVelto::Timer1Timer(TObject*) {
  Timer1->SetEnabled(false);
  if (!FindNavWindows()) {
    LMDStarter1->Execute();
  } else {
    // Already running: watch it as if launched here, so that its end closes the overlay and the
    // shutdown waits for its end instead of running out. One that cannot be opened runs while a
    // window of either class is its own; the shutdown has nothing to wait on then.
    os::DWORD pid = 0;
    os::Desktop().GetWindowThreadProcessId(FMainWnd, &pid);
    if (pid != 0)
      LMDStarter1->Adopt(pid, [this, pid] {
        for (const std::u16string* cls : {&FMainWndClassW, &FSubWndClassW}) {
          os::DWORD owner = 0;
          const os::HWND wnd = FindWnd(*cls);
          if (wnd != 0 && os::Desktop().GetWindowThreadProcessId(wnd, &owner) != 0 && owner == pid) return true;
        }
        return false;
      });
  }
  FNavRunning = true;

  bool found = false;
  if (FWindowWait > 0) {
    found = WaitForNavWindows();
    // Closed while waiting: the usual shutdown follows, with nothing attached.
    if (Application->Terminated()) return;
  } else {
    // 1000 sleeps of 1 ms, answering messages between them so that the overlay never looks hung.
    const TFineTimer fine;
    int sleeps = 0;
    found = FindNavWindows();
    while (!found && sleeps < 1000) {
      Application->ProcessMessages();
      if (Application->Terminated()) return;
      os::Desktop().Sleep(1);
      sleeps = rtl::Add(sleeps, 1);
      found = FindNavWindows();
    }
  }
  if (!found) {
    Application->MessageBox(kNoHandle);
    Application->Halt();
  }

  FoldAt(FWinTop, FWinLeft);
  if (!PauseAnswering(kAttachPause)) return;
  FindNavWindows();
  MoveNavWindow(FSubWnd);
  MoveNavWindow(FMainWnd);
  timCheckWinPos->SetEnabled(true);
  if (FRemoveWelcome) SendKey(27);
  FindNavWindows();
  os::Desktop().SetForegroundWindow(FMainWnd);
  os::Desktop().SetForegroundWindow(FSubWnd);
}

// MoveWindow's move, posted: a program that shows its windows and then hangs would hold the overlay
// for its whole hang, taps and close request included.
void TfrmVelto::MoveNavWindow(os::HWND wnd) {
  os::Desktop().SetWindowPos(wnd, os::HWND_TOP, FWinLeft, FWinTop, FWinWidth, FWinHeight,
                             os::SWP_NOZORDER | os::SWP_NOACTIVATE | os::SWP_ASYNCWINDOWPOS);
}

bool TfrmVelto::WaitForNavWindows() {
  const os::DWORD start = os::Desktop().GetTickCount();
  bool found = FindNavWindows();
  // A difference of two counts is right across the count's wrap.
  while (!found && os::Desktop().GetTickCount() - start < static_cast<os::DWORD>(FWindowWait)) {
    Application->ProcessMessages();
    if (Application->Terminated()) return false;
    os::Desktop().Sleep(kWindowWaitStep);
    found = FindNavWindows();
  }
  return found;
}

bool TfrmVelto::PauseAnswering(os::DWORD milliseconds) {
  const TFineTimer fine;
  const os::DWORD start = os::Desktop().GetTickCount();
  for (;;) {
    Application->ProcessMessages();
    if (Application->Terminated()) return false;
    const os::DWORD passed = os::Desktop().GetTickCount() - start;
    if (passed >= milliseconds) return true;
    os::Desktop().Sleep(std::min(kWindowWaitStep, milliseconds - passed));
  }
}
