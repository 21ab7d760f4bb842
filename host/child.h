// Starting the module program and waiting for it.
#pragma once

#include <cstdint>
#include <string>

enum ChildEnd : int {
    CHILD_EXITED = 0,      // status holds the exit status
    CHILD_SIGNALLED = 1,   // signal holds the signal that ended it
    CHILD_NOT_STARTED = 2, // error says why
};

struct ChildResult {
    int end = CHILD_NOT_STARTED;
    int status = 0;
    int signal = 0;
    bool core_dumped = false;
    std::string error;
};

// Runs `program ADDRESS` with the shared memory's descriptor named in the
// environment, and waits for it.  SIGINT, SIGTERM and SIGHUP that reach
// quamo meanwhile are passed on to the module.
ChildResult run_module_program(const std::string& program, uint32_t block_address, int memory_fd);
