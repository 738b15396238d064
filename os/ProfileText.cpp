#include "os/ProfileText.h"

#include <cstdint>

#include "os/Unicode.h"
#include "rtl/Rtl.h"

namespace os {

namespace {

// What the profile API takes for white space: the C white-space characters and Ctrl-Z.
std::string_view Trim(std::string_view s) {
  auto blank = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r') || c == '\x1A'; };
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  return s;
}

}  // namespace

std::optional<std::string> FindProfileValue(std::string_view text, std::string_view section, std::string_view key) {
  const std::string_view wantSection = Trim(section);
  const std::string_view wantKey = Trim(key);
  enum { Before, Inside, After } state = Before;
  std::size_t pos = 0;
  while (pos <= text.size() && state != After) {
    std::size_t end = text.find_first_of("\r\n", pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = Trim(text.substr(pos, end - pos));
    pos = end + 1;
    if (end < text.size() && text[end] == '\r' && pos < text.size() && text[pos] == '\n') ++pos;
    if (end == text.size()) pos = text.size() + 1;

    if (!line.empty() && line.front() == '[') {
      // The name runs to the last closing bracket; a line without one is no section at all.
      std::size_t close = line.rfind(']');
      if (close == std::string_view::npos) continue;
      std::string_view name = Trim(line.substr(1, close - 1));
      if (state == Inside)
        state = After;  // only the first section of that name is searched
      else if (rtl::SameText(name, wantSection))
        state = Inside;
      continue;
    }
    if (state != Inside) continue;
    std::size_t eq = line.find('=');
    if (eq == std::string_view::npos) continue;
    if (!rtl::SameText(Trim(line.substr(0, eq)), wantKey)) continue;
    std::string_view value = Trim(line.substr(eq + 1));
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
      value = value.substr(1, value.size() - 2);
    std::size_t nul = value.find('\0');
    if (nul != std::string_view::npos) value = value.substr(0, nul);
    return std::string(value);
  }
  return std::nullopt;
}

std::optional<std::u16string> Utf16OfMarkedText(std::string_view file) {
  if (file.substr(0, 3) == "\xEF\xBB\xBF") return Utf16Of(file.substr(3));
  const bool le = file.substr(0, 2) == "\xFF\xFE";
  const bool be = file.substr(0, 2) == "\xFE\xFF";
  if (!le && !be) return std::nullopt;
  // Going through unsigned char keeps bytes from 0x80 up from being sign-extended, which would set
  // the high bits and spoil the other half of the unit.
  auto byte = [&](std::size_t i) { return static_cast<char16_t>(static_cast<unsigned char>(file[i])); };
  std::u16string wide;
  wide.reserve(file.size() / 2);
  // An odd last byte is half a character and no text.
  for (std::size_t i = 2; i + 1 < file.size(); i += 2)
    wide.push_back(le ? static_cast<char16_t>(byte(i) | (byte(i + 1) << 8))
                      : static_cast<char16_t>((byte(i) << 8) | byte(i + 1)));
  return wide;
}

}  // namespace os
