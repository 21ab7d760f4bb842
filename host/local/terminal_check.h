// The terminal a terminal run is started in, looked at before the module
// starts: its type must drive a full screen, and its size gives the edit
// window's rows when --window-rows is not given.
#pragma once

#include <string>

// The smallest screen the browser is of use on: 80 columns, and rows for
// the whole drink panel (an edit window of 20 rows and the two rows around
// it).
constexpr int SMALLEST_SCREEN_COLUMNS = 80;
constexpr int SMALLEST_SCREEN_ROWS = 22;

// 1 when the terminal type in `term` (the value of TERM, or nullptr) is
// known and can place the cursor; else 0 with `error` saying why, with a
// hint.
int check_terminal_type(const char* term, std::string& error);

// The size of the terminal on descriptor `fd`; 0 when it cannot be read.
int terminal_size(int fd, int* rows, int* columns);

// The edit window's rows for a terminal of `rows` x `columns`: rows - 2,
// at most `max_window_rows`.  0 with `error` when the terminal is narrower
// or lower than the smallest useful screen.
int window_rows_for_terminal(int rows, int columns, int max_window_rows, std::string& error);

// `text` with its blanks turned into line ends where a line would pass
// `width` columns; a word longer than a line stands on a line of its own.
std::string broken_at_blanks(const std::string& text, int width);

// An error of quamo's own about the terminal itself: when standard error is
// that terminal, the lines are broken at blanks to its width, so that the
// terminal's own wrapping cannot cut a word in two.  Returns EXIT_OWN_ERROR.
int own_error_in_terminal(const std::string& message, int columns);
