// Waits, beeps and the alarm: the calibrated busy loop, the clock loop that
// gives the processor back while it waits, the speaker's tones and the
// one-time alarm of the system parameter "alarm".
#include <cmath>
#include <cstdint>
#include <cstring>

#include "runtime/platform/platform.h"
#include "runtime/runtime.h"

int64_t busy_loop_iterations = 0;

namespace {

constexpr int64_t CALIBRATION_ITERATIONS = 21000000;
constexpr int BUSY_WAIT_BOUND_MS = 1000;
constexpr double TIMER_INPUT_FREQUENCY = 1190000.0;
constexpr int64_t TONE_DURATION_UNIT = 1230;
// Longest single block of a wait for a key that nothing else ends: the
// platform wakes for the key itself, so this only bounds one call.
constexpr int KEY_WAIT_SLICE_MS = 60000;

}  // namespace

void busy_loop(int64_t iterations) {
    if (iterations <= 0) return;
    // The empty asm with a memory clobber is a barrier the optimiser must
    // keep, so every iteration really runs.
    for (int64_t i = 0; i < iterations; ++i) asm volatile("" ::: "memory");
    busy_loop_iterations += iterations;
}

int no_callback() { return 0; }

int wait_ms(int ms, WaitCallback callback, int poll_keys) {
    if (ms <= 0) return 0;
    if (callback == nullptr) callback = no_callback;
    // What was drawn before the wait shows during it, as on the PC, also
    // when the wait is a busy loop that never reaches the platform.
    platform_present();

    if (loop_calibration != 0 && ms < BUSY_WAIT_BOUND_MS) {
        busy_loop(static_cast<int64_t>(ms) * CALIBRATION_ITERATIONS / loop_calibration);
        return 0;
    }

    int64_t start = 0;
    int start_ms = 0;
    platform_clock(&start, &start_ms);
    const int64_t target = static_cast<int64_t>(start_ms) + ms;
    int64_t last = start;
    int64_t seconds = 0;
    int milliseconds = 0;
    platform_clock(&seconds, &milliseconds);

    // A clock set back while waiting (a time-zone or time-of-day change)
    // must not stretch the wait: the time counted so far is kept, and the
    // block in which the clock went back counts as waited.
    int64_t counted = 0;
    int64_t set_back = 0;
    int64_t slice = 0;
    for (;;) {
        int64_t elapsed = (seconds - start) * 1000 + milliseconds + set_back;
        if (elapsed < counted) {
            set_back += counted + slice - elapsed;
            elapsed = counted + slice;
        }
        counted = elapsed;
        if (elapsed >= target) return 0;

        // Give up the processor until the wait ends or, when there is a
        // callback to call, the seconds move on; a key ends a polled wait
        // at once.
        slice = target - elapsed;
        int64_t to_next_second = 1000 - milliseconds;
        if (callback != no_callback && to_next_second < slice) slice = to_next_second;
        if (slice > INT32_MAX) slice = INT32_MAX;
        if (slice < 1) slice = 1;
        if (poll_keys != 0) {
            if (console_idle(static_cast<int>(slice)) != 0) return 1;
        } else {
            platform_sleep_ms(static_cast<int>(slice));
        }

        platform_clock(&seconds, &milliseconds);
        if (seconds > last) {
            callback();
            last = seconds;
        } else if (seconds < last) {
            last = seconds;
        }
    }
}

void tone(double frequency, int duration) {
    if (frequency == 0 || std::isnan(frequency)) return;
    // The quotient is brought into range before the conversion: the timer
    // takes only the low 16 bits of the divisor anyway.
    double quotient = std::trunc(TIMER_INPUT_FREQUENCY / frequency);
    int64_t whole = 0;
    if (quotient >= 9.0e18) whole = INT64_MAX;
    else if (quotient <= -9.0e18) whole = INT64_MIN;
    else whole = static_cast<int64_t>(quotient);
    unsigned divisor = static_cast<unsigned>(static_cast<uint64_t>(whole) & 0xFFFFu);

    platform_present();  // the duration is a busy loop: show the screen first
    platform_tone_on(divisor);
    busy_loop(TONE_DURATION_UNIT * static_cast<int64_t>(duration));
    platform_tone_off();
}

void beep() {
    if (sound_on == 0) return;
    int d = speed_factor < INT32_MAX ? speed_factor + 1 : speed_factor;
    tone(250, d);
    wait_ms(100, no_callback, 0);
    tone(200, d);
}

void low_beep() {
    if (sound_on == 0) return;
    tone(100, speed_factor < INT32_MAX ? speed_factor + 1 : speed_factor);
}

int alarm_check(const char* clock_text) {
    char value[LINE_BUFFER_SIZE];
    value[0] = 0;
    if (find_system_parameter("alarm", value) <= 0) return 1;
    if (alarm_given != 0) return 1;
    if (clock_text == nullptr || std::strlen(clock_text) < 19) return 1;

    // Unsigned byte comparison of at most 8 bytes, ending after the value's
    // end: a shorter value such as 14:30 is due from 14:30:00 on.
    if (std::strncmp(value, clock_text + 11, 8) > 0) return 1;

    set_cursor(1, 1);
    beep();
    message_colour = 53;
    write_message("\n ALARM!!!     Press # ");
    message_colour = 32;
    // Only '#' ends the alarm; the wait blocks in the platform between tests.
    for (;;) {
        while (console_idle(KEY_WAIT_SLICE_MS) == 0) {
        }
        if (take_key() == '#') break;  // an extended key is dropped whole
    }
    set_cursor(1, 1);
    write_message("\n                      ");
    if (alarm_given < INT32_MAX) ++alarm_given;
    return 1;
}

void waits_reset() { busy_loop_iterations = 0; }
