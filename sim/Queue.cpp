// The program's thread: its message queue, timers, painting, sent and posted messages, and
// modal boxes.
#include "SimDesktop.h"

#include <algorithm>
#include <exception>
#include <string_view>
#include <utility>

#include "Rtl.h"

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

const std::vector<PaintOp>& SimDesktop::LastPaint(HWND hwnd) const {
  auto it = paints_.find(hwnd);
  return it == paints_.end() ? kNoPaint : it->second;
}

LRESULT SimDesktop::SendMessageA(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  return Send(hwnd, msg, wParam, lParam, false);
}

// A character between a sender and a window of different kinds is converted by the system,
// through the ANSI code page: a character the page lacks reaches an ANSI window as '?'.
WPARAM SimDesktop::CharAsReceived(const Window& w, UINT msg, WPARAM wParam, bool wide) const {
  if (msg != os::WM_CHAR || wide == w.Unicode) return wParam;
  if (wide) return WideToAnsi(static_cast<char16_t>(wParam & 0xFFFF)).value_or('?');
  return AnsiToWide(static_cast<unsigned char>(wParam & 0xFF));
}

bool SimDesktop::IsWindowUnicode(HWND hwnd) {
  const Window* w = GetWindow(hwnd);
  return w != nullptr && w->Unicode;
}

LRESULT SimDesktop::Send(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, bool wide) {
  if (OnSend) OnSend(hwnd, msg, wParam, lParam);
  Window* w = GetWindow(hwnd);
  if (w == nullptr) return 0;
  wParam = CharAsReceived(*w, msg, wParam, wide);
  if (w->Process == kOwnProcess) {
    // The Win32 backend answers the gesture query for the window, as it was made.
    if (msg == os::WM_TABLET_QUERYSYSTEMGESTURESTATUS && !w->MessageOnly)
      return w->NoTouchGestures ? static_cast<LRESULT>(os::kNoTouchGestures) : 0;
    return w->Proc != nullptr ? w->Proc->WindowMessage(hwnd, msg, wParam, lParam) : 0;
  }
  Process* p = FindProcess(w->Process);
  if (p == nullptr || !p->Running) return 0;
  const DWORD pid = p->Id;
  // A sent message waits until the receiving thread answers, or until it ends.
  auto gone = [this, pid, hwnd] {
    const Process* q = FindProcess(pid);
    return q == nullptr || !q->Running || GetWindow(hwnd) == nullptr;
  };
  if (Busy(*p)) {
    RunUntil(p->BusyUntil, gone);
    if (gone()) return 0;
  }
  NavReceives(*p, hwnd, msg, wParam, lParam, true);
  if (Busy(*p)) RunUntil(p->BusyUntil, gone);
  return 0;
}

bool SimDesktop::SendMessageCallbackA(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, os::SENDASYNCPROC callback,
                                      std::uintptr_t data) {
  return SendWithCallback(hwnd, msg, wParam, lParam, callback, data, false);
}

bool SimDesktop::SendMessageCallbackW(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, os::SENDASYNCPROC callback,
                                      std::uintptr_t data) {
  return SendWithCallback(hwnd, msg, wParam, lParam, callback, data, true);
}

bool SimDesktop::SendWithCallback(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, os::SENDASYNCPROC callback,
                                  std::uintptr_t data, bool wide) {
  if (OnSend) OnSend(hwnd, msg, wParam, lParam);
  Window* w = GetWindow(hwnd);
  if (w == nullptr) return false;
  wParam = CharAsReceived(*w, msg, wParam, wide);
  if (w->Process == kOwnProcess) {
    const LRESULT r = w->Proc != nullptr ? w->Proc->WindowMessage(hwnd, msg, wParam, lParam) : 0;
    if (callback != nullptr) callback(hwnd, msg, data, r);
    return true;
  }
  Process* p = FindProcess(w->Process);
  if (p == nullptr || !p->Running) return true;
  p->Waiting.push_back({hwnd, msg, wParam, lParam, callback, data});
  PumpWaiting(p->Id);
  return true;
}

void SimDesktop::PumpWaiting(DWORD pid) {
  Process* p = FindProcess(pid);
  if (p == nullptr) return;
  while (p->Running && !p->Waiting.empty() && !Busy(*p)) {
    const Process::WaitingMessage m = p->Waiting.front();
    p->Waiting.erase(p->Waiting.begin());
    if (GetWindow(m.Window) == nullptr) continue;  // gone with its window: no answer comes
    NavReceives(*p, m.Window, m.Msg, m.WParam, m.LParam, true);
    p = FindProcess(pid);
    if (p == nullptr || !p->Running) return;
    // The answer is in once the handler has returned, after a hang it began.
    const CallbackDue due{m.Window, m.Msg, m.Callback, m.Data};
    if (Busy(*p))
      At(p->BusyUntil, [this, due] { callbacksDue_.push_back(due); });
    else
      callbacksDue_.push_back(due);
  }
  if (p->Running && !p->Waiting.empty() && !p->PumpScheduled) {
    p->PumpScheduled = true;
    At(p->BusyUntil, [this, pid] {
      if (Process* q = FindProcess(pid)) q->PumpScheduled = false;
      PumpWaiting(pid);
    });
  }
}

