// quamo's own words (see messages.h).
#include "host/messages.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "host/printable_text.h"

// Prints quamo's own words, errors and notes by one path, and turns a failure into an exit status.
void note_on_error(const std::string& message) {
    std::fprintf(stderr, "quamo: %s\n", printable_message(message).c_str());
}

int own_error(const std::string& message) {
    note_on_error(message);
    return EXIT_OWN_ERROR;
}

int print_text(const char* text) {
    // The flush brings out a failure that buffering would hide until exit.
    if (std::fputs(text, stdout) < 0 || std::fflush(stdout) != 0)
        return own_error(std::string("cannot write to standard output: ") + std::strerror(errno));
    return 0;
}
