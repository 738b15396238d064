// Key delivery: the keys typed on the overlay, on their way to the navigation program's inner
// window, one whole key at a time, and what happens while that program does not answer.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <vector>

#include "gui/Classes.h"
#include "gui/ExtCtrls.h"
#include "os/Os.h"

// How long a message to the navigation program may wait for its answer before the program counts
// as not answering. Measured under Wine, a stand-in answers one message within 12 ms, and within
// 72 ms on a machine loaded twice over; Windows' own rule calls a program hung only after 5 s
// (docs/robustness.md).
inline constexpr os::DWORD kAnswerWait = 250;
// How often the watch looks for the answer of a program that did not answer in time.
inline constexpr os::UINT kAnswerWatch = 20;

// What a key's key-down and key-up carry (Key codes).
enum TKeyCodes : std::uint8_t {
  kcCharacter,  // the character's code, lParam 0
  kcVirtual,  // the key's virtual-key code and scan code in the inner window's keyboard layout
};

// Delivers keys in the order typed: key-down, its character, the pending messages, 1 ms, key-up,
// all to the inner window, and only then the next key. A tap handled among those pending messages
// only queues its key, so no key's messages come inside another's and the stack does not grow.
// Each message waits at most kAnswerWait for its answer; one that is not answered by then stops
// the queue where it is (in the middle of a key too) until the answer comes, which a timer of its
// own watches for. A window lost or ended meanwhile never answers: what waited for it is dropped.
// At the close the rest of a key begun is handed over without waiting, and the keys not begun go.
class TKeyDelivery : public gui::TComponent {
 public:
  explicit TKeyDelivery(gui::TComponent* owner);

  // Asked to look the navigation windows up again (at each key's begin, and while the program
  // does not answer); the handler answers through SetNavWindows.
  gui::TNotifyEvent OnFindWindows;
  // Told whether keys are still on their way (a held key repeats only once they are not), and
  // whenever KeysWaiting may have changed.
  std::function<void(gui::TObject* Sender, bool Pending)> OnPendingChange;
  // Told once for each navigation program found to run at a higher integrity level than ours
  // (or whose sends Windows refuses with ERROR_ACCESS_DENIED): Windows keeps our keys from it,
  // so none is sent or kept for it; the handler says what to do about it.
  gui::TNotifyEvent OnRightsTooLow;

  // The navigation windows as last looked up; keys go to the inner one as it is when each message goes.
  void SetNavWindows(os::HWND main, os::HWND sub) {
    FMainWnd = main;
    FSubWnd = sub;
  }

  // Queues the key and delivers what is queued, in order, unless a delivery is already under way
  // (it then comes after the key being sent) or the navigation program does not answer.
  void SendKey(std::uint16_t code);
  // Sends WM_NULL to wnd and waits for the answer as a key's message does. False when it did not
  // come in time: the program then counts as not answering until it does.
  // A program above our integrity level would never answer it: it counts as answering.
  bool Probe(os::HWND wnd) { return AboveUs(wnd) || Deliver(wnd, {os::WM_NULL, 0, false}); }
  // The close: finishes a key begun without waiting and drops the rest; nothing is sent after.
  void HandOver();

  // kcVirtual: each key goes as a physical keyboard's would, in the layout of the inner window's
  // thread, looked up at the key's begin (a layout can change between two keys): key-down and
  // key-up carry the key's virtual-key code, lParam its scan code with a repeat count of 1 (and on
  // the key-up the previous-state and transition bits), the character the key-down's lParam.
  // Capitals go without Shift around them; a character no key of the layout types goes as its
  // character alone; code 0 (what Shift and Caps report) sends nothing.
  TKeyCodes KeyCodes() const { return FKeyCodes; }
  void SetKeyCodes(TKeyCodes value) { FKeyCodes = value; }

