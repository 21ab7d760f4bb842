// The terminal of a terminal run (see terminal_check.h).
#include "host/local/terminal_check.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdio>

#include <curses.h>
#include <term.h>
// term.h names the terminal's capabilities as macros; these two clash.
#undef columns
#undef lines

#include "host/messages.h"
#include "host/printable_text.h"

// Loads the terminal's description only to test it and frees it again before returning.
int check_terminal_type(const char* term, std::string& error) {
    const std::string hint = " (try TERM=xterm-256color)";
    if (term == nullptr || *term == 0) {
        error = "TERM is not set" + hint;
        return 0;
    }
    int result = 0;
    // With a result pointer, setupterm returns on an error instead of ending the program.
    if (setupterm(term, 1, &result) != OK) {
        error = std::string("the terminal type \"") + term + "\" is unknown" + hint;
        return 0;
    }
    // tigetstr returns null for a missing capability and (char*)-1 for a name that is not a string
    // capability; neither can be used.
    const char* cup = tigetstr(const_cast<char*>("cup"));
    bool places_cursor = cup != nullptr && cup != reinterpret_cast<char*>(-1);
    // `cup` may point into the data freed here, so it was judged above. Clearing cur_term leaves
    // no pointer to that data.
    del_curterm(cur_term);
    cur_term = nullptr;
    if (!places_cursor) {
        error = std::string("the terminal type \"") + term + "\" cannot place the cursor" + hint;
        return 0;
    }
    return 1;
}

int terminal_size(int fd, int* rows, int* columns) {
    struct winsize ws {};
    // A size of 0 counts as unknown; the outputs are then left unset.
    if (ioctl(fd, TIOCGWINSZ, &ws) != 0 || ws.ws_row == 0 || ws.ws_col == 0) return 0;
    *rows = ws.ws_row;
    *columns = ws.ws_col;
    return 1;
}

int window_rows_for_terminal(int rows, int columns, int max_window_rows, std::string& error) {
    if (columns < SMALLEST_SCREEN_COLUMNS || rows < SMALLEST_SCREEN_ROWS) {
        error = "the terminal has " + std::to_string(columns) + " columns and " + std::to_string(rows) +
                " rows; the browser needs at least " + std::to_string(SMALLEST_SCREEN_COLUMNS) + " columns and " +
                std::to_string(SMALLEST_SCREEN_ROWS) +
                " rows (enlarge the terminal, or give --window-rows R for a screen of R + 2 rows)";
        return 0;
    }
    // Two screen rows lie outside the window: 25 rows give 23, unless max_window_rows is lower.
    int r = rows - 2;
    return r < max_window_rows ? r : max_window_rows;
}

// Fills each line with as many words as fit, counting bytes. At width 10, "one two three" breaks
// before "three", since 7 + 1 + 5 is 13. A word longer than the width stays whole on its own line.
std::string broken_at_blanks(const std::string& text, int width) {
    std::string out;
    size_t line_start = 0;  // where the line being filled starts in `out`
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find(' ', at);
        if (end == std::string::npos) end = text.size();
        size_t length = end - at;
        if (out.size() > line_start) {
            if (out.size() - line_start + 1 + length > size_t(width)) {
                out += '\n';
                line_start = out.size();
            } else {
                out += ' ';
            }
        }
        out.append(text, at, length);
        at = end < text.size() ? end + 1 : end;
    }
    return out;
}

int own_error_in_terminal(const std::string& message, int columns) {
    std::string text = "quamo: " + printable_message(message);
    // Only a terminal gets the added breaks; output sent to a file or pipe is not wrapped.
    if (isatty(2)) text = broken_at_blanks(text, columns);
    std::fprintf(stderr, "%s\n", text.c_str());
    return EXIT_OWN_ERROR;
}
