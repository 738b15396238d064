// Micro-benchmarks of the program's hot paths on the simulated desktop (Google Benchmark).
//
//   cmake -S . -B build/bench -DVELTO_BENCH=ON -DVELTO_TESTS=OFF -DCMAKE_BUILD_TYPE=Release
//   cmake --build build/bench -j8 && build/bench/bench/velto_bench
//
// Each benchmark sets the overlay up once, outside the timed loop. allocs/op is the number of
// heap allocations per operation, from the counting operator new of this program.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

#include "bench/AllocCount.h"
#include "bench/Scene.h"

namespace velto_bench {
namespace {

void RunOp(benchmark::State& state, const Op* op) {
  Scene scene(op->Options);
  op->Setup(scene);
  AllocScope allocs;
  for (auto _ : state) {
    if (op->Prepare != nullptr) op->Prepare(scene);
    Measured(*op, scene);
  }
  state.counters["allocs/op"] =
      benchmark::Counter(static_cast<double>(allocs.Count()), benchmark::Counter::kAvgIterations);
  state.SetLabel(std::string(op->What));
}

// A whole simulated day of the folded overlay: 864,000 tracking ticks through the message loop.
void SimulatedDay(benchmark::State& state) {
  Scene scene({.Tracking = 100, .Unfold = false});
  for (auto _ : state) scene.RunFor(24ull * 60 * 60 * 1000);
  state.SetLabel("24 h of virtual time, 864,000 ticks");
}

const bool kRegistered = [] {
  for (const Op& op : Ops()) benchmark::RegisterBenchmark(std::string(op.Name).c_str(), RunOp, &op);
  benchmark::RegisterBenchmark("simulated-day", SimulatedDay)->Unit(benchmark::kSecond)->Iterations(1);
  return true;
}();

}  // namespace
}  // namespace velto_bench

BENCHMARK_MAIN();
