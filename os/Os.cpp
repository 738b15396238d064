/*
 * Stores the backend pointers that SetBackend fills, and aborts with a message when an unset one
 * is used.
 */
#include "os/Os.h"

#include <cstdio>
#include <cstdlib>

#include "os/GuiApi.h"

namespace os {

namespace backend {

GuiApi* gui = nullptr;
DesktopApi* desktop = nullptr;

// Must not return, because Gui() dereferences the null pointer straight after this call.
void Unset(const char* what) {
  std::fprintf(stderr, "velto: no %s backend set\n", what);
  std::abort();
}

}  // namespace backend

void SetBackend(GuiApi* guiApi, DesktopApi* desktopApi) {
  backend::gui = guiApi;
  backend::desktop = desktopApi;
}

}  // namespace os
