// Timing for the Windows-only measuring programs: a call timed n times with the performance
// counter, and the summary lines the measuring script reads. Include after <windows.h>.
#pragma once

#include <algorithm>
#include <cstdio>
#include <vector>

namespace velto_timing {

double Ms(const LARGE_INTEGER& a, const LARGE_INTEGER& b, const LARGE_INTEGER& freq) {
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

void Report(FILE* out, const char* name, std::vector<double> ms) {
  if (ms.empty()) return;
  double sum = 0;
  for (double v : ms) sum += v;
  std::sort(ms.begin(), ms.end());
  std::fprintf(out, "%s.mean %.4f\n%s.median %.4f\n%s.min %.4f\n%s.max %.4f\n%s.n %zu\n", name,
               sum / static_cast<double>(ms.size()), name, ms[ms.size() / 2], name, ms.front(), name, ms.back(), name,
               ms.size());
}

}  // namespace velto_timing
