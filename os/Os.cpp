#include "Os.h"

#include <cstdio>
#include <cstdlib>

namespace os {

namespace {
Backend* current = nullptr;
}

void SetBackend(Backend* backend) { current = backend; }

Backend& Api() {
  if (current == nullptr) {
    std::fputs("velto: no OS backend set\n", stderr);
    std::abort();
  }
  return *current;
}

}  // namespace os
