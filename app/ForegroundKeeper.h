// When the tracking tick may try to bring the navigation windows forward, and whether it may lift
// the system's foreground lock for it: within Windows' foreground rules (docs/windows.md).
#pragma once

#include "os/Os.h"

// Windows lets a program take the foreground only while it is the foreground process, received
// the last input event, or there is no foreground window; otherwise the call fails and the
// window's taskbar button flashes. So the tick tries, but after a refusal waits twice as long as
// the last time (up to kMaxBackOff) before it tries again, until the foreground changes or the
// overlay is tapped; it lifts the lock (two broadcasts to every top-level window) only where the
// call can succeed; and it leaves a desktop without a foreground window (a locked session, the UAC
// or Ctrl+Alt+Del screen) alone.
class TForegroundKeeper {
 public:
  static constexpr os::DWORD kFirstBackOff = 200;
  static constexpr os::DWORD kMaxBackOff = 3200;

  // A tap on the overlay: the last input event is ours, and a refusal waited for is forgotten.
  void Tapped();
  // The foreground at a tick. foreign: a window of another program than ours and the navigation
  // program's (the user works with it: it had the input). False: leave the foreground alone now.
  bool MayTry(os::DWORD now, os::HWND foreground, bool foreign);
  // Whether a lift of the lock can succeed: our window or the navigation program's main window in
  // front, or no other program having taken the foreground since our last tap.
  bool MayLift(bool ownOrMainInFront) const { return ownOrMainInFront || !FOtherTookOver; }
  // How the try ended: whether the inner window is now in front.
  void Tried(os::DWORD now, os::HWND foregroundBefore, bool succeeded);
  // A tick found the inner window in front: a refusal counted before is over (under Wine the
  // foreground shows its change a few milliseconds after the call that made it).
  // A window of another program coming to the front after that is new again.
  void InFront() {
    FBackOff = 0;
    FSeen = 0;
  }

  // The wait after the last refusal; 0: none.
  os::DWORD BackOff() const { return FBackOff; }

 private:
  bool FOtherTookOver = false;
  os::DWORD FBackOff = 0;
  os::DWORD FRefusedAt = 0;  // GetTickCount; differences only, so its wrap does no harm
  os::HWND FRefusedWith = 0;  // the foreground at the last refusal
  os::HWND FSeen = 0;  // the foreground at the last tick
};
