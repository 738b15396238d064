#include "app/ForegroundKeeper.h"

#include <algorithm>

void TForegroundKeeper::Tapped() {
  FOtherTookOver = false;
  FBackOff = 0;
}

bool TForegroundKeeper::MayTry(os::DWORD now, os::HWND foreground, bool foreign) {
  // No foreground window: the session is locked or the secure desktop is up; whatever we call
  // there cannot reach the user's desktop.
  if (foreground == 0) return false;
  // Another program's window coming to the front had the user's input; one that stays in front
  // after our tap (a tap that does not activate) took nothing from us.
  if (foreign && foreground != FSeen) FOtherTookOver = true;
  FSeen = foreground;
  if (foreground != FRefusedWith) FBackOff = 0;
  return FBackOff == 0 || now - FRefusedAt >= FBackOff;
}

void TForegroundKeeper::Tried(os::DWORD now, os::HWND foregroundBefore, bool succeeded) {
  if (succeeded) {
    FBackOff = 0;
    return;
  }
  FBackOff = FBackOff == 0 ? kFirstBackOff : std::min(FBackOff * 2, kMaxBackOff);
  FRefusedAt = now;
  FRefusedWith = foregroundBefore;
}
