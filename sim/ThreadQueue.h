// The program's thread on the simulated desktop: its message queue, timers, painting, the
// callbacks of messages it sent, and its modal boxes.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "sim/Clock.h"
#include "os/desktop/DesktopApi.h"
#include "os/GuiApi.h"
#include "sim/WindowTable.h"

namespace sim {

struct Box {
  std::string Caption;
  std::string Text;
  UINT Type = 0;
  std::uint64_t Shown = 0;
  std::optional<std::uint64_t> Closed;
  std::optional<std::uint64_t> ConfirmAt;  // when the user confirms it, once it is on top
  bool ClosedByItself = false;  // closed by the quit rule, not by the user
  bool Abandoned = false;  // closed by an exception that unwound through its loop
};

// One drawing operation of the last paint of a window, as the window drew it: a drawing may
// reach past the paint's rectangle, which the real canvas cuts off.
struct PaintOp {
  enum Kind { Fill, Edge, Caption, Picture, Solid, Opacity };  // Opacity: Color holds the alpha
  Kind What = Fill;
  RECT Rect;
  std::string Text;
  bool Disabled = false;
  os::FontDesc Font;
  os::COLORREF Color = 0;
};

// What a window's change is told against: its rectangle and show state before it.
struct WindowShape {
  RECT Rect;
  bool Minimized = false;
  bool Visible = false;
  bool TopMost = false;
};
inline WindowShape ShapeOf(const Window& w) { return {w.Rect, w.Minimized, w.Visible, w.TopMost}; }

// A callback of SendMessageCallbackA whose answer is in.
struct CallbackDue {
  HWND Window;
  UINT Msg;
  os::SENDASYNCPROC Callback;
  std::uintptr_t Data;
};

class ThreadQueue {
 public:
  // The clock for its waits and timers; the window table for the windows it paints and
  // dispatches to.
  ThreadQueue(Clock& clock, WindowTable& windows) : clock_(clock), windows_(windows) {}
  ThreadQueue(const ThreadQueue&) = delete;
  ThreadQueue& operator=(const ThreadQueue&) = delete;

