#include "ExtCtrls.h"

#include <algorithm>
#include <cstdint>
#include <exception>

#include "Forms.h"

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
    bool Room() const { return Right - Left > 2 && Bottom - Top > 2; }
  } r{x, y, std::int64_t{x} + Width(), std::int64_t{y} + Height()};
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
  r.Inset(FBorderWidth);
  bevel(FBevelInner);
}

TTimer::TTimer(TComponent* owner) : TComponent(owner) {}

TTimer::~TTimer() {
  if (FWindow != 0) {
    if (FRunning) os::Gui().KillTimer(FWindow, 1);
    os::Gui().DestroyWindow(FWindow);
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
  if (FRunning) {
    os::Gui().KillTimer(FWindow, 1);
    FRunning = false;
  }
  if (!FEnabled || FInterval == 0 || !FOnTimer) return;
  if (FWindow == 0) {
    os::WindowParams p;
    p.ClassName = "TTimerWindow";
    p.MessageOnly = true;
    FWindow = os::Gui().CreateWindowA(p, this);
  }
  FRunning = os::Gui().SetTimer(FWindow, 1, FInterval) != 0;
}

os::LRESULT TTimer::WindowMessage(os::HWND, os::UINT msg, os::WPARAM, os::LPARAM) {
  if (msg == os::WM_TIMER && FRunning) {
    THandlerScope scope;
    try {
      if (auto handler = FOnTimer) handler(this);
    } catch (const std::exception& e) {
      if (Application != nullptr) Application->HandleException(this, e);
    } catch (...) {
      if (Application != nullptr) Application->HandleException(this);
    }
  }
  return 0;
}

}  // namespace gui
