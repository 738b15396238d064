// A single-line edit control as Windows' own acts on the key messages it is sent, for a scripted
// navigation program whose inner window is one.
#pragma once

#include <cstddef>
#include <string>

#include "os/Os.h"

namespace sim {

// What Windows' edit control does with each key message (its documented default handling of
// WM_KEYDOWN and WM_CHAR, "Edit Control Default Message Processing"; each rule below is checked
// against Wine's edit control by tests/e2e/test_standin.py, whose stand-in can make its inner
// window one):
// - WM_KEYDOWN acts on the virtual-key code alone: VK_DELETE deletes the character after the
//   caret, VK_LEFT and VK_RIGHT move the caret by one, VK_HOME and VK_END to either end; every
//   other key-down changes nothing.
// - WM_CHAR inserts its character at the caret and moves the caret past it; Backspace (8)
//   deletes the character before the caret; the other control characters (Enter, Escape, Tab
//   and the like) insert nothing into a single-line control.
// - WM_KEYUP changes nothing.
// Characters are kept as the window takes them: UTF-16 units for a wide window, the code page's
// bytes for an ANSI one.
struct EditControl {
  std::u16string Text;
  std::size_t Caret = 0;  // 0: before the first character

  void Receives(os::UINT msg, os::WPARAM wParam);
};

}  // namespace sim
