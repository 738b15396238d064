#include "app/KeyDelivery.h"

#include <algorithm>

#include "app/Rights.h"
#include "gui/Forms.h"
#include "os/desktop/DesktopApi.h"

using gui::Application;
using gui::TObject;

TKeyDelivery::TKeyDelivery(gui::TComponent* owner) : gui::TComponent(owner) {
  // A few at most wait at a time: the one awaited, and at the close the rest of a key.
  FUnanswered.reserve(8);
  timNavAnswer = Make<gui::TTimer>(this);
  timNavAnswer->SetEnabled(false);
  timNavAnswer->SetInterval(kAnswerWatch);
  timNavAnswer->SetOnTimer([this](TObject* s) { timNavAnswerTimer(s); });
}

void TKeyDelivery::SendKey(std::uint16_t code) {
  FPendingKeys.push_back(code);
  PendingChanged(true);
  SendPendingKeys();
}

void TKeyDelivery::HandOver() {
  FClosing = true;
  // The program takes the rest after what it is stuck on.
  if (FKeyPart > 0 && !FPendingKeys.empty())
    for (int i = FKeyPart; i < FKeyMessageCount; ++i) Send(FSubWnd, FKeyMessages[i], ++FSent);
  FPendingKeys.clear();
  FKeyPart = 0;
}

void TKeyDelivery::SendPendingKeys() {
  if (FSendingKeys) return;
  FSendingKeys = true;
  {
    struct Done {
      TKeyDelivery& part;
      ~Done() {
        part.FSendingKeys = false;
        part.PendingChanged(!part.FPendingKeys.empty());
      }
    } done{*this};
    DeliverQueued();
  }
  // Once nothing is on its way: the handler's box runs a loop of its own, whose taps only queue.
  if (FTellRights) {
    FTellRights = false;
    if (OnRightsTooLow) OnRightsTooLow(this);
  }
}

bool TKeyDelivery::AboveUs(os::HWND wnd) {
  os::DWORD pid = 0;
  if (wnd == 0 || os::Desktop().GetWindowThreadProcessId(wnd, &pid) == 0 || pid == 0) return false;
  if (pid != FCheckedProcess) {
    FCheckedProcess = pid;
    FCheckedAbove = RunsAboveUs(wnd);
  }
  return FCheckedAbove;
}

void TKeyDelivery::DropForRights() {
  FPendingKeys.clear();
  FKeyPart = 0;
  if (FCheckedProcess != FToldProcess) {
    FToldProcess = FCheckedProcess;
    FTellRights = true;
  }
}

void TKeyDelivery::DeliverQueued() {
  while (!FPendingKeys.empty() && NavAnswering()) {
    if (FKeyPart == 0 && (FClosing || Application->Terminated())) {
      FPendingKeys.clear();  // the overlay is closing: nobody is typing any more
      break;
    }
    if (FKeyPart == 0) {
      if (OnFindWindows) OnFindWindows(this);
      // Before any key counts as delivered: Windows would refuse it, or take it and drop it
      // unanswered, and the keys would wait for that answer for ever.
      if (AboveUs(FSubWnd)) {
        DropForRights();
        return;
      }
      PrepareKeyMessages(FPendingKeys.front());
    }
    // Everything before the key-up.
    while (FKeyPart < FKeyMessageCount - 1) {
      if (!Deliver(FSubWnd, FKeyMessages[FKeyPart++])) return;
      if (AboveUs(FSubWnd)) {
        DropForRights();
        return;
      }
    }
    Application->ProcessMessages();
    os::Desktop().Sleep(1);
    if (FPendingKeys.empty()) return;
    FPendingKeys.pop_front();
    const TKeyMessage up = FKeyMessages[FKeyMessageCount - 1];
    FKeyPart = 0;
    if (!Deliver(FSubWnd, up)) return;
  }
}

