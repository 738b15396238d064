#include "Os.h"

#include <cstdio>
#include <cstdlib>

#include "DesktopApi.h"
#include "GuiApi.h"

namespace os {

namespace {

GuiApi* gui = nullptr;
DesktopApi* desktop = nullptr;

template <typename Api>
Api& InForce(Api* api, const char* what) {
  if (api == nullptr) {
    std::fprintf(stderr, "velto: no %s backend set\n", what);
    std::abort();
  }
  return *api;
}

}  // namespace

void SetBackend(GuiApi* guiApi, DesktopApi* desktopApi) {
  gui = guiApi;
  desktop = desktopApi;
}

GuiApi& Gui() { return InForce(gui, "GUI"); }

DesktopApi& Desktop() { return InForce(desktop, "desktop"); }

}  // namespace os
