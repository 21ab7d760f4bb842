// The one-line field editor: a prompt, an input field of `width` cells and
// a closing "*", edited with the host's key codes until Enter is pressed.
// All text goes through the message writer at the cursor.
#include <cstdio>
#include <cstring>

#include "runtime/runtime.h"

namespace {

constexpr int MAX_WIDTH = LINE_BUFFER_SIZE - 1;

void write_char(char c) {
    char one[2] = {c, 0};
    write_message(one);
}

void step_left(int cells) {
    for (int k = 0; k < cells; ++k) move_cursor(0, -1);
}

// Rewrites cells p to width of the field (1-based) and puts the cursor back
// on cell p.
void rewrite_from(const char* field, int p, int width) {
    for (int k = p; k <= width; ++k) write_char(field[k - 1]);
    step_left(width - p + 1);
}

}  // namespace

char* input_field(const char* prompt, char* text, int width) {
    if (width < 1) return text;
    if (width > MAX_WIDTH) width = MAX_WIDTH;

    char field[LINE_BUFFER_SIZE];
    std::memset(field, ' ', size_t(width));
    field[width] = 0;
    size_t initial = strnlen(text, size_t(width));
    std::memcpy(field, text, initial);

    // The message writer takes at most 999 characters a message: when the
    // prompt, the field and the "*" do not fit in one, they go in pieces.
    char line[LINE_BUFFER_SIZE + 1];
    if (std::strlen(prompt) + size_t(width) + 1 <= size_t(MAX_WIDTH)) {
        std::snprintf(line, sizeof line, "%s%.*s*", prompt, width, field);
        write_message(line);
    } else {
        write_message(prompt);
        write_message(field);
        write_message("*");
    }
    step_left(width + 1);
    int p = 1;

    for (;;) {
        store_cursor(1);
        KeyCode key = next_key("");
        store_cursor(2);
        switch (key) {
        case KEY_ERASE:
            for (int k = p; k <= width; ++k) {
                field[k - 1] = ' ';
                write_char(' ');
            }
            step_left(width - p + 1);
            break;
        case KEY_HOME:
            step_left(p - 1);
            p = 1;
            break;
        case KEY_ENTER: {
            int end = width;
            while (end > 0 && field[end - 1] == ' ') --end;
            std::memcpy(text, field, size_t(end));
            text[end] = 0;
            return text;
        }
        case KEY_INSERT:
            if (field[width - 1] != ' ') {
                beep();
                break;
            }
            std::memmove(field + p, field + p - 1, size_t(width - p));
            field[p - 1] = ' ';
            rewrite_from(field, p, width);
            break;
        case KEY_RIGHT:
            if (p < width) {
                move_cursor(0, 1);
                ++p;
            }
            break;
        case KEY_LEFT:
            if (p > 1) {
                move_cursor(0, -1);
                --p;
            }
            break;
        case KEY_DELETE:
            std::memmove(field + p - 1, field + p, size_t(width - p));
            field[width - 1] = ' ';
            rewrite_from(field, p, width);
            break;
        default: {
            char c = static_cast<char>(key & 0xFF);
            // A NUL would end the text and a line feed would leave the
            // field's row: neither can stand in a one-line field.
            if (c == 0 || c == '\n') break;
            write_char(c);
            field[p - 1] = c;
            if (p < width) ++p;
            else move_cursor(0, -1);
            break;
        }
        }
    }
}
