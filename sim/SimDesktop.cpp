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

DWORD SimDesktop::GetPrivateProfileStringA(const char* section, const char* key, const char* defaultValue,
                                           char* buffer, DWORD size, const char* fileName) {
  if (buffer == nullptr || size == 0) return 0;
  std::string name = fileName != nullptr ? fileName : "";
  if (name.rfind(".\\", 0) == 0 || name.rfind("./", 0) == 0) name = cwd_ + "/" + name.substr(2);
  std::string value = defaultValue != nullptr ? defaultValue : "";
  if (const auto file = ReadProfileFile(name)) {
    if (auto found = FindProfileValue(*file, section != nullptr ? section : "", key != nullptr ? key : ""))
      value = *found;
  }
  std::size_t n = std::min<std::size_t>(value.size(), size - 1);
  std::memcpy(buffer, value.data(), n);
  buffer[n] = '\0';
  return static_cast<DWORD>(n);
}

}  // namespace sim