void TKeyDelivery::PrepareKeyMessages(std::uint16_t code) {
  int n = 0;
  FKeyMessages[n++] = {os::WM_KEYDOWN, code, false};
  if (code < 0x80) {
    FKeyMessages[n++] = {os::WM_CHAR, code, false};
  } else if (os::Desktop().IsWindowUnicode(FSubWnd)) {
    // A letter beyond ASCII is the letter shown only in the window's own kind of character: UTF-16
    // to a window registered wide, else the ANSI code page's byte (bytes, on a double-byte page),
    // or '?' where the page has no such letter: a look-alike would search for another street.
    FKeyMessages[n++] = {os::WM_CHAR, code, true};
  } else {
    const char16_t wide = static_cast<char16_t>(code);
    char bytes[2] = {};
    const int count =
        os::Desktop().WideCharToMultiByte(os::CP_ACP, os::WC_NO_BEST_FIT_CHARS, &wide, 1, bytes, 2, nullptr, nullptr);
    for (int i = 0; i < count && i < 2; ++i)
      FKeyMessages[n++] = {os::WM_CHAR, static_cast<unsigned char>(bytes[i]), false};
  }
  FKeyMessages[n++] = {os::WM_KEYUP, code, false};
  FKeyMessageCount = n;
  FKeyPart = 0;
}

// The answer comes inside a message retrieval of our thread, and the thread retrieves none once
// the form (and with it this part) is gone.
bool TKeyDelivery::Send(os::HWND wnd, const TKeyMessage& m, std::uint64_t seq) {
  const auto data = reinterpret_cast<std::uintptr_t>(this);
  const bool sent = m.Wide ? os::Desktop().SendMessageCallbackW(wnd, m.Msg, m.Code, 0, &Answered, data)
                           : os::Desktop().SendMessageCallbackA(wnd, m.Msg, m.Code, 0, &Answered, data);
  if (sent) {
    FUnanswered.push_back({wnd, seq});
  } else if (os::Desktop().GetLastError() == os::ERROR_ACCESS_DENIED) {
    // UIPI's refusal: the program runs above us, although its level could not be read.
    os::DWORD pid = 0;
    if (os::Desktop().GetWindowThreadProcessId(wnd, &pid) != 0 && pid != 0) {
      FCheckedProcess = pid;
      FCheckedAbove = true;
    }
  }
  return sent;
}

void TKeyDelivery::Answered(os::HWND wnd, os::UINT, std::uintptr_t data, os::LRESULT) {
  TKeyDelivery& part = *reinterpret_cast<TKeyDelivery*>(data);
  const auto first = std::find_if(part.FUnanswered.begin(), part.FUnanswered.end(),
                                  [wnd](const TUnanswered& u) { return u.Wnd == wnd; });
  // None: the window was given up as lost, and what was sent after it counts already.
  if (first == part.FUnanswered.end()) return;
  part.FAnswered = std::max(part.FAnswered, first->Seq);
  part.FUnanswered.erase(first);
}

bool TKeyDelivery::Deliver(os::HWND wnd, const TKeyMessage& m) {
  const std::uint64_t seq = ++FSent;
  // No window: the message goes nowhere, as a send to a missing window does.
  if (!Send(wnd, m, seq)) return true;
  if (os::Desktop().WaitForSentMessages(kAnswerWait, [this, seq] { return FAnswered >= seq; })) return true;
  FAwaited = seq;
  FAwaitedWnd = wnd;
  timNavAnswer->SetEnabled(true);
  return false;
}

void TKeyDelivery::timNavAnswerTimer(TObject*) {
  if (!NavAnswering()) {
    // A program that lost the window, or ended, never answers: what waited for it goes.
    if (OnFindWindows) OnFindWindows(this);
    if (FAwaitedWnd == FMainWnd || FAwaitedWnd == FSubWnd) return;
    const os::HWND lost = FAwaitedWnd;
    std::erase_if(FUnanswered, [lost](const TUnanswered& u) { return u.Wnd == lost; });
    FPendingKeys.clear();
    FKeyPart = 0;
    PendingChanged(false);
  }
  FAwaited = 0;
  FAwaitedWnd = 0;
  timNavAnswer->SetEnabled(false);
  SendPendingKeys();
}
