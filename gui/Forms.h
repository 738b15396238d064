// The form (the program's one top-level window) and the application object.
#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "gui/Controls.h"
#include "os/GuiApi.h"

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

class TTimer;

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

  // Whether the window may stay minimised. Off, the system's minimise is refused and any other
  // is undone as soon as the form hears of it: for a window that has no other way back. Set
  // before the window is made.
  bool Minimizable() const { return FMinimizable; }
  void SetMinimizable(bool v) { FMinimizable = v; }
  // Whether a place or size of the window that the form did not ask for is put back as soon as
  // the form hears of it: for a window without a frame, which nobody else has a reason to move or
  // size. Off by default.
  bool KeepBounds() const { return FKeepBounds; }
  void SetKeepBounds(bool v) { FKeepBounds = v; }
  // Whether the system may move or size the window by its own commands (its window menu's Move
  // and Size). Off, they are refused: for a window without a frame to take hold of. Set before
  // the window is made.
  bool Movable() const { return FMovable; }
  void SetMovable(bool v) { FMovable = v; }

  // The client area lies inside the border on every side.
  int ClientWidth() const;
  int ClientHeight() const;
  void SetClientWidth(int v);
  void SetClientHeight(int v);
  // Position and client size in one move of the window: under a window manager each move can be
  // taken as the window's new state, so a change in steps can leave a step behind.
  void SetClientBounds(int left, int top, int clientWidth, int clientHeight);
  // Moves the window to the bounds the form holds, whatever the system has made of them since.
  void Reposition();

  void SetBounds(int left, int top, int width, int height) override;
  void SetVisible(bool visible) override;
  void SetCaption(const std::string& caption) override;

  os::HWND Handle() const { return FHandle; }
  // The class name of the form's window, by which other programs find it.
  void SetWindowClassName(std::string name) { FWindowClassName = std::move(name); }

  TNotifyEvent OnCreate;
  TNotifyEvent OnDestroy;
  TKeyEventHandler OnKeyDown;
  // The display changed (resolution, orientation, the work area), the system resumed from sleep,
  // the display came on again or the session was unlocked: other windows may have moved, and stay-on-top windows may have lost their place.
  TNotifyEvent OnDesktopChange;
  // A press of the mouse button (or a finger) on the form, before its control hears of it.
  TNotifyEvent OnMouseDown;
  // The density of the window's monitor changed (WM_DPICHANGED, which only a process aware of
  // each monitor is sent). The window stays where it is: the handler places it.
  TNotifyEvent OnDpiChange;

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

  // What the window should be: the bounds the form holds.
  os::RECT AskedRect() const;
  // Whether the window is as the form asked, as far as the form keeps it so.
  bool WindowAsAsked() const;
  // The system reported a change of the window (WM_WINDOWPOSCHANGED, WM_SIZE): what the form did
  // not ask for is undone once the system's change is over, from a message posted to the window.
  void WindowChanged(os::HWND hwnd);
  // Undoes whatever of the window is not as asked: a hide, a loss of stay-on-top, a minimise,
  // then a place or size.
  void KeepWindow();

  TFormBorderStyle FBorderStyle = TFormBorderStyle::bsSizeable;
  int FBorderWidth = 0;
  TFormStyle FFormStyle = TFormStyle::fsNormal;
  bool FAlphaBlend = false;
  std::uint8_t FAlphaBlendValue = 255;
  bool FTransparentColor = false;
  TColor FTransparentColorValue = 0;
  bool FActivateOnClick = true;
  bool FMinimizable = true;
  bool FKeepBounds = false;
  bool FMovable = true;
  bool FTouchGestures = false;
  std::string FWindowClassName = "TForm";
  os::HWND FHandle = 0;
  // What was asked of the window since its last paint: a request inside it is asked already.
  os::RECT FRepaintAsked;
  bool FDestroyed = false;
  // Whether the window is shown and stay-on-top as the system last reported: what another program
  // hid or took out of the band is shown and put back, as the form does not hide itself but by
  // SetVisible.
  bool FShown = false;
  bool FTopMost = false;
  TControl* FCapture = nullptr;
  // The window as the system last reported it. The form's own moves count as done until a report
  // says otherwise.
  os::RECT FWindowRect;
  bool FIconic = false;
  bool FKeepPosted = false;  // an undo is on its way in the queue
  // Runs after each undo: until it ends, what comes is undone only at its end, so that a window
  // manager insisting on a rectangle of its own is answered at its pace, not in a busy loop.
  std::unique_ptr<TTimer> FKeepQuiet;
};

class TTimer;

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
  // Waits for and handles one message. A failed retrieval is no quit: it pauses and returns.
  void HandleMessage();
  // Handles every message that is pending, then returns.
  void ProcessMessages();
  // Calls watcher once, on this thread, when handle (a process) is signalled: the message loop
  // waits for the handles besides its messages, and every look into the queue (ProcessMessages)
  // looks at them too; while a message box of the application is up, they are looked at every
  // 500 ms. When the system cannot wait on the handle, watcher is called with false. Either way
  // the watch has ended then. One watch a handle: a second replaces the first.
  void WatchHandle(os::HANDLE handle, std::function<void(bool signalled)> watcher);
  // Ends the watch of handle, if there is one; its watcher is not called.
  void StopWatching(os::HANDLE handle);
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
  struct TWatch {
    os::HANDLE Handle;
    std::function<void(bool)> Watcher;
  };

  bool Dispatch(const os::MSG& msg);
  // Looks at the watched handles without waiting; true when a watcher was called.
  bool PollWatches();
  // The watched handles, in the order of the watches, for a wait.
  std::vector<os::HANDLE>& WatchedHandles();
  // The watched handles' watchers after a wait that gave result for handles: the signalled one's,
  // or every one's when the wait failed. False when there was nothing to call.
  bool Signalled(os::DWORD result, const std::vector<os::HANDLE>& handles);
  void WatchDuringBox(bool boxUp);

  std::string FTitle;
  TForm* FMainForm = nullptr;
  bool FTerminated = false;
  bool FShowingException = false;
  os::DWORD FRetrievalPause = 1;  // ms before the next try after a failed retrieval
  std::vector<TWatch> FWatches;
  std::vector<os::HANDLE> FWatchedHandles;
  int FBoxes = 0;  // message boxes of the application that are up
  // Looks at the watched handles while a box is up. Not among the components: a form's destroy
  // handler, run while they go, may show a box.
  std::unique_ptr<TTimer> FBoxWatch;
};

// The one application object, made by the program entry.
extern TApplication* Application;

}  // namespace gui
