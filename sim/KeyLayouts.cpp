// The US and the German layout, key by key. Scan codes are the make codes of scan code set 1 for
// each key position (Microsoft's scan code set 1 document for keyboards, its table of key positions
// and their set 1 codes); what each key types is the key's engraving in Microsoft's layout pages
// ("Windows keyboard layouts": "US" and "German"), and the virtual-key codes of the OEM keys are
// those that the layouts give those positions (the German one gives Y and Z each other's places).
// Dead keys (German ^ and the accent key beside ß) type only with the next key, so a character
// of theirs alone has no key here.
#include "sim/KeyLayouts.h"

#include <array>
#include <span>

namespace sim {

namespace {

struct KeyDef {
  os::UINT Vk;
  os::UINT Scan;
  char16_t Plain;
  char16_t Shifted;
  char16_t AltGr = 0;
};

// The keys that type the same in both layouts, or no character at all.
constexpr KeyDef kCommon[] = {
    {0x08, 0x0E, u'\b', 0},  // VK_BACK
    {0x09, 0x0F, u'\t', 0},  // VK_TAB
    {0x0D, 0x1C, u'\r', 0},  // VK_RETURN
    {0x1B, 0x01, 0x1B, 0},  // VK_ESCAPE
    {0x20, 0x39, u' ', 0},  // VK_SPACE
    {0x10, 0x2A, 0, 0},  // VK_SHIFT, the left one
    {0x14, 0x3A, 0, 0},  // VK_CAPITAL
    {0x21, 0x49, 0, 0},  // VK_PRIOR
    {0x22, 0x51, 0, 0},  // VK_NEXT
    {0x23, 0x4F, 0, 0},  // VK_END
    {0x24, 0x47, 0, 0},  // VK_HOME
    {0x25, 0x4B, 0, 0},  // VK_LEFT
    {0x26, 0x48, 0, 0},  // VK_UP
    {0x27, 0x4D, 0, 0},  // VK_RIGHT
    {0x28, 0x50, 0, 0},  // VK_DOWN
    {0x2D, 0x52, 0, 0},  // VK_INSERT
    {0x2E, 0x53, 0, 0},  // VK_DELETE
    // Letters where both layouts have them (Y and Z differ), by position.
    {'A', 0x1E, u'a', u'A'},
    {'B', 0x30, u'b', u'B'},
    {'C', 0x2E, u'c', u'C'},
    {'D', 0x20, u'd', u'D'},
    {'F', 0x21, u'f', u'F'},
    {'G', 0x22, u'g', u'G'},
    {'H', 0x23, u'h', u'H'},
    {'I', 0x17, u'i', u'I'},
    {'J', 0x24, u'j', u'J'},
    {'K', 0x25, u'k', u'K'},
    {'L', 0x26, u'l', u'L'},
    {'N', 0x31, u'n', u'N'},
    {'O', 0x18, u'o', u'O'},
    {'P', 0x19, u'p', u'P'},
    {'R', 0x13, u'r', u'R'},
    {'S', 0x1F, u's', u'S'},
    {'T', 0x14, u't', u'T'},
    {'U', 0x16, u'u', u'U'},
    {'V', 0x2F, u'v', u'V'},
    {'W', 0x11, u'w', u'W'},
    {'X', 0x2D, u'x', u'X'},
};

constexpr KeyDef kUs[] = {
    {'E', 0x12, u'e', u'E'},   {'M', 0x32, u'm', u'M'},  {'Q', 0x10, u'q', u'Q'},  {'Y', 0x15, u'y', u'Y'},
    {'Z', 0x2C, u'z', u'Z'},   {0xC0, 0x29, u'`', u'~'},  // VK_OEM_3
    {'1', 0x02, u'1', u'!'},   {'2', 0x03, u'2', u'@'},  {'3', 0x04, u'3', u'#'},  {'4', 0x05, u'4', u'$'},
    {'5', 0x06, u'5', u'%'},   {'6', 0x07, u'6', u'^'},  {'7', 0x08, u'7', u'&'},  {'8', 0x09, u'8', u'*'},
    {'9', 0x0A, u'9', u'('},   {'0', 0x0B, u'0', u')'},  {0xBD, 0x0C, u'-', u'_'},  // VK_OEM_MINUS
    {0xBB, 0x0D, u'=', u'+'},  // VK_OEM_PLUS
    {0xDB, 0x1A, u'[', u'{'},  // VK_OEM_4
    {0xDD, 0x1B, u']', u'}'},  // VK_OEM_6
    {0xDC, 0x2B, u'\\', u'|'},  // VK_OEM_5, before the 102nd key that types the same
    {0xBA, 0x27, u';', u':'},  // VK_OEM_1
    {0xDE, 0x28, u'\'', u'"'},  // VK_OEM_7
    {0xBC, 0x33, u',', u'<'},  // VK_OEM_COMMA
    {0xBE, 0x34, u'.', u'>'},  // VK_OEM_PERIOD
    {0xBF, 0x35, u'/', u'?'},  // VK_OEM_2
    {0xE2, 0x56, u'\\', u'|'},  // VK_OEM_102
};

constexpr KeyDef kGerman[] = {
    {'E', 0x12, u'e', u'E', u'€'},
    {'M', 0x32, u'm', u'M', u'µ'},
    {'Q', 0x10, u'q', u'Q', u'@'},
    {'Z', 0x15, u'z', u'Z'},
    {'Y', 0x2C, u'y', u'Y'},
    {0xDC, 0x29, 0, u'°'},  // VK_OEM_5: ^ is a dead key
    {'1', 0x02, u'1', u'!'},
    {'2', 0x03, u'2', u'"', u'²'},
    {'3', 0x04, u'3', u'§', u'³'},
    {'4', 0x05, u'4', u'$'},
    {'5', 0x06, u'5', u'%'},
    {'6', 0x07, u'6', u'&'},
    {'7', 0x08, u'7', u'/', u'{'},
    {'8', 0x09, u'8', u'(', u'['},
    {'9', 0x0A, u'9', u')', u']'},
    {'0', 0x0B, u'0', u'=', u'}'},
    {0xDB, 0x0C, u'ß', u'?', u'\\'},  // VK_OEM_4
    {0xDD, 0x0D, 0, 0},  // VK_OEM_6: the accents, dead keys
    {0xBA, 0x1A, u'ü', u'Ü'},  // VK_OEM_1
    {0xBB, 0x1B, u'+', u'*', u'~'},  // VK_OEM_PLUS
    {0xC0, 0x27, u'ö', u'Ö'},  // VK_OEM_3
    {0xDE, 0x28, u'ä', u'Ä'},  // VK_OEM_7
    {0xBF, 0x2B, u'#', u'\''},  // VK_OEM_2
    {0xE2, 0x56, u'<', u'>', u'|'},  // VK_OEM_102
    {0xBC, 0x33, u',', u';'},  // VK_OEM_COMMA
    {0xBE, 0x34, u'.', u':'},  // VK_OEM_PERIOD
    {0xBD, 0x35, u'-', u'_'},  // VK_OEM_MINUS
};

// The layout's own keys first, then those it shares; empty for a layout not known here.
std::array<std::span<const KeyDef>, 2> KeysOf(os::HKL layout) {
  if (layout == kLayoutUs) return {std::span(kUs), std::span(kCommon)};
  if (layout == kLayoutGerman) return {std::span(kGerman), std::span(kCommon)};
  return {};
}

}  // namespace

std::int16_t VkKeyScan(char16_t ch, os::HKL layout) {
  if (ch == 0) return -1;
  constexpr int kShift = 1, kAltGr = 6;  // AltGr is Ctrl and Alt
  for (const auto& keys : KeysOf(layout))
    for (const KeyDef& k : keys) {
      const int state = ch == k.Plain ? 0 : ch == k.Shifted ? kShift : ch == k.AltGr ? kAltGr : -1;
      if (state >= 0) return static_cast<std::int16_t>(state << 8 | static_cast<int>(k.Vk));
    }
  return -1;
}

os::UINT ScanCodeOf(os::UINT vk, os::HKL layout) {
  for (const auto& keys : KeysOf(layout))
    for (const KeyDef& k : keys)
      if (k.Vk == vk) return k.Scan;
  return 0;
}

}  // namespace sim
