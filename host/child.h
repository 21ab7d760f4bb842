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

// The descriptor numbers the module finds its host memory and its screen
// eventfd at (the environment names the first).
constexpr int MODULE_MEMORY_FD = 3;
constexpr int MODULE_NOTIFY_FD = 4;

// Resource limits set in the module before exec; 0 leaves one as the
// caller has it.
struct ModuleLimits {
    uint64_t address_space = 0;  // bytes
    uint64_t open_files = 0;
    uint64_t file_size = 0;      // bytes
    bool no_core_dumps = false;
};

// One start of the module: what differs between quamo's terminal run and a
// kiosk visitor is data here, and one launcher serves both.
struct ModuleLaunch {
    std::string program;
    uint32_t block_address = 0;
    int memory_fd = -1;          // becomes MODULE_MEMORY_FD
    int notify_fd = -1;          // becomes MODULE_NOTIFY_FD; -1: none
    std::string directory;       // the module's working directory; empty: the caller's
    int death_signal = SIGHUP;   // sent to the module when the thread that started it ends
    bool own_group = false;      // a process group of its own, so that one kill ends what it started
    bool quiet = false;          // standard input and output on /dev/null
    ModuleLimits limits;
};

// Starts `program ADDRESS` as `launch` says: the descriptors onto their
// numbers and none other of the caller's, the environment naming the
// memory's descriptor, SIGINT, SIGTERM, SIGHUP, SIGPIPE and SIGCHLD at their
// default actions and no signal blocked.  The module does not start at all
// when the caller died before it could ask for the death signal.
// Everything the child needs is made before the fork.  False, with the
// reason, when it could not be run (a failed exec among them, reported back
// through a close-on-exec pipe); the module has then been reaped.
bool start_module_program(const ModuleLaunch& launch, ModuleProcess& module, std::string& error);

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

// Runs the module (on the caller's terminal, in the caller's directory and
// process group) and waits for its end.  SIGINT, SIGTERM and SIGHUP that
// reach the caller meanwhile are passed on to the module (with SIGCONT);
// when it has not ended MODULE_END_GRACE_MS after the first of them, it is
// killed.
ChildResult run_module_program(const std::string& program, uint32_t block_address, int memory_fd);
