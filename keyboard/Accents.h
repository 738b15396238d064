// The other forms of a letter that a long press on its key offers, and where their row goes.
// Constant data and pure arithmetic; the keyboard shows the row and types what is chosen.
#pragma once

#include <array>
#include <cstdint>
#include <limits>
#include <span>
#include <string_view>

#include "os/Unicode.h"

namespace keyboard {

// One form in its two cases: the caption a form key shows and the character it types. A form
// without a capital (ß) has the same in both.
struct TAccentForm {
  std::string_view Lower;
  std::string_view Upper;
  char16_t LowerChar;
  char16_t UpperChar;
};

// Both cases written out, and checked where written: each caption is the one character it types.
consteval TAccentForm Form(std::string_view lower, std::string_view upper) {
  std::size_t at = 0;
  const char32_t l = os::NextUtf8(lower, at);
  if (at != lower.size() || l > 0xFFFF) throw "a form is one character of 16 bits";
  at = 0;
  const char32_t u = os::NextUtf8(upper, at);
  if (at != upper.size() || u > 0xFFFF) throw "a form is one character of 16 bits";
  return {lower, upper, static_cast<char16_t>(l), static_cast<char16_t>(u)};
}

inline constexpr auto AccentsA =
    std::to_array<TAccentForm>({Form("à", "À"), Form("á", "Á"), Form("â", "Â"), Form("ä", "Ä"), Form("æ", "Æ"),
                                Form("ã", "Ã"), Form("å", "Å"), Form("ā", "Ā")});
inline constexpr auto AccentsC = std::to_array<TAccentForm>({Form("ç", "Ç"), Form("ć", "Ć"), Form("č", "Č")});
inline constexpr auto AccentsE = std::to_array<TAccentForm>(
    {Form("é", "É"), Form("è", "È"), Form("ê", "Ê"), Form("ë", "Ë"), Form("ē", "Ē"), Form("ė", "Ė"), Form("ę", "Ę")});
inline constexpr auto AccentsI = std::to_array<TAccentForm>(
    {Form("î", "Î"), Form("ï", "Ï"), Form("í", "Í"), Form("ì", "Ì"), Form("į", "Į"), Form("ī", "Ī")});
inline constexpr auto AccentsL = std::to_array<TAccentForm>({Form("ł", "Ł")});
inline constexpr auto AccentsN = std::to_array<TAccentForm>({Form("ñ", "Ñ"), Form("ń", "Ń")});
inline constexpr auto AccentsO =
    std::to_array<TAccentForm>({Form("ô", "Ô"), Form("ö", "Ö"), Form("ò", "Ò"), Form("ó", "Ó"), Form("œ", "Œ"),
                                Form("ø", "Ø"), Form("ō", "Ō"), Form("õ", "Õ")});
// The sharp s has no capital of its own on any keyboard: it stays ß.
inline constexpr auto AccentsS = std::to_array<TAccentForm>({Form("ß", "ß"), Form("ś", "Ś"), Form("š", "Š")});
inline constexpr auto AccentsU =
    std::to_array<TAccentForm>({Form("û", "Û"), Form("ù", "Ù"), Form("ü", "Ü"), Form("ú", "Ú"), Form("ū", "Ū")});
inline constexpr auto AccentsY = std::to_array<TAccentForm>({Form("ÿ", "Ÿ"), Form("ý", "Ý")});
inline constexpr auto AccentsZ = std::to_array<TAccentForm>({Form("ž", "Ž"), Form("ź", "Ź"), Form("ż", "Ż")});

// The forms of a small letter a to z, in the order the row shows them; none for any other
// character, so every other key types as a tap does however long it is held.
constexpr std::span<const TAccentForm> AccentFormsOf(char16_t letter) {
  switch (letter) {
    case u'a': return AccentsA;
    case u'c': return AccentsC;
    case u'e': return AccentsE;
    case u'i': return AccentsI;
    case u'l': return AccentsL;
    case u'n': return AccentsN;
    case u'o': return AccentsO;
    case u's': return AccentsS;
    case u'u': return AccentsU;
    case u'y': return AccentsY;
    case u'z': return AccentsZ;
    default: return {};
  }
}

// Where a row of count form keys goes for a held key at (left, top), width by height in the
// keyboard's coordinates, on a keyboard width by height: each form key the held key's size, the
// first directly above the held key and the rest to its right; shifted left just as far as the
// keyboard's right edge needs (but never past its left edge); below the held key where there is
// no room above inside the keyboard. The first key's top-left.
struct TAccentRowPlace {
  int Left;
  int Top;
};

constexpr TAccentRowPlace AccentRowPlace(int keyLeft, int keyTop, int keyWidth, int keyHeight, int count,
                                         int boardWidth) {
  // In 64 bits: a keyboard may be as wide as the coordinate range.
  const std::int64_t rowWidth = std::int64_t{keyWidth} * count;
  std::int64_t left = keyLeft;
  if (left + rowWidth > boardWidth) left = boardWidth - rowWidth;
  if (left < 0) left = 0;
  const std::int64_t above = std::int64_t{keyTop} - keyHeight;
  const std::int64_t top = above >= 0 ? above : std::int64_t{keyTop} + keyHeight;
  auto clamp = [](std::int64_t v) {
    constexpr std::int64_t lo = std::numeric_limits<int>::min(), hi = std::numeric_limits<int>::max();
    return static_cast<int>(v < lo ? lo : v > hi ? hi : v);
  };
  return {clamp(left), clamp(top)};
}

}  // namespace keyboard
