// Keyboard opens=caret: the keyboard unfolds by itself while the navigation program's inner window
// shows a text caret, and folds by itself when the caret goes.
#pragma once

#include <cstdint>
#include <memory>

#include "app/Settings.h"
#include "os/Os.h"

class TfrmVelto;
namespace gui {
class TTimer;
}

class TCaretWatch {
 public:
  explicit TCaretWatch(TfrmVelto& form);
  ~TCaretWatch();
  TCaretWatch(const TCaretWatch&) = delete;
  TCaretWatch& operator=(const TCaretWatch&) = delete;

  TKeyboardOpens Opens() const { return FOpens; }
  void SetOpens(TKeyboardOpens opens) { FOpens = opens; }

  // One look, from the tracking tick (so nothing is watched with tracking off). Under Wine no
  // event tells another program of a caret, while the thread's state shows it at once: so it is
  // asked, one call a look while nothing changes. Where the system tells of the caret's changes
  // (Windows), each also brings a look at once. A caret come unfolds the keyboard, unless the
  // driver folded it (the ball, Enter) since this caret came; a caret gone folds it, once no key
  // is held and no key waits to be delivered.
  void Look();

  // As far as the watch goes: seen, and not yet missed at two looks in a row.
  bool CaretShown() const { return FSeen; }

 private:
  void LookNow(bool tick);
  // Whether a caret shows in the inner window or in a child of it.
  bool CaretNow();
  bool Busy() const;
  // The system told of a change of the caret: a look, as soon as the loop runs a timer. No more
  // here, since this runs inside a message retrieval of the system's.
  static void Heard(std::uintptr_t watch);

  TfrmVelto& FForm;
  TKeyboardOpens FOpens = TKeyboardOpens::koTap;
  // The inner window whose thread is known, and that thread: asked again only for a new window.
  os::HWND FSub = 0;
  os::DWORD FThread = 0;
  // The last window the caret was in, and whether it is the inner window or a child of it.
  os::HWND FCaretWnd = 0;
  bool FCaretOurs = false;
  // Whether the system tells us of the thread's caret, and the timer of the look that follows.
  bool FHooked = false;
  std::unique_ptr<gui::TTimer> FSoon;
  // Ticks in a row that must miss the caret before it counts as gone: with a tick of 100 ms a
  // caret's going folds within 200 ms.
  static constexpr int kMissesGone = 2;
  int FMissed = 0;  // ticks in a row that missed it
  bool FSeen = false;  // a caret shows, as far as the watch goes
  bool FDeclined = false;  // the driver folded the keyboard while this caret showed
  bool FWasVisible = false;  // the keyboard was shown at the end of the last look
  bool FFoldDue = false;  // the caret went while the keyboard was shown; waits for the keys
};
