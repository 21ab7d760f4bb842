// Keys per second through the browser's whole command loop at 300 drinks:
// typing and deleting search text, paging, moving in the group area and
// selecting items, each key followed by the loop's redraw and recount.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "browser/browser.h"
#include "tests/support/test_host.h"

namespace {

std::string ext(int scan) { return std::string(1, '\0') + static_cast<char>(scan); }

// 300 drinks, each with three boozes and two decorations, spread over the
// groups so that selections narrow the catalogue in different ways.
std::vector<std::string> catalogue_300() {
    static const char* const names[] = {"Martini", "Collins", "Sour", "Fizz", "Julep", "Sling"};
    static const char* const boozes[] = {"gin", "white rum", "vodka", "tequila", "bourbon whiskey"};
    std::vector<std::string> lines;
    for (int i = 1; i <= 300; ++i) {
        lines.push_back("#" + std::to_string(i));
        lines.push_back("/" + std::string(names[i % 6]) + " No. " + std::to_string(i));
        lines.push_back("=A" + std::to_string(1 + i % 4) + " B" + std::to_string(1 + i % 7) + " C" +
                        std::to_string(1 + i % 4) + " D" + std::to_string(1 + i % 21) + " E" +
                        std::to_string(1 + i % 4));
        lines.push_back("+4 cl " + std::string(boozes[i % 5]));
        lines.push_back("+2 cl fresh lemon juice");
        lines.push_back("+1 cl sugar syrup");
        lines.push_back("-lemon twist");
        lines.push_back("-maraschino cherry");
        lines.push_back("* ----");
    }
    return lines;
}

// One round of keys and the number of keys in it.
std::string key_round(int* keys) {
    const std::string pgdn = ext(81), pgup = ext(73), down = ext(80), up = ext(72);
    const std::string right = ext(77), bs = "\b", del = ext(83);
    std::string k;
    int n = 0;
    auto add = [&](const std::string& key, int times = 1) {
        for (int i = 0; i < times; ++i) k += key;
        n += times;
    };
    add("g"); add("i"); add("n");           // type a search
    add(pgdn, 3); add(pgup);                // browse the matches
    add(bs, 3);                             // delete it again
    add(down); add(" "); add(right); add(" ");   // select two sizes
    add(down); add(" ");                    // and a dryness
    add(pgdn, 2);
    add(del); add(up); add(del);            // clear both groups
    add(up); add("\t"); add("s"); add(bs);  // back in the Find field
    *keys = n;
    return k;
}

void BM_KeysThroughCommandLoop(benchmark::State& state) {
    const int rounds = 200;
    int per_round = 0;
    const std::string round = key_round(&per_round);
    std::string script;
    for (int i = 0; i < rounds; ++i) script += round;
    script += "\x1b";
    const int64_t keys = int64_t(rounds) * per_round + 1;

    TestHostOptions o;
    o.lines = catalogue_300();
    for (auto _ : state) {
        state.PauseTiming();
        test_host_start(o);
        compute_label_lengths();
        load_catalogue();
        scripted_keys(script);
        state.ResumeTiming();
        KeyCode end = run_browser();
        benchmark::DoNotOptimize(end);
        if (end != KEY_EXIT) state.SkipWithError("the pass did not end with Esc");
    }
    state.SetItemsProcessed(state.iterations() * keys);
    state.counters["keys_per_pass"] = static_cast<double>(keys);
}
BENCHMARK(BM_KeysThroughCommandLoop)->Unit(benchmark::kMillisecond);

}  // namespace
