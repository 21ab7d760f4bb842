// Fuzz target: tutor playback of arbitrary bytes.  Any tutor file (and any
// keys the user types meanwhile) must end playback without a crash, a hang
// or a read past the file's end.
//
// Input layout: four setting bytes (tutor_delay, tutor_key_display, flags,
// number of keyboard bytes), the keyboard bytes, then the tutor file.
// Flags: bit 0 starts with tutor_command as if an escape and 'T' had just
// been read, bit 1 sets pause_on_space, bits 2-3 the tutor wait unit, bit 4
// lets the keys arrive one by one after a short idle time.
#include <cstdint>
#include <cstdio>
#include <vector>

#include "tests/support/test_host.h"

namespace {

PlatformBackend fast_backend;

// Waits that do not poll keys pass an hour at a time on the simulated
// clock, so even the longest wait a file can ask for ends at once.
void fast_sleep(int) { scripted_advance_ms(3600000); }

void use_fast_backend() {
    fast_backend = *platform_backend();
    fast_backend.input.sleep_ms = fast_sleep;
    platform_use(&fast_backend);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    uint8_t settings[4] = {0, 0, 0, 0};
    size_t at = 0;
    for (; at < 4 && at < size; ++at) settings[at] = data[at];
    size_t keyboard = settings[3] % 32;
    if (keyboard > size - at) keyboard = size - at;
    const uint8_t* keys = data + at;
    const uint8_t* file = keys + keyboard;
    size_t file_size = size - at - keyboard;

    TestHostOptions o;
    o.tutor_mode = 2;
    o.tutor_delay = static_cast<int8_t>(settings[0]);
    o.tutor_key_display = settings[1] % 4;
    o.pause_on_space = (settings[2] >> 1) & 1;
    o.tutor_wait_unit = (settings[2] >> 2) & 3;
    test_host_start(o);
    use_fast_backend();
    for (size_t i = 0; i < keyboard; ++i) {
        if (settings[2] & 16) scripted_idle(1 + keys[i] % 16);
        scripted_key(keys[i]);
    }

    // The file is read from memory: an exact copy, so a read past its end
    // would be a read past the buffer.
    std::vector<char> bytes(file, file + file_size);
    tutor_stream = file_size > 0 ? fmemopen(bytes.data(), file_size, "rb") : std::fopen("/dev/null", "rb");
    if (tutor_stream == nullptr) return 0;
    pause_on_space = o.pause_on_space;

    try {
        if (settings[2] & 1) {
            tutor_command_pending = 1;
            tutor_command();
        }
        // Every call consumes at least one byte of the file while it plays.
        for (size_t calls = 0; calls <= file_size + 1 && tutor_mode == 2 && tutor_stream != nullptr; ++calls)
            next_key("");
    } catch (const ScriptExhausted&) {
        // The user typed nothing more: the run ends here.
    } catch (const ModuleExited&) {
        // The space-bar stop ended the module.
    }
    tutor_reset();
    return 0;
}