  // False while a message to the navigation program waits for its answer longer than a key may.
  bool NavAnswering() const { return FAwaited == 0 || FAnswered >= FAwaited; }
  // Keys typed but not yet wholly delivered, the one being sent included.
  std::size_t KeysPending() const { return FPendingKeys.size(); }
  // Keys wait for a navigation program that does not answer. It changes only where OnPendingChange
  // is raised: keys queued or the queue stopped (a send not answered in time), and the queue
  // worked off or dropped.
  bool KeysWaiting() const { return !FPendingKeys.empty() && !NavAnswering(); }

  // Watches for the navigation program's answer while it does not answer; off otherwise.
  gui::TTimer* timNavAnswer = nullptr;
  void timNavAnswerTimer(gui::TObject* Sender);

 private:
  // One message of a key to the inner window.
  struct TKeyMessage {
    os::UINT Msg = 0;
    os::WPARAM Code = 0;
    bool Wide = false;  // a character sent as UTF-16
    os::LPARAM Data = 0;
  };
  // A key as a physical keyboard types it: its virtual-key code (0: no key types the character)
  // and the lParam of its key-down and key-up.
  struct TPhysicalKey {
    os::WPARAM Vk = 0;
    os::LPARAM Down = 0;
    os::LPARAM Up = 0;
  };
  TPhysicalKey PhysicalKeyOf(std::uint16_t code);
  // A message sent whose answer has not come yet.
  struct TUnanswered {
    os::HWND Wnd;
    std::uint64_t Seq;
  };

  // Delivers the queued keys while the navigation program answers, then tells of a program
  // found above us.
  void SendPendingKeys();
  void DeliverQueued();
  // Whether the window's program runs above our integrity level, as last found out for its
  // process: by its token's level, or by a send refused with ERROR_ACCESS_DENIED.
  bool AboveUs(os::HWND wnd);
  // Drops every key: Windows would keep them from the inner window's program.
  void DropForRights();
  // Sends one message and waits for its answer, at most kAnswerWait. False when the answer has not
  // come by then: the message is still delivered in its turn, and until it is answered the program
  // counts as not answering.
  bool Deliver(os::HWND wnd, const TKeyMessage& m);
  // Sends without waiting; the answer comes to Answered. False when there is no such window.
  bool Send(os::HWND wnd, const TKeyMessage& m, std::uint64_t seq);
  static void Answered(os::HWND wnd, os::UINT msg, std::uintptr_t data, os::LRESULT result);
  // The messages of a key: key-down, its character in the kind the inner window takes (one
  // message, or two bytes of a double-byte code page), key-up; with kcVirtual none for code 0 and
  // only the character where no key types it.
  void PrepareKeyMessages(std::uint16_t code);
  void PendingChanged(bool pending) {
    if (OnPendingChange) OnPendingChange(this, pending);
  }

  os::HWND FMainWnd = 0;
  os::HWND FSubWnd = 0;
  std::deque<std::uint16_t> FPendingKeys;
  std::array<TKeyMessage, 4> FKeyMessages{};  // of the first pending key, once it is begun
  int FKeyMessageCount = 0;
  int FKeyPart = 0;  // how many of them are sent
  TKeyCodes FKeyCodes = kcCharacter;
  bool FSendingKeys = false;
  bool FClosing = false;
  // Messages to the navigation program, numbered as sent, and the last one answered.
  std::uint64_t FSent = 0;
  std::uint64_t FAnswered = 0;
  // Each window's thread answers what is sent to it in the order sent, so an answer is that of the
  // window's first message here.
  std::vector<TUnanswered> FUnanswered;
  std::uint64_t FAwaited = 0;  // the message whose answer is awaited (0: none)
  os::HWND FAwaitedWnd = 0;
  // The process last looked at for its integrity level, and whether it runs above ours.
  os::DWORD FCheckedProcess = 0;
  bool FCheckedAbove = false;
  os::DWORD FToldProcess = 0;  // the last one OnRightsTooLow was told of
  bool FTellRights = false;
};
