// The web backend (see web_backend.h).
#include "runtime/platform/web/web_backend.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "runtime/platform/shared/screen_snapshot.h"
#include "runtime/platform/shared/web_screen.h"

namespace {

// Key tests without a wait in between after which a test waits briefly
// for a key, so that a caller polling in a loop does not hold the
// processor (a key still ends the wait at once).
constexpr int BUSY_KEY_TESTS = 200;
constexpr int BUSY_KEY_TEST_PAUSE_MS = 10;

PlatformBackend web;
HostMemoryHeader* shared = nullptr;
HostWebScreen* screen = nullptr;
uint8_t* video = nullptr;
int rows = 0;
int busy_key_tests = 0;
// What the server was last told of.
ScreenSnapshot told;

// Tells the server that the screen changed, when it did since the last time.
void present() {
    ScreenCursor cursor = screen_cursor_shown(shared->cursor_row, shared->cursor_column, shared->cursor_start,
                                              shared->cursor_end, rows);
    if (!screen_snapshot_differs(told, video, rows, cursor)) return;
    screen_snapshot_take(told, video, rows, cursor);
    ++screen->screens_shown;
    uint64_t one = 1;
    ssize_t ignored = write(screen->notify_fd, &one, sizeof one);
    (void)ignored;
}

// Waits until a key is there or `ms` have passed.
void wait_for_key(int ms) {
    int64_t deadline = platform_steady_ms() + ms;
    while (web_keys_ready(screen) == 0) {
        int64_t left = deadline - platform_steady_ms();
        if (left <= 0) return;
        web_keys_wait(screen, static_cast<int>(left));
    }
}

void w_set_cursor(int row, int column) {
    shared->cursor_row = row;
    shared->cursor_column = column;
}
void w_get_cursor(int* row, int* column) {
    *row = shared->cursor_row;
    *column = shared->cursor_column;
}
void w_set_cursor_shape(int start, int end) {
    shared->cursor_start = start;
    shared->cursor_end = end;
}
void w_scroll(int up, int lines, int top, int left, int bottom, int right, uint8_t attribute) {
    platform_scroll_cells(video, rows, up, lines, top, left, bottom, right, attribute);
}

int w_key_waiting() {
    if (web_keys_ready(screen) > 0) return 1;
    if (++busy_key_tests > BUSY_KEY_TESTS) {
        busy_key_tests = 0;
        present();
        wait_for_key(BUSY_KEY_TEST_PAUSE_MS);
    }
    return web_keys_ready(screen) > 0 ? 1 : 0;
}

int w_read_byte() {
    busy_key_tests = 0;
    if (web_keys_ready(screen) == 0) present();
    while (web_keys_ready(screen) == 0) web_keys_wait(screen, -1);
    return web_keys_take(screen);
}

int w_wait_key(int ms) {
    busy_key_tests = 0;
    if (web_keys_ready(screen) > 0) return 1;
    present();
    wait_for_key(ms > 0 ? ms : 0);
    return web_keys_ready(screen) > 0 ? 1 : 0;
}

void w_sleep_ms(int ms) {
    busy_key_tests = 0;
    present();
    if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// The speaker has no sound in a web page.
void w_tone_on(unsigned) {}
void w_tone_off() {}

// Notes go onto the screen, as the PC console shows them.
void w_write_stdout(const char* text, size_t length) { platform_console_put(text, length); }

void w_exit(int status) {
    present();
    std::exit(status);
}

}  // namespace

const PlatformBackend* web_backend_start(HostMemoryHeader* memory) {
    shared = memory;
    rows = memory->screen_rows;
    video = static_cast<uint8_t*>(
        host_memory_pointer(memory->video_address, uint64_t(rows > 0 ? rows : 0) * VIDEO_COLUMNS * 2));
    screen = static_cast<HostWebScreen*>(host_memory_pointer(memory->web_address, sizeof(HostWebScreen)));
    if (video == nullptr || screen == nullptr || rows < 1 || rows > VIDEO_MAX_ROWS ||
        memory->web_address % alignof(HostWebScreen) != 0) {
        std::fputs("_ZANTOIN: the host memory holds no valid web screen\n", stderr);
        return nullptr;
    }
    told = ScreenSnapshot{};
    web = PlatformBackend{
        video, rows, w_set_cursor, w_get_cursor, w_set_cursor_shape, w_scroll,
        w_key_waiting, w_read_byte, w_wait_key, w_sleep_ms, platform_local_clock,
        w_tone_on, w_tone_off, w_write_stdout, w_exit, present,
    };
    return &web;
}
