// The scripted backend (see scripted.h).
#include "runtime/platform/scripted/scripted.h"

#include <chrono>
#include <cstring>
#include <ctime>
#include <deque>
#include <thread>

namespace {

// Plays a queue of key bytes and idle times to the module and records what the module does in
// return. Reads, waits and sleeps use up the idle times at the front of the queue through
// pass_time, which moves the simulated clock or really sleeps; a key becomes ready once it is at
// the front. All of this lives in one state object, and scripted_reset must run first, since it
// clears that object, builds the backend record and puts it in use. Keys, clock and handlers are
// set after that.
struct Event {
    int byte;         // -1: an idle time
    int64_t idle_ms;  // what is left of it
};

struct ScriptedState {
    std::vector<uint8_t> own_video;
    std::deque<Event> events;
    PlatformCursor cursor{0, 0, 6, 7};
    int64_t now_ms = 0;
    bool real_clock = false;
    std::vector<ToneRecord> tones;
    std::string out;
    int read_calls = 0, key_tests = 0, wait_calls = 0, present_calls = 0;
    int64_t slept_ms = 0;
    void (*on_exhausted)() = nullptr;
    void (*on_exit)(int) = nullptr;
};

// The backend record points at this object's cursor and, by default, at its video buffer. A reset
// assigns to the object in place, so the cursor's address stays valid.
ScriptedState state;
PlatformBackend scripted_backend;

int64_t steady_ns() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void default_exhausted() { throw ScriptExhausted(); }
void default_exit(int status) { throw ModuleExited(status); }

// The slept time is counted in both modes, but with the real clock now_ms stands still.
void let_pass(int64_t ms) {
    if (state.real_clock) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    else state.now_ms += ms;
    state.slept_ms += ms;
}

// Lets `ms` milliseconds pass: the clock moves and idle times are used up.
// A wait for a key (`until_key`) ends where the script's idle times do: at
// the next key, or where the script runs out.
void pass_time(int64_t ms, bool until_key = false) {
    if (ms <= 0) return;
    int64_t left = ms;
    // With idle times of 300 and 200 and a sleep of 400, the first is used up and removed, the
    // second keeps 100, and the clock moves by 400. The loop stops at a key, so idle times behind
    // an unread key stay whole.
    while (left > 0 && !state.events.empty() && state.events.front().byte < 0) {
        Event& e = state.events.front();
        int64_t used = e.idle_ms < left ? e.idle_ms : left;
        e.idle_ms -= used;
        left -= used;
        if (e.idle_ms <= 0) state.events.pop_front();
        let_pass(used);
    }
    // A sleep runs its full length even past a ready key, while a wait for a key drops the rest:
    // 50 idle before a key and a wait of 200 move the clock by 50 only.
    if (left > 0 && !until_key) let_pass(left);
}

bool byte_ready() { return !state.events.empty() && state.events.front().byte >= 0; }

void exhausted() {
    (state.on_exhausted ? state.on_exhausted : default_exhausted)();
    throw ScriptExhausted();  // a handler must not return
}

int s_key_waiting() {
    ++state.key_tests;
    return byte_ready() ? 1 : 0;
}

int s_read_byte() {
    ++state.read_calls;
    while (!byte_ready()) {
        if (state.events.empty()) exhausted();
        // Uses up the whole idle time at the front, so each round removes one event and the loop
        // ends at a key or at the end of the script.
        pass_time(state.events.front().idle_ms);
    }
    int b = state.events.front().byte;
    state.events.pop_front();
    return b;
}

int s_wait_key(int ms) {
    ++state.wait_calls;
    if (byte_ready()) return 1;
    // An empty script ends the run here despite the time limit, since no key could arrive any
    // more.
    if (state.events.empty()) exhausted();
    // A limit of zero or less counts as 1 ms. Otherwise a caller polling with 0 would never use up
    // the idle time before the next key.
    pass_time(ms > 0 ? ms : 1, true);
    return byte_ready() ? 1 : 0;
}

void s_sleep_ms(int ms) { pass_time(ms > 0 ? ms : 0); }

void s_clock(int64_t* seconds, int* milliseconds) {
    if (state.real_clock) return platform_local_clock(seconds, milliseconds);
    *seconds = state.now_ms / 1000;
    *milliseconds = static_cast<int>(state.now_ms % 1000);
}

// Tones are stamped with the steady clock even while the script's clock is simulated, so their
// lengths are real time.
void s_tone_on(unsigned divisor) { state.tones.push_back({divisor, steady_ns(), 0}); }
void s_tone_off() {
    // Only the latest tone is closed, and only once: a second call keeps the first end time, and a
    // call before any tone does nothing.
    if (!state.tones.empty() && state.tones.back().off_at_ns == 0) state.tones.back().off_at_ns = steady_ns();
}

void s_write_stdout(const char* text, size_t length) {
    state.out.append(text, length);
    platform_console_put(text, length);
}

// Video memory is the display here; the calls are counted.
void s_present() { ++state.present_calls; }

void s_exit(int status) {
    (state.on_exit ? state.on_exit : default_exit)(status);
    throw ModuleExited(status);
}

}  // namespace

