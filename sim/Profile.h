// The Windows profile API's reading rules: which file is a settings file, and how its bytes read.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace sim {

// The value of key in section, as GetPrivateProfileStringA finds it, or nullopt when the section
// or the key is not there. Sections and keys match without regard to case and the blanks around
// them; a value loses its outer blanks and tabs, then one pair of matching outer quotes; the first
// of two equal sections, and in it the first of two equal keys, counts. Lines end with CR LF, LF
// or CR; a file with a UTF-8 or UTF-16 byte-order mark is read as the ANSI (Windows-1252) text it
// converts to; a value ends at a NUL byte.
std::optional<std::string> FindProfileValue(std::string_view file, std::string_view section, std::string_view key);

// The bytes of the settings file at path, or nullopt when there is no readable regular file there
// (nothing, a folder, a pipe or device, a file that cannot be opened or read): the profile API
// then answers with the default, as Windows does.
std::optional<std::string> ReadProfileFile(const std::string& path);

}  // namespace sim
