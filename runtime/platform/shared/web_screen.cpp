// The shared key queue of a web run (see web_screen.h).
#include "runtime/platform/shared/web_screen.h"

#include <linux/futex.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <atomic>

namespace {

std::atomic_ref<uint32_t> counter(uint32_t& word) { return std::atomic_ref<uint32_t>(word); }

// The futex is shared between two processes (the mapping is shared), so the
// process-private form cannot be used.
void futex_wait(uint32_t* word, uint32_t seen, int ms) {
    struct timespec limit {};
    if (ms >= 0) {
        limit.tv_sec = ms / 1000;
        limit.tv_nsec = static_cast<long>(ms % 1000) * 1000000L;
    }
    syscall(SYS_futex, word, FUTEX_WAIT, seen, ms >= 0 ? &limit : nullptr, nullptr, 0);
}

void futex_wake(uint32_t* word) { syscall(SYS_futex, word, FUTEX_WAKE, 1, nullptr, nullptr, 0); }

}  // namespace

int web_keys_put(HostWebScreen* screen, const uint8_t* bytes, size_t count) {
    uint32_t written = counter(screen->keys_written).load(std::memory_order_relaxed);
    uint32_t taken = counter(screen->keys_taken).load(std::memory_order_acquire);
    if (count > WEB_KEY_QUEUE_SIZE - (written - taken)) return 0;
    for (size_t i = 0; i < count; ++i)
        screen->keys[(written + i) & (WEB_KEY_QUEUE_SIZE - 1)] = bytes[i];
    counter(screen->keys_written).store(written + static_cast<uint32_t>(count), std::memory_order_release);
    futex_wake(&screen->keys_written);
    return 1;
}

uint32_t web_keys_ready(HostWebScreen* screen) {
    uint32_t written = counter(screen->keys_written).load(std::memory_order_acquire);
    uint32_t taken = counter(screen->keys_taken).load(std::memory_order_relaxed);
    uint32_t ready = written - taken;
    // A count beyond the ring can only come from a damaged record: read as empty.
    return ready <= WEB_KEY_QUEUE_SIZE ? ready : 0;
}

int web_keys_take(HostWebScreen* screen) {
    if (web_keys_ready(screen) == 0) return -1;
    uint32_t taken = counter(screen->keys_taken).load(std::memory_order_relaxed);
    int byte = screen->keys[taken & (WEB_KEY_QUEUE_SIZE - 1)];
    counter(screen->keys_taken).store(taken + 1, std::memory_order_release);
    return byte;
}

void web_keys_wait(HostWebScreen* screen, int ms) {
    uint32_t seen = counter(screen->keys_written).load(std::memory_order_acquire);
    if (seen - counter(screen->keys_taken).load(std::memory_order_relaxed) != 0) return;
    futex_wait(&screen->keys_written, seen, ms);
}
