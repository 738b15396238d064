// The overlay form: the program's one window, laid over the navigation application.
#pragma once

#include <cstdint>
#include <string>

#include "app/CaretWatch.h"
#include "gui/ExtCtrls.h"
#include "gui/Forms.h"
#include "keyboard/Keyboard.h"
#include "app/KeyboardLook.h"
#include "os/Os.h"
#include "gui/PictureButton.h"
#include "app/Settings.h"
#include "desktop/Starter.h"
#include "app/Foreground.h"
#include "app/ForegroundKeeper.h"
#include "app/KeyDelivery.h"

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
  // The typed keys on their way to the navigation program.
  TKeyDelivery* keyDelivery = nullptr;

  // Handlers.
  void FormCreate(gui::TObject* Sender);
  void FormDestroy(gui::TObject* Sender);
  void FormKeyDown(gui::TObject* Sender, std::uint16_t& Key, gui::TShiftState Shift);
  void Timer1Timer(gui::TObject* Sender);
  void LMDStarter1Finished(gui::TObject* Sender);
  void timCheckWinPosTimer(gui::TObject* Sender);
  void FormDesktopChange(gui::TObject* Sender);
  void FormDpiChange(gui::TObject* Sender);
  void btnKeyboardClick(gui::TObject* Sender);
  void keyBoardKey(gui::TObject* Sender, char16_t Char);
  void keyBoardSpecialKey(gui::TObject* Sender, TSpecialKey SpecialKey);

  // Operations on the navigation application.
  void LoadSettings();
  os::HWND FindWnd(const std::u16string& className);
  bool FindNavWindows();
  // Hands the key to keyDelivery.
  void SendKey(std::uint16_t code);
  // Gives the keyboard and the ball a look; the standard one is what they have from the start.
  void SetKeyboardLook(TKeyboardLook look);
  // False while a message to the navigation program waits for its answer longer than a key may.
  bool NavAnswering() const { return keyDelivery->NavAnswering(); }
  // Keys typed but not yet wholly delivered, the one being sent included.
  std::size_t KeysPending() const { return keyDelivery->KeysPending(); }
  // The ball's pictures in LMDBitmapList1: plain, and with the mark of keys waiting for a
  // navigation program that does not answer.
  static constexpr int kBallPlain = 0;
  static constexpr int kBallWaiting = 1;
  // Whether the ball shows keys waiting.
  bool ShowsKeysWaiting() const { return btnKeyboard->ImageIndex() == kBallWaiting; }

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
  // When the foreground correction may try again, and whether it may lift the lock.
  const TForegroundKeeper& ForegroundKeeper() const { return FForegroundKeeper; }
  const TCaretWatch& CaretWatch() const { return FCaretWatch; }

  // The scale the captions, the key edges and the ball are drawn at now, in percent.
  std::int32_t KeyboardScale() const { return FScale; }
  // The settings as read, before the form handed them on.
  const TSettings& Settings() const { return FSettings; }

 private:
  // Asks the navigation application to quit and waits for its end.
  void ShutdownNavigation();
  // The main window's rectangle as best known: the last one read, or before any was read the
  // configured one.
  os::RECT KnownMainRect() const;
  // Folded: the ball's square client area (32 pixels at 100%) 2 pixels inside the corner at
  // (left, top), in one move, and shifted onto the screen where the ball would lie off it.
  void FoldAt(std::int32_t top, std::int32_t left);
  // Where FoldAt puts the window's top-left corner (l, t), without moving it, for the ball at the
  // current scale.
  void FoldPlace(std::int32_t top, std::int32_t left, std::int32_t& l, std::int32_t& t) const;
  // Unfolded over the main window's known rectangle, from the window's place (left, top), shifted
  // the least that brings the keys onto the screen; the keyboard shown.
  void UnfoldAt(std::int32_t left, std::int32_t top);
  // With a window wait set: looks for both windows until they are there or that many
  // milliseconds have passed, answering messages meanwhile; false when they did not come or the
  // overlay was closed (Application->Terminated()).
  bool WaitForNavWindows();
  // The start-up move of a navigation window to the configured rectangle: posted, it does not wait
  // for the navigation program's thread.
  void MoveNavWindow(os::HWND wnd);
  // Whether the program answers: nothing is awaited from it, and a WM_NULL sent now is answered
  // in the time a key may wait.
  bool NavAnswersNow();
  // Lets that many milliseconds pass answering messages meanwhile; false when the overlay was
  // closed meanwhile (Application->Terminated()).
  bool PauseAnswering(os::DWORD milliseconds);
  // Whether the foreground is a window of the navigation program other than its two (a message
  // box or a dialog of its own): the user is answering it, and pulling the foreground back would
  // bury it unanswered.
  bool NavOwnWindowInFront(os::HWND foreground);
  // The correction of one tick, within the system's foreground rules.
  void CorrectForeground(os::HWND foreground);
  // Moves the window's place (left, top) the least that brings `reach` (client coordinates) onto
  // the work area of the monitor that holds the navigation main window.
  void KeepOnScreen(std::int32_t& left, std::int32_t& top, const os::RECT& reach) const;
  // What a finger must reach, in client coordinates: the ball, and with keys the visible keys.
  os::RECT Reach(bool keys) const;
  // The ball's picture follows the key delivery: marked while keys wait for a program that does
  // not answer. Only a change repaints it.
  void ShowKeysWaiting(bool waiting);
  // Undoes what the system did to the overlay's window unasked: a minimise, a rectangle.
  void KeepOwnWindow();
  // The rectangle by which the navigation window's monitor is found.
  os::RECT NavRectForMonitor() const;
  // The density of that monitor, or the system's where the system cannot tell.
  os::UINT NavMonitorDpi() const;
  // Works out the scale from the setting and the density; where it changed, draws the captions,
  // the key edges and the ball at it. The overlay's size is its caller's to set.
  void ApplyKeyboardScale();
  // The look and the ball at the current scale.
  void ApplyLook();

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
  std::int32_t FScale = 100;  // percent
  bool FUnfolded = false;  // the last placement unfolded the overlay
  TSettings FSettings;
  TForegroundKeeper FForegroundKeeper;
  TCaretWatch FCaretWatch{*this};
};

extern TfrmVelto* frmVelto;