void SimDesktop::RunCallbacks() {
  while (!callbacksDue_.empty()) {
    const CallbackDue due = callbacksDue_.front();
    callbacksDue_.erase(callbacksDue_.begin());
    if (due.Callback != nullptr) due.Callback(due.Window, due.Msg, due.Data, 0);
  }
}

bool SimDesktop::WaitForSentMessages(DWORD milliseconds, const std::function<bool()>& done) {
  RunCallbacks();
  if (done()) return true;
  RunUntil(now_ + milliseconds, [this, &done] {
    RunCallbacks();
    return done();
  });
  RunCallbacks();
  return done();
}

bool SimDesktop::PostMessageA(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (hwnd == 0) {
    queue_.push_back({0, msg, wParam, lParam});
    InputArrived();
    return true;
  }
  Window* w = GetWindow(hwnd);
  if (w == nullptr) return false;
  if (w->Process == kOwnProcess) {
    queue_.push_back({hwnd, msg, wParam, lParam});
    InputArrived();
    return true;
  }
  Process* p = FindProcess(w->Process);
  if (p == nullptr || !p->Running) return false;
  NavReceives(*p, hwnd, msg, wParam, lParam, false);
  return true;
}

os::UINT_PTR SimDesktop::SetTimer(HWND hwnd, os::UINT_PTR id, UINT elapse) {
  if (!Own(hwnd)) return 0;
  const Timer timer{hwnd, id, elapse, now_ + std::max<UINT>(elapse, 1)};
  auto it = TimerPlace(timers_, hwnd, id);
  if (it != timers_.end() && it->Window == hwnd && it->Id == id)
    *it = timer;
  else
    timers_.insert(it, timer);
  return id;
}

bool SimDesktop::KillTimer(HWND hwnd, os::UINT_PTR id) {
  auto it = TimerPlace(timers_, hwnd, id);
  if (it == timers_.end() || it->Window != hwnd || it->Id != id) return false;
  timers_.erase(it);
  return true;
}

void SimDesktop::MarkDirty(Window& w) {
  w.InvalidateAll();
  anyDirty_ = true;
  InputArrived();
}

