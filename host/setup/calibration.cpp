// Busy-loop calibration (see calibration.h).
#include "host/setup/calibration.h"

#include <chrono>

#include "runtime/runtime.h"

int measure_loop_calibration() {
    // A tenth of the loop, timed a few times; the fastest run counts (the
    // others were interrupted), scaled up to the full 21,000,000 iterations.
    int64_t best_ns = -1;
    for (int i = 0; i < 3; ++i) {
        auto start = std::chrono::steady_clock::now();
        busy_loop(2100000);
        int64_t ns = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start)
                         .count();
        if (best_ns < 0 || ns < best_ns) best_ns = ns;
    }
    int64_t ms = (best_ns * 10 + 500000) / 1000000;
    return ms < 1 ? 1 : static_cast<int>(ms);
}
