/*
 * Applies one key message at a time to a text and its caret, keeping the caret between 0 and the
 * text's length, so that each insert and erase has a valid position.
 */
#include "sim/EditControl.h"

#include <algorithm>

namespace sim {

void EditControl::Receives(os::UINT msg, os::WPARAM wParam) {
  Caret = std::min(Caret, Text.size());
  if (msg == os::WM_KEYDOWN) {
    switch (wParam) {
      case os::VK_DELETE:
        if (Caret < Text.size()) Text.erase(Caret, 1);
        break;
      case os::VK_LEFT:
        if (Caret > 0) --Caret;
        break;
      case os::VK_RIGHT:
        if (Caret < Text.size()) ++Caret;
        break;
      case os::VK_HOME: Caret = 0; break;
      case os::VK_END: Caret = Text.size(); break;
      default: break;
    }
  } else if (msg == os::WM_CHAR) {
    if (wParam == os::VK_BACK) {
      // The caret steps back first: from 3 it goes to 2 and the character at index 2 goes.
      if (Caret > 0) Text.erase(--Caret, 1);
    } else if (wParam >= 0x20 && wParam != 0x7F) {
      Text.insert(Caret++, 1, static_cast<char16_t>(wParam));
    }
  }
}

}  // namespace sim
