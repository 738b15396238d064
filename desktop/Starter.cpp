#include "desktop/Starter.h"

#include "os/desktop/DesktopApi.h"
#include "gui/Forms.h"
#include "os/Unicode.h"

namespace gui {

namespace {

const char16_t* Verb(TLMDStartOperation op) {
  switch (op) {
    case TLMDStartOperation::smPrint: return u"print";
    case TLMDStartOperation::smExplore: return u"explore";
    case TLMDStartOperation::smEdit: return u"edit";
    case TLMDStartOperation::smOpen: break;
  }
  return u"open";
}

bool IsShellError(std::intptr_t code) {
  return code == 2 || code == 3 || code == 5 || code == 8 || (code >= 26 && code <= 32);
}

}  // namespace

TLMDStarter::TLMDStarter(TComponent* owner) : TComponent(owner) {}

TLMDStarter::~TLMDStarter() { CloseProcess(); }

void TLMDStarter::CloseProcess() {
  // No wait on a handle that is closed.
  if (FWaiting && Application != nullptr) Application->StopWatching(FProcess);
  FWaiting = false;
  if (FProcess != 0) os::Desktop().CloseHandle(FProcess);
  FProcess = 0;
  FAdopted = false;
  FRunning = nullptr;
  FGoneLooks = 0;
  if (FWatch != nullptr) FWatch->SetEnabled(false);
}

void TLMDStarter::Execute() {
  CloseProcess();
  // The texts are UTF-8; the shell takes them wide, so a folder in any script launches.
  const std::u16string command = os::Utf16Of(FCommand);
  const std::u16string parameters = os::Utf16Of(FParameters);
  const std::u16string folder = os::Utf16Of(FDefaultDir);
  os::SHELLEXECUTEINFOW info;
  info.cbSize = os::SHELLEXECUTEINFO_SIZE;
  info.fMask = os::SEE_MASK_NOCLOSEPROCESS;
  info.hwnd = (Application != nullptr && Application->MainForm() != nullptr) ? Application->MainForm()->Handle() : 0;
  info.lpVerb = Verb(FStartOperation);
  info.lpFile = command.c_str();
  info.lpParameters = parameters.c_str();
  info.lpDirectory = folder.c_str();
  info.nShow = static_cast<int>(FStartOption);
  os::Desktop().ShellExecuteExW(&info);
  FProcess = info.hProcess;
  if (IsShellError(info.hInstApp)) {
    FLastError = static_cast<int>(info.hInstApp);
    if (FProcess != 0) os::Desktop().CloseHandle(FProcess);
    FProcess = 0;
    if (auto handler = OnError) handler(this);
    return;
  }
  FLastError = 0;
  if (OnFinished) StartWatch();
}

bool TLMDStarter::Adopt(os::DWORD processId, std::function<bool()> running) {
  CloseProcess();
  FProcess = os::Desktop().OpenProcess(os::PROCESS_QUERY_INFORMATION | os::SYNCHRONIZE, false, processId);
  if (FProcess == 0) {
    // Its end is reported all the same: what can still be seen of it is watched.
    if (running) {
      FAdopted = true;
      FRunning = std::move(running);
      StartPolling();
    }
    return false;
  }
  FAdopted = true;
  StartWatch();
  return true;
}

// A wait on the process in the message loop costs nothing until the process ends; a timer woke
// the program twice a second. Without a process to wait on, the timer's first look reports the end.
void TLMDStarter::StartWatch() {
  if (Application == nullptr || FProcess == 0) {
    StartPolling();
    return;
  }
  FWaiting = true;
  Application->WatchHandle(FProcess, [this](bool signalled) { Ended(signalled); });
}

void TLMDStarter::Ended(bool signalled) {
  FWaiting = false;
  os::DWORD code = 0;
  if (!signalled && os::Desktop().GetExitCodeProcess(FProcess, &code) && code == os::STILL_ACTIVE) {
    // The wait was refused, not the process gone: it is looked at every 500 ms instead.
    StartPolling();
    return;
  }
  CloseProcess();
  if (auto handler = OnFinished) handler(this);
}

void TLMDStarter::StartPolling() {
  if (FWatch == nullptr) {
    FWatch = Make<TTimer>(this);
    FWatch->SetEnabled(false);
    FWatch->SetInterval(500);
    FWatch->SetOnTimer([this](TObject* sender) { WatchTimer(sender); });
  }
  FWatch->SetEnabled(true);
}

void TLMDStarter::WatchTimer(TObject*) {
  if (FRunning) {
    // A window made again in the moment of a look is no end.
    if (FRunning()) {
      FGoneLooks = 0;
      return;
    }
    if (++FGoneLooks < 2) return;
  } else {
    os::DWORD code = 0;
    if (FProcess != 0 && os::Desktop().GetExitCodeProcess(FProcess, &code) && code == os::STILL_ACTIVE) return;
  }
  // Ended, or no longer readable: report once.
  CloseProcess();
  if (auto handler = OnFinished) handler(this);
}

void TLMDStarter::Terminate() {
  if (FProcess != 0 && !FAdopted) os::Desktop().TerminateProcess(FProcess, 1);
}

}  // namespace gui
