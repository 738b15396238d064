#include "Profile.h"

#include <cctype>

namespace sim {

namespace {

std::string_view Trim(std::string_view s) {
  auto blank = [](char c) { return c == ' ' || c == '\t'; };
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

}  // namespace

std::optional<std::string> FindProfileValue(std::string_view file, std::string_view section, std::string_view key) {
  if (file.substr(0, 3) == "\xEF\xBB\xBF") file.remove_prefix(3);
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
      std::size_t close = line.find(']');
      std::string_view name = Trim(line.substr(1, close == std::string_view::npos ? std::string_view::npos : close - 1));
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

}  // namespace sim
