// The machine's speed as the module's busy waits need it.
#pragma once

// The milliseconds that busy_loop(21000000) takes on this machine (at least 1).
int measure_loop_calibration();

// The key reader waits up to 10 ms in the platform per empty poll and
// redraws the header every speed_factor / 10 + 1 polls: 200 gives about
// five redraws a second.
constexpr int HOST_SPEED_FACTOR = 200;
