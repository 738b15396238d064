// The program's thread: its message queue, timers, painting, the callbacks of the messages it
// sent, and modal boxes.
#include "sim/ThreadQueue.h"

#include <algorithm>
#include <exception>
#include <string_view>
#include <utility>

#include "rtl/Rtl.h"

namespace sim {

namespace {

// Records what a window draws; the desktop keeps the last paint of each window.
class RecordingCanvas : public os::Canvas {
 public:
  RecordingCanvas(std::vector<PaintOp>& ops, const RECT& clip) : ops_(ops), clip_(clip) { ops_.clear(); }
  void FillRect(const RECT& r, os::COLORREF color) override {
    ops_.push_back({PaintOp::Fill, r, {}, false, {}, color});
  }
  void DrawEdge(const RECT& r, os::Edge edge) override {
    ops_.push_back({PaintOp::Edge, r, edge == os::Edge::Raised ? "raised" : "sunken", false, {}, 0});
  }
  void DrawText(const RECT& r, std::string_view text, const os::FontDesc& font, bool disabled) override {
    ops_.push_back({PaintOp::Caption, r, std::string(text), disabled, font, font.Color});
  }
  // Kept as UTF-8, as the narrow call's text is: a paint reads the same whichever call drew it.
  void DrawTextW(const RECT& r, std::u16string_view text, const os::FontDesc& font, bool disabled) override {
    ops_.push_back({PaintOp::Caption, r, os::Utf8Of(text), disabled, font, font.Color});
  }
  void DrawBitmap(int x, int y, const os::Bitmap& bmp, os::COLORREF transparent) override {
    const RECT r{x, y, rtl::SatAdd(x, bmp.Width), rtl::SatAdd(y, bmp.Height)};
    ops_.push_back({PaintOp::Picture, r, {}, false, {}, transparent});
  }
  void MarkSolid(const RECT& r) override { ops_.push_back({PaintOp::Solid, r, {}, false, {}, 0}); }
  void MarkOpacity(const RECT& r, std::uint8_t alpha) override {
    ops_.push_back({PaintOp::Opacity, r, {}, false, {}, alpha});
  }
  RECT ClipRect() const override { return clip_; }

 private:
  std::vector<PaintOp>& ops_;
  RECT clip_;
};

// Takes a paint and keeps nothing, for runs that never read one.
class DiscardingCanvas : public os::Canvas {
 public:
  explicit DiscardingCanvas(RECT clip) : clip_(clip) {}
  RECT ClipRect() const override { return clip_; }
  void FillRect(const RECT&, os::COLORREF) override {}
  void DrawEdge(const RECT&, os::Edge) override {}
  void DrawText(const RECT&, std::string_view, const os::FontDesc&, bool) override {}
  void DrawTextW(const RECT&, std::u16string_view, const os::FontDesc&, bool) override {}
  void DrawBitmap(int, int, const os::Bitmap&, os::COLORREF) override {}
  void MarkSolid(const RECT&) override {}

