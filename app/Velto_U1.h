// The overlay form: the program's one window, laid over the navigation application.
#pragma once

#include <cstdint>
#include <string>

#include "ExtCtrls.h"
#include "Forms.h"
#include "Keyboard.h"
#include "Os.h"
#include "PictureButton.h"
#include "Starter.h"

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

  // Handlers.
  void FormCreate(gui::TObject* Sender);
  void FormDestroy(gui::TObject* Sender);
  void FormKeyDown(gui::TObject* Sender, std::uint16_t& Key, gui::TShiftState Shift);
  void Timer1Timer(gui::TObject* Sender);
  void LMDStarter1Finished(gui::TObject* Sender);
  void timCheckWinPosTimer(gui::TObject* Sender);
  void btnKeyboardClick(gui::TObject* Sender);
  void keyBoardKey(gui::TObject* Sender, char Char);
  void keyBoardSpecialKey(gui::TObject* Sender, TSpecialKey SpecialKey);

  // Operations on the navigation application.
  void LoadSettings();
  os::HWND FindWnd(const std::string& className);
  bool FindNavWindows();
  void SendKey(std::uint16_t code);
  // The character message of a typed code, in the kind of character the inner window takes.
  void SendChar(std::uint16_t code);
  bool ForceForeground(os::HWND wnd);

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

 private:
  // Asks the navigation application to quit and waits for its end.
  void ShutdownNavigation();
  // The main window's rectangle as best known: the last one read, or before any was read the
  // configured one.
  os::RECT KnownMainRect() const;
  // Folded: a 32 by 32 client area 2 pixels inside the corner at (left, top). Top first, then
  // left, width and height, so a fault part way leaves the same partial state wherever it folds.
  void FoldAt(std::int32_t top, std::int32_t left);
  // With a window wait set: looks for both windows until they are there or that many
  // milliseconds have passed, answering messages meanwhile; false when they did not come or the
  // overlay was closed (Application->Terminated()).
  bool WaitForNavWindows();
  // Whether the foreground is a window of the navigation program other than its two (a message
  // box or a dialog of its own): the user is answering it, and pulling the foreground back would
  // bury it unanswered.
  bool NavOwnWindowInFront(os::HWND foreground);

  os::HWND FMainWnd = 0;
  os::HWND FSubWnd = 0;
  bool FNavRunning = false;
  std::string FMainWndClass;
  std::string FSubWndClass;
  std::int32_t FWinLeft = 0;
  std::int32_t FWinTop = 0;
  std::int32_t FWinHeight = 0;
  std::int32_t FWinWidth = 0;
  os::RECT FMainRect;
  os::RECT FLastRect;
  bool FRemoveWelcome = false;
  bool FClosing = false;
  bool FMainRectRead = false;
  std::int32_t FWindowWait = 0;  // ms; 0: the 1000 one-millisecond sleeps
};

extern TfrmVelto* frmVelto;
