// The program entry on Windows: the real platform under the portable program.
#include "app/Velto.h"
#include "win32/Win32Backend.h"
#include "win32/WinApi.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  // The program takes no command-line arguments.
  win32::Win32Backend backend;
  os::SetBackend(&backend, &backend);
  int code = VeltoMain();
  os::SetBackend(nullptr, nullptr);
  return code;
}
