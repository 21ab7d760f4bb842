// The visitor's key rate (see key_rate.h).
#include "host/kiosk/key_rate.h"

int kiosk_key_rate_take(KioskKeyRate& rate, std::chrono::steady_clock::time_point now) {
    if (now > rate.filled_at) {
        double seconds = std::chrono::duration<double>(now - rate.filled_at).count();
        // Fractions of a token are kept. From 10 tokens, half a second gives 35; three seconds
        // would give 160, cut to 100.
        rate.tokens += seconds * KIOSK_KEYS_PER_SECOND;
        if (rate.tokens > KIOSK_KEY_BURST) rate.tokens = KIOSK_KEY_BURST;
        rate.filled_at = now;
    }
    if (rate.tokens < 1) return 0;
    rate.tokens -= 1;
    return 1;
}
