// The looks the overlay's keyboard can take, chosen by the setting "Keyboard look": the standard
// one, one for night driving that leaves little bright over a dark map, and one for direct sun
// that gives each caption the most contrast the overlay can over whatever map lies beneath.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "gui/Buttons.h"
#include "gui/Graphics.h"

enum class TKeyboardLook : std::uint8_t { klStandard, klNight, klSunlight };

// The name of each look, at the index of its value.
inline constexpr std::array<const char*, 3> kKeyboardLookNames{"standard", "night", "sunlight"};

// The look a setting's value names, in any case; any other value is the standard look.
TKeyboardLook KeyboardLookOf(std::string_view value);
const char* KeyboardLookName(TKeyboardLook look);

// What a look gives the keyboard and the ball.
struct TKeyboardLookStyle {
  gui::TButtonLook Keys;
  gui::TColor Caption = gui::clWindowText;  // the keyboard's font colour
  gui::TColor Highlight = gui::clBlack;  // Shift and Caps while on
  int BallBrightness = 100;  // percent
};
const TKeyboardLookStyle& KeyboardLookStyle(TKeyboardLook look);
