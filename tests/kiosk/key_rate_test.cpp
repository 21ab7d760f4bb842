// The visitor's key rate: a full burst at once, then the steady rate, and
// a pause never fills the bucket beyond the burst.
#include <gtest/gtest.h>

#include <chrono>

#include "host/kiosk/key_rate.h"

namespace {

using std::chrono::milliseconds;
using Time = std::chrono::steady_clock::time_point;

const Time START = Time{} + std::chrono::hours(1);

// Keys taken of `count` sent at `at`.
int taken(KioskKeyRate& rate, Time at, int count) {
    int n = 0;
    for (int i = 0; i < count; ++i) n += kiosk_key_rate_take(rate, at);
    return n;
}

TEST(KioskKeyRate, BurstThenSteadyRate) {
    KioskKeyRate rate;
    EXPECT_EQ(taken(rate, START, 150), KIOSK_KEY_BURST);  // the burst at once, the rest dropped
    EXPECT_EQ(taken(rate, START + milliseconds(10), 5), 0);   // half a token
    EXPECT_EQ(taken(rate, START + milliseconds(20), 5), 1);   // 50 a second: one every 20 ms
    EXPECT_EQ(taken(rate, START + milliseconds(220), 20), 10);
}

TEST(KioskKeyRate, PauseFillsUpToTheBurstOnly) {
    KioskKeyRate rate;
    taken(rate, START, 100);
    EXPECT_EQ(taken(rate, START + std::chrono::hours(1), 500), KIOSK_KEY_BURST);
}

TEST(KioskKeyRate, TimeGoingBackAddsNothing) {
    KioskKeyRate rate;
    taken(rate, START, 100);
    EXPECT_EQ(taken(rate, START - std::chrono::seconds(5), 3), 0);
    EXPECT_EQ(taken(rate, START + milliseconds(40), 3), 2);  // counted from the later time, not the earlier
}

}  // namespace
