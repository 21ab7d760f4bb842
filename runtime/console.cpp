// Console key primitives: the key-waiting test, the read of one key without
// echo, and a one-key push-back that hands a key to the next reader; on top
// of them the taking of one whole key (an extended key with its scan code).
#include "runtime/runtime.h"
#include "runtime/platform/shared/host_report.h"
#include "runtime/platform/platform.h"

int32_t push_back_slot = 0;

namespace {

// The slot holds the scan code of a handed-back extended key whose prefix
// has already been read: the next read gives the scan code.
constexpr int SCAN_PENDING = 0x20000;

bool holds(int key, int kind) { return (key & ~0xFF) == kind; }

constexpr int CTRL_C = 3;

// The last byte read from the platform was the 0 of an extended key: the
// next one is its scan code (3 is Ctrl-2, the PC's NUL), not a character.
bool scan_code_next = false;

}  // namespace

int key_waiting() {
    if (push_back_slot != 0) return 1;
    return platform_key_waiting() != 0 ? 1 : 0;
}

int console_read() {
    if (push_back_slot != 0) {
        int key = push_back_slot;
        if (holds(key, EXTENDED_KEY)) {
            // An extended key handed back: its 0 now, its scan code next.
            push_back_slot = SCAN_PENDING | (key & 0xFF);
            return 0;
        }
        push_back_slot = 0;
        return holds(key, SCAN_PENDING) ? key & 0xFF : key;
    }
    int byte = platform_read_byte() & 0xFF;
    bool character = !scan_code_next;
    scan_code_next = character && byte == 0;
    if (character && byte == CTRL_C) {
        host_report_break();
        module_exit(BREAK_EXIT_STATUS);
    }
    return byte;
}

int push_back_key(int key) {
    if (push_back_slot != 0) return -1;
    push_back_slot = key;
    return key;
}

int take_key() {
    int key = console_read();
    if (key == 0) return EXTENDED_KEY | (console_read() & 0xFF);
    return key;
}

int console_idle(int ms) {
    if (push_back_slot != 0) return 1;
    return platform_wait_key(ms) != 0 ? 1 : 0;
}

void console_reset() {
    push_back_slot = 0;
    scan_code_next = false;
}
