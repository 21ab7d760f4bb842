// The headless backend and the plain backend (see headless.h).
#include "runtime/platform/headless/headless.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "runtime/platform/scripted/scripted.h"

namespace {

// ---------------------------------------------------------------------------
// Headless: the scripted backend, with the cursor mirrored into the header.

PlatformBackend headless;
HostMemoryHeader* shared = nullptr;
void (*scripted_set_cursor)(int, int) = nullptr;
void (*scripted_set_cursor_shape)(int, int) = nullptr;
int (*scripted_read_byte)() = nullptr;
int64_t slept_at_last_key = 0;

void h_set_cursor(int row, int column) {
    scripted_set_cursor(row, column);
    shared->cursor_row = row;
    shared->cursor_column = column;
}

void h_set_cursor_shape(int start, int end) {
    scripted_set_cursor_shape(start, end);
    shared->cursor_start = start;
    shared->cursor_end = end;
}

// A key that came after script time passed has the header's clock
// redrawn first, as the terminal shows the clock of the moment it came.
int h_read_byte() {
    int byte = scripted_read_byte();
    if (scripted_slept_ms() != slept_at_last_key) {
        slept_at_last_key = scripted_slept_ms();
        platform_time_passed();
    }
    return byte;
}

// Notes go onto the emulated screen, as the PC console shows them.
void h_write_stdout(const char* text, size_t length) { platform_console_put(text, length); }

// The script has run out where the module would wait: end it as a normal
// end does (exit flushes and closes open files) and tell quamo why.
void h_exhausted() {
    shared->keys_ran_out = 1;
    std::exit(3);
}

void h_exit(int status) { std::exit(status); }

// ---------------------------------------------------------------------------
// Plain: a module started by hand, with no screen.

PlatformBackend plain;
int plain_row = 0, plain_column = 0;

void p_set_cursor(int row, int column) {
    plain_row = row;
    plain_column = column;
}
void p_get_cursor(int* row, int* column) {
    *row = plain_row;
    *column = plain_column;
}
void p_set_cursor_shape(int, int) {}
void p_scroll(int, int, int, int, int, int, uint8_t) {}

int stdin_ready(int ms) {
    struct pollfd p = {0, POLLIN, 0};
    return poll(&p, 1, ms) > 0 ? 1 : 0;
}
int p_key_waiting() { return stdin_ready(0); }
int p_read_byte() {
    unsigned char c = 0;
    ssize_t n;
    do n = read(0, &c, 1);
    while (n < 0 && errno == EINTR);
    return n == 1 ? c : 27;  // end of input reads as Esc, which ends every key loop
}
int p_wait_key(int ms) { return stdin_ready(ms > 0 ? ms : 0); }
void p_sleep_ms(int ms) {
    if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}
void p_tone_on(unsigned) {}
void p_tone_off() {}
void p_write_stdout(const char* text, size_t length) {
    std::fwrite(text, 1, length, stdout);
    std::fflush(stdout);
}
void p_exit(int status) { std::exit(status); }

}  // namespace

const PlatformBackend* headless_backend_start(HostMemoryHeader* memory) {
    shared = memory;
    int rows = memory->screen_rows;
    uint8_t* video = static_cast<uint8_t*>(
        host_memory_pointer(memory->video_address, uint64_t(rows) * VIDEO_COLUMNS * 2));
    if (video == nullptr || rows < 1 || rows > VIDEO_MAX_ROWS) return nullptr;

    // scripted_reset blanks the video memory; the host's screen stays.
    std::vector<uint8_t> screen(video, video + size_t(rows) * VIDEO_COLUMNS * 2);
    scripted_reset(rows, video);
    std::memcpy(video, screen.data(), screen.size());

    if (memory->clock_simulated) scripted_set_clock(memory->clock_start_seconds);
    else scripted_use_real_clock(true);

    const HostKeyEvent* events = static_cast<const HostKeyEvent*>(host_memory_pointer(
        memory->key_events_address, uint64_t(memory->key_event_count) * sizeof(HostKeyEvent)));
    if (events != nullptr) {
        for (int32_t i = 0; i < memory->key_event_count; ++i) {
            if (events[i].byte >= 0) scripted_key(events[i].byte);
            else scripted_idle(events[i].idle_ms);
        }
    }
    scripted_on_exhausted(h_exhausted);

    headless = *platform_backend();
    scripted_set_cursor = headless.set_cursor;
    scripted_set_cursor_shape = headless.set_cursor_shape;
    headless.set_cursor = h_set_cursor;
    headless.set_cursor_shape = h_set_cursor_shape;
    scripted_read_byte = headless.read_byte;
    headless.read_byte = h_read_byte;
    headless.write_stdout = h_write_stdout;
    headless.exit = h_exit;
    h_set_cursor(memory->cursor_row, memory->cursor_column);
    h_set_cursor_shape(memory->cursor_start, memory->cursor_end);
    return &headless;
}

const PlatformBackend* plain_backend_start() {
    plain = PlatformBackend{
        nullptr, 0, p_set_cursor, p_get_cursor, p_set_cursor_shape, p_scroll,
        p_key_waiting, p_read_byte, p_wait_key, p_sleep_ms, platform_local_clock,
        p_tone_on, p_tone_off, p_write_stdout, p_exit, nullptr,  // no screen to present
    };
    return &plain;
}
