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
      if (FKeyMessageCount == 0) {  // a key that sends nothing
        FPendingKeys.pop_front();
        continue;
      }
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

namespace {

// The keys whose scan code comes after the E0 prefix on an enhanced keyboard (the WM_KEYDOWN
// page's list): the navigation cluster, the arrows, the keypad's divide, the right Ctrl and Alt,
// the Windows and menu keys, Num Lock.
bool IsExtendedKey(os::WPARAM vk) {
  return (vk >= 0x21 && vk <= 0x28) || vk == 0x2D || vk == 0x2E || (vk >= 0x5B && vk <= 0x5D) || vk == 0x6F ||
         vk == 0x90 || vk == 0xA3 || vk == 0xA5;
}

os::LPARAM KeyData(std::uint32_t bits) { return static_cast<os::LPARAM>(bits); }

}  // namespace

TKeyDelivery::TPhysicalKey TKeyDelivery::PhysicalKeyOf(std::uint16_t code) {
  os::WPARAM vk = 0;
  switch (code) {
    // The keys that type these control characters, whatever the layout says of the characters.
    case 8: vk = os::VK_BACK; break;
    case 13: vk = os::VK_RETURN; break;
    case 27: vk = os::VK_ESCAPE; break;
    default: break;
  }
  const os::HKL layout = os::Desktop().GetKeyboardLayout(os::Desktop().GetWindowThreadProcessId(FSubWnd, nullptr));
  if (vk == 0) {
    // The shift state (the high byte) stays out: a capital goes as its key alone.
    const std::int16_t scan = os::Desktop().VkKeyScanExW(static_cast<char16_t>(code), layout);
    if (scan == -1 || (scan & 0xFF) == 0xFF) return {};
    vk = static_cast<os::WPARAM>(scan & 0xFF);
  }
  const std::uint32_t scanCode = os::Desktop().MapVirtualKeyExW(static_cast<os::UINT>(vk), os::MAPVK_VK_TO_VSC, layout);
  const std::uint32_t down = 1u | (scanCode & 0xFFu) << 16 | (IsExtendedKey(vk) ? 1u << 24 : 0u);
  // The key-up: the key was down before (bit 30) and is being released (bit 31).
  return {vk, KeyData(down), KeyData(down | 1u << 30 | 1u << 31)};
}

void TKeyDelivery::PrepareKeyMessages(std::uint16_t code) {
  int n = 0;
  FKeyPart = 0;
  TPhysicalKey key{code, 0, 0};
  if (FKeyCodes == kcVirtual) {
    if (code == 0) {
      FKeyMessageCount = 0;
      return;
    }
    key = PhysicalKeyOf(code);
  }
  const bool keys = key.Vk != 0 || FKeyCodes == kcCharacter;
  if (keys) FKeyMessages[n++] = {os::WM_KEYDOWN, key.Vk, false, key.Down};
  if (code < 0x80) {
    FKeyMessages[n++] = {os::WM_CHAR, code, false, key.Down};
  } else if (os::Desktop().IsWindowUnicode(FSubWnd)) {
    // A letter beyond ASCII is the letter shown only in the window's own kind of character: UTF-16
    // to a window registered wide, else the ANSI code page's byte (bytes, on a double-byte page),
    // or '?' where the page has no such letter: a look-alike would search for another street.
    FKeyMessages[n++] = {os::WM_CHAR, code, true, key.Down};
  } else {
    const char16_t wide = static_cast<char16_t>(code);
    char bytes[2] = {};
    const int count =
        os::Desktop().WideCharToMultiByte(os::CP_ACP, os::WC_NO_BEST_FIT_CHARS, &wide, 1, bytes, 2, nullptr, nullptr);
    for (int i = 0; i < count && i < 2; ++i)
      FKeyMessages[n++] = {os::WM_CHAR, static_cast<unsigned char>(bytes[i]), false, key.Down};
  }
  if (keys) FKeyMessages[n++] = {os::WM_KEYUP, key.Vk, false, key.Up};
  FKeyMessageCount = n;
}

// The answer comes inside a message retrieval of our thread, and the thread retrieves none once
// the form (and with it this part) is gone.
bool TKeyDelivery::Send(os::HWND wnd, const TKeyMessage& m, std::uint64_t seq) {
  const auto data = reinterpret_cast<std::uintptr_t>(this);
  const bool sent = m.Wide ? os::Desktop().SendMessageCallbackW(wnd, m.Msg, m.Code, m.Data, &Answered, data)
                           : os::Desktop().SendMessageCallbackA(wnd, m.Msg, m.Code, m.Data, &Answered, data);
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
