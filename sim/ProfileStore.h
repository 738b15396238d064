// The settings files the simulated desktop's profile API reads: from disk, relative to the
// current folder, or held in memory by a test.
#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <string>

#include "os/Os.h"
#include "os/desktop/DesktopApi.h"

namespace sim {

class ProfileStore {
 public:
  void SetCurrentDirectory(std::string dir) { cwd_ = std::move(dir); }
  void SetFile(const std::string& fileName, std::optional<std::string> bytes);
  os::DWORD GetPrivateProfileStringA(const char* section, const char* key, const char* defaultValue, char* buffer,
                                     os::DWORD size, const char* fileName) const;
  os::FileRead ReadWholeFile(const char16_t* path, std::size_t maxBytes, std::string* bytes) const;

 private:
  std::string PathOf(const std::string& fileName) const;
  // A file a test holds, else the one on disk.
  std::optional<std::string> Bytes(const std::string& fileName) const;

  std::string cwd_ = ".";
  std::map<std::string, std::optional<std::string>> memoryFiles_;  // by path
};

}  // namespace sim
