// The process starter: launches a program through the shell, watches for its end and can
// terminate it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "gui/Classes.h"
#include "gui/ExtCtrls.h"
#include "os/Os.h"

namespace gui {

// The show state of the started program's window; the ordinal is the ShowWindow command.
enum class TLMDStartOption : std::uint8_t {
  soSW_HIDE,
  soSW_SHOWNORMAL,
  soSW_SHOWMINIMIZED,
  soSW_SHOWMAXIMIZED,
  soSW_SHOWNOACTIVATE,
  soSW_SHOW,
  soSW_MINIMIZE,
  soSW_SHOWMINNOACTIVE,
  soSW_SHOWNA,
  soSW_RESTORE,
  soSW_SHOWDEFAULT
};

enum class TLMDStartOperation : std::uint8_t { smOpen, smPrint, smExplore, smEdit };

class TLMDStarter : public TComponent {
 public:
  explicit TLMDStarter(TComponent* owner);
  ~TLMDStarter() override;

  const std::string& Command() const { return FCommand; }
  void SetCommand(std::string v) { FCommand = std::move(v); }
  const std::string& DefaultDir() const { return FDefaultDir; }
  void SetDefaultDir(std::string v) { FDefaultDir = std::move(v); }
  const std::string& Parameters() const { return FParameters; }
  void SetParameters(std::string v) { FParameters = std::move(v); }
  TLMDStartOption StartOption() const { return FStartOption; }
  void SetStartOption(TLMDStartOption v) { FStartOption = v; }
  TLMDStartOperation StartOperation() const { return FStartOperation; }
  void SetStartOperation(TLMDStartOperation v) { FStartOperation = v; }

  // The shell's error code of the last launch, 0 when it succeeded.
  int LastError() const { return FLastError; }

  // Raised once, on the GUI thread, after the watched process ended: as soon as the message loop
  // or a look into the queue sees it (the application waits on the process), within 500 ms while
  // a message box is up, and every 500 ms at most where the system cannot wait on the process.
  TNotifyEvent OnFinished;
  TNotifyEvent OnError;

  // Starts Command in DefaultDir; does not wait for it.
  void Execute();
  // Watches a process that is already running for its end, as if it had been launched here;
  // Terminate never reaches it. False when it cannot be opened (the system refuses: another
  // user's, or one of higher rights): then, given `running`, that says whether it still runs,
  // looked at every 500 ms, and gone at two looks in a row is its end, reported as any other.
  bool Adopt(os::DWORD processId, std::function<bool()> running = {});
  // Whether a process is watched through its handle and its end not yet reported; one watched
  // by `running` alone is not, for nothing can wait on it.
  bool Watching() const { return FWaiting || (FWatch != nullptr && FWatch->Enabled() && !FRunning); }
  // Ends the launched process with exit code 1. It has no effect without one, and on an adopted
  // process: the user started that one, and killing it could lose what it is still saving.
  void Terminate();

 private:
  void CloseProcess();
  void StartWatch();
  void StartPolling();
  void Ended(bool signalled);
  void WatchTimer(TObject* sender);

  std::string FCommand;
  std::string FDefaultDir;
  std::string FParameters;
  TLMDStartOption FStartOption = TLMDStartOption::soSW_SHOWNORMAL;
  TLMDStartOperation FStartOperation = TLMDStartOperation::smOpen;
  int FLastError = 0;
  os::HANDLE FProcess = 0;
  bool FAdopted = false;  // FProcess was not launched here
  bool FWaiting = false;  // the application waits on FProcess for us
  TTimer* FWatch = nullptr;  // polls FProcess where it cannot be waited on, or FRunning
  std::function<bool()> FRunning;  // an adopted process that could not be opened still runs
  int FGoneLooks = 0;  // looks in a row at which FRunning said no
};

}  // namespace gui
