#include "gui/Forms.h"

#include <algorithm>

#include "gui/ExtCtrls.h"
#include "rtl/Rtl.h"

namespace gui {

TApplication* Application = nullptr;

// ---- TForm ----

TForm::TForm(TComponent* owner) : TWinControl(owner) {
  FVisible = false;
  FWidth = 320;
  FHeight = 240;
}

TForm::~TForm() {
  if (FHandle != 0) os::Gui().DestroyWindow(FHandle);
  FHandle = 0;
}

int TForm::ClientWidth() const { return rtl::Sub(Width(), rtl::Mul(2, FBorderWidth)); }
int TForm::ClientHeight() const { return rtl::Sub(Height(), rtl::Mul(2, FBorderWidth)); }

void TForm::SetClientWidth(int v) { SetBounds(Left(), Top(), rtl::Add(v, rtl::Mul(2, FBorderWidth)), Height()); }
void TForm::SetClientHeight(int v) { SetBounds(Left(), Top(), Width(), rtl::Add(v, rtl::Mul(2, FBorderWidth))); }

void TForm::SetClientBounds(int left, int top, int clientWidth, int clientHeight) {
  const int frame = rtl::Mul(2, FBorderWidth);
  SetBounds(left, top, rtl::Add(clientWidth, frame), rtl::Add(clientHeight, frame));
}

void TForm::Reposition() {
  if (FHandle != 0) os::Gui().MoveWindow(FHandle, Left(), Top(), Width(), Height(), true);
}

void TForm::SetBounds(int left, int top, int width, int height) {
  bool changed = left != Left() || top != Top() || width != Width() || height != Height();
  TWinControl::SetBounds(left, top, width, height);
  if (changed && FHandle != 0) os::Gui().MoveWindow(FHandle, left, top, width, height, true);
}

void TForm::SetVisible(bool visible) {
  if (visible == FVisible) return;
  FVisible = visible;
  if (FHandle != 0) os::Gui().ShowWindow(FHandle, visible ? os::SW_SHOWNORMAL : os::SW_HIDE);
}

void TForm::SetActivateOnClick(bool v) {
  if (v == FActivateOnClick) return;
  FActivateOnClick = v;
  if (FHandle != 0) os::Gui().SetWindowNoActivate(FHandle, !v);
}

void TForm::SetCaption(const std::string& caption) { FCaption = caption; }

void TForm::RestoreTopMost() {
  if (FHandle == 0 || FFormStyle != TFormStyle::fsStayOnTop) return;
  os::Gui().SetWindowPos(FHandle, os::HWND_TOPMOST, 0, 0, 0, 0, os::SWP_NOMOVE | os::SWP_NOSIZE | os::SWP_NOACTIVATE);
}

void TForm::Close() {
  if (Application != nullptr && Application->MainForm() == this)
    Application->Terminate();
  else
    Hide();
}

void TForm::AfterConstruction() {
  os::WindowParams p;
  p.ClassName = FWindowClassName;
  p.Title = Caption();
  p.Bounds = {Left(), Top(), rtl::Add(Left(), Width()), rtl::Add(Top(), Height())};
  p.BorderWidth = FBorderStyle == TFormBorderStyle::bsNone ? FBorderWidth : FBorderWidth + 1;
  p.Visible = false;
  p.TopMost = FFormStyle == TFormStyle::fsStayOnTop;
  p.Layered = FAlphaBlend || FTransparentColor;
  p.Alpha = FAlphaBlend ? FAlphaBlendValue : 255;
  p.ColorKey = FTransparentColor;
  p.KeyColor = ColorToRGB(FTransparentColorValue);
  p.AppWindow = true;
  p.NoActivate = !FActivateOnClick;
  p.NoMinimize = !FMinimizable;
  p.NoMove = !FMovable;
  p.TouchGestures = FTouchGestures;
  FHandle = os::Gui().CreateWindowA(p, this);
  try {
    if (auto handler = OnCreate) handler(this);
  } catch (...) {
    if (Application != nullptr) Application->HandleException(this);
  }
  if (FVisible) os::Gui().ShowWindow(FHandle, os::SW_SHOWNORMAL);
}

void TForm::BeforeDestruction() {
  if (FDestroyed) return;
  FDestroyed = true;
  Hide();
  try {
    if (auto handler = OnDestroy) handler(this);
  } catch (const EHalt&) {
    // The exit processing is under way already: the halt only ends this handler.
  } catch (...) {
    if (Application != nullptr) Application->HandleException(this);
  }
}

// The form's controls are placed in its client coordinates, which is what the window takes.
// Building a key set asks for the same few places hundreds of times before the paint comes.
void TForm::RequestRepaint(const os::RECT* r) {
  if (HoldsRequest() || FHandle == 0) return;
  constexpr os::RECT kAll{INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX};
  const os::RECT& asked = FRepaintAsked;
  const os::RECT& want = r != nullptr ? *r : kAll;
  if (!os::IsRectEmpty(asked) && want.Left >= asked.Left && want.Top >= asked.Top && want.Right <= asked.Right &&
      want.Bottom <= asked.Bottom)
    return;
  FRepaintAsked = os::UnionRect(asked, want);
  os::Gui().InvalidateRect(FHandle, r);
}

void TForm::Notification(TComponent* component, TOperation operation) {
  TWinControl::Notification(component, operation);
  if (operation == TOperation::opRemove && component == FCapture) FCapture = nullptr;
}

void TForm::SetCapture(TControl* control) {
  if (FCapture == control) return;
  if (FCapture != nullptr) RemoveFreeNotification(FCapture);
  FCapture = control;
  if (FCapture != nullptr) FreeNotification(FCapture);
}

void TForm::DispatchMouse(os::UINT msg, int x, int y) {
  TControl* target = FCapture;
  if (msg == os::WM_LBUTTONDOWN) {
    // A press whose release never came (it ended outside every window of ours) ends now.
    if (TControl* stale = FCapture) {
      SetCapture(nullptr);
      stale->MouseUp(-1, -1);
    }
    target = ControlAtPos(x, y, false);
    SetCapture(target);
  }
  if (target == nullptr) return;
  int ox = 0, oy = 0;
  target->WindowOrigin(ox, oy);
  int lx = rtl::SatSub(x, ox), ly = rtl::SatSub(y, oy);
  switch (msg) {
    case os::WM_LBUTTONDOWN: target->MouseDown(lx, ly); break;
    case os::WM_MOUSEMOVE: target->MouseMove(lx, ly); break;
    case os::WM_LBUTTONUP:
      SetCapture(nullptr);
      target->MouseUp(lx, ly);
      break;
    default: break;
  }
}

namespace {

// What can have moved other windows or taken stay-on-top windows' place from them.
bool DesktopChanged(os::UINT msg, os::WPARAM wParam) {
  switch (msg) {
    case os::WM_DISPLAYCHANGE: return true;
    case os::WM_POWERBROADCAST: return wParam == os::PBT_APMRESUMEAUTOMATIC || wParam == os::PBT_APMRESUMESUSPEND;
    // Not any setting: the foreground correction itself announces the lock timeout's changes.
    case os::WM_SETTINGCHANGE: return wParam == os::SPI_SETWORKAREA;
    default: return false;
  }
}

}  // namespace

os::LRESULT TForm::WindowMessage(os::HWND, os::UINT msg, os::WPARAM wParam, os::LPARAM lParam) {
  THandlerScope scope;
  try {
    if (DesktopChanged(msg, wParam)) {
      if (auto handler = OnDesktopChange) handler(this);
      return 0;
    }
    switch (msg) {
      case os::WM_DPICHANGED:
        // The window's place and size are the handler's to decide, not the system's suggestion.
        if (auto handler = OnDpiChange) handler(this);
        return 0;
      case os::WM_CLOSE: Close(); break;
      case os::WM_LBUTTONDOWN:
      case os::WM_MOUSEMOVE:
      case os::WM_LBUTTONUP: DispatchMouse(msg, os::MouseX(lParam), os::MouseY(lParam)); break;
      case os::WM_CAPTURECHANGED:
        // Bringing the navigation windows back in front can take the capture away in the middle
        // of a tap; the release still reaches us, under the finger, and completes the press.
        break;
      case os::WM_KEYDOWN:
        if (auto handler = OnKeyDown) {
          auto key = static_cast<std::uint16_t>(wParam);
          handler(this, key, TShiftState{});
        }
        break;
      default: break;
    }
  } catch (const std::exception& e) {
    if (Application != nullptr) Application->HandleException(this, e);
  } catch (...) {
    if (Application != nullptr) Application->HandleException(this);
  }
  return 0;
}

void TForm::WindowPaint(os::Canvas& canvas) {
  // The paint covers at least what was asked (the system adds its own requests).
  FRepaintAsked = {};
  TWinControl::Paint(canvas, 0, 0);
}

bool TForm::WindowHitTest(int x, int y) { return HitSolid(x, y); }

// ---- TApplication ----

TApplication::TApplication() : TComponent(nullptr) { Application = this; }

TApplication::~TApplication() {
  // The forms go while the application object is still whole: their destroy handlers use it.
  DestroyComponents();
  if (Application == this) Application = nullptr;
}

bool TApplication::Dispatch(const os::MSG& msg) {
  os::Gui().TranslateMessage(&msg);
  os::Gui().DispatchMessageA(&msg);
  return true;
}

void TApplication::Run() {
  while (!FTerminated) {
    try {
      HandleMessage();
    } catch (const std::exception& e) {
      HandleException(this, e);
    } catch (...) {
      HandleException(this);  // passes the failure exit on to the program entry
    }
  }
}

namespace {

// The longest pause between two tries of a retrieval that keeps failing.
constexpr os::DWORD kLongestPause = 100;

}  // namespace

void TApplication::HandleMessage() {
  os::MSG msg;
  // With handles watched the loop waits for them too, and a signalled one is what it handles. The
  // queue is looked into only when the wait says there is something: an empty look costs more
  // than the wait.
  os::DWORD flags = os::MWMO_INPUTAVAILABLE;
  os::DWORD timeout = os::INFINITE;
  while (!FWatches.empty()) {
    std::vector<os::HANDLE>& handles = WatchedHandles();
    const auto n = static_cast<os::DWORD>(handles.size());
    const os::DWORD r = os::Gui().MsgWaitForMultipleObjectsEx(n, handles.data(), timeout, os::QS_ALLINPUT, flags);
    if (r == os::WAIT_TIMEOUT) {
      // Nothing new since a look that found nothing: look again at whatever is there. A look that
      // fails (a message too large to take) finds nothing too; each pause is longer than the last,
      // so a failure that repeats does not spin.
      flags = os::MWMO_INPUTAVAILABLE;
      timeout = os::INFINITE;
      FRetrievalPause = std::min<os::DWORD>(FRetrievalPause * 2, kLongestPause);
      continue;
    }
    if (r != os::WAIT_OBJECT_0 + n) {
      if (Signalled(r, handles)) return;
      continue;
    }
    if (os::Gui().PeekMessageA(&msg, true)) {
      FRetrievalPause = 1;
      if (msg.message == os::WM_QUIT)
        FTerminated = true;
      else
        Dispatch(msg);
      return;
    }
    // What woke the wait was no message of ours (one sent from elsewhere, handled by the look), or
    // the look failed: from now on only new input counts, for a short while.
    flags = 0;
    timeout = FRetrievalPause;
  }
  const int got = os::Gui().GetMessageA(&msg);
  if (got == 0) {
    FTerminated = true;
    return;
  }
  if (got < 0) {
    // Only the quit ends the loop. A retrieval that keeps failing is retried after a pause that
    // doubles each time, up to a tenth of a second, so the loop does not spin on it.
    os::Gui().Sleep(FRetrievalPause);
    FRetrievalPause = std::min<os::DWORD>(FRetrievalPause * 2, kLongestPause);
    return;
  }
  FRetrievalPause = 1;
  Dispatch(msg);
}

void TApplication::ProcessMessages() {
  os::MSG msg;
  do {
    while (os::Gui().PeekMessageA(&msg, true)) {
      if (msg.message == os::WM_QUIT) {
        FTerminated = true;
        continue;
      }
      Dispatch(msg);
    }
    // What a watcher posts (the main form's close) is pending too.
  } while (PollWatches());
}

void TApplication::WatchHandle(os::HANDLE handle, std::function<void(bool)> watcher) {
  StopWatching(handle);
  FWatches.push_back({handle, std::move(watcher)});
  if (FBoxes > 0) WatchDuringBox(true);
}

void TApplication::StopWatching(os::HANDLE handle) {
  std::erase_if(FWatches, [handle](const TWatch& w) { return w.Handle == handle; });
}

bool TApplication::PollWatches() {
  if (FWatches.empty()) return false;
  std::vector<os::HANDLE>& handles = WatchedHandles();
  // The handles alone, without waiting.
  const os::DWORD r =
      os::Gui().MsgWaitForMultipleObjectsEx(static_cast<os::DWORD>(handles.size()), handles.data(), 0, 0, 0);
  return Signalled(r, handles);
}

// Kept from wait to wait: the loop waits ten times a second, and a list made each time was an
// allocation each time.
std::vector<os::HANDLE>& TApplication::WatchedHandles() {
  FWatchedHandles.clear();
  for (const TWatch& w : FWatches) FWatchedHandles.push_back(w.Handle);
  return FWatchedHandles;
}

bool TApplication::Signalled(os::DWORD result, const std::vector<os::HANDLE>& handles) {
  std::vector<TWatch> ended;
  if (result == os::WAIT_FAILED) {
    ended = std::move(FWatches);
    FWatches.clear();
  } else if (result - os::WAIT_OBJECT_0 < handles.size()) {
    // Found by handle: the wait may have run a window of ours, which may have changed the watches.
    const os::HANDLE h = handles[result - os::WAIT_OBJECT_0];
    auto it = std::find_if(FWatches.begin(), FWatches.end(), [h](const TWatch& w) { return w.Handle == h; });
    if (it == FWatches.end()) return false;
    ended.push_back(std::move(*it));
    FWatches.erase(it);
  }
  // Run as a timer's handler runs: a fault goes to the exception box and the loop goes on.
  for (TWatch& w : ended) {
    THandlerScope scope;
    try {
      w.Watcher(result != os::WAIT_FAILED);
    } catch (const std::exception& e) {
      HandleException(this, e);
    } catch (...) {
      HandleException(this);
    }
  }
  return !ended.empty();
}

// A box's own loop waits for messages only: the watched handles are looked at by a timer then.
void TApplication::WatchDuringBox(bool boxUp) {
  if (!boxUp || FWatches.empty()) {
    if (FBoxWatch != nullptr) FBoxWatch->SetEnabled(false);
    return;
  }
  if (FBoxWatch == nullptr) {
    FBoxWatch = std::make_unique<TTimer>(nullptr);
    FBoxWatch->SetInterval(500);
    FBoxWatch->SetOnTimer([this](TObject*) {
      PollWatches();
      if (FWatches.empty()) FBoxWatch->SetEnabled(false);
    });
  }
  FBoxWatch->SetEnabled(true);
}

void TApplication::Terminate() { os::Gui().PostQuitMessage(0); }

void TApplication::Halt() { throw EHalt{}; }

int TApplication::MessageBox(const std::string& text, os::UINT flags) {
  struct Up {
    TApplication& app;
    explicit Up(TApplication& a) : app(a) {
      if (++app.FBoxes == 1) app.WatchDuringBox(true);
    }
    ~Up() {
      if (--app.FBoxes == 0) app.WatchDuringBox(false);
    }
    Up(const Up&) = delete;
    Up& operator=(const Up&) = delete;
  } up(*this);
  return os::Gui().MessageBoxA(0, text.c_str(), FTitle.c_str(), flags | os::MB_TASKMODAL);
}

void TApplication::HandleException(TObject* sender) {
  try {
    throw;
  } catch (const EHalt&) {
    throw;
  } catch (const std::exception& e) {
    HandleException(sender, e);
  } catch (...) {
  }
}

void TApplication::HandleException(TObject* sender, const std::exception& e) {
  if (FShowingException) return;
  FShowingException = true;
  try {
    if (auto handler = OnException)
      handler(sender, e);
    else
      ShowException(e);
  } catch (const EHalt&) {
    FShowingException = false;
    throw;
  } catch (...) {
    // A fault while reporting a fault is dropped: the loop must go on.
  }
  FShowingException = false;
}

void TApplication::ShowException(const std::exception& e) { MessageBox(e.what(), os::MB_OK | os::MB_ICONSTOP); }

}  // namespace gui
