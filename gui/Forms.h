// The form (the program's one top-level window) and the application object.
#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <string>

#include "Controls.h"
#include "GuiApi.h"

namespace gui {

enum class TFormBorderStyle : std::uint8_t { bsNone, bsSingle, bsSizeable };
enum class TFormStyle : std::uint8_t { fsNormal, fsStayOnTop };

enum class TShiftStateItem : std::uint8_t { ssShift, ssAlt, ssCtrl };
struct TShiftState {
  std::uint8_t Bits = 0;
  bool Contains(TShiftStateItem s) const { return (Bits & (1u << static_cast<unsigned>(s))) != 0; }
};

using TKeyEventHandler = std::function<void(TObject* Sender, std::uint16_t& Key, TShiftState Shift)>;

// The failure exit on its way out, thrown by TApplication::Halt. No fault (it is no
// std::exception), so no box reports it: every handler boundary passes it on, open boxes close
// as it leaves their loops, and the program entry catches it and goes on to the exit processing.
struct EHalt {};

class TForm : public TWinControl, private os::WindowProc {
 public:
  explicit TForm(TComponent* owner);
  ~TForm() override;

  // Window properties; set before the window is made, position and client size also later.
  TFormBorderStyle BorderStyle() const { return FBorderStyle; }
  void SetBorderStyle(TFormBorderStyle v) { FBorderStyle = v; }
  int BorderWidth() const { return FBorderWidth; }
  void SetBorderWidth(int v) { FBorderWidth = v; }
  TFormStyle FormStyle() const { return FFormStyle; }
  void SetFormStyle(TFormStyle v) { FFormStyle = v; }
  bool AlphaBlend() const { return FAlphaBlend; }
  void SetAlphaBlend(bool v) { FAlphaBlend = v; }
  std::uint8_t AlphaBlendValue() const { return FAlphaBlendValue; }
  void SetAlphaBlendValue(std::uint8_t v) { FAlphaBlendValue = v; }
  bool TransparentColor() const { return FTransparentColor; }
  void SetTransparentColor(bool v) { FTransparentColor = v; }
  TColor TransparentColorValue() const { return FTransparentColorValue; }
  void SetTransparentColorValue(TColor v) { FTransparentColorValue = v; }
  // Whether a tap on the form makes it the foreground window. Off, the window in front keeps
  // the foreground and its keyboard input while the form takes taps. Also later.
  bool ActivateOnClick() const { return FActivateOnClick; }
  void SetActivateOnClick(bool v);
  // Whether the system's touch gestures apply to the form: press-and-hold, which holds every
  // touch's press back until the finger lifts and turns a long touch into a right-click, and the
  // feedback drawn over touched points. Off by default: a touch presses at once, and only the
  // form draws. Set before the window is made.
  bool TouchGestures() const { return FTouchGestures; }
  void SetTouchGestures(bool v) { FTouchGestures = v; }

  // The client area lies inside the border on every side.
  int ClientWidth() const;
  int ClientHeight() const;
  void SetClientWidth(int v);
  void SetClientHeight(int v);

  void SetBounds(int left, int top, int width, int height) override;
  void SetVisible(bool visible) override;
  void SetCaption(const std::string& caption) override;

  os::HWND Handle() const { return FHandle; }
  // The class name of the form's window, by which other programs find it.
  void SetWindowClassName(std::string name) { FWindowClassName = std::move(name); }

  TNotifyEvent OnCreate;
  TNotifyEvent OnDestroy;
  TKeyEventHandler OnKeyDown;
  // The display changed (resolution, orientation, the work area) or the system resumed from
  // sleep: other windows may have moved, and stay-on-top windows may have lost their place.
  TNotifyEvent OnDesktopChange;

  // Puts a stay-on-top form first of the stay-on-top windows again, without activating it.
  void RestoreTopMost();

  // The main form's close ends the application's message loop; another form hides.
  void Close();

  // Made by the application once the form is built: the window, then OnCreate, then showing.
  void AfterConstruction();
  // Hides the form, then runs OnDestroy, once.
  void BeforeDestruction() override;

  void RequestRepaint(const os::RECT* r = nullptr) override;

 protected:
  void Notification(TComponent* component, TOperation operation) override;

 private:
  os::LRESULT WindowMessage(os::HWND hwnd, os::UINT msg, os::WPARAM wParam, os::LPARAM lParam) override;
  void WindowPaint(os::Canvas& canvas) override;
  bool WindowHitTest(int x, int y) override;
  void DispatchMouse(os::UINT msg, int x, int y);
  void SetCapture(TControl* control);

  TFormBorderStyle FBorderStyle = TFormBorderStyle::bsSizeable;
  int FBorderWidth = 0;
  TFormStyle FFormStyle = TFormStyle::fsNormal;
  bool FAlphaBlend = false;
  std::uint8_t FAlphaBlendValue = 255;
  bool FTransparentColor = false;
  TColor FTransparentColorValue = 0;
  bool FActivateOnClick = true;
  bool FTouchGestures = false;
  std::string FWindowClassName = "TForm";
  os::HWND FHandle = 0;
  // What was asked of the window since its last paint: a request inside it is asked already.
  os::RECT FRepaintAsked;
  bool FDestroyed = false;
  TControl* FCapture = nullptr;
};

class TApplication : public TComponent {
 public:
  TApplication();
  ~TApplication() override;

  void Initialize() {}
  const std::string& Title() const { return FTitle; }
  void SetTitle(std::string title) { FTitle = std::move(title); }
  TForm* MainForm() const { return FMainForm; }

  // Builds a form owned by the application; the first becomes the main form.
  template <class T>
  void CreateForm(T*& reference) {
    T* form = Make<T>(this);
    reference = form;
    if (FMainForm == nullptr) FMainForm = form;
    form->AfterConstruction();
  }

  // The message loop, until the main form closes.
  void Run();
  // Waits for and handles one message.
  void HandleMessage();
  // Handles every message that is pending, then returns.
  void ProcessMessages();
  // Asks the message loop to end.
  void Terminate();
  // True once the loop has taken its quit message.
  bool Terminated() const { return FTerminated; }
  // Ends the program at once, from however deep in loops and boxes: throws EHalt, so that
  // nothing else runs before the program entry does the exit processing. The main form is not
  // closed first.
  [[noreturn]] void Halt();

  // The plain message box: modal, one OK button, caption the application title.
  int MessageBox(const std::string& text, os::UINT flags = os::MB_OK);
  // The standard exception box for the fault in flight; it throws nothing but the failure exit,
  // which it passes on (also when it leaves the box). While one such box is up, a fault raised
  // by a handler running inside it is not shown again: a timer that faults on every tick would
  // otherwise stack boxes inside boxes until the stack runs out.
  void HandleException(TObject* sender);
  // The same for a fault the caller has caught as what it is. A message handler that faults on
  // every tick pays for the throw once instead of twice: finding out what the fault in flight is
  // means throwing it again.
  void HandleException(TObject* sender, const std::exception& e);
  void ShowException(const std::exception& e);

  std::function<void(TObject* Sender, const std::exception& E)> OnException;

 private:
  bool Dispatch(const os::MSG& msg);

  std::string FTitle;
  TForm* FMainForm = nullptr;
  bool FTerminated = false;
  bool FShowingException = false;
};

// The one application object, made by the program entry.
extern TApplication* Application;

}  // namespace gui
