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
int64_t slept_at_last_key = 0;

// The cursor goes into the header whenever the screen would be shown.
void mirror_cursor() { host_memory_put_cursor(shared, *headless.display.cursor); }

void h_present() {
    scripted_platform().display.present();
    mirror_cursor();
}

// A key that came after script time passed has the header's clock
// redrawn first, as the terminal shows the clock of the moment it came.
int h_read_byte() {
    int byte = scripted_platform().input.read_byte();
    if (scripted_slept_ms() != slept_at_last_key) {
        slept_at_last_key = scripted_slept_ms();
        platform_time_passed();
    }
    return byte;
}

// The script has run out where the module would wait: end it as a normal
// end does (exit flushes and closes open files) and tell quamo why.
void h_exhausted() {
    mirror_cursor();
    shared->keys_ran_out = 1;
    std::exit(3);
}

void h_exit(int status) {
    mirror_cursor();
    std::exit(status);
}

// ---------------------------------------------------------------------------
// Plain: a module started by hand, with no screen.

PlatformBackend plain;
PlatformCursor plain_cursor{0, 0, 6, 7};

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

    // The scripted backend's input, clock and speaker; notes on the screen.
    const PlatformBackend& scripted = scripted_platform();
    const PlatformInput& keys = scripted.input;
    headless = PlatformBackend{
        {scripted.display.video, scripted.display.rows, scripted.display.cursor, h_present},
        {keys.key_waiting, h_read_byte, keys.wait_key, keys.sleep_ms},
        scripted.clock,
        scripted.speaker,
        {platform_console_put, h_exit},
    };
    *headless.display.cursor = host_memory_cursor(memory);
    return &headless;
}

const PlatformBackend* plain_backend_start() {
    plain = PlatformBackend{
        {nullptr, 0, &plain_cursor, nullptr},  // no screen
        {p_key_waiting, p_read_byte, p_wait_key, p_sleep_ms},
        PLATFORM_LOCAL_CLOCK,
        PLATFORM_NO_SPEAKER,
        {p_write_stdout, p_exit},
    };
    return &plain;
}
