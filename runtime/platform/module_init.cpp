// The module's start on the platform: attach the host's memory and choose
// the backend (headless, terminal, web, or plain when started by hand).
#include <cstdio>
#include <cstdlib>

#include "runtime/platform/headless/headless.h"
#include "runtime/platform/shared/host_memory.h"
#include "runtime/platform/platform.h"
#include "runtime/platform/terminal/terminal.h"
#include "runtime/platform/web/web_backend.h"

namespace {

// A terminal run with a given clock: the terminal's backend with a clock that
// starts at the given time and runs on in real time.
PlatformBackend offset_terminal;
int64_t clock_start_ms = 0;
int64_t clock_started_ms = 0;  // steady

void offset_clock(int64_t* seconds, int* milliseconds) {
    int64_t ms = clock_start_ms + platform_steady_ms() - clock_started_ms;
    *seconds = ms / 1000;
    *milliseconds = static_cast<int>(ms % 1000);
}

}  // namespace

void platform_module_init() {
    HostMemoryHeader* memory = host_memory_attach();
    unsetenv(HOST_MEMORY_ENVIRONMENT);  // programs the module may start get nothing of it
    if (memory == nullptr) {
        platform_use(plain_backend_start());
        return;
    }
    int rows = memory->screen_rows;
    uint8_t* video = static_cast<uint8_t*>(
        host_memory_pointer(memory->video_address, uint64_t(rows > 0 ? rows : 0) * VIDEO_COLUMNS * 2));
    if (video == nullptr || rows < 1 || rows > VIDEO_MAX_ROWS) {
        std::fputs("_ZANTOIN: the host memory holds no valid screen\n", stderr);
        std::exit(255);
    }
    if (memory->run_mode == HOST_RUN_HEADLESS) {
        platform_use(headless_backend_start(memory));
        return;
    }
    const PlatformBackend* terminal = memory->run_mode == HOST_RUN_WEB ? web_backend_start(memory)
                                                                       : terminal_backend_start(video, rows);
    if (terminal == nullptr) std::exit(255);  // the backend has said why
    if (memory->clock_simulated) {
        offset_terminal = PlatformBackend{terminal->display, terminal->input, {offset_clock},
                                          terminal->speaker, terminal->process};
        clock_start_ms = memory->clock_start_seconds * 1000;
        clock_started_ms = platform_steady_ms();
        terminal = &offset_terminal;
    }
    platform_use(terminal);
    *terminal->display.cursor = host_memory_cursor(memory);
}
