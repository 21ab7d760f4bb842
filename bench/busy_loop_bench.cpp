// The busy loop behind the calibrated waits and the tones: the time per
// iteration shows that the optimiser kept every iteration (a removed loop
// would report a constant time whatever the count).
#include <benchmark/benchmark.h>

#include "runtime/runtime.h"

namespace {

void BM_BusyLoop(benchmark::State& state) {
    const int64_t iterations = state.range(0);
    for (auto _ : state) busy_loop(iterations);
    state.SetItemsProcessed(state.iterations() * iterations);
}

}  // namespace

BENCHMARK(BM_BusyLoop)->Arg(1000)->Arg(1000000)->Arg(21000000)->Unit(benchmark::kMicrosecond);