void SimDesktop::PaintDirty() {
  // Every peek at an empty queue comes here; most find nothing to paint.
  if (!anyDirty_) return;
  anyDirty_ = false;
  for (auto& [h, w] : windows_) {
    if (os::IsRectEmpty(w.Dirty) || w.Proc == nullptr) continue;
    RECT client{};
    GetClientRect(h, &client);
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

void SimDesktop::Broadcast(UINT msg, WPARAM wParam, LPARAM lParam) {
  for (const Window* w : z_)
    if (w->Process == kOwnProcess) sent_.push_back({w->Handle, msg, wParam, lParam});
  // A message sent to the thread wakes its wait, as any input does.
  InputArrived();
}

bool SimDesktop::NextMessage(os::MSG* msg, bool remove) {
  RunCallbacks();
  // Messages sent from other threads are handled inside the retrieval, whatever it then returns.
  while (!sent_.empty()) {
    const os::MSG m = sent_.front();
    sent_.erase(sent_.begin());
    DispatchMessageA(&m);
  }
  lookSerial_ = inputSerial_;
  lookTime_ = now_;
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
    if (t.Due <= now_ && (due == nullptr || t.Due < due->Due)) due = &t;
  if (due == nullptr) return false;
  *msg = {due->Window, os::WM_TIMER, due->Id, 0};
  if (remove) due->Due = now_ + std::max<UINT>(due->Interval, 1);
  return true;
}

bool SimDesktop::InputThere(bool onlyNew) const {
  if ((!queue_.empty() || !sent_.empty() || quitPosted_ || anyDirty_) && (!onlyNew || inputSerial_ != lookSerial_))
    return true;
  for (const Timer& t : timers_)
    if (t.Due <= now_ && (!onlyNew || t.Due > lookTime_)) return true;
  return false;
}

std::vector<UINT> SimDesktop::TimerIntervals() const {
  std::vector<UINT> intervals;
  for (const Timer& t : timers_) intervals.push_back(t.Interval);
  return intervals;
}

// Every kind of input is one kind here: a wake mask of any bits waits for all of it.
DWORD SimDesktop::MsgWaitForMultipleObjectsEx(DWORD count, const HANDLE* handles, DWORD milliseconds, DWORD wakeMask,
                                              DWORD flags) {
  ++waits_;
  for (DWORD i = 0; i < count; ++i)
    if (handles_.count(handles[i]) == 0) return os::WAIT_FAILED;
  if (count > 0 && waitFails_) return os::WAIT_FAILED;
  // A process handle is signalled once the process has ended.
  auto signalled = [this](HANDLE h) {
    const Process* p = FindProcess(handles_.at(h));
    return p == nullptr || !p->Running;
  };
  const bool onlyNew = (flags & os::MWMO_INPUTAVAILABLE) == 0;
  const std::uint64_t until = milliseconds == os::INFINITE ? UINT64_MAX : now_ + milliseconds;
  for (;;) {
    if (count > 0) {
      if ((flags & os::MWMO_WAITALL) != 0) {
        if (std::all_of(handles, handles + count, signalled)) {
          ++waitsSignalled_;
          return os::WAIT_OBJECT_0;
        }
      } else {
        for (DWORD i = 0; i < count; ++i) {
          if (signalled(handles[i])) {
            ++waitsSignalled_;
            return os::WAIT_OBJECT_0 + i;
          }
        }
      }
    }
    if (wakeMask != 0 && InputThere(onlyNew)) return os::WAIT_OBJECT_0 + count;
    if (now_ >= until) return os::WAIT_TIMEOUT;
    if (!WaitForSomething(until)) {
      // The desktop expired: the loop gets its quit, as from GetMessageA.
      quitPosted_ = true;
      InputArrived();
      return os::WAIT_OBJECT_0 + count;
    }
  }
}

int SimDesktop::GetMessageA(os::MSG* msg) {
  ++getMessageCalls_;
  if (failGetMessage_ > 0 && !expired_) {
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

bool SimDesktop::PeekMessageA(os::MSG* msg, bool remove) {
  if (remove) {
    ++getMessageCalls_;
    // A failed retrieval takes nothing, but it was a look: what is there is no longer new.
    if (failGetMessage_ > 0 && !expired_) {
      --failGetMessage_;
      lookSerial_ = inputSerial_;
      lookTime_ = now_;
      return false;
    }
  }
  return NextMessage(msg, remove);
}

LRESULT SimDesktop::DispatchMessageA(const os::MSG* msg) {
  Window* w = GetWindow(msg->hwnd);
  if (w == nullptr || w->Proc == nullptr) return 0;
  return w->Proc->WindowMessage(msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

void SimDesktop::PostQuitMessage(int) {
  quitPosted_ = true;
  InputArrived();
}

// ---- Boxes ----

void SimDesktop::ConfirmBox() {
  if (openBox_ >= 0) boxConfirmed_ = true;
}

int SimDesktop::MessageBoxA(HWND, const char* text, const char* caption, UINT type) {
  Box box;
  box.Caption = caption != nullptr ? caption : "Error";
  box.Text = text != nullptr ? text : "";
  box.Type = type;
  box.Shown = now_;
  boxes_.push_back(box);
  int index = static_cast<int>(boxes_.size()) - 1;
  int outer = openBox_;
  bool outerConfirmed = boxConfirmed_;
  openBox_ = index;
  boxConfirmed_ = false;
  // An exception that a handler lets out of the box's loop (the failure exit) closes the box on
  // its way; the box under it is on top again.
  struct Unwind {
    SimDesktop& d;
    std::size_t index;
    int outer;
    bool outerConfirmed;
    int exceptions = std::uncaught_exceptions();
    ~Unwind() {
      if (std::uncaught_exceptions() <= exceptions) return;
      d.boxes_[index].Closed = d.now_;
      d.boxes_[index].Abandoned = true;
      d.openBox_ = outer;
      d.boxConfirmed_ = outerConfirmed;
    }
  } unwind{*this, static_cast<std::size_t>(index), outer, outerConfirmed};
  bool byItself = false;
  if (quitTaken_ || expired_) {
    // The box's loop takes the pending quit after handling one message.
    os::MSG msg;
    if (!expired_ && NextMessage(&msg, true) && msg.message != os::WM_QUIT) DispatchMessageA(&msg);
    byItself = true;
  } else {
    // The user confirms the box once its time has come and it is on top: a box shown above it
    // meanwhile delays that.
    std::optional<std::uint64_t> confirmAt;
    if (boxDelay_) {
      confirmAt = now_ + *boxDelay_;
      boxes_.back().ConfirmAt = confirmAt;
      At(*confirmAt, [] {});
    }
    while (!boxConfirmed_ && !(confirmAt && now_ >= *confirmAt)) {
      os::MSG msg;
      if (NextMessage(&msg, true)) {
        if (msg.message == os::WM_QUIT) {
          // A dialog's loop ends on a quit and leaves it for the loop outside.
          PostQuitMessage(static_cast<int>(msg.wParam));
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
  boxes_[static_cast<std::size_t>(index)].Closed = now_;
  boxes_[static_cast<std::size_t>(index)].ClosedByItself = byItself;
  openBox_ = outer;
  boxConfirmed_ = outerConfirmed;
  return os::IDOK;
}

}  // namespace sim
