// Bytes the terminal backend sends: after one typed character (one cell
// and the cursor change) and for a full repaint of an 80 x 25 screen of
// varied colours (the counters bytes_per_present); and the processor time
// of an idle wait for a key (CPU against wall time, cpu_share).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <cstdlib>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "runtime/platform/platform.h"
#include "runtime/platform/terminal/terminal.h"

namespace {

constexpr int ROWS = 25;

struct Terminal {
    std::vector<uint8_t> video = std::vector<uint8_t>(ROWS * VIDEO_COLUMNS * 2, 0);
    FILE* out = nullptr;
    FILE* in = nullptr;
    int input[2] = {-1, -1};
    bool ok = false;

    Terminal() {
        setenv("LINES", "25", 1);
        setenv("COLUMNS", "80", 1);
        out = std::tmpfile();
        if (out == nullptr || pipe(input) != 0) return;
        in = fdopen(input[0], "r");
        for (size_t i = 0; i < video.size(); i += 2) {
            video[i] = ' ';
            video[i + 1] = 0x07;
        }
        const PlatformBackend* b = terminal_backend_start_on(out, in, "xterm-256color", video.data(), ROWS);
        if (b == nullptr) return;
        platform_use(b);
        ok = true;
    }
    ~Terminal() {
        terminal_backend_stop();
        if (in) std::fclose(in);
        if (out) std::fclose(out);
        if (input[1] >= 0) close(input[1]);
    }
    long sent() {
        std::fflush(out);
        struct stat st {};
        fstat(fileno(out), &st);
        return static_cast<long>(st.st_size);
    }
    void cell(int row, int column, uint8_t ch, uint8_t attribute) {
        size_t at = (static_cast<size_t>(row) * VIDEO_COLUMNS + column) * 2;
        video[at] = ch;
        video[at + 1] = attribute;
    }
};

// A screen like the browser's: a header, a frame of box drawing, labels,
// items in several colours, a status line; `phase` shifts text and colours
// so that every cell changes from one phase to the next.
void paint(Terminal& t, int phase) {
    static const uint8_t colours[] = {0x1F, 0x4E, 0x2F, 0x70, 0x0B, 0x5E, 0x3F, 0x0E, 0x6F, 0x17};
    for (int r = 0; r < ROWS; ++r) {
        for (int c = 0; c < VIDEO_COLUMNS; ++c) {
            uint8_t ch;
            if (r == 1 || r == ROWS - 2) ch = 0xCD;                       // frame ═
            else if (c == 0 || c == VIDEO_COLUMNS - 1) ch = 0xBA;         // frame ║
            else ch = static_cast<uint8_t>('a' + (r * 7 + c + phase) % 26);
            if ((c + r + phase) % 11 == 0) ch = ' ';
            // Colour runs of 6 to 13 cells.
            uint8_t attribute = colours[(r + (c / (6 + r % 8)) + phase) % 10];
            t.cell(r, c, ch, attribute);
        }
    }
}

void BM_FullRepaint(benchmark::State& state) {
    Terminal t;
    if (!t.ok) {
        state.SkipWithError("no terminal");
        return;
    }
    int phase = 0;
    paint(t, phase);
    terminal_backend_present();
    long bytes = 0;
    for (auto _ : state) {
        paint(t, ++phase);
        long before = t.sent();
        terminal_backend_present();
        bytes += t.sent() - before;
    }
    state.counters["bytes_per_present"] = static_cast<double>(bytes) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_FullRepaint);

void BM_OneTypedCharacter(benchmark::State& state) {
    Terminal t;
    if (!t.ok) {
        state.SkipWithError("no terminal");
        return;
    }
    paint(t, 0);
    terminal_backend_present();
    // The Find field: a character appears at the cursor and the cursor
    // moves one cell on; the match count in the status line changes.
    int column = 13;
    long bytes = 0;
    for (auto _ : state) {
        t.cell(2, column, static_cast<uint8_t>('a' + column % 26), 0x70);
        t.cell(ROWS - 1, 60, static_cast<uint8_t>('0' + column % 10), 0x1F);
        platform_set_cursor(2, column + 1);
        long before = t.sent();
        terminal_backend_present();
        bytes += t.sent() - before;
        if (++column > 40) column = 13;
    }
    state.counters["bytes_per_present"] = static_cast<double>(bytes) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_OneTypedCharacter);

// Presenting a screen in which nothing changed: the cost of every wait.
void BM_UnchangedPresent(benchmark::State& state) {
    Terminal t;
    if (!t.ok) {
        state.SkipWithError("no terminal");
        return;
    }
    paint(t, 0);
    terminal_backend_present();
    long before = t.sent();
    for (auto _ : state) terminal_backend_present();
    state.counters["bytes_per_present"] =
        static_cast<double>(t.sent() - before) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_UnchangedPresent);

// The present step at the start of every wait (platform_present), which
// returns at once when neither the cells nor the cursor changed.
void BM_PresentStepWhenUnchanged(benchmark::State& state) {
    Terminal t;
    if (!t.ok) {
        state.SkipWithError("no terminal");
        return;
    }
    paint(t, 0);
    platform_present();
    long before = t.sent();
    for (auto _ : state) platform_present();
    state.counters["bytes_per_present"] =
        static_cast<double>(t.sent() - before) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_PresentStepWhenUnchanged);

// A wait for a key that does not come: the wall time passes, the processor
// time should not.
void BM_IdleKeyWait(benchmark::State& state) {
    Terminal t;
    if (!t.ok) {
        state.SkipWithError("no terminal");
        return;
    }
    paint(t, 0);
    terminal_backend_present();
    clock_t cpu_start = std::clock();
    auto wall_start = std::chrono::steady_clock::now();
    for (auto _ : state) benchmark::DoNotOptimize(platform_wait_key(50));
    double cpu = static_cast<double>(std::clock() - cpu_start) / CLOCKS_PER_SEC;
    double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall_start).count();
    state.counters["cpu_share"] = wall > 0 ? cpu / wall : 0;
}
BENCHMARK(BM_IdleKeyWait)->Iterations(40)->Unit(benchmark::kMillisecond);

}  // namespace
