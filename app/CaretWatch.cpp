#include "app/CaretWatch.h"

#include "app/Velto_U1.h"
#include "os/desktop/DesktopApi.h"

void TCaretWatch::Look() {
  if (FOpens != TKeyboardOpens::koCaret) return;
  const bool shown = CaretNow();
  TKeyboard& keys = *FForm.keyBoard;
  // Only the ball and Enter hide the keyboard: hidden since the last look, with the caret there
  // throughout, the driver folded it, and this caret does not unfold it again.
  if (FSeen && FWasVisible && !keys.Visible()) FDeclined = true;
  // A caret is gone once two looks in a row miss it: a program hides its caret while it paints
  // (BeginPaint does so by itself), and a look in that moment must not fold the keyboard.
  FMissed = shown ? 0 : FMissed + 1;
  if (shown && !FSeen) {
    FSeen = true;
    FDeclined = false;
  } else if (FSeen && FMissed >= kMissesGone) {
    FSeen = false;
    FDeclined = false;
    FFoldDue = keys.Visible();
  }
  if (!keys.Visible()) FFoldDue = false;
  if (FSeen && !FDeclined && !keys.Visible()) {
    FForm.btnKeyboardClick(&FForm);
  } else if (FFoldDue && !Busy()) {
    FFoldDue = false;
    FForm.btnKeyboardClick(&FForm);
  }
  FWasVisible = keys.Visible();
}

bool TCaretWatch::CaretNow() {
  const os::HWND sub = FForm.SubWnd();
  if (sub == 0) return false;
  if (sub != FSub) {
    FThread = os::Desktop().GetWindowThreadProcessId(sub, nullptr);
    FSub = FThread != 0 ? sub : 0;
    FCaretWnd = 0;
    FCaretOurs = false;
    if (FThread == 0) return false;
  }
  os::GUITHREADINFO info;
  if (!os::Desktop().GetGUIThreadInfo(FThread, &info)) {
    FSub = 0;  // the thread is gone: a window of that handle is asked about anew
    return false;
  }
  if (info.hwndCaret == 0 || (info.flags & os::GUI_CARETBLINKING) == 0) return false;
  if (info.hwndCaret != FCaretWnd) {
    FCaretWnd = info.hwndCaret;
    FCaretOurs = FCaretWnd == sub || os::Desktop().IsChild(sub, FCaretWnd);
  }
  return FCaretOurs;
}

bool TCaretWatch::Busy() const { return FForm.keyBoard->KeyHeld() || FForm.KeysPending() > 0; }
