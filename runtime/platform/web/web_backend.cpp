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
// The cursor as the module sets it; the server reads the header's copy.
PlatformCursor cursor{0, 0, 6, 7};
// What the server was last told of.
ScreenSnapshot told;

// Tells the server that the screen changed, when it did since the last
// time; the cursor reaches the header first, so the frame the server then
// builds has it.
void present() {
    host_memory_put_cursor(shared, cursor);
    ScreenCursor shown = screen_cursor_shown(cursor.row, cursor.column, cursor.start, cursor.end, rows);
    if (!screen_snapshot_differs(told, video, rows, shown)) return;
    screen_snapshot_take(told, video, rows, shown);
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
    cursor = host_memory_cursor(memory);
    // The machine's clock, no sound in a web page, notes on the screen.
    web = PlatformBackend{
        {video, rows, &cursor, present},
        {w_key_waiting, w_read_byte, w_wait_key, w_sleep_ms},
        PLATFORM_LOCAL_CLOCK,
        PLATFORM_NO_SPEAKER,
        {platform_console_put, w_exit},
    };
    return &web;
}
