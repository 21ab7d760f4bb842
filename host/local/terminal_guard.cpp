// The host's guard of its terminal (see terminal_guard.h).
#include "host/local/terminal_guard.h"

#include <cstdlib>
#include <string>

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <curses.h>
#include <term.h>

#include "runtime/platform/terminal/key_decoder.h"

namespace {

struct GuardState {
    bool saved = false;
    struct termios settings {};
    std::string undo;  // bracketed paste off; terminfo strings: keypad off, colours reset, cursor on, screen back
};

GuardState guard;

}  // namespace

void terminal_guard_save() {
    guard = GuardState{};
    if (!isatty(0) || tcgetattr(0, &guard.settings) != 0) return;
    guard.saved = true;
    int error = 0;
    int out = isatty(1) ? 1 : 0;
    if (setupterm(nullptr, out, &error) != OK) return;
    guard.undo = BRACKETED_PASTE_OFF;
    for (const char* name : {"rmkx", "sgr0", "cnorm", "rmcup"}) {
        const char* s = tigetstr(const_cast<char*>(name));
        if (s != nullptr && s != reinterpret_cast<char*>(-1)) guard.undo += s;
    }
    // Free the terminal description: the module sets up its own.
    del_curterm(cur_term);
}

void terminal_guard_restore() {
    if (!guard.saved) return;
    tcsetattr(0, TCSANOW, &guard.settings);
    int fd = isatty(1) ? 1 : open("/dev/tty", O_WRONLY | O_CLOEXEC);
    if (fd < 0) return;
    std::string text = guard.undo + "\r\n";
    ssize_t ignored = write(fd, text.data(), text.size());
    (void)ignored;
    if (fd != 1) close(fd);
}
