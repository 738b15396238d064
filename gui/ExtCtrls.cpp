/*
 * Draws the bevelled frame of a panel and runs the timers. A timer joins the shared timer window
 * the first time it is able to run and stays listed there, stopped or not, until its destructor.
 * Its setters all end in UpdateTimer, which stops the system timer and starts it again if the new
 * state allows. A WM_TIMER is matched by id to its timer, whose Tick runs the handler.
 */
#include "gui/ExtCtrls.h"

#include <algorithm>
#include <cstdint>
#include <exception>
#include <utility>
#include <vector>

#include "gui/Forms.h"

namespace gui {

TCustomPanel::TCustomPanel(TComponent* owner) : TWinControl(owner) {}

void TCustomPanel::SetBevelInner(TBevelCut v) {
  FBevelInner = v;
  Invalidate();
}

void TCustomPanel::SetBevelOuter(TBevelCut v) {
  FBevelOuter = v;
  Invalidate();
}

void TCustomPanel::SetBevelWidth(int v) {
  FBevelWidth = v;
  Invalidate();
}

void TCustomPanel::SetBorderWidth(int v) {
  FBorderWidth = v;
  Invalidate();
}

void TCustomPanel::Resize() {
  if (auto handler = OnResize) handler(this);
}

void TCustomPanel::PaintBackground(os::Canvas& canvas, int x, int y) {
  TWinControl::PaintBackground(canvas, x, y);
  // In 64 bits: bevels and border may be wider than the panel, or than any coordinate.
  struct Box {
    std::int64_t Left, Top, Right, Bottom;
    void Inset(std::int64_t d) { Left += d, Top += d, Right -= d, Bottom -= d; }
    // With a bevel width of 4, a box 5 wide and 20 high gets two rings, at widths 5 and 3; at
    // width 1 the loop stops.
    bool Room() const { return Right - Left > 2 && Bottom - Top > 2; }
  } r{x, y, std::int64_t{x} + Width(), std::int64_t{y} + Height()};
  // Each ring moves r inward, so the calls below must run from outside to inside. bvSpace uses up
  // its width undrawn, bvNone takes none.
  auto bevel = [&](TBevelCut cut) {
    if (cut == TBevelCut::bvNone) return;
    for (int i = 0; i < FBevelWidth && r.Room(); ++i) {
      if (cut != TBevelCut::bvSpace) {
        auto clamp = [](std::int64_t v) {
          return static_cast<std::int32_t>(std::clamp<std::int64_t>(v, INT32_MIN, INT32_MAX));
        };
        canvas.DrawEdge({clamp(r.Left), clamp(r.Top), clamp(r.Right), clamp(r.Bottom)},
                        cut == TBevelCut::bvRaised ? os::Edge::Raised : os::Edge::Sunken);
      }
      r.Inset(1);
    }
  };
  bevel(FBevelOuter);
  // Not checked for room: in a panel 20 wide, an outer bevel of 1 leaves 18 and a border of 10
  // makes that -2, so the inner bevel draws nothing.
  r.Inset(FBorderWidth);
  bevel(FBevelInner);
}

// The one message-only window of the timers. It is made when the first timer runs and goes with
// the last timer; a window a timer was one window object more in the system for each.
class TTimerWindow final : public os::WindowProc {
 public:
  static TTimerWindow& Instance() {
    static TTimerWindow window;
    return window;
  }

  os::HWND Handle() const { return FHandle; }

  // A new id, never given before, so that a message of a timer that is gone reaches no other.
  os::UINT_PTR Add(TTimer* timer) {
    if (FHandle == 0) {
      os::WindowParams p;
      p.ClassName = "TTimerWindow";
      p.MessageOnly = true;
      FHandle = os::Gui().CreateWindowA(p, this);
    }
    FTimers.emplace_back(++FLastId, timer);
    return FLastId;
  }

  void Remove(os::UINT_PTR id) {
    std::erase_if(FTimers, [id](const auto& t) { return t.first == id; });
    if (FTimers.empty() && FHandle != 0) {
      const os::HWND h = FHandle;
      // Cleared first, so that an Add during the destruction makes a new window instead of using
      // the dying one.
      FHandle = 0;
      os::Gui().DestroyWindow(h);
    }
  }

 private:
  os::LRESULT WindowMessage(os::HWND, os::UINT msg, os::WPARAM wParam, os::LPARAM) override {
    if (msg != os::WM_TIMER) return 0;
    for (const auto& [id, timer] : FTimers) {
      if (id == wParam) {
        timer->Tick();
        // The handler may have added or removed timers, this one included, which invalidates the
        // iteration; nothing of the list may be touched after Tick.
        break;
      }
    }
    return 0;
  }
  void WindowPaint(os::Canvas&) override {}
  bool WindowHitTest(int, int) override { return false; }

  os::HWND FHandle = 0;
  os::UINT_PTR FLastId = 0;
  std::vector<std::pair<os::UINT_PTR, TTimer*>> FTimers;  // a few
};

TTimer::TTimer(TComponent* owner) : TComponent(owner) {}

TTimer::~TTimer() {
  if (FId != 0) {
    // Before Remove, which may destroy the window the system timer belongs to.
    if (FRunning) os::Gui().KillTimer(TTimerWindow::Instance().Handle(), FId);
    TTimerWindow::Instance().Remove(FId);
  }
}

void TTimer::SetEnabled(bool enabled) {
  FEnabled = enabled;
  UpdateTimer();
}

void TTimer::SetInterval(os::UINT interval) {
  FInterval = interval;
  UpdateTimer();
}

void TTimer::SetOnTimer(TNotifyEvent handler) {
  FOnTimer = std::move(handler);
  UpdateTimer();
}

void TTimer::UpdateTimer() {
  TTimerWindow& window = TTimerWindow::Instance();
  if (FRunning) {
    os::Gui().KillTimer(window.Handle(), FId);
    FRunning = false;
  }
  if (!FEnabled || FInterval == 0 || !FOnTimer) return;
  if (FId == 0) FId = window.Add(this);
  // The handle is read only now because Add may just have made the window. If SetTimer fails,
  // FRunning stays false and the next setter call tries again.
  FRunning = os::Gui().SetTimer(window.Handle(), FId, FInterval) != 0;
}

void TTimer::Tick() {
  // KillTimer leaves a WM_TIMER already in the queue, so one can still arrive after the stop.
  if (!FRunning) return;
  // Outside the try, so that a timer released by its own handler still exists as Sender while a
  // fault is reported.
  THandlerScope scope;
  try {
    if (auto handler = FOnTimer) handler(this);
  } catch (const std::exception& e) {
    if (Application != nullptr) Application->HandleException(this, e);
  } catch (...) {
    if (Application != nullptr) Application->HandleException(this);
  }
}

}  // namespace gui
