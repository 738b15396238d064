// Runs one operation N times on a set-up overlay, for counting under callgrind:
//
//   op_driver OP N        (OP as listed by op_driver --list)
//
// The set-up is the same whatever N, so the instructions of one operation are
// (total(N2) - total(N1)) / (N2 - N1); scripts/callgrind does that. Without valgrind it prints
// the heap allocations per operation.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench/AllocCount.h"
#include "bench/Scene.h"

int main(int argc, char** argv) {
  using namespace velto_bench;
  if (argc == 2 && std::string(argv[1]) == "--list") {
    for (const Op& op : Ops())
      std::printf("%-20.*s %.*s\n", static_cast<int>(op.Name.size()), op.Name.data(), static_cast<int>(op.What.size()),
                  op.What.data());
    return 0;
  }
  const Op* op = argc == 3 ? FindOp(argv[1]) : nullptr;
  char* end = nullptr;
  const long n = argc == 3 ? std::strtol(argv[2], &end, 10) : 0;
  if (op == nullptr || end == argv[2] || *end != '\0' || n < 0) {
    std::fprintf(stderr, "usage: op_driver OP N | op_driver --list\n");
    return 2;
  }
  Scene scene(op->Options);
  op->Setup(scene);
  AllocScope allocs;
  for (long i = 0; i < n; ++i) {
    if (op->Prepare != nullptr) op->Prepare(scene);
    Measured(*op, scene);
  }
  const auto count = allocs.Count();
  std::printf("%.*s: %ld runs, %llu heap allocations (%.3f per run)\n", static_cast<int>(op->Name.size()),
              op->Name.data(), n, static_cast<unsigned long long>(count),
              n > 0 ? static_cast<double>(count) / static_cast<double>(n) : 0.0);
  return 0;
}
