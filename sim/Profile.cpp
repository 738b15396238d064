#include "sim/Profile.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "os/ProfileText.h"

namespace sim {

namespace {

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
  const std::optional<std::u16string> wide = os::Utf16OfMarkedText(file);
  if (!wide) return std::string(file);
  std::string out;
  out.reserve(wide->size());
  for (std::size_t i = 0; i < wide->size(); ++i) {
    const char16_t c = (*wide)[i];
    // A surrogate pair is one character outside the code page.
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < wide->size() && (*wide)[i + 1] >= 0xDC00 && (*wide)[i + 1] <= 0xDFFF) ++i;
    out += ToAnsi(c);
  }
  return out;
}

}  // namespace

std::optional<std::string> FindProfileValue(std::string_view file, std::string_view section, std::string_view key) {
  return os::FindProfileValue(AnsiText(file), section, key);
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
