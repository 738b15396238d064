// The overlay form: the program's one window, laid over the navigation application.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <string>

#include "gui/ExtCtrls.h"
#include "gui/Forms.h"
#include "keyboard/Keyboard.h"
#include "app/KeyboardLook.h"
#include "os/Os.h"
#include "gui/PictureButton.h"
#include "app/Settings.h"
#include "desktop/Starter.h"

// The Windows version as GetVersionExA reported it when the program started.
struct TWindowsVersion {
  os::DWORD Platform = 0;
  os::DWORD Major = 0;
  os::DWORD Minor = 0;
};
void ReadWindowsVersion();
const TWindowsVersion& WindowsVersion();

using keyboard::TKeyboard;
using keyboard::TSpecialKey;

class TfrmVelto : public gui::TForm {
 public:
  explicit TfrmVelto(gui::TComponent* owner);
  ~TfrmVelto() override;

  // Components, in the order they are made.
  gui::TLMDStarter* LMDStarter1 = nullptr;
  gui::TTimer* Timer1 = nullptr;
  gui::TLMDMMButton* btnKeyboard = nullptr;
  gui::TLMDBitmapList* LMDBitmapList1 = nullptr;
  gui::TTimer* timCheckWinPos = nullptr;
  TKeyboard* keyBoard = nullptr;
  // Watches for the navigation program's answer while it does not answer; off otherwise.
  gui::TTimer* timNavAnswer = nullptr;

  // Handlers.
  void FormCreate(gui::TObject* Sender);
  void FormDestroy(gui::TObject* Sender);
  void FormKeyDown(gui::TObject* Sender, std::uint16_t& Key, gui::TShiftState Shift);
  void Timer1Timer(gui::TObject* Sender);
  void LMDStarter1Finished(gui::TObject* Sender);
  void timCheckWinPosTimer(gui::TObject* Sender);
  void FormDesktopChange(gui::TObject* Sender);
  void btnKeyboardClick(gui::TObject* Sender);
  void keyBoardKey(gui::TObject* Sender, char Char);
  void keyBoardSpecialKey(gui::TObject* Sender, TSpecialKey SpecialKey);
  void timNavAnswerTimer(gui::TObject* Sender);

  // Operations on the navigation application.
  void LoadSettings();
  os::HWND FindWnd(const std::u16string& className);
  bool FindNavWindows();
  // Queues the key and delivers what is queued, in order, unless a delivery is already under
  // way (it then comes after the key being sent) or the navigation program does not answer.
  void SendKey(std::uint16_t code);
  bool ForceForeground(os::HWND wnd);
  // Gives the keyboard and the ball a look; the standard one is what they have from the start.
  void SetKeyboardLook(TKeyboardLook look);
  // False while a message to the navigation program waits for its answer longer than a key may.
  bool NavAnswering() const;
  // Keys typed but not yet wholly delivered, the one being sent included.
  std::size_t KeysPending() const { return FPendingKeys.size(); }

  // Read-only views of the state, for the keyboard panel's host and for tests.
  os::HWND MainWnd() const { return FMainWnd; }
  os::HWND SubWnd() const { return FSubWnd; }
  bool NavRunning() const { return FNavRunning; }
  const std::string& MainWndClass() const { return FMainWndClass; }
  const std::string& SubWndClass() const { return FSubWndClass; }
  std::int32_t WinLeft() const { return FWinLeft; }
  std::int32_t WinTop() const { return FWinTop; }
  std::int32_t WinHeight() const { return FWinHeight; }
  std::int32_t WinWidth() const { return FWinWidth; }
  const os::RECT& MainRect() const { return FMainRect; }
  const os::RECT& LastRect() const { return FLastRect; }
  bool RemoveWelcome() const { return FRemoveWelcome; }
  bool Closing() const { return FClosing; }
  std::int32_t WindowWait() const { return FWindowWait; }
  TKeyboardLook KeyboardLook() const { return FKeyboardLook; }
  // The settings as read, before the form handed them on.
  const TSettings& Settings() const { return FSettings; }

