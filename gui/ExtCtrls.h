// Panels and timers.
#pragma once

#include "gui/Controls.h"
#include "os/GuiApi.h"

namespace gui {

enum class TBevelCut : std::uint8_t { bvNone, bvLowered, bvRaised, bvSpace };

class TCustomPanel : public TWinControl {
 public:
  explicit TCustomPanel(TComponent* owner);

  TBevelCut BevelInner() const { return FBevelInner; }
  void SetBevelInner(TBevelCut v);
  TBevelCut BevelOuter() const { return FBevelOuter; }
  void SetBevelOuter(TBevelCut v);
  int BevelWidth() const { return FBevelWidth; }
  void SetBevelWidth(int v);
  int BorderWidth() const { return FBorderWidth; }
  void SetBorderWidth(int v);

  // Raised by every size change, before a derived control does its own work there.
  TNotifyEvent OnResize;

 protected:
  // The size-change notification: raises OnResize.
  void Resize() override;
  void PaintBackground(os::Canvas& canvas, int x, int y) override;

 private:
  TBevelCut FBevelInner = TBevelCut::bvNone;
  TBevelCut FBevelOuter = TBevelCut::bvRaised;
  int FBevelWidth = 1;
  int FBorderWidth = 0;
};

class TPanel : public TCustomPanel {
 public:
  using TCustomPanel::TCustomPanel;
};

// A window timer: OnTimer comes through the message loop every Interval milliseconds while
// Enabled and a handler is set; an interval of 0 never fires. A fault in OnTimer goes to the
// application's exception box and the timer goes on. Every timer's messages come to one
// message-only window, each timer under an id of its own.
class TTimer : public TComponent {
 public:
  explicit TTimer(TComponent* owner);
  ~TTimer() override;

  bool Enabled() const { return FEnabled; }
  void SetEnabled(bool enabled);
  os::UINT Interval() const { return FInterval; }
  void SetInterval(os::UINT interval);

  // Only through the setter: the timer starts or stops with its handler, at once.
  const TNotifyEvent& OnTimer() const { return FOnTimer; }
  void SetOnTimer(TNotifyEvent handler);

 private:
  friend class TTimerWindow;

  void UpdateTimer();
  void Tick();

  TNotifyEvent FOnTimer;
  bool FEnabled = true;
  os::UINT FInterval = 1000;
  os::UINT_PTR FId = 0;  // on the timers' window; 0 until the timer first runs
  bool FRunning = false;
};

}  // namespace gui
