// quamo's start-up work on large fields: scanning the field file, and
// laying the host out in the shared memory with the field's lines
// converted into it.  Both should grow linearly with the number of lines.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <string>

#include "host/setup/colours.h"
#include "host/setup/field_file.h"
#include "host/setup/host_layout.h"
#include "runtime/platform/shared/host_memory.h"

namespace {

// A field of `lines` lines of 100 columns, mostly catalogue-like text with a
// few code-page-437 letters as UTF-8; made once per size.
const std::string& field_path(int lines) {
    static std::map<int, std::string> made;
    auto hit = made.find(lines);
    if (hit != made.end()) return hit->second;
    std::string path = "/tmp/quamo_bench_field_" + std::to_string(lines) + ".txt";
    std::ofstream out(path, std::ios::binary);
    std::string text(99, 'x');
    for (int i = 0; i < lines; ++i) {
        std::string line = (i % 10 == 0 ? "#" : " ") + std::to_string(i) + " Gin & tonic, lime \xC3\xA4 ";
        line += text.substr(0, 100 - line.size() + 1);
        out << line << '\n';
    }
    return made.emplace(lines, path).first->second;
}

void BM_ScanFieldFile(benchmark::State& state) {
    const std::string& path = field_path(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        FieldFile f;
        std::string error;
        benchmark::DoNotOptimize(scan_field_file(path, f, error));
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ScanFieldFile)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

void BM_LayOutHost(benchmark::State& state) {
    FieldFile f;
    std::string error;
    scan_field_file(field_path(static_cast<int>(state.range(0))), f, error);
    HostSettings s;
    s.line_count = static_cast<int>(f.lines);
    default_colour_table(s.colours);
    for (auto _ : state) {
        host_memory_create(host_layout_size(s, 0));
        HostLayout h;
        benchmark::DoNotOptimize(lay_out_host(s, f, h, error));
        host_memory_release();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_LayOutHost)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

}  // namespace
