// Console key primitives: the key-waiting test, the read of one key without
// echo, and a one-key push-back that hands a key to the next reader.
#include "runtime/runtime.h"
#include "runtime/platform/platform.h"

int32_t push_back_slot = 0;

int key_waiting() {
    if (push_back_slot != 0) return 1;
    return platform_key_waiting() != 0 ? 1 : 0;
}

int console_read() {
    if (push_back_slot != 0) {
        int key = push_back_slot;
        push_back_slot = 0;
        return key;
    }
    return platform_read_byte() & 0xFF;
}

int push_back_key(int key) {
    if (push_back_slot != 0) return -1;
    push_back_slot = key;
    return key;
}

int console_idle(int ms) {
    if (push_back_slot != 0) return 1;
    return platform_wait_key(ms) != 0 ? 1 : 0;
}

void console_reset() { push_back_slot = 0; }
