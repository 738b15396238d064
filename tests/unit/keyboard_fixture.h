// Shared pieces of the keyboard tests: a keyboard on the simulated desktop, ways to name a key
// as a test table does, and a recorder of everything the keyboard tells the outside.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "keyboard/Keyboard.h"
#include "sim/SimDesktop.h"

namespace keyboard_test {

using keyboard::TKeyboard;

// A key as a table names it: a named slot, or a cell of the grid.
struct KeyRef {
  std::optional<keyboard::TKeySlot> slot;
  int row = 0;
  int col = 0;
  gui::TSpeedButton* On(const TKeyboard& kb) const { return slot ? kb.SlotKey(*slot) : kb.Keys(row, col); }
};
inline KeyRef Slot(keyboard::TKeySlot slot) { return {slot, 0, 0}; }
inline KeyRef Cell(int row, int col) { return {std::nullopt, row, col}; }

// Every component of the keyboard; they are all key buttons.
inline std::vector<gui::TSpeedButton*> Buttons(const TKeyboard& kb) {
  std::vector<gui::TSpeedButton*> keys;
  for (int i = 0; i < kb.ComponentCount(); ++i) keys.push_back(dynamic_cast<gui::TSpeedButton*>(kb.Components(i)));
  return keys;
}

// The captions of one grid row, blank-separated; "-" for a slot with no button.
inline std::string RowCaptions(const TKeyboard& kb, int row, int cols) {
  std::string text;
  for (int col = 1; col <= cols; ++col) {
    if (col > 1) text += ' ';
    gui::TSpeedButton* key = kb.Keys(row, col);
    text += key ? key->Caption() : "-";
  }
  return text;
}

// Counts the watched components that were destroyed.
class DeathWatch : public gui::TComponent {
 public:
  DeathWatch() : gui::TComponent(nullptr) {}
  void Watch(gui::TComponent* component) { component->FreeNotification(this); }
  int Deaths() const { return FDeaths; }

 protected:
  void Notification(gui::TComponent*, gui::TOperation operation) override {
    if (operation == gui::TOperation::opRemove) ++FDeaths;
  }

 private:
  int FDeaths = 0;
};

// A keyboard of 750 by 280 pixels (the size the overlay gives it over a navigation window of
// 800 by 480), owned by a root component on the simulated desktop.
class KeyboardTest : public ::testing::Test {
 protected:
  KeyboardTest() { kb->SetBounds(0, 0, 750, 280); }

  sim::SimDesktop desk;
  gui::TComponent root{nullptr};
  TKeyboard* kb = gui::TComponent::Make<TKeyboard>(&root);
};

}  // namespace keyboard_test
