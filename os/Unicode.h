// Text as the wide calls of the system take it: UTF-8 in the program's strings, UTF-16 at the
// boundary. Decoding is strict (no overlong forms, no surrogates, nothing past U+10FFFF), so a
// constant table can be checked at compile time with the same rules the conversions use.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace os {

// What NextUtf8 gives for bytes that are no UTF-8; drawn, it shows as the replacement character.
inline constexpr char32_t kNoCodePoint = 0xFFFFFFFF;
inline constexpr char32_t kReplacementChar = 0xFFFD;

// The code point that starts at text[at], moving at past it; kNoCodePoint (and at past one byte)
// for a byte that starts no well-formed sequence.
constexpr char32_t NextUtf8(std::string_view text, std::size_t& at) {
  const auto byte = [&text](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(at++);
  if (lead < 0x80) return lead;
  int more = 0;
  char32_t cp = 0;
  char32_t least = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    more = 1;
    cp = lead & 0x1Fu;
    least = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    more = 2;
    cp = lead & 0x0Fu;
    least = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    more = 3;
    cp = lead & 0x07u;
    least = 0x10000;
  } else {
    return kNoCodePoint;
  }
  std::size_t i = at;
  for (int k = 0; k < more; ++k, ++i) {
    if (i >= text.size() || (byte(i) & 0xC0u) != 0x80u) return kNoCodePoint;
    cp = (cp << 6) | (byte(i) & 0x3Fu);
  }
  if (cp < least || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return kNoCodePoint;
  at = i;
  return cp;
}

// Whether all of text is well-formed UTF-8.
constexpr bool IsUtf8(std::string_view text) {
  for (std::size_t at = 0; at < text.size();)
    if (NextUtf8(text, at) == kNoCodePoint) return false;
  return true;
}

// Writes the UTF-16 of text to out, which has room for text.size() units (UTF-16 never takes
// more units than UTF-8 takes bytes), and returns the units written. A byte that is no UTF-8
// becomes the replacement character.
inline std::size_t Utf16Into(std::string_view text, char16_t* out) {
  std::size_t n = 0;
  for (std::size_t at = 0; at < text.size();) {
    if (static_cast<unsigned char>(text[at]) < 0x80) {
      out[n++] = static_cast<char16_t>(text[at++]);
      continue;
    }
    char32_t cp = NextUtf8(text, at);
    if (cp == kNoCodePoint) cp = kReplacementChar;
    if (cp < 0x10000) {
      out[n++] = static_cast<char16_t>(cp);
    } else {
      cp -= 0x10000;
      out[n++] = static_cast<char16_t>(0xD800 + (cp >> 10));
      out[n++] = static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
    }
  }
  return n;
}

inline std::u16string Utf16Of(std::string_view text) {
  std::u16string wide(text.size(), u'\0');
  wide.resize(Utf16Into(text, wide.data()));
  return wide;
}

// Writes the UTF-8 of wide to out, which has room for 3 * wide.size() bytes (a unit never takes
// more, a pair takes four for its two), and returns the bytes written. A surrogate without its
// partner becomes the replacement character.
inline std::size_t Utf8Into(std::u16string_view wide, char* out) {
  std::size_t n = 0;
  auto put = [&](char32_t byte) { out[n++] = static_cast<char>(byte); };
  for (std::size_t i = 0; i < wide.size(); ++i) {
    char32_t cp = wide[i];
    if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < wide.size() && wide[i + 1] >= 0xDC00 && wide[i + 1] <= 0xDFFF) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (wide[++i] - 0xDC00);
    } else if (cp >= 0xD800 && cp <= 0xDFFF) {
      cp = kReplacementChar;
    }
    if (cp < 0x80) {
      put(cp);
    } else if (cp < 0x800) {
      put(0xC0 | (cp >> 6));
      put(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      put(0xE0 | (cp >> 12));
      put(0x80 | ((cp >> 6) & 0x3F));
      put(0x80 | (cp & 0x3F));
    } else {
      put(0xF0 | (cp >> 18));
      put(0x80 | ((cp >> 12) & 0x3F));
      put(0x80 | ((cp >> 6) & 0x3F));
      put(0x80 | (cp & 0x3F));
    }
  }
  return n;
}

inline std::string Utf8Of(std::u16string_view wide) {
  std::string text(3 * wide.size(), '\0');
  text.resize(Utf8Into(wide, text.data()));
  return text;
}

}  // namespace os
