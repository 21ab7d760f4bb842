// Starting the module program, waiting for it and ending it.
#pragma once

#include <signal.h>
#include <sys/types.h>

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

// A running module: its process, and a descriptor that becomes readable
// when the process ends (-1 where the system offers none), for callers that
// wait for several things at once.
struct ModuleProcess {
    pid_t pid = -1;
    int end_fd = -1;
};

// How long a module that was told to end may take before it is killed.
constexpr int MODULE_END_GRACE_MS = 2000;

// Starts `program ADDRESS` with the shared memory's descriptor named in the
// environment.  The module is ended with SIGHUP when the thread that
// started it ends (so, started from the main thread, when the caller dies
// in whatever way), and it does not start at all when the caller died
// before it could ask for that.  SIGINT, SIGTERM and SIGHUP have their
// default actions in the module.  False, with the reason, when it could not
// be run.
bool start_module_program(const std::string& program, uint32_t block_address, int memory_fd,
                          ModuleProcess& module, std::string& error);

// Sends the module `signal_number` and SIGCONT after it, so that a stopped
// module goes on and acts on the signal.
void signal_module_program(const ModuleProcess& module, int signal_number);

// Waits up to timeout_ms (-1: no limit) for the module's end, with the
// signal mask `mask` while it sleeps (nullptr: the caller's).  1 when it
// has ended (result says how; the process is gone and end_fd closed), 0 when
// it has not yet (the time ran out, or a signal came to the caller), -1 on
// an error (result.error).
int wait_module_program(ModuleProcess& module, int timeout_ms, ChildResult& result,
                        const sigset_t* mask = nullptr);

// Tells the module to end with `signal_number` (and SIGCONT), gives it
// grace_ms, then kills it with SIGKILL; returns how it ended.
ChildResult end_module_program(ModuleProcess& module, int signal_number, int grace_ms);

// Runs the module and waits for its end.  SIGINT, SIGTERM and SIGHUP that
// reach the caller meanwhile are passed on to the module (with SIGCONT);
// when it has not ended MODULE_END_GRACE_MS after the first of them, it is
// killed.
ChildResult run_module_program(const std::string& program, uint32_t block_address, int memory_fd);
