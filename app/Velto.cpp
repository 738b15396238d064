#include "app/Velto.h"

#include <memory>

#include "os/desktop/DesktopApi.h"
#include "gui/Forms.h"
#include "app/Velto_U1.h"

namespace {

// Taken by the overlay that runs in this user session, for as long as it runs.
constexpr const char* kInstanceName = "Local\\velto.overlay";

// A second overlay would launch a second navigation program or move the one that runs and send it
// a second Escape; the user who started velto again only wants to see the one there is.
void BringRunningOverlayForward() {
  const os::HWND overlay = os::Desktop().FindWindowW(u"TfrmVelto", u"Garmin velto app");
  // Not made yet: it is still starting, and shows in front by itself.
  if (overlay == 0) return;
  // Hidden by another program, it would be raised unseen: shown first, in whatever state it is.
  if (!os::Desktop().IsWindowVisible(overlay)) os::Desktop().ShowWindow(overlay, os::SW_SHOWNA);
  if (os::Desktop().IsIconic(overlay)) os::Desktop().ShowWindow(overlay, os::SW_RESTORE);
  os::Desktop().BringWindowToTop(overlay);
  os::Desktop().SetForegroundWindow(overlay);
}

}  // namespace

int VeltoMain() {
  ReadWindowsVersion();
  const os::HANDLE instance = os::Desktop().CreateMutexA(nullptr, false, kInstanceName);
  const os::DWORD error = os::Desktop().GetLastError();
  // Access denied: the name is held under rights that give us no handle, which also means it is held.
  if ((instance != 0 && error == os::ERROR_ALREADY_EXISTS) || (instance == 0 && error == os::ERROR_ACCESS_DENIED)) {
    if (instance != 0) os::Desktop().CloseHandle(instance);
    BringRunningOverlayForward();
    return 0;
  }
  auto application = std::make_unique<gui::TApplication>();
  gui::Application->Initialize();
  gui::Application->SetTitle("Garmin velto app");
  try {
    gui::Application->CreateForm(frmVelto);
    gui::Application->Run();
  } catch (const gui::EHalt&) {
    // The failure exit, from wherever it was raised: straight on to the exit processing.
  }
  // The exit processing: the application's forms go, and with them their destroy handlers run.
  application.reset();
  // Only now: a start during the shutdown's wait must not take the navigation program that is ending.
  if (instance != 0) os::Desktop().CloseHandle(instance);
  return 0;
}
