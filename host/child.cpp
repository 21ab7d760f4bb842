// Starting the module program, waiting for it and ending it (see child.h).
#include "host/child.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <linux/close_range.h>

#include "runtime/platform/shared/host_memory.h"

extern char** environ;

namespace {

constexpr int PASSED_ON[] = {SIGINT, SIGTERM, SIGHUP};

volatile sig_atomic_t child_pid = 0;
volatile sig_atomic_t end_requested = 0;

void pass_on(int signal_number) {
    if (child_pid > 0) {
        kill(child_pid, signal_number);
        kill(child_pid, SIGCONT);
    }
    end_requested = 1;
}

int64_t now_ms() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// A descriptor that becomes readable when the process ends; -1 when the
// system has none.
int process_end_fd(pid_t pid) {
#ifdef SYS_pidfd_open
    int fd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
    if (fd >= 0) fcntl(fd, F_SETFD, FD_CLOEXEC);
    return fd;
#else
    (void)pid;
    return -1;
#endif
}

void fill_result(int status, ChildResult& result) {
    if (WIFEXITED(status)) {
        result.end = CHILD_EXITED;
        result.status = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        result.end = CHILD_SIGNALLED;
        result.signal = WTERMSIG(status);
        result.core_dumped = WCOREDUMP(status);
    }
}

void forget(ModuleProcess& module) {
    if (module.end_fd >= 0) close(module.end_fd);
    module = ModuleProcess{};
}

void set_limit(int resource, uint64_t value) {
    if (value == 0) return;
    struct rlimit r {static_cast<rlim_t>(value), static_cast<rlim_t>(value)};
    setrlimit(resource, &r);
}

// In the child, between fork and exec: only async-signal-safe calls (the
// launch is only read).  A step that fails sends its errno to the parent
// and ends the child.
[[noreturn]] void child_start(char* const argv[], char* const env[], const char* directory,
                              const ModuleLaunch& launch, int null_fd, int report_fd, pid_t parent) {
    auto fail = [&report_fd]() {
        int e = errno;
        ssize_t ignored = write(report_fd, &e, sizeof e);
        (void)ignored;
        _exit(127);
    };
    if (launch.own_group) setpgid(0, 0);
    // The module must not outlive its host: the death signal when the host
    // dies, and no start when it died already.
    prctl(PR_SET_PDEATHSIG, launch.death_signal);
    if (getppid() != parent) _exit(128 + launch.death_signal);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    for (int s : {SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGCHLD}) signal(s, SIG_DFL);
    if (directory != nullptr && chdir(directory) != 0) fail();
    // Out of the way of the numbers the module gets, then onto them.
    int report = fcntl(report_fd, F_DUPFD_CLOEXEC, 10);
    if (report < 0) fail();
    report_fd = report;
    int memory = fcntl(launch.memory_fd, F_DUPFD_CLOEXEC, 10);
    int notify = launch.notify_fd >= 0 ? fcntl(launch.notify_fd, F_DUPFD_CLOEXEC, 10) : -1;
    if (memory < 0 || (launch.notify_fd >= 0 && notify < 0)) fail();
    if (null_fd >= 0 && (dup2(null_fd, 0) < 0 || dup2(null_fd, 1) < 0)) fail();
    if (dup2(memory, MODULE_MEMORY_FD) < 0) fail();
    if (notify >= 0 && dup2(notify, MODULE_NOTIFY_FD) < 0) fail();
    // Nothing else of the caller (a server's sockets, other visitors'
    // memory) reaches the module; the report pipe closes at the exec.
    int first = (notify >= 0 ? MODULE_NOTIFY_FD : MODULE_MEMORY_FD) + 1;
    if (syscall(SYS_close_range, first, ~0U, CLOSE_RANGE_CLOEXEC) != 0)
        for (int fd = first; fd < 4096; ++fd)
            if (fd != report_fd) close(fd);
    set_limit(RLIMIT_AS, launch.limits.address_space);
    set_limit(RLIMIT_NOFILE, launch.limits.open_files);
    set_limit(RLIMIT_FSIZE, launch.limits.file_size);
    if (launch.limits.no_core_dumps) {
        struct rlimit r {0, 0};
        setrlimit(RLIMIT_CORE, &r);
    }
    execve(argv[0], argv, env);
    fail();
    _exit(127);  // fail() does not return; the compiler cannot tell
}

}  // namespace

bool start_module_program(const ModuleLaunch& launch, ModuleProcess& module, std::string& error) {
    module = ModuleProcess{};
    auto failed = [&error](const std::string& what) {
        error = what + ": " + std::strerror(errno);
        return false;
    };

    // Everything the child needs is made here, before the fork: after it
    // only async-signal-safe calls are made.
    std::string address = std::to_string(launch.block_address);
    char* argv[] = {const_cast<char*>(launch.program.c_str()), address.data(), nullptr};
    std::vector<std::string> env_text;
    const size_t name_length = std::strlen(HOST_MEMORY_ENVIRONMENT);
    for (char** e = environ; *e != nullptr; ++e)
        if (std::strncmp(*e, HOST_MEMORY_ENVIRONMENT, name_length) != 0 || (*e)[name_length] != '=')
            env_text.push_back(*e);
    env_text.push_back(std::string(HOST_MEMORY_ENVIRONMENT) + "=" + std::to_string(MODULE_MEMORY_FD));
    std::vector<char*> env;
    for (std::string& e : env_text) env.push_back(e.data());
    env.push_back(nullptr);
    const char* directory = launch.directory.empty() ? nullptr : launch.directory.c_str();
    pid_t parent = getpid();

    int null_fd = -1;
    if (launch.quiet && (null_fd = open("/dev/null", O_RDWR | O_CLOEXEC)) < 0)
        return failed("cannot start the module: /dev/null");
    // A close-on-exec pipe tells the parent whether the child got as far as
    // the exec: the errno of what failed comes through it, or nothing.
    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0) {
        if (null_fd >= 0) close(null_fd);
        return failed("cannot start the module");
    }
    pid_t pid = fork();
    if (pid < 0) {
        int e = errno;
        close(report[0]);
        close(report[1]);
        if (null_fd >= 0) close(null_fd);
        errno = e;
        return failed("cannot start the module");
    }
    if (pid == 0) child_start(argv, env.data(), directory, launch, null_fd, report[1], parent);
    if (launch.own_group) setpgid(pid, pid);  // as the child does: whichever runs first
    close(report[1]);
    if (null_fd >= 0) close(null_fd);
    int e = 0;
    ssize_t n;
    do n = read(report[0], &e, sizeof e);
    while (n < 0 && errno == EINTR);
    close(report[0]);
    if (n == static_cast<ssize_t>(sizeof e)) {
        int status;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
        error = "cannot run the module " + launch.program + ": " + std::strerror(e);
        return false;
    }
    module.pid = pid;
    module.end_fd = process_end_fd(pid);
    return true;
}