 private:
  RECT clip_;
};

const std::vector<PaintOp> kNoPaint;

// The timers are kept by window and id; this finds where one is, or where it would go.
template <typename Timers>
auto TimerPlace(Timers& timers, os::HWND hwnd, os::UINT_PTR id) {
  return std::lower_bound(
      timers.begin(), timers.end(), std::pair(hwnd, id),
      [](const auto& t, const std::pair<os::HWND, os::UINT_PTR>& key) { return std::pair(t.Window, t.Id) < key; });
}

}  // namespace

const std::vector<PaintOp>& ThreadQueue::LastPaint(HWND hwnd) const {
  auto it = paints_.find(hwnd);
  return it == paints_.end() ? kNoPaint : it->second;
}

void ThreadQueue::Post(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  queue_.push_back({hwnd, msg, wParam, lParam});
  InputArrived();
}

void ThreadQueue::Forget(HWND hwnd) {
  queue_.erase(std::remove_if(queue_.begin(), queue_.end(), [hwnd](const os::MSG& m) { return m.hwnd == hwnd; }),
               queue_.end());
  timers_.erase(std::remove_if(timers_.begin(), timers_.end(), [hwnd](const Timer& t) { return t.Window == hwnd; }),
                timers_.end());
  paints_.erase(hwnd);
}

bool ThreadQueue::WaitForSomething(std::uint64_t until) {
  // A timer due already is in the queue; a wait for new input goes past it.
  const std::uint64_t now = clock_.Now();
  std::optional<std::uint64_t> next;
  for (const Timer& t : timers_)
    if (t.Due > now && (!next || t.Due < *next)) next = t.Due;
  Looked();
  const bool more = clock_.WaitForSomething(next, until);
  // Waiting for input is no hang, however long it lasts.
  lastLook_ = clock_.Now();
  return more;
}

bool ThreadQueue::InvalidateRect(HWND hwnd, const RECT* rect) {
  Window* w = windows_.Get(hwnd);
  if (w == nullptr) return false;
  if (rect == nullptr)
    w->InvalidateAll();
  else
    w->Dirty = os::UnionRect(w->Dirty, *rect);
  anyDirty_ = true;
  InputArrived();
  return true;
}

void ThreadQueue::RunCallbacks() {
  eventsDue_ = 0;
  while (!callbacksDue_.empty()) {
    const CallbackDue due = callbacksDue_.front();
    callbacksDue_.erase(callbacksDue_.begin());
    if (due.Callback != nullptr) due.Callback(due.Window, due.Msg, due.Data, 0);
  }
}

bool ThreadQueue::WaitForSentMessages(DWORD milliseconds, const std::function<bool()>& done) {
  RunCallbacks();
  if (done()) return true;
  clock_.RunUntil(clock_.Now() + milliseconds, [this, &done] {
    RunCallbacks();
    return done();
  });
  RunCallbacks();
  return done();
}

os::UINT_PTR ThreadQueue::SetTimer(HWND hwnd, os::UINT_PTR id, UINT elapse) {
  if (!windows_.Own(hwnd)) return 0;
  const Timer timer{hwnd, id, elapse, clock_.Now() + std::max<UINT>(elapse, 1)};
  auto it = TimerPlace(timers_, hwnd, id);
  if (it != timers_.end() && it->Window == hwnd && it->Id == id)
    *it = timer;
  else
    timers_.insert(it, timer);
  return id;
}

bool ThreadQueue::KillTimer(HWND hwnd, os::UINT_PTR id) {
  auto it = TimerPlace(timers_, hwnd, id);
  if (it == timers_.end() || it->Window != hwnd || it->Id != id) return false;
  timers_.erase(it);
  return true;
}

void ThreadQueue::MarkDirty(Window& w) {
  w.InvalidateAll();
  anyDirty_ = true;
  InputArrived();
}

void ThreadQueue::PaintDirty() {
  // Every peek at an empty queue comes here; most find nothing to paint.
  if (!anyDirty_) return;
  anyDirty_ = false;
  for (auto& [h, w] : windows_.All()) {
    if (os::IsRectEmpty(w.Dirty) || w.Proc == nullptr) continue;
    RECT client{};
    windows_.GetClientRect(h, &client);
    const RECT clip = os::IntersectRect(w.Dirty, client);
    w.Dirty = {};
    if (!w.Visible || os::IsRectEmpty(clip)) continue;
    ++w.Paints;
    w.Painted = clip;
    w.Repainted = os::UnionRect(w.Repainted, clip);
    if (recordPaint_) {
      RecordingCanvas canvas(paints_[h], clip);
      w.Proc->WindowPaint(canvas);
    } else {
      DiscardingCanvas canvas(clip);
      w.Proc->WindowPaint(canvas);
    }
  }
}

void ThreadQueue::Broadcast(UINT msg, WPARAM wParam, LPARAM lParam) {
  for (const Window* w : windows_.ZOrder())
    if (w->Process == kProgramProcess) sent_.push_back({{w->Handle, msg, wParam, lParam}, false, {}, {}});
  // A message sent to the thread wakes its wait, as any input does.
  InputArrived();
}

void ThreadQueue::WindowChanged(HWND hwnd, const WindowShape& before, bool now) {
  if (now) {
    ReportChange(hwnd, before);
    return;
  }
  for (const Sent& s : sent_)
    if (s.Change && s.Msg.hwnd == hwnd) return;  // the one on its way tells the window as it is then
  sent_.push_back({{hwnd, os::WM_WINDOWPOSCHANGED, 0, 0}, true, before, {}});
  InputArrived();
}

// WM_WINDOWPOSCHANGED: "Sent to a window whose size, position, or place in the Z order has changed
// as a result of a call to the SetWindowPos function or another window-management function", with
// a WINDOWPOS of the new place and size; "By default, the DefWindowProc function sends the WM_SIZE
// and WM_MOVE messages to the window" (Microsoft's documentation of WM_WINDOWPOSCHANGED). WM_SIZE
// carries SIZE_MINIMIZED for a window minimised, SIZE_RESTORED for any other size change, and the
// client area's new size (of WM_SIZE). The program's windows always have the default handling
// run (the Win32 backend passes the message on to it), so both come here.
void ThreadQueue::ReportChange(HWND hwnd, const WindowShape& before) {
  const Window* w = windows_.Get(hwnd);
  if (w == nullptr || w->Proc == nullptr || w->MessageOnly) return;
  const WindowShape after = ShapeOf(*w);
  const RECT& a = after.Rect;
  const RECT& b = before.Rect;
  const auto extent = [](std::int32_t from, std::int32_t to) { return std::int64_t{to} - from; };
  const bool moved = a.Left != b.Left || a.Top != b.Top;
  const bool sized =
      extent(a.Left, a.Right) != extent(b.Left, b.Right) || extent(a.Top, a.Bottom) != extent(b.Top, b.Bottom);
  const bool band = after.TopMost != before.TopMost;
  if (!moved && !sized && after.Minimized == before.Minimized && after.Visible == before.Visible && !band) return;
  // WM_SHOWWINDOW: "Sent to a window when the window is about to be hidden or shown", wParam
  // TRUE if shown, FALSE if hidden (of WM_SHOWWINDOW); ShowWindow sends it, before the change.
  os::WindowProc* proc = w->Proc;
  if (after.Visible != before.Visible) {
    proc->WindowMessage(hwnd, os::WM_SHOWWINDOW, after.Visible ? 1 : 0, 0);
    w = windows_.Get(hwnd);
    if (w == nullptr) return;
  }
  // A move out of the stay-on-top band by SetWindowPos (HWND_NOTOPMOST: "Places the window above
  // all non-topmost windows (that is, behind all topmost windows)") is a change of the window's
  // place in the z order, reported as such: without SWP_NOZORDER. WM_STYLECHANGED comes only
  // "after the SetWindowLong function has changed one or more of the window's styles".
  UINT flags = os::SWP_NOACTIVATE;
  if (!band) flags |= os::SWP_NOZORDER;
  if (!moved) flags |= os::SWP_NOMOVE;
  if (!sized) flags |= os::SWP_NOSIZE;
  if (after.Visible && !before.Visible) flags |= os::SWP_SHOWWINDOW;
  if (!after.Visible && before.Visible) flags |= os::SWP_HIDEWINDOW;
  const os::WINDOWPOS pos{hwnd, 0, a.Left, a.Top, rtl::SatSub(a.Right, a.Left), rtl::SatSub(a.Bottom, a.Top), flags};
  const int border = w->BorderWidth;
  proc->WindowMessage(hwnd, os::WM_WINDOWPOSCHANGED, 0, reinterpret_cast<LPARAM>(&pos));
  RECT client{};
  // Each handler may have destroyed the window.
  if ((sized || after.Minimized != before.Minimized) && windows_.GetClientRect(hwnd, &client))
    proc->WindowMessage(hwnd, os::WM_SIZE, after.Minimized ? os::SIZE_MINIMIZED : os::SIZE_RESTORED,
                        os::MakeMouseLParam(client.Right, client.Bottom));
  if (moved && windows_.Get(hwnd) != nullptr)
    proc->WindowMessage(hwnd, os::WM_MOVE, 0,
                        os::MakeMouseLParam(rtl::SatAdd(a.Left, border), rtl::SatAdd(a.Top, border)));
}

void ThreadQueue::SendFromOther(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, std::function<void()> answered) {
  sent_.push_back({{hwnd, msg, wParam, lParam}, false, {}, std::move(answered)});
  InputArrived();
}

bool ThreadQueue::NextMessage(os::MSG* msg, bool remove) {
  RunCallbacks();
  // Messages sent from other threads are handled inside the retrieval, whatever it then returns.
  while (!sent_.empty()) {
    const Sent m = sent_.front();
    sent_.erase(sent_.begin());
    if (m.Change) {
      ReportChange(m.Msg.hwnd, m.Before);
    } else {
      DispatchMessageA(&m.Msg);
      if (m.Answered) m.Answered();
    }
  }
  lookSerial_ = inputSerial_;
  lookTime_ = clock_.Now();
  Looked();
  if (!queue_.empty()) {
    *msg = queue_.front();
    if (remove) queue_.erase(queue_.begin());
    if (msg->message == os::WM_QUIT && remove) quitTaken_ = true;
    return true;
  }
  if (quitPosted_) {
    *msg = {0, os::WM_QUIT, 0, 0};
    if (remove) {
      quitPosted_ = false;
      quitTaken_ = true;
    }
    return true;
  }
  PaintDirty();
  Timer* due = nullptr;
  for (Timer& t : timers_)
    if (t.Due <= clock_.Now() && (due == nullptr || t.Due < due->Due)) due = &t;
  if (due == nullptr) return false;
  *msg = {due->Window, os::WM_TIMER, due->Id, 0};
  if (remove) due->Due = clock_.Now() + std::max<UINT>(due->Interval, 1);
  return true;
}

bool ThreadQueue::InputThere(bool onlyNew) const {
  if ((!queue_.empty() || !sent_.empty() || eventsDue_ > 0 || quitPosted_ || anyDirty_) &&
      (!onlyNew || inputSerial_ != lookSerial_))
    return true;
  for (const Timer& t : timers_)
    if (t.Due <= clock_.Now() && (!onlyNew || t.Due > lookTime_)) return true;
  return false;
}

std::vector<UINT> ThreadQueue::TimerIntervals() const {
  std::vector<UINT> intervals;
  for (const Timer& t : timers_) intervals.push_back(t.Interval);
  return intervals;
}

int ThreadQueue::GetMessageA(os::MSG* msg) {
  ++getMessageCalls_;
  if (failGetMessage_ > 0 && !clock_.Expired()) {
    --failGetMessage_;
    return -1;
  }
  for (;;) {
    if (NextMessage(msg, true)) return msg->message != os::WM_QUIT ? 1 : 0;
    if (!WaitForSomething()) {
      *msg = {0, os::WM_QUIT, 0, 0};
      return 0;
    }
  }
}

bool ThreadQueue::PeekMessageA(os::MSG* msg, bool remove) {
  if (remove) {
    ++getMessageCalls_;
    // A failed retrieval takes nothing, but it was a look: what is there is no longer new.
    if (failGetMessage_ > 0 && !clock_.Expired()) {
      --failGetMessage_;
      lookSerial_ = inputSerial_;
      lookTime_ = clock_.Now();
      return false;
    }
  }
  return NextMessage(msg, remove);
}

LRESULT ThreadQueue::DispatchMessageA(const os::MSG* msg) {
  Window* w = windows_.Get(msg->hwnd);
  if (w == nullptr || w->Proc == nullptr) return 0;
  if (msg->message == os::WM_SYSCOMMAND) {
    windows_.SysCommand(msg->hwnd, msg->wParam);
    return 0;
  }
  return w->Proc->WindowMessage(msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

void ThreadQueue::PostQuitMessage() {
  quitPosted_ = true;
  InputArrived();
}

// ---- Boxes ----

void ThreadQueue::ConfirmBox() {
  if (openBox_ >= 0) boxConfirmed_ = true;
}

int ThreadQueue::MessageBoxA(const char* text, const char* caption, UINT type) {
  Box box;
  box.Caption = caption != nullptr ? caption : "Error";
  box.Text = text != nullptr ? text : "";
  box.Type = type;
  box.Shown = clock_.Now();
  boxes_.push_back(box);
  int index = static_cast<int>(boxes_.size()) - 1;
  int outer = openBox_;
  bool outerConfirmed = boxConfirmed_;
  openBox_ = index;
  boxConfirmed_ = false;
  // An exception that a handler lets out of the box's loop (the failure exit) closes the box on
  // its way; the box under it is on top again.
  struct Unwind {
    ThreadQueue& d;
    std::size_t index;
    int outer;
    bool outerConfirmed;
    int exceptions = std::uncaught_exceptions();
    ~Unwind() {
      if (std::uncaught_exceptions() <= exceptions) return;
      d.boxes_[index].Closed = d.clock_.Now();
      d.boxes_[index].Abandoned = true;
      d.openBox_ = outer;
      d.boxConfirmed_ = outerConfirmed;
    }
  } unwind{*this, static_cast<std::size_t>(index), outer, outerConfirmed};
  bool byItself = false;
  if (quitTaken_ || clock_.Expired()) {
    // The box's loop takes the pending quit after handling one message.
    os::MSG msg;
    if (!clock_.Expired() && NextMessage(&msg, true) && msg.message != os::WM_QUIT) DispatchMessageA(&msg);
    byItself = true;
  } else {
    // The user confirms the box once its time has come and it is on top: a box shown above it
    // meanwhile delays that.
    std::optional<std::uint64_t> confirmAt;
    if (boxDelay_) {
      confirmAt = clock_.Now() + *boxDelay_;
      boxes_.back().ConfirmAt = confirmAt;
      clock_.At(*confirmAt, [] {});
    }
    while (!boxConfirmed_ && !(confirmAt && clock_.Now() >= *confirmAt)) {
      os::MSG msg;
      if (NextMessage(&msg, true)) {
        if (msg.message == os::WM_QUIT) {
          // A dialog's loop ends on a quit and leaves it for the loop outside.
          PostQuitMessage();
          quitTaken_ = false;
          byItself = true;
          break;
        }
        DispatchMessageA(&msg);
        continue;
      }
      if (!WaitForSomething()) {
        byItself = true;
        break;
      }
    }
  }
  boxes_[static_cast<std::size_t>(index)].Closed = clock_.Now();
  boxes_[static_cast<std::size_t>(index)].ClosedByItself = byItself;
  openBox_ = outer;
  boxConfirmed_ = outerConfirmed;
  return os::IDOK;
}

}  // namespace sim
