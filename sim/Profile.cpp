#include "sim/Profile.h"

#include <cctype>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <system_error>

namespace sim {

namespace {

// What the profile API takes for white space: the C white-space characters and Ctrl-Z.
std::string_view Trim(std::string_view s) {
  auto blank = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r') || c == '\x1A'; };
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  return s;
}

bool SameText(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

// The byte of the ANSI code page (Windows-1252) for a character, '?' where it has none.
char ToAnsi(std::uint32_t c) {
  static constexpr std::uint16_t kHigh[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                              0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                              0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                              0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
  if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return static_cast<char>(c);
  for (int i = 0; i < 32; ++i)
    if (kHigh[i] == c) return static_cast<char>(0x80 + i);
  return '?';
}

// A file in UTF-8 or UTF-16 (known by its byte-order mark) is read as the ANSI text it converts
// to; any other file is taken as ANSI already.
std::string AnsiText(std::string_view file) {
  auto byte = [&](std::size_t i) { return static_cast<unsigned char>(file[i]); };
  std::string out;
  if (file.substr(0, 3) == "\xEF\xBB\xBF") {
    for (std::size_t i = 3; i < file.size();) {
      unsigned char b = byte(i);
      int extra = b < 0x80 ? 0 : (b >> 5) == 6 ? 1 : (b >> 4) == 14 ? 2 : (b >> 3) == 30 ? 3 : -1;
      std::uint32_t c = extra == 0 ? b : extra == 1 ? (b & 0x1Fu) : extra == 2 ? (b & 0x0Fu) : (b & 0x07u);
      bool valid = extra >= 0;
      for (int k = 1; valid && k <= extra; ++k) {
        if (i + static_cast<std::size_t>(k) >= file.size() || (byte(i + static_cast<std::size_t>(k)) & 0xC0) != 0x80)
          valid = false;
        else
          c = (c << 6) | (byte(i + static_cast<std::size_t>(k)) & 0x3Fu);
      }
      if (!valid) {
        out += '?';  // a broken sequence converts to the replacement character
        ++i;
        continue;
      }
      out += ToAnsi(c);
      i += 1 + static_cast<std::size_t>(extra);
    }
    return out;
  }
  bool le = file.substr(0, 2) == "\xFF\xFE", be = file.substr(0, 2) == "\xFE\xFF";
  if (!le && !be) return std::string(file);
  for (std::size_t i = 2; i + 1 < file.size(); i += 2) {
    std::uint32_t c =
        le ? (byte(i) | (std::uint32_t{byte(i + 1)} << 8)) : ((std::uint32_t{byte(i)} << 8) | byte(i + 1));
    if (c >= 0xD800 && c <= 0xDFFF) {
      // A surrogate pair is one character outside the code page.
      if (c <= 0xDBFF && i + 3 < file.size()) i += 2;
      out += '?';
      continue;
    }
    out += ToAnsi(c);
  }
  return out;
}

}  // namespace

std::optional<std::string> FindProfileValue(std::string_view file, std::string_view section, std::string_view key) {
  const std::string text = AnsiText(file);
  file = text;
  const std::string_view wantSection = Trim(section);
  const std::string_view wantKey = Trim(key);
  enum { Before, Inside, After } state = Before;
  std::size_t pos = 0;
  while (pos <= file.size() && state != After) {
    std::size_t end = file.find_first_of("\r\n", pos);
    if (end == std::string_view::npos) end = file.size();
    std::string_view line = Trim(file.substr(pos, end - pos));
    pos = end + 1;
    if (end < file.size() && file[end] == '\r' && pos < file.size() && file[pos] == '\n') ++pos;
    if (end == file.size()) pos = file.size() + 1;

    if (!line.empty() && line.front() == '[') {
      // The name runs to the last closing bracket; a line without one is no section at all.
      std::size_t close = line.rfind(']');
      if (close == std::string_view::npos) continue;
      std::string_view name = Trim(line.substr(1, close - 1));
      if (state == Inside)
        state = After;  // only the first section of that name is searched
      else if (SameText(name, wantSection))
        state = Inside;
      continue;
    }
    if (state != Inside) continue;
    std::size_t eq = line.find('=');
    if (eq == std::string_view::npos) continue;
    if (!SameText(Trim(line.substr(0, eq)), wantKey)) continue;
    std::string_view value = Trim(line.substr(eq + 1));
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
      value = value.substr(1, value.size() - 2);
    std::size_t nul = value.find('\0');
    if (nul != std::string_view::npos) value = value.substr(0, nul);
    return std::string(value);
  }
  return std::nullopt;
}

std::optional<std::string> ReadProfileFile(const std::string& path) {
  // A folder would open as a stream whose length reads as huge, and a pipe would wait for a
  // writer; Windows opens neither as a file.
  std::error_code error;
  if (!std::filesystem::is_regular_file(path, error)) return std::nullopt;
  const std::uintmax_t size = std::filesystem::file_size(path, error);
  if (error) return std::nullopt;
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::string file(static_cast<std::size_t>(size), '\0');
  in.read(file.data(), static_cast<std::streamsize>(file.size()));
  if (in.bad()) return std::nullopt;
  file.resize(static_cast<std::size_t>(in.gcount()));  // it may have shrunk meanwhile
  return file;
}

}  // namespace sim
