// A recount and the drink panel's redraw over a full catalogue of 300
// drinks, five booze and decoration lines each, searching a three-letter
// text in names, boozes and decorations.  Also counts the allocations made
// while it runs (there should be none).
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "browser/browser.h"
#include "tests/support/test_host.h"

namespace {
std::atomic<long> allocations{0};
}

// The replacement pairs malloc with free on purpose; the compiler cannot see
// that the replaced operator new is the one that allocated.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) {
    ++allocations;
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

void setup_catalogue(const char* search) {
    static const char* const boozes[] = {"rum", "vodka", "tequila", "gin", "brandy", "whisky"};
    static const char* const decorations[] = {"lemon slice", "mint", "cherry", "ginger", "olive"};
    TestHostOptions o;
    o.field_columns = 100;
    for (int k = 1; k <= MAX_DRINKS; ++k) {
        o.lines.push_back("#" + std::to_string(k));
        o.lines.push_back("/Cocktail number " + std::to_string(k) + (k % 7 == 0 ? " with Gin" : ""));
        o.lines.push_back("=A" + std::to_string(1 + k % 4) + " B" + std::to_string(1 + k % 7) +
                          " C" + std::to_string(1 + k % 4) + " D" + std::to_string(1 + k % 21) +
                          " E" + std::to_string(1 + k % 4));
        for (int i = 0; i < 3; ++i) o.lines.push_back(std::string("+") + boozes[(k + i * 2) % 6]);
        for (int i = 0; i < 2; ++i) o.lines.push_back(std::string("-") + decorations[(k + i) % 5]);
        o.lines.push_back("*");
    }
    test_host_start(o);
    compute_label_lengths();
    if (load_catalogue() != 1 || drink_count != MAX_DRINKS) std::abort();
    std::strcpy(search_text, search);
    search_length = static_cast<int32_t>(std::strlen(search));
    search_scope = 0;
}

// One recount and panel redraw per iteration, the recount starting afresh
// as after a typed character.
void BM_RecountAndPanel(benchmark::State& state, const char* search) {
    setup_catalogue(search);
    long before = allocations.load();
    for (auto _ : state) {
        current_drink = -1;
        browse_step = 1;
        recount();
        draw_drink_panel();
        benchmark::DoNotOptimize(match_count);
    }
    state.counters["allocations"] = static_cast<double>(allocations.load() - before);
    state.counters["matches"] = match_count;
}
// "ine" is in no line: every name, booze and decoration line is scanned whole.
BENCHMARK_CAPTURE(BM_RecountAndPanel, no_hit, "ine")->Unit(benchmark::kMicrosecond);
// "gin" is in some names, boozes and decorations.
BENCHMARK_CAPTURE(BM_RecountAndPanel, gin, "gin")->Unit(benchmark::kMicrosecond);
// No search text: the categories alone decide; what the recount costs
// without reading a line (frames, flags, the panel).
BENCHMARK_CAPTURE(BM_RecountAndPanel, empty, "")->Unit(benchmark::kMicrosecond);

}  // namespace
