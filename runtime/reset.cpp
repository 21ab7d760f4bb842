// Fresh runtime state for a new run (tests run many in one process).
#include "runtime/runtime.h"

void runtime_reset() {
    host_block_reset();
    edit_field_reset();
    specifications_reset();
    screen_reset();
    keyboard_reset();
    console_reset();
    messages_reset();
    module_start_reset();
    tutor_reset();
    waits_reset();
}
