#include "Velto.h"

#include <memory>

#include "Forms.h"
#include "Velto_U1.h"

int VeltoMain() {
  ReadWindowsVersion();
  auto application = std::make_unique<gui::TApplication>();
  gui::Application->Initialize();
  gui::Application->SetTitle("Garmin velto app");
  gui::Application->CreateForm(frmVelto);
  gui::Application->Run();
  // The exit processing: the application's forms go, and with them their destroy handlers run.
  application.reset();
  return 0;
}
