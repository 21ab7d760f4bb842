// Starting the module program and waiting for it (see child.h).
#include "host/child.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "runtime/platform/host_memory.h"

namespace {

volatile sig_atomic_t child_pid = 0;

void pass_on(int signal_number) {
    if (child_pid > 0) kill(child_pid, signal_number);
}

}  // namespace

ChildResult run_module_program(const std::string& program, uint32_t block_address, int memory_fd) {
    ChildResult result;
    std::string address = std::to_string(block_address);
    std::string fd_text = std::to_string(memory_fd);

    // A close-on-exec pipe tells the parent whether exec failed.
    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0) {
        result.error = std::string("cannot start the module: ") + std::strerror(errno);
        return result;
    }
    struct sigaction forward {}, old_int {}, old_term {}, old_hup {};
    forward.sa_handler = pass_on;
    sigemptyset(&forward.sa_mask);
    sigaction(SIGINT, &forward, &old_int);
    sigaction(SIGTERM, &forward, &old_term);
    sigaction(SIGHUP, &forward, &old_hup);

    pid_t pid = fork();
    if (pid < 0) {
        result.error = std::string("cannot start the module: ") + std::strerror(errno);
        close(report[0]);
        close(report[1]);
    } else if (pid == 0) {
        close(report[0]);
        signal(SIGINT, SIG_DFL);
        signal(SIGTERM, SIG_DFL);
        signal(SIGHUP, SIG_DFL);
        setenv(HOST_MEMORY_ENVIRONMENT, fd_text.c_str(), 1);
        char* argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>(address.c_str()), nullptr};
        execv(program.c_str(), argv);
        int e = errno;
        ssize_t ignored = write(report[1], &e, sizeof e);
        (void)ignored;
        _exit(127);
    } else {
        child_pid = pid;
        close(report[1]);
        int e = 0;
        ssize_t n;
        do n = read(report[0], &e, sizeof e);
        while (n < 0 && errno == EINTR);
        close(report[0]);
        int status = 0;
        pid_t w;
        do w = waitpid(pid, &status, 0);
        while (w < 0 && errno == EINTR);
        child_pid = 0;
        if (n == static_cast<ssize_t>(sizeof e)) {
            result.error = "cannot run the module " + program + ": " + std::strerror(e);
        } else if (w < 0) {
            result.error = std::string("lost the module: ") + std::strerror(errno);
        } else if (WIFEXITED(status)) {
            result.end = CHILD_EXITED;
            result.status = WEXITSTATUS(status);
        } else if (WIFSIGNALED(status)) {
            result.end = CHILD_SIGNALLED;
            result.signal = WTERMSIG(status);
            result.core_dumped = WCOREDUMP(status);
        }
    }
    sigaction(SIGINT, &old_int, nullptr);
    sigaction(SIGTERM, &old_term, nullptr);
    sigaction(SIGHUP, &old_hup, nullptr);
    return result;
}