  // ---- Messages ----
  // A message posted or input to the program's window (0: to the thread).
  void Post(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
  // Sent from the system's thread to each of the program's top-level windows.
  void Broadcast(UINT msg, WPARAM wParam, LPARAM lParam);
  // One of the program's windows changed from `before` (place, size, minimised or not, shown or
  // not): its procedure gets WM_WINDOWPOSCHANGED, then WM_SIZE and WM_MOVE for what changed, as
  // the default handling of that message sends them. At once when the program's thread made the
  // change (now); else when the program next retrieves messages, told from the window as it is
  // by then, one report for however many changes came meanwhile.
  void WindowChanged(HWND hwnd, const WindowShape& before, bool now);
  // Sent by another program's thread to one of the program's windows: handled, and `answered`
  // called, in the program's next message retrieval.
  void SendFromOther(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, std::function<void()> answered);
  // The window is gone: what waits for it, its timers and its last paint go with it.
  void Forget(HWND hwnd);
  int GetMessageA(os::MSG* msg);
  bool PeekMessageA(os::MSG* msg, bool remove);
  LRESULT DispatchMessageA(const os::MSG* msg);
  void PostQuitMessage();
  // Whether a look into the queue would find something: a message, the quit, a repaint, a due timer;
  // with onlyNew, only what came after the last look.
  bool InputThere(bool onlyNew) const;
  // Moves the clock to the next thing to wait for, timers included, but not past until; false
  // when the desktop expired.
  bool WaitForSomething(std::uint64_t until = UINT64_MAX);
  int Pending() const { return static_cast<int>(queue_.size()); }
  // The longest time the thread went without looking into its queue or waiting for input: past
  // 5 s Windows calls its windows hung and ghosts them (IsHungAppWindow).
  std::uint64_t LongestWithoutMessages() const { return std::max(longestWithoutLook_, clock_.Now() - lastLook_); }
  void FailGetMessage(int n) { failGetMessage_ = n; }
  int GetMessageCalls() const { return getMessageCalls_; }

  // ---- Callbacks of sent messages ----
  void CallbackIsDue(const CallbackDue& due) { callbacksDue_.push_back(due); }
  // The same for an event the system tells the thread of (a WinEvent of an out-of-context hook),
  // which wakes its wait as a message sent to it does.
  void EventIsDue(const CallbackDue& due) {
    callbacksDue_.push_back(due);
    ++eventsDue_;
    InputArrived();
  }
  int CallbacksDue() const { return static_cast<int>(callbacksDue_.size()); }
  bool WaitForSentMessages(os::DWORD milliseconds, const std::function<bool()>& done);

  // ---- Timers ----
  os::UINT_PTR SetTimer(HWND hwnd, os::UINT_PTR id, UINT elapse);
  bool KillTimer(HWND hwnd, os::UINT_PTR id);
  std::vector<UINT> TimerIntervals() const;

  // ---- Painting ----
  void MarkDirty(Window& w);
  bool InvalidateRect(HWND hwnd, const RECT* rect);
  const std::vector<PaintOp>& LastPaint(HWND hwnd) const;
  void SetRecordPaint(bool record) { recordPaint_ = record; }

  // ---- Boxes ----
  int MessageBoxA(const char* text, const char* caption, UINT type);
  const std::vector<Box>& Boxes() const { return boxes_; }
  void SetBoxAutoConfirm(std::optional<std::uint64_t> ms) { boxDelay_ = ms; }
  bool BoxOpen() const { return openBox_ >= 0; }
  void ConfirmBox();

 private:
  struct Timer {
    HWND Window = 0;
    os::UINT_PTR Id = 0;
    UINT Interval = 0;
    std::uint64_t Due = 0;
  };
  // The next message by Windows' order, or nothing. Runs the callbacks that are due first.
  bool NextMessage(os::MSG* msg, bool remove);
  void RunCallbacks();
  void InputArrived() { ++inputSerial_; }
  void ReportChange(HWND hwnd, const WindowShape& before);
  void PaintDirty();

  Clock& clock_;
  WindowTable& windows_;
  std::vector<os::MSG> queue_;
  // Sent from other threads, not yet handled: messages, and reports of a window's change; beside
  // a message another program sent, who waits for its answer.
  struct Sent {
    os::MSG Msg;
    bool Change = false;
    WindowShape Before;
    std::function<void()> Answered;
  };
  std::vector<Sent> sent_;
  bool quitPosted_ = false;
  bool quitTaken_ = false;
  int failGetMessage_ = 0;
  int getMessageCalls_ = 0;
  std::vector<CallbackDue> callbacksDue_;
  int eventsDue_ = 0;  // of them, events that wake the thread's wait
  // By window and id. Every peek at an empty queue and every wait walks them all: a few, side by side.
  std::vector<Timer> timers_;
  std::map<HWND, std::vector<PaintOp>> paints_;
  bool recordPaint_ = true;
  bool anyDirty_ = false;  // some window may be dirty
  // Input that came (a message, the quit, a repaint) counts up; a look into the queue notes how far,
  // and when: a timer due after that is new as well.
  std::uint64_t inputSerial_ = 0;
  std::uint64_t lookSerial_ = 0;
  std::uint64_t lookTime_ = 0;
  // The last look or wait for input, and the longest time between two.
  std::uint64_t lastLook_ = 0;
  std::uint64_t longestWithoutLook_ = 0;
  void Looked() {
    longestWithoutLook_ = std::max(longestWithoutLook_, clock_.Now() - lastLook_);
    lastLook_ = clock_.Now();
  }
  std::vector<Box> boxes_;
  int openBox_ = -1;
  bool boxConfirmed_ = false;
  std::optional<std::uint64_t> boxDelay_ = 1000;
};

}  // namespace sim
