// Keyboard layouts of the simulated desktop: which key types a character (VkKeyScanExW) and a
// key's scan code (MapVirtualKeyExW), for the US and the German layout.
#pragma once

#include <cstdint>

#include "os/desktop/DesktopApi.h"

namespace sim {

// The layouts' input locale identifiers as Windows gives them: the language in both words.
inline constexpr os::HKL kLayoutUs = 0x04090409;
inline constexpr os::HKL kLayoutGerman = 0x04070407;

// VkKeyScanExW: the low byte the virtual-key code, the high byte the shift state (1 Shift,
// 6 AltGr); -1 for a character no key of the layout types, and for a layout not known here.
std::int16_t VkKeyScan(char16_t ch, os::HKL layout);
// MapVirtualKeyExW with MAPVK_VK_TO_VSC; 0 for a key the layout lacks.
os::UINT ScanCodeOf(os::UINT vk, os::HKL layout);

}  // namespace sim
