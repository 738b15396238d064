// The desktop as a whole: set-up, system settings, and the settings files.
#include "SimDesktop.h"

#include <algorithm>
#include <cstdint>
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

// ---- Monitors ----

namespace {

constexpr os::HMONITOR kFirstMonitor = 0x20001;

// How far apart two rectangles are along one axis; 0 where they overlap.
std::int64_t Gap(std::int32_t aFrom, std::int32_t aTo, std::int32_t bFrom, std::int32_t bTo) {
  return std::max<std::int64_t>({0, std::int64_t{bFrom} - aTo, std::int64_t{aFrom} - bTo});
}

std::int64_t Overlap(std::int32_t aFrom, std::int32_t aTo, std::int32_t bFrom, std::int32_t bTo) {
  return std::max<std::int64_t>(0, std::int64_t{std::min(aTo, bTo)} - std::max(aFrom, bFrom));
}

}  // namespace

void SimDesktop::AddMonitor(RECT monitor, RECT work) {
  os::MONITORINFO m;
  m.rcMonitor = monitor;
  m.rcWork = work;
  m.dwFlags = monitors_.empty() ? os::MONITORINFOF_PRIMARY : 0;
  monitors_.push_back(m);
}

os::HMONITOR SimDesktop::MonitorFromRect(const RECT* rect, DWORD flags) {
  if (rect == nullptr || monitors_.empty()) return 0;
  // The largest common area wins; without any, the nearest (sum of the gaps along both axes).
  std::size_t best = 0;
  std::uint64_t bestArea = 0;  // two spans of up to 2^32 each: the product fits unsigned
  for (std::size_t i = 0; i < monitors_.size(); ++i) {
    const RECT& m = monitors_[i].rcMonitor;
    const std::uint64_t area = static_cast<std::uint64_t>(Overlap(rect->Left, rect->Right, m.Left, m.Right)) *
                               static_cast<std::uint64_t>(Overlap(rect->Top, rect->Bottom, m.Top, m.Bottom));
    if (area > bestArea) {
      best = i;
      bestArea = area;
    }
  }
  if (bestArea > 0) return kFirstMonitor + best;
  if (flags == os::MONITOR_DEFAULTTONULL) return 0;
  if (flags == os::MONITOR_DEFAULTTOPRIMARY) return kFirstMonitor;
  std::int64_t nearest = INT64_MAX;
  for (std::size_t i = 0; i < monitors_.size(); ++i) {
    const RECT& m = monitors_[i].rcMonitor;
    const std::int64_t gap =
        Gap(rect->Left, rect->Right, m.Left, m.Right) + Gap(rect->Top, rect->Bottom, m.Top, m.Bottom);
    if (gap < nearest) {
      nearest = gap;
      best = i;
    }
  }
  return kFirstMonitor + best;
}

bool SimDesktop::GetMonitorInfoA(os::HMONITOR monitor, os::MONITORINFO* info) {
  if (info == nullptr || monitor < kFirstMonitor || monitor - kFirstMonitor >= monitors_.size()) return false;
  *info = monitors_[monitor - kFirstMonitor];
  return true;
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
