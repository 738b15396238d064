#include "app/CaretWatch.h"

#include "app/Velto_U1.h"
#include "gui/ExtCtrls.h"
#include "os/desktop/DesktopApi.h"

TCaretWatch::TCaretWatch(TfrmVelto& form) : FForm(form) {}

TCaretWatch::~TCaretWatch() {
  if (FHooked) os::Desktop().WatchCaretEvents(0, nullptr, 0);
}

void TCaretWatch::Heard(std::uintptr_t watch) {
  TCaretWatch& self = *reinterpret_cast<TCaretWatch*>(watch);
  if (self.FSoon) self.FSoon->SetEnabled(true);
}

void TCaretWatch::Look() { LookNow(true); }

void TCaretWatch::LookNow(bool tick) {
  if (FOpens != TKeyboardOpens::koCaret) return;
  const bool shown = CaretNow();
  TKeyboard& keys = *FForm.keyBoard;
  // Only the ball and Enter hide the keyboard: hidden since the last look, with the caret there
  // throughout, the driver folded it, and this caret does not unfold it again.
  if (FSeen && FWasVisible && !keys.Visible()) FDeclined = true;
  // A caret is gone once two ticks in a row miss it: a program hides its caret while it paints
  // (BeginPaint does so by itself), and a look in that moment must not fold the keyboard. A look
  // that an event brought may be just before a tick's, so it counts only what it sees.
  if (shown)
    FMissed = 0;
  else if (tick)
    ++FMissed;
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
    if (!FSoon) {
      FSoon = std::make_unique<gui::TTimer>(nullptr);
      FSoon->SetEnabled(false);
      FSoon->SetInterval(1);
      FSoon->SetOnTimer([this](gui::TObject*) {
        FSoon->SetEnabled(false);
        LookNow(false);
      });
    }
    FHooked = os::Desktop().WatchCaretEvents(FThread, &TCaretWatch::Heard, reinterpret_cast<std::uintptr_t>(this));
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
