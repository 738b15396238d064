// The application object: the message loop and its waits, the process handles it watches, the
// boxes, and the failure exit.
#include "gui/Forms.h"

#include <algorithm>

#include "gui/ExtCtrls.h"

namespace gui {

TApplication* Application = nullptr;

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
