// The settings files: where a name leads, and what the profile API reads there.
#include "sim/ProfileStore.h"

#include <algorithm>
#include <cstring>

#include "os/Unicode.h"
#include "sim/Profile.h"

namespace sim {

// SetFile and Bytes both look names up through this, so with cwd_ at "." a file set as ".\a.ini"
// is also found as "./a.ini"; a bare "a.ini" stays a different key.
std::string ProfileStore::PathOf(const std::string& fileName) const {
  if (fileName.rfind(".\\", 0) == 0 || fileName.rfind("./", 0) == 0) return cwd_ + "/" + fileName.substr(2);
  return fileName;
}

void ProfileStore::SetFile(const std::string& fileName, std::optional<std::string> bytes) {
  // The path is fixed with the folder current now; a later SetCurrentDirectory does not move the
  // entry.
  memoryFiles_[PathOf(fileName)] = std::move(bytes);
}

std::optional<std::string> ProfileStore::Bytes(const std::string& fileName) const {
  const std::string name = PathOf(fileName);
  // A held nullopt is returned too, so a test can make a file on disk read as absent.
  if (const auto held = memoryFiles_.find(name); held != memoryFiles_.end()) return held->second;
  return ReadProfileFile(name);
}

os::FileRead ProfileStore::ReadWholeFile(const char16_t* path, std::size_t maxBytes, std::string* bytes) const {
  std::optional<std::string> file = Bytes(path != nullptr ? os::Utf8Of(path) : std::string());
  if (!file) return os::FileRead::None;
  // A file of exactly maxBytes still passes; *bytes is written only when the result is Read.
  if (file->size() > maxBytes) return os::FileRead::TooLarge;
  *bytes = std::move(*file);
  return os::FileRead::Read;
}

os::DWORD ProfileStore::GetPrivateProfileStringA(const char* section, const char* key, const char* defaultValue,
                                                 char* buffer, os::DWORD size, const char* fileName) const {
  if (buffer == nullptr || size == 0) return 0;
  std::string value = defaultValue != nullptr ? defaultValue : "";
  if (const std::optional<std::string> file = Bytes(fileName != nullptr ? fileName : "")) {
    if (auto found = FindProfileValue(*file, section != nullptr ? section : "", key != nullptr ? key : ""))
      value = *found;
  }
  // Room is kept for the terminator: "hello" with size 4 gives "hel" and returns 3. Size 0 has
  // returned above, so size - 1 cannot wrap.
  std::size_t n = std::min<std::size_t>(value.size(), size - 1);
  std::memcpy(buffer, value.data(), n);
  buffer[n] = '\0';
  return static_cast<os::DWORD>(n);
}

}  // namespace sim