 private:
  // Asks the navigation application to quit and waits for its end.
  void ShutdownNavigation();
  // The main window's rectangle as best known: the last one read, or before any was read the
  // configured one.
  os::RECT KnownMainRect() const;
  // Folded: a 32 by 32 client area 2 pixels inside the corner at (left, top), in one move, and
  // shifted onto the screen where the ball would lie off it.
  void FoldAt(std::int32_t top, std::int32_t left);
  // Where FoldAt puts the window's top-left corner (l, t), without moving it.
  void FoldPlace(std::int32_t top, std::int32_t left, std::int32_t& l, std::int32_t& t) const;
  // Unfolded over the main window's known rectangle, from the window's place (left, top), shifted
  // the least that brings the keys onto the screen; the keyboard shown.
  void UnfoldAt(std::int32_t left, std::int32_t top);
  // With a window wait set: looks for both windows until they are there or that many
  // milliseconds have passed, answering messages meanwhile; false when they did not come or the
  // overlay was closed (Application->Terminated()).
  bool WaitForNavWindows();
  // The start-up move of a navigation window to the configured rectangle, and the foreground
  // correction's raise of one: neither waits for the navigation program's thread.
  void MoveNavWindow(os::HWND wnd);
  static void RaiseNavWindow(os::HWND wnd);
  // SetForegroundWindow of a navigation window, once the program answers (NavAnswering, and a
  // WM_NULL delivered in time): a program that does not would hold the call.
  bool NavForeground(os::HWND wnd);
  // Whether the program answers: nothing is awaited from it, and a WM_NULL sent now is answered
  // in the time a key may wait.
  bool NavAnswersNow();
  // Whether the foreground is a window of the navigation program other than its two (a message
  // box or a dialog of its own): the user is answering it, and pulling the foreground back would
  // bury it unanswered.
  bool NavOwnWindowInFront(os::HWND foreground);
  // Moves the window's place (left, top) the least that brings `reach` (client coordinates) onto
  // the work area of the monitor that holds the navigation main window.
  void KeepOnScreen(std::int32_t& left, std::int32_t& top, const os::RECT& reach) const;
  // What a finger must reach, in client coordinates: the ball, and with keys the visible keys.
  os::RECT Reach(bool keys) const;
  // Undoes what the system did to the overlay's window unasked: a minimise, a rectangle.
  void KeepOwnWindow();
  // One message of a key to the inner window.
  struct TKeyMessage {
    os::UINT Msg = 0;
    os::WPARAM Code = 0;
    bool Wide = false;  // a character sent as UTF-16
  };
  // Delivers the queued keys while the navigation program answers.
  void SendPendingKeys();
  // Sends one message to a navigation window and waits for its answer, at most as long as a
  // key may wait. False when the answer has not come by then: the message is still delivered in
  // its turn, and until it is answered the program counts as not answering.
  bool Deliver(os::HWND wnd, const TKeyMessage& m);
  // Sends without waiting; the answer comes to NavAnswered with seq.
  static bool SendWithAnswer(os::HWND wnd, const TKeyMessage& m, std::uint64_t seq);
  // The messages of a key: key-down, its character in the kind the inner window takes (one
  // message, or two bytes of a double-byte code page), key-up.
  void PrepareKeyMessages(std::uint16_t code);

  os::HWND FMainWnd = 0;
  os::HWND FSubWnd = 0;
  bool FNavRunning = false;
  std::string FMainWndClass;
  std::string FSubWndClass;
  // The same, as the system takes them: converted once, looked up every tick.
  std::u16string FMainWndClassW;
  std::u16string FSubWndClassW;
  std::int32_t FWinLeft = 0;
  std::int32_t FWinTop = 0;
  std::int32_t FWinHeight = 0;
  std::int32_t FWinWidth = 0;
  os::RECT FMainRect;
  os::RECT FLastRect;
  bool FRemoveWelcome = false;
  bool FClosing = false;
  bool FMainRectRead = false;
  bool FAnchored = false;  // the tracking has re-anchored the overlay once
  std::int32_t FWindowWait = 0;  // ms; 0: the 1000 one-millisecond sleeps
  TKeyboardLook FKeyboardLook = TKeyboardLook::klStandard;
  TSettings FSettings;
  std::deque<std::uint16_t> FPendingKeys;
  std::array<TKeyMessage, 4> FKeyMessages{};  // of the first pending key, once it is begun
  int FKeyMessageCount = 0;
  int FKeyPart = 0;  // how many of them are sent
  bool FSendingKeys = false;
  std::uint64_t FAwaited = 0;  // the message whose answer is awaited (0: none)
  os::HWND FAwaitedWnd = 0;
};

extern TfrmVelto* frmVelto;
