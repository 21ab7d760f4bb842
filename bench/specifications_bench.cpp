// Cost of reading the specifications once at start: load_specs over an
// edit field of `lines` lines of four specifications each, with the
// capacities pre-counted (line 1 marked) or taken from the defaults, and
// the linear lookup of the last name stored.
#include <benchmark/benchmark.h>

#include <string>

#include "tests/support/test_host.h"

namespace {

TestHostOptions spec_field(int lines, bool precount) {
    TestHostOptions o;
    o.field_columns = 80;
    for (int k = 1; k <= lines; ++k) {
        std::string n = std::to_string(k);
        o.lines.push_back(std::string(k == 1 && precount ? "#" : " ") + "A" + n + "=1 B" + n +
                          "=two C" + n + "=x,y D" + n + "=*A" + n);
    }
    o.current_line = lines / 2;
    return o;
}

void load(benchmark::State& state, bool precount) {
    int lines = int(state.range(0));
    TestHostOptions o = spec_field(lines, precount);
    for (auto _ : state) {
        state.PauseTiming();
        test_host_start(o);
        state.ResumeTiming();
        benchmark::DoNotOptimize(load_specs(o.current_line));
    }
    state.counters["lines_per_second"] =
        benchmark::Counter(double(lines) * double(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_LoadSpecsPrecounted(benchmark::State& state) { load(state, true); }
void BM_LoadSpecsDefaults(benchmark::State& state) { load(state, false); }

void BM_FindLastSpec(benchmark::State& state) {
    int lines = int(state.range(0));
    TestHostOptions o = spec_field(lines, false);
    o.current_line = 1;
    test_host_start(o);
    load_specs(1);
    std::string name = "D" + std::to_string(lines);
    for (auto _ : state) benchmark::DoNotOptimize(find_spec(name.c_str()));
}

BENCHMARK(BM_LoadSpecsPrecounted)->Arg(100)->Arg(2000);
BENCHMARK(BM_LoadSpecsDefaults)->Arg(100)->Arg(2000);
BENCHMARK(BM_FindLastSpec)->Arg(100)->Arg(2000);

}  // namespace
