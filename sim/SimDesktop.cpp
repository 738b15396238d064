// The desktop as a whole: set-up, system settings, and the settings files.
#include "SimDesktop.h"

#include <algorithm>
#include <cstring>

#include "Profile.h"

namespace sim {

SimDesktop::SimDesktop() {
  sysColors_[os::COLOR_BTNFACE] = 0xF0F0F0;
  os::SetBackend(this, this);
}

SimDesktop::~SimDesktop() { os::SetBackend(nullptr, nullptr); }

// ---- System ----

bool SimDesktop::GetVersionExA(os::OSVERSIONINFOA* info) {
  *info = version_;
  return true;
}

bool SimDesktop::MessageBeep(UINT type) {
  beeps_.push_back(type);
  return true;
}

os::COLORREF SimDesktop::GetSysColor(int index) {
  auto it = sysColors_.find(index);
  return it == sysColors_.end() ? 0 : it->second;
}

// ---- Settings files ----

std::string SimDesktop::PathOf(const std::string& fileName) const {
  if (fileName.rfind(".\\", 0) == 0 || fileName.rfind("./", 0) == 0) return cwd_ + "/" + fileName.substr(2);
  return fileName;
}

void SimDesktop::SetProfileFile(const std::string& fileName, std::optional<std::string> bytes) {
  memoryFiles_[PathOf(fileName)] = std::move(bytes);
}

DWORD SimDesktop::GetPrivateProfileStringA(const char* section, const char* key, const char* defaultValue, char* buffer,
                                           DWORD size, const char* fileName) {
  if (buffer == nullptr || size == 0) return 0;
  const std::string name = PathOf(fileName != nullptr ? fileName : "");
  std::string value = defaultValue != nullptr ? defaultValue : "";
  std::optional<std::string> fromDisk;
  const std::optional<std::string>* file = &fromDisk;
  if (const auto held = memoryFiles_.find(name); held != memoryFiles_.end())
    file = &held->second;
  else
    fromDisk = ReadProfileFile(name);
  if (*file) {
    if (auto found = FindProfileValue(**file, section != nullptr ? section : "", key != nullptr ? key : ""))
      value = *found;
  }
  std::size_t n = std::min<std::size_t>(value.size(), size - 1);
  std::memcpy(buffer, value.data(), n);
  buffer[n] = '\0';
  return static_cast<DWORD>(n);
}

}  // namespace sim
