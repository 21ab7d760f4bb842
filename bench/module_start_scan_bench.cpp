// The module's own start-up passes over a big edit field: the
// specifications (pre-counted, since line 1 carries a mark, then the area
// scan) and the catalogue load, on fields of 300 drinks and comment lines
// of 100 columns, the shape the start-up script measures.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "browser/browser.h"
#include "tests/support/test_host.h"

namespace {

TestHostOptions drink_field(int lines) {
    TestHostOptions o;
    o.field_columns = 100;
    char text[128];
    for (int d = 1; d <= 300 && int(o.lines.size()) + 9 <= lines; ++d) {
        o.lines.push_back("#" + std::to_string(d));
        o.lines.push_back("/Drink number " + std::to_string(d));
        std::snprintf(text, sizeof text, "=A%d B%d C%d D%d E%d", 1 + d % 4, 1 + d % 7, 1 + d % 4, 1 + d % 21,
                      1 + d % 4);
        o.lines.push_back(text);
        for (const char* l : {"+4 cl gin", "+2 cl fresh lemon juice", "+1 cl sugar syrup", "-lemon twist",
                              "-maraschino cherry", "* ----"})
            o.lines.push_back(l);
    }
    std::string filler = "** comment line: shaken, not stirred; a twist of lemon peel; ice";
    filler.resize(100, ' ');
    while (int(o.lines.size()) < lines) o.lines.push_back(filler);
    return o;
}

void BM_SpecsAndCatalogue(benchmark::State& state) {
    int lines = int(state.range(0));
    TestHostOptions o = drink_field(lines);
    for (auto _ : state) {
        state.PauseTiming();
        test_host_start(o);
        state.ResumeTiming();
        benchmark::DoNotOptimize(load_specs(1));
        compute_label_lengths();
        benchmark::DoNotOptimize(load_catalogue());
    }
    state.counters["ns_per_line"] =
        benchmark::Counter(double(lines) * double(state.iterations()),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

}  // namespace

BENCHMARK(BM_SpecsAndCatalogue)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
