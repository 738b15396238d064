// Windows holds a touch's press back until the finger lifts, to see whether it is a
// press-and-hold (a right-click), and draws its feedback over the touched point: a key pressed
// late or not at all, and hidden under a circle. A window of ours opts out of both.
#include "win32/Touch.h"

#include "os/GuiApi.h"
#include "win32/Native.h"

namespace win32 {

namespace {

// The touch feedback kinds of SetWindowFeedbackSetting: contact circles, tap, double tap,
// press-and-hold and right-tap.
constexpr int kTouchFeedback[] = {1, 7, 8, 9, 10};

using FeedbackSetting = BOOL(WINAPI*)(HWND, int, DWORD, UINT32, const void*);

// Looked up at run time: Windows 7 and XP do not have it, and an import would keep the program
// from starting there.
FeedbackSetting FeedbackCall() {
  static const FeedbackSetting call = User32Function<FeedbackSetting>("SetWindowFeedbackSetting");
  return call;
}

// The service looks the property up by its atom.
ATOM PropertyAtom() {
  static const ATOM atom = ::GlobalAddAtomA(os::kPenServiceProperty);
  return atom;
}

}  // namespace

void OptOutOfTouchGestures(HWND hwnd) {
  if (const ATOM atom = PropertyAtom(); atom != 0)
    ::SetPropA(hwnd, MAKEINTATOM(atom), reinterpret_cast<HANDLE>(static_cast<UINT_PTR>(os::kNoTouchGestures)));
  if (FeedbackSetting set = FeedbackCall()) {
    const BOOL off = FALSE;
    for (int kind : kTouchFeedback) set(hwnd, kind, 0, sizeof off, &off);
  }
}

void DropTouchOptOut(HWND hwnd) {
  if (const ATOM atom = PropertyAtom(); atom != 0) ::RemovePropA(hwnd, MAKEINTATOM(atom));
}

}  // namespace win32
