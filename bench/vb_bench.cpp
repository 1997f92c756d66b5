// Benchmarks of the VB runtime stand-in.
#include "platform/vb/VbError.h"

#include <benchmark/benchmark.h>

namespace {

// Raising and catching a run-time error is the system's normal failure path.
void BM_RaiseAndCatch(benchmark::State& state) {
    for (auto _ : state) {
        try {
            vx::vb::Raise(13);
        } catch (const vx::vb::VbError& e) {
            benchmark::DoNotOptimize(e.Number());
        }
    }
}
BENCHMARK(BM_RaiseAndCatch);

} // namespace
