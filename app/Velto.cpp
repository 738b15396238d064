#include "Velto.h"

#include <memory>

#include "Forms.h"
#include "Velto_U1.h"

int VeltoMain() {
  ReadWindowsVersion();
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
  return 0;
}
