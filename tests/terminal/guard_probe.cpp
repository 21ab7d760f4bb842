// Runs a program the way the host runs its module, for the tmux tests of
// the terminal guard: the terminal settings are saved first and put back
// when the program was killed or crashed.
//
//   guard_probe PROGRAM [ARGS...]
//
// Exit status: the program's own, or 2 when a signal ended it.
#include <cstdio>

#include <sys/wait.h>
#include <unistd.h>

#include "host/local/terminal_guard.h"

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: guard_probe PROGRAM [ARGS...]\n");
        return 4;
    }
    terminal_guard_save();
    pid_t child = fork();
    if (child < 0) return 4;
    if (child == 0) {
        execv(argv[1], argv + 1);
        _exit(127);
    }
    int status = 0;
    while (waitpid(child, &status, 0) < 0) {}
    if (WIFSIGNALED(status)) {
        terminal_guard_restore();
        std::fprintf(stderr, "guard_probe: the program was ended by signal %d\n", WTERMSIG(status));
        return 2;
    }
    return WEXITSTATUS(status);
}
