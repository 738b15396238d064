// Key messages as a test log names them: "down q", "char q", "up q", "down Esc", so that an
// expected log reads as the keys typed and a failure shows which key went wrong.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "os/Os.h"

namespace velto_test {

// A code the overlay types: the character itself where it is printable, else the key's name.
inline std::string CodeName(os::WPARAM code) {
  switch (code) {
    case 0: return "NUL";
    case 8: return "Backspace";
    case 9: return "Tab";
    case 13: return "Enter";
    case 27: return "Esc";
    case 32: return "Space";
    default: break;
  }
  if (code > 32 && code < 127) return std::string(1, static_cast<char>(code));
  return "#" + std::to_string(code);
}

inline std::string KeyMessage(os::UINT msg, os::WPARAM wParam, os::LPARAM lParam = 0) {
  std::string name;
  switch (msg) {
    case os::WM_KEYDOWN: name = "down "; break;
    case os::WM_CHAR: name = "char "; break;
    case os::WM_KEYUP: name = "up "; break;
    default: {
      char buf[16];
      std::snprintf(buf, sizeof buf, "msg 0x%04X ", msg);
      name = buf;
    }
  }
  name += CodeName(wParam);
  if (lParam != 0) name += " lParam " + std::to_string(lParam);
  return name;
}

// The three messages of one typed code: key-down, character, key-up.
inline std::vector<std::string> Three(os::WPARAM code) {
  return {KeyMessage(os::WM_KEYDOWN, code), KeyMessage(os::WM_CHAR, code), KeyMessage(os::WM_KEYUP, code)};
}

}  // namespace velto_test
