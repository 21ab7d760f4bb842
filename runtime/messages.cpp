// The message writer: teletype output at the cursor in the message colour,
// wrapping at the end of the module's rows and scrolling the message region,
// with the space-bar stop; and the formatted error report on top of it.
#include <cstring>

#include "runtime/platform/shared/host_report.h"
#include "runtime/runtime.h"

int32_t error_line = 0;

namespace {

constexpr int MESSAGE_LIMIT = 1000;  // a message is cut to 999 characters

// Moves the cursor to column 1 of the row below `row`, scrolling the message
// region up by one when `row` is the bottom row (or below it).
void next_row(int row) {
    int bottom = window_rows + 2;
    if (row + 1 <= bottom) {
        set_cursor(row + 1, 1);
        return;
    }
    int attribute = colour_attributes != nullptr ? colour_attributes[message_colour & 0xFF] : 0x07;
    scroll_window(1, scroll_top_row, 1, bottom, window_columns + 8, attribute);
    set_cursor(bottom, 1);
}

}  // namespace

int put_text(const char* text, int new_row) {
    size_t len = std::strlen(text);
    while (len > 0) {
        int row = 0, column = 0;
        get_cursor(&row, &column);
        int64_t room = int64_t(window_columns) + 9 - column;
        if (room >= int64_t(len)) {
            write_cells(text, static_cast<int>(len), message_colour, row, column);
            set_cursor(row, column + static_cast<int>(len));
            break;
        }
        // A cursor beyond the row's end has no room: the text starts on
        // the next row.
        if (room > 0) {
            write_cells(text, static_cast<int>(room), message_colour, row, column);
            text += room;
            len -= static_cast<size_t>(room);
        }
        next_row(row);
    }
    if (new_row == 1) {
        int row = 0, column = 0;
        get_cursor(&row, &column);
        next_row(row);
    }
    return 1;
}

int write_message(const char* text) {
    char buffer[MESSAGE_LIMIT];
    std::strncpy(buffer, text, MESSAGE_LIMIT);
    buffer[MESSAGE_LIMIT - 1] = 0;

    char* p = buffer;
    while (*p != 0) {
        char* line_feed = std::strchr(p, '\n');
        if (line_feed == nullptr) {
            put_text(p, 0);
            break;
        }
        *line_feed = 0;
        put_text(p, 1);
        p = line_feed + 1;
    }

    // The space-bar stop.  Keys are taken whole: an interrupting extended
    // key goes back with its scan code, and one answering the prompt
    // leaves nothing behind.
    if (pause_on_space == 0 || key_waiting() == 0) return 1;
    int key = take_key();
    if (key != ' ') {
        push_back_key(key);
        return 1;
    }
    put_text(" ", 1);
    put_text("Continue operation (Y/N)? ", 0);
    int answer = take_key();
    if (answer == 'N' || answer == 'n') module_exit(1);
    put_text("Y", 1);
    return 1;
}

int show_error(const char* format, ...) {
    // The line feed and the text go out as one message, as the runtime's
    // own reports write theirs: a space-bar stop then comes after the
    // text, never before it.
    char text[MESSAGE_LIMIT];
    text[0] = '\n';
    va_list args;
    va_start(args, format);
    std::vsnprintf(text + 1, sizeof text - 1, format, args);  // cut to fit the message
    va_end(args);
    report_error(text + 1, error_line);
    error_line = 0;
    return show_and_wait(text);
}

int show_and_wait(const char* text) {
    write_message(text);
    write_message("\nPress any key!");
    return take_key();
}

void report_error(const char* text, int32_t line) {
    // The message as the user reads it: the line feeds that place it on
    // the screen are not part of it.
    while (*text == '\n') ++text;
    host_report_error(text, line);
}

void messages_reset() { error_line = 0; }
