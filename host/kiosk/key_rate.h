// How fast a visitor's keys are taken: a bucket of tokens that fills at a
// steady rate up to a burst, one token a key.  A page (or a script posing
// as one) that sends keys faster than a person types has the excess
// dropped instead of filling the module's key ring.
#pragma once

#include <chrono>

constexpr double KIOSK_KEYS_PER_SECOND = 50;
constexpr double KIOSK_KEY_BURST = 100;

struct KioskKeyRate {
    double tokens = KIOSK_KEY_BURST;
    std::chrono::steady_clock::time_point filled_at{};  // when `tokens` was last brought up to date
};

// 1 when a key at `now` may be taken (its token is spent), 0 when the
// bucket is empty.  Time that runs backwards adds nothing.
int kiosk_key_rate_take(KioskKeyRate& rate, std::chrono::steady_clock::time_point now);
