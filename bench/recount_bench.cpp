// A recount and the drink panel's redraw over a full catalogue of 300
// drinks, five booze and decoration lines each, searching a three-letter
// text in names, boozes and decorations.  Also counts the allocations made
// while it runs (there should be none).
//
// Beside it, the floor: the same drinks' names, boozes and decorations,
// case-folded, and the folded search text looked for with one plain memmem
// in each drink's name and one in its boozes and decorations, nothing
// else.  The recount's "floor_ratio" is its time over the floor's, both
// measured in the same run.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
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

unsigned char fold(char c) {
    unsigned char u = static_cast<unsigned char>(c);
    if (u >= 'a' && u <= 'z') return static_cast<unsigned char>(u - 32);
    switch (u) {
    case 132: return 142;
    case 148: return 153;
    case 129: return 154;
    case 134: return 143;
    default: return u;
    }
}

// The folded text of edit-field line n after its control column.
std::string folded_line(int n) {
    char buffer[LINE_BUFFER_SIZE];
    int length = read_kept_line(buffer, n);
    std::string out;
    for (int i = 1; i < length; ++i) out += static_cast<char>(fold(buffer[i]));
    return out;
}

// Each drink's folded name, and its boozes and decorations joined by NULs.
struct FoldedDrinks {
    std::vector<std::string> names, others;
    std::string search;
};

FoldedDrinks folded_drinks() {
    FoldedDrinks f;
    for (int d = 0; d < drink_count; ++d) {
        f.names.push_back(folded_line(drinks[d].line + 1));
        std::string others;
        for (int l = drinks[d].line + 3; edit_field[(l - 1) * line_length] == '+' ||
                                         edit_field[(l - 1) * line_length] == '-'; ++l)
            others += folded_line(l) + '\0';
        f.others.push_back(others);
    }
    for (int k = 0; k < search_length; ++k) f.search += static_cast<char>(fold(search_text[k]));
    return f;
}

// One pass of the floor: the drinks with a hit.
int floor_pass(const FoldedDrinks& f) {
    int hits = 0;
    for (size_t d = 0; d < f.names.size(); ++d) {
        bool name = memmem(f.names[d].data(), f.names[d].size(), f.search.data(), f.search.size()) != nullptr;
        bool other = memmem(f.others[d].data(), f.others[d].size(), f.search.data(), f.search.size()) != nullptr;
        hits += name || other;
    }
    return hits;
}

// Nanoseconds a floor pass takes, the best of a few rounds.
double floor_ns(const FoldedDrinks& f) {
    double best = 0;
    for (int round = 0; round < 5; ++round) {
        const int passes = 2000;
        auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < passes; ++i) benchmark::DoNotOptimize(floor_pass(f));
        double ns = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count() / passes;
        if (round == 0 || ns < best) best = ns;
    }
    return best;
}

// One recount and panel redraw per iteration, the recount starting afresh
// as after a typed character.
void BM_RecountAndPanel(benchmark::State& state, const char* search) {
    setup_catalogue(search);
    FoldedDrinks f = folded_drinks();
    double floor = search_length > 0 ? floor_ns(f) : 0;
    long before = allocations.load();
    auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        current_drink = -1;
        browse_step = 1;
        // The last letter in the other case: the same search to the fold,
        // but typed afresh, so no recount's matches are reused.
        if (search_length > 0) search_text[search_length - 1] ^= 0x20;
        recount();
        draw_drink_panel();
        benchmark::DoNotOptimize(match_count);
    }
    double ns = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
    state.counters["allocations"] = static_cast<double>(allocations.load() - before);
    state.counters["matches"] = match_count;
    if (floor > 0) {
        state.counters["floor_us"] = floor / 1000;
        state.counters["floor_ratio"] = ns / static_cast<double>(state.iterations()) / floor;
    }
}

// The floor alone, as a line of its own.
void BM_MemmemFloor(benchmark::State& state, const char* search) {
    setup_catalogue(search);
    FoldedDrinks f = folded_drinks();
    for (auto _ : state) benchmark::DoNotOptimize(floor_pass(f));
}
BENCHMARK_CAPTURE(BM_MemmemFloor, no_hit, "ine")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_MemmemFloor, gin, "gin")->Unit(benchmark::kMicrosecond);

// PgDn over the same matches: the recount steps to the next match.
void BM_RecountPageDown(benchmark::State& state, const char* search) {
    setup_catalogue(search);
    current_drink = -1;
    browse_step = 1;
    recount();
    for (auto _ : state) {
        browse_step = 1;
        recount();
        draw_drink_panel();
        benchmark::DoNotOptimize(current_drink);
    }
}
BENCHMARK_CAPTURE(BM_RecountPageDown, gin, "gin")->Unit(benchmark::kMicrosecond);
// "ine" is in no line: every name, booze and decoration line is scanned whole.
BENCHMARK_CAPTURE(BM_RecountAndPanel, no_hit, "ine")->Unit(benchmark::kMicrosecond);
// "gin" is in some names, boozes and decorations.
BENCHMARK_CAPTURE(BM_RecountAndPanel, gin, "gin")->Unit(benchmark::kMicrosecond);
// No search text: the categories alone decide; what the recount costs
// without reading a line (frames, flags, the panel).
BENCHMARK_CAPTURE(BM_RecountAndPanel, empty, "")->Unit(benchmark::kMicrosecond);

}  // namespace
