// Starting the module program, waiting for it and ending it (see child.h).
#include "host/child.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>

#include "runtime/platform/shared/host_memory.h"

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

}  // namespace

bool start_module_program(const std::string& program, uint32_t block_address, int memory_fd,
                          ModuleProcess& module, std::string& error) {
    module = ModuleProcess{};
    std::string address = std::to_string(block_address);
    std::string fd_text = std::to_string(memory_fd);
    pid_t parent = getpid();

    // A close-on-exec pipe tells the parent whether exec failed.
    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0) {
        error = std::string("cannot start the module: ") + std::strerror(errno);
        return false;
    }
    pid_t pid = fork();
    if (pid < 0) {
        error = std::string("cannot start the module: ") + std::strerror(errno);
        close(report[0]);
        close(report[1]);
        return false;
    }
    if (pid == 0) {
        close(report[0]);
        sigset_t passed_on;
        sigemptyset(&passed_on);
        for (int s : PASSED_ON) {
            signal(s, SIG_DFL);
            sigaddset(&passed_on, s);
        }
        sigprocmask(SIG_UNBLOCK, &passed_on, nullptr);
        // The module must not outlive its host: a hang-up when the host
        // dies, and no start when it died already.
        prctl(PR_SET_PDEATHSIG, SIGHUP);
        if (getppid() != parent) _exit(128 + SIGHUP);
        setenv(HOST_MEMORY_ENVIRONMENT, fd_text.c_str(), 1);
        char* argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>(address.c_str()), nullptr};
        execv(program.c_str(), argv);
        int e = errno;
        ssize_t ignored = write(report[1], &e, sizeof e);
        (void)ignored;
        _exit(127);
    }
    close(report[1]);
    int e = 0;
    ssize_t n;
    do n = read(report[0], &e, sizeof e);
    while (n < 0 && errno == EINTR);
    close(report[0]);
    if (n == static_cast<ssize_t>(sizeof e)) {
        int status;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
        error = "cannot run the module " + program + ": " + std::strerror(e);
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
    bool started = start_module_program(program, block_address, memory_fd, module, result.error);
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
