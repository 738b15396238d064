// Timing for the Windows-only measuring programs: a call timed n times with the performance
// counter, the summary lines the measuring script reads, and a program launched as the overlay
// launches one. Include after <windows.h>.
#pragma once

#include <shellapi.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace velto_timing {

inline double Ms(const LARGE_INTEGER& a, const LARGE_INTEGER& b, const LARGE_INTEGER& freq) {
  return static_cast<double>(b.QuadPart - a.QuadPart) * 1000.0 / static_cast<double>(freq.QuadPart);
}

template <class Call>
std::vector<double> Time(int n, Call call) {
  LARGE_INTEGER freq, t0, t1;
  QueryPerformanceFrequency(&freq);
  std::vector<double> ms;
  ms.reserve(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) {
    QueryPerformanceCounter(&t0);
    call();
    QueryPerformanceCounter(&t1);
    ms.push_back(Ms(t0, t1, freq));
  }
  return ms;
}

inline void Report(FILE* out, const char* name, std::vector<double> ms) {
  if (ms.empty()) return;
  double sum = 0;
  for (double v : ms) sum += v;
  std::sort(ms.begin(), ms.end());
  std::fprintf(out, "%s.mean %.4f\n%s.median %.4f\n%s.min %.4f\n%s.max %.4f\n%s.n %zu\n", name,
               sum / static_cast<double>(ms.size()), name, ms[ms.size() / 2], name, ms.front(), name, ms.back(), name,
               ms.size());
}

// A program file launched as the overlay's process starter launches one: the shell's "open", the
// current folder as the working folder, SW_RESTORE, and the new process's handle asked for. Made
// first and run after, so that a caller can time the call alone. execute is ShellExecuteExW,
// linked or found at run time (a floor that must not load the shell's library for its other uses).
class Launch {
 public:
  using Execute = BOOL(WINAPI*)(SHELLEXECUTEINFOW*);

  // The texts in the ANSI code page; the launch goes through the wide call, as the overlay's does.
  explicit Launch(const char* file, const char* params = nullptr) {
    GetCurrentDirectoryW(MAX_PATH, FDir);
    MultiByteToWideChar(CP_ACP, 0, file, -1, FFile, MAX_PATH);
    if (params != nullptr) MultiByteToWideChar(CP_ACP, 0, params, -1, FParams, MAX_PATH);
    FInfo.cbSize = sizeof FInfo;
    FInfo.fMask = SEE_MASK_NOCLOSEPROCESS;
    FInfo.lpVerb = L"open";
    FInfo.lpFile = FFile;
    FInfo.lpParameters = params != nullptr ? FParams : nullptr;
    FInfo.lpDirectory = FDir;
    FInfo.nShow = SW_RESTORE;
  }
  Launch(const Launch&) = delete;
  Launch& operator=(const Launch&) = delete;

  // The started process's handle, which the caller closes; null if the launch failed.
  HANDLE Run(Execute execute) { return execute != nullptr && execute(&FInfo) ? FInfo.hProcess : nullptr; }

 private:
  wchar_t FDir[MAX_PATH] = L"";
  wchar_t FFile[MAX_PATH] = L"";
  wchar_t FParams[MAX_PATH] = L"";
  SHELLEXECUTEINFOW FInfo{};
};

// A memory DC with a 32-bit top-down picture of w by h selected into it, drawn as the overlay's
// picture is: drawn rows and see-through ones (of the value seeThrough); null on failure. With
// pixels, its pixels for the caller to draw on.
inline HDC StripedPicture(int w, int h, DWORD seeThrough, DWORD** pixels = nullptr) {
  BITMAPINFO bi{};
  bi.bmiHeader.biSize = sizeof bi.bmiHeader;
  bi.bmiHeader.biWidth = w;
  bi.bmiHeader.biHeight = -h;
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 32;
  bi.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
  HDC dc = CreateCompatibleDC(nullptr);
  if (bitmap == nullptr || dc == nullptr) return nullptr;
  SelectObject(dc, bitmap);
  auto* px = static_cast<DWORD*>(bits);
  for (int i = 0; i < w * h; ++i) px[i] = (i / w) % 50 < 4 ? 0xC8C80000u : seeThrough;
  if (pixels != nullptr) *pixels = px;
  return dc;
}

}  // namespace velto_timing
