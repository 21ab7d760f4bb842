// Fuzz target: the kiosk page's key messages.  Any message is a key of one
// or two console bytes (an extended key is 0 and a scan code), a key the PC
// keyboard has not, or no key; only short messages of the three kinds are
// keys, a typed character is never a control byte, and the key's bytes go
// through the shared key queue and come out as they went in.
#include <cstdint>
#include <cstring>

#include "host/kiosk/key_message.h"
#include "runtime/platform/shared/web_screen.h"
#include "tests/fuzz/fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const char* message = reinterpret_cast<const char*>(data);
    uint8_t bytes[2] = {0xEE, 0xEE};
    int n = parse_kiosk_message(message, size, bytes);
    FUZZ_CHECK(n >= KIOSK_NOT_A_KEY && n <= 2);
    if (n == KIOSK_NOT_A_KEY) return 0;
    FUZZ_CHECK(size >= 3 && size <= KIOSK_MESSAGE_MAX && message[1] == ':');
    FUZZ_CHECK(message[0] == 'k' || message[0] == 'c' || message[0] == 'a');
    if (n == 2) FUZZ_CHECK(bytes[0] == 0);
    if (n == 1 && message[0] == 'c') FUZZ_CHECK(bytes[0] >= 0x20 && bytes[0] != 0x7F);
    if (message[0] == 'a') FUZZ_CHECK(n != 1);

    static HostWebScreen screen;
    FUZZ_CHECK(web_keys_put(&screen, bytes, static_cast<size_t>(n)) == 1);
    for (int i = 0; i < n; ++i) FUZZ_CHECK(web_keys_take(&screen) == bytes[i]);
    FUZZ_CHECK(web_keys_ready(&screen) == 0);
    return 0;
}
