// Processor use of the runtime's idle waits: five seconds in the key
// reader, in the clock loop of wait_ms (polling keys) and in the alarm's
// wait for '#', on a platform that really blocks (the scripted backend on
// the real clock).  The figure to read is cpu_percent: processor time over
// wall time, which should stay well under 1% of one processor.
#include <benchmark/benchmark.h>

#include <chrono>
#include <ctime>

#include "tests/support/test_host.h"

namespace {

constexpr int IDLE_MS = 5000;

double process_cpu_seconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return t.tv_sec + t.tv_nsec / 1e9;
}

double wall_seconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

int ticks = 0;
int count_tick() { return ++ticks; }

// Runs `wait` once per iteration and reports processor over wall time.
template <typename Setup, typename Wait>
void measure(benchmark::State& state, Setup setup, Wait wait) {
    double cpu = 0, wall = 0;
    for (auto _ : state) {
        state.PauseTiming();
        setup();
        scripted_use_real_clock(true);
        state.ResumeTiming();
        double c0 = process_cpu_seconds(), w0 = wall_seconds();
        wait();
        cpu += process_cpu_seconds() - c0;
        wall += wall_seconds() - w0;
    }
    state.counters["cpu_percent"] = wall > 0 ? 100.0 * cpu / wall : 0;
    state.counters["wall_s"] = wall / static_cast<double>(state.iterations());
}

void BM_IdleReadKey(benchmark::State& state) {
    measure(
        state,
        [] {
            TestHostOptions o;
            o.speed_factor = 200;  // a header refresh every 21 empty polls
            test_host_start(o);
            scripted_idle(IDLE_MS);
            scripted_key('a');
            header_draw_count = 0;
        },
        [&] {
            benchmark::DoNotOptimize(read_key(""));
            state.counters["header_draws"] = header_draw_count;
        });
}

void BM_IdleWaitMsPollingKeys(benchmark::State& state) {
    measure(
        state,
        [] {
            test_host_start({});
            scripted_idle(IDLE_MS + 10000);
            scripted_key('a');
            ticks = 0;
        },
        [&] {
            benchmark::DoNotOptimize(wait_ms(IDLE_MS, count_tick, 1));
            state.counters["callbacks"] = ticks;
        });
}

void BM_IdleAlarmKeyWait(benchmark::State& state) {
    measure(
        state,
        [] {
            TestHostOptions o;
            o.system_parameters = "alarm=00:00:00\n";
            o.sound_on = 0;
            test_host_start(o);
            scripted_idle(IDLE_MS);
            scripted_key('#');
        },
        [] { alarm_check("Wed Mar 03 09:05:07 1999"); });
}

}  // namespace

BENCHMARK(BM_IdleReadKey)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_IdleWaitMsPollingKeys)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_IdleAlarmKeyWait)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
