// quamo's terminal and headless run: the module started on the host that
// run_set_up made, its end told on standard error, and the outputs (the
// recorded keys, the screen dumps) written, however it ended.
#pragma once

#include "host/options.h"
#include "host/setup/run_setup.h"

// Runs the module and returns quamo's exit status: the module's own, or
// EXIT_CRASHED, EXIT_KEYS_RAN_OUT, BREAK_EXIT_STATUS, EXIT_OWN_ERROR.
int run_module_here(const QuamoOptions& options, QuamoRun& run);