void scripted_reset(int rows, uint8_t* video) {
    // This also drops the handlers, the queued events and the choice of the real clock, and frees
    // the old video buffer, so pointers into that buffer become invalid.
    state = ScriptedState{};
    if (rows < 1) rows = 1;
    if (rows > VIDEO_MAX_ROWS) rows = VIDEO_MAX_ROWS;
    if (video == nullptr) {
        state.own_video.assign(static_cast<size_t>(rows) * VIDEO_COLUMNS * 2, 0);
        video = state.own_video.data();
    }
    // Memory passed in by the caller is blanked too, and must hold rows * 160 bytes, 4000 for 25
    // rows.
    for (int i = 0; i < rows * VIDEO_COLUMNS; ++i) {
        video[i * 2] = ' ';
        video[i * 2 + 1] = 0x07;
    }
    scripted_backend = PlatformBackend{
        {video, rows, &state.cursor, s_present},
        {s_key_waiting, s_read_byte, s_wait_key, s_sleep_ms},
        {s_clock},
        {s_tone_on, s_tone_off},
        {s_write_stdout, s_exit},
    };
    scripted_set_local_time(1999, 3, 3, 9, 5, 7);
    platform_use(&scripted_backend);
}

const PlatformBackend& scripted_platform() { return scripted_backend; }

void scripted_keys(const std::string& bytes) {
    // Going through unsigned char keeps bytes from 80h up positive; a negative value would be
    // taken for an idle time.
    for (unsigned char c : bytes) state.events.push_back({c, 0});
}
void scripted_key(int byte) { state.events.push_back({byte & 0xFF, 0}); }
void scripted_idle(int64_t ms) {
    // An idle time of zero must not enter the queue: pass_time returns at once for 0 and would
    // never remove it, leaving s_read_byte in an endless loop.
    if (ms > 0) state.events.push_back({-1, ms});
}
int scripted_keys_left() {
    int n = 0;
    for (const Event& e : state.events) n += e.byte >= 0;
    return n;
}

void scripted_set_clock(int64_t seconds, int milliseconds) { state.now_ms = seconds * 1000 + milliseconds; }

void scripted_set_local_time(int year, int month, int day, int hour, int minute, int second,
                             int milliseconds) {
    struct tm t {};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    // timegm reads the fields as UTC, so the result does not depend on the machine's time zone and
    // matches the form platform_clock reports.
    scripted_set_clock(static_cast<int64_t>(timegm(&t)), milliseconds);
}

// Moves the clock alone: queued idle times and the slept total stay as they are.
void scripted_advance_ms(int64_t ms) { state.now_ms += ms; }
int64_t scripted_now_ms() { return state.now_ms; }
void scripted_use_real_clock(bool real) { state.real_clock = real; }

const std::vector<ToneRecord>& scripted_tones() { return state.tones; }
std::string& scripted_stdout() { return state.out; }
int scripted_read_calls() { return state.read_calls; }
int scripted_key_tests() { return state.key_tests; }
int scripted_wait_calls() { return state.wait_calls; }
int scripted_present_calls() { return state.present_calls; }
int64_t scripted_slept_ms() { return state.slept_ms; }
int scripted_cursor_start() { return state.cursor.start; }
int scripted_cursor_end() { return state.cursor.end; }

void scripted_on_exhausted(void (*handler)()) { state.on_exhausted = handler; }
void scripted_on_exit(void (*handler)(int)) { state.on_exit = handler; }

std::string scripted_row_text(int row) {
    std::string s;
    if (row < 0 || row >= scripted_backend.display.rows) return s;
    for (int c = 0; c < VIDEO_COLUMNS; ++c) s += static_cast<char>(scripted_backend.display.video[(row * VIDEO_COLUMNS + c) * 2]);
    return s;
}

uint8_t scripted_attribute(int row, int column) {
    if (row < 0 || row >= scripted_backend.display.rows || column < 0 || column >= VIDEO_COLUMNS) return 0;
    return scripted_backend.display.video[(row * VIDEO_COLUMNS + column) * 2 + 1];
}
