// Heap allocations made by this process: the benchmark programs replace the global operator new
// with one that counts, so that an operation's allocations can be read as a difference.
#pragma once

#include <cstdint>

namespace velto_bench {

std::uint64_t Allocations();

// Counts the allocations made while it lives.
class AllocScope {
 public:
  AllocScope() : start_(Allocations()) {}
  std::uint64_t Count() const { return Allocations() - start_; }

 private:
  std::uint64_t start_;
};

}  // namespace velto_bench
