// One run of quamo set up from its options: the field file read into the
// edit field of a host laid out in the shared memory, the settings, the
// key script, the colours and the tutor file read, every output checked,
// and the host's screen drawn, ready for the module to start (in the
// terminal, headless, or for each visitor of the kiosk).
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "host/local/key_script.h"
#include "host/options.h"
#include "host/output_files.h"
#include "host/setup/host_layout.h"
#include "runtime/platform/shared/host_memory.h"
#include "runtime/platform/shared/host_report.h"

struct QuamoRun {
    std::string module;                       // the module program
    RunFiles files;                           // the inputs, and the outputs opened before the run
    HostSettings settings;
    std::vector<ScriptEvent> events;          // a headless run's keys
    HostLayout layout;
    HostMemoryHeader* memory = nullptr;
    HostReport* report = nullptr;             // the module's report to quamo
    size_t drinks_in_field = 0;
    std::vector<std::string> encoding_notes;  // how the field file's bytes were read, when that needs saying
};

// Sets `run` up as the options say.  0, or the exit status of an error of
// quamo's own (the message printed).
int run_set_up(const QuamoOptions& options, QuamoRun& run);