void signal_module_program(const ModuleProcess& module, int signal_number) {
    if (module.pid <= 0) return;
    kill(module.pid, signal_number);
    kill(module.pid, SIGCONT);
}

int wait_module_program(ModuleProcess& module, int timeout_ms, ChildResult& result, const sigset_t* mask) {
    if (module.pid <= 0) {
        result.error = "no module to wait for";
        return -1;
    }
    int status = 0;
    pid_t w = waitpid(module.pid, &status, WNOHANG);
    if (w == 0 && timeout_ms != 0) {
        if (module.end_fd >= 0) {
            struct pollfd p = {module.end_fd, POLLIN, 0};
            struct timespec ts = {timeout_ms / 1000, (timeout_ms % 1000) * 1000000L};
            if (ppoll(&p, 1, timeout_ms < 0 ? nullptr : &ts, mask) <= 0) return 0;
            w = waitpid(module.pid, &status, WNOHANG);
        } else {
            // Without an end descriptor: waitpid, in short sleeps when the
            // time is limited.
            sigset_t saved;
            if (mask != nullptr) sigprocmask(SIG_SETMASK, mask, &saved);
            if (timeout_ms < 0) {
                w = waitpid(module.pid, &status, 0);
            } else {
                int64_t deadline = now_ms() + timeout_ms;
                while (w == 0 && now_ms() < deadline) {
                    struct timespec piece = {0, 10 * 1000000L};
                    if (nanosleep(&piece, nullptr) != 0) break;  // a signal
                    w = waitpid(module.pid, &status, WNOHANG);
                }
            }
            int e = errno;
            if (mask != nullptr) sigprocmask(SIG_SETMASK, &saved, nullptr);
            errno = e;
        }
    }
    if (w == 0) return 0;
    if (w < 0) {
        if (errno == EINTR) return 0;
        result.error = std::string("lost the module: ") + std::strerror(errno);
        forget(module);
        return -1;
    }
    fill_result(status, result);
    forget(module);
    return 1;
}

ChildResult end_module_program(ModuleProcess& module, int signal_number, int grace_ms) {
    ChildResult result;
    signal_module_program(module, signal_number);
    int64_t deadline = now_ms() + grace_ms;
    int r;
    while ((r = wait_module_program(module, static_cast<int>(std::max<int64_t>(0, deadline - now_ms())), result)) == 0) {
        if (now_ms() >= deadline) {
            kill(module.pid, SIGKILL);
            while ((r = wait_module_program(module, -1, result)) == 0) {}
            break;
        }
    }
    return result;
}

ChildResult run_module_program(const std::string& program, uint32_t block_address, int memory_fd) {
    ChildResult result;
    // The signals passed on are held except while the wait sleeps, so that
    // none is lost between looking at end_requested and going to sleep.
    sigset_t passed_on, before;
    sigemptyset(&passed_on);
    for (int s : PASSED_ON) sigaddset(&passed_on, s);
    struct sigaction forward {}, old[3];
    forward.sa_handler = pass_on;
    sigemptyset(&forward.sa_mask);
    sigprocmask(SIG_BLOCK, &passed_on, &before);
    for (int i = 0; i < 3; ++i) sigaction(PASSED_ON[i], &forward, &old[i]);
    end_requested = 0;
    sigset_t while_waiting = before;
    for (int s : PASSED_ON) sigdelset(&while_waiting, s);

    ModuleProcess module;
    ModuleLaunch launch;
    launch.program = program;
    launch.block_address = block_address;
    launch.memory_fd = memory_fd;
    bool started = start_module_program(launch, module, result.error);
    if (started) child_pid = module.pid;

    // Told to end, the module has MODULE_END_GRACE_MS; then it is killed
    // (it may be stopped, or caught in something that does not end).
    int64_t deadline = -1;
    bool killed = false;
    while (started) {
        int timeout = -1;
        if (end_requested && !killed) {
            if (deadline < 0) deadline = now_ms() + MODULE_END_GRACE_MS;
            timeout = static_cast<int>(std::max<int64_t>(0, deadline - now_ms()));
        }
        int r = wait_module_program(module, timeout, result, &while_waiting);
        if (r != 0) break;
        if (deadline >= 0 && !killed && now_ms() >= deadline) {
            kill(module.pid, SIGKILL);
            killed = true;
        }
    }
    child_pid = 0;
    for (int i = 0; i < 3; ++i) sigaction(PASSED_ON[i], &old[i], nullptr);
    sigprocmask(SIG_SETMASK, &before, nullptr);
    return result;
}
