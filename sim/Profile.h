// The Windows profile API's reading rules: which file is a settings file, and how its bytes read.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace sim {

// The value of key in section, as Wine's GetPrivateProfileStringA finds it (os::FindProfileValue),
// or nullopt when the section or the key is not there; a file with a UTF-8 or UTF-16 byte-order
// mark is read as the ANSI (Windows-1252) text it converts to.
std::optional<std::string> FindProfileValue(std::string_view file, std::string_view section, std::string_view key);

// The bytes of the settings file at path, or nullopt when there is no readable regular file there
// (nothing, a folder, a pipe or device, a file that cannot be opened or read): the profile API
// then answers with the default, as Windows does.
std::optional<std::string> ReadProfileFile(const std::string& path);

}  // namespace sim
