// The machine's speed as the module's busy waits need it.
#pragma once

// The milliseconds that busy_loop(21000000) takes on this machine (at least
// 1), on the processor time of the thread that measures.
int measure_loop_calibration();

// Starts measure_loop_calibration in a thread of its own, so that it runs
// beside quamo's other start-up work (the field scan above all) instead of
// before the module's start; loop_calibration_result() waits for it and
// gives its result (measured then, without a thread).
void start_loop_calibration();
int loop_calibration_result();

// The key reader waits up to 10 ms in the platform per empty poll and
// redraws the header every speed_factor / 10 + 1 polls: 200 gives about
// five redraws a second.
constexpr int HOST_SPEED_FACTOR = 200;
