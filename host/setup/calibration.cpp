// Busy-loop calibration (see calibration.h).
#include "host/setup/calibration.h"

#include <time.h>

#include <system_error>
#include <thread>

#include "runtime/runtime.h"

namespace {

// Nanoseconds of processor time this thread has had: a run that another
// thread or process interrupts is not counted the longer for it.
int64_t thread_ns() {
    struct timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return int64_t(t.tv_sec) * 1000000000 + t.tv_nsec;
}

// The measurement running beside the rest of the start-up, and its result.
struct Calibration {
    std::thread thread;
    int result = 0;
    ~Calibration() {
        if (thread.joinable()) thread.join();
    }
};
Calibration calibration;

}  // namespace

int measure_loop_calibration() {
    // A tenth of the loop, timed a few times; the fastest run counts, scaled
    // up to the full 21,000,000 iterations.
    int64_t best_ns = -1;
    for (int i = 0; i < 3; ++i) {
        int64_t start = thread_ns();
        busy_loop(2100000);
        int64_t ns = thread_ns() - start;
        if (best_ns < 0 || ns < best_ns) best_ns = ns;
    }
    int64_t ms = (best_ns * 10 + 500000) / 1000000;
    return ms < 1 ? 1 : static_cast<int>(ms);
}

void start_loop_calibration() {
    if (calibration.thread.joinable() || calibration.result != 0) return;
    try {
        calibration.thread = std::thread([] { calibration.result = measure_loop_calibration(); });
    } catch (const std::system_error&) {  // no thread: measured when the result is asked for
    }
}

int loop_calibration_result() {
    if (calibration.thread.joinable()) calibration.thread.join();
    if (calibration.result == 0) calibration.result = measure_loop_calibration();
    return calibration.result;
}
