// The machine's local and steady clocks (see platform.h).
#include <chrono>
#include <ctime>

#include "runtime/platform/platform.h"

// Local time comes from the UTC millisecond count plus the zone's offset in force at that moment,
// so summer time is followed; with an offset of 3600 s, 1500 ms becomes 3601500, split into 3601 s
// and 500 ms.
void platform_local_clock(int64_t* seconds, int* milliseconds) {
    int64_t t = std::chrono::duration_cast<std::chrono::milliseconds>(
                    std::chrono::system_clock::now().time_since_epoch())
                    .count();
    time_t whole = static_cast<time_t>(t / 1000);
    struct tm local;
    localtime_r(&whole, &local);
    t += static_cast<int64_t>(local.tm_gmtoff) * 1000;
    *seconds = t / 1000;
    *milliseconds = static_cast<int>(t % 1000);
}

// Only the difference of two readings has a meaning; setting the machine's clock does not disturb
// it.
int64_t platform_steady_ms() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}
