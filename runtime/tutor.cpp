// Tutor playback and recording: keys played back from a tutor file (with
// the file's own commands for pace and display, and the user's speed and
// stop keys), or the user's keys recorded into it, behind next_key.
//
// The file is untrusted input: every read checks for its end, nothing is
// read once the stream has been closed, and a command cannot start another
// command, so any byte sequence ends after at most one pass over the file.
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>

#include "runtime/platform/platform.h"
#include "runtime/runtime.h"

FILE* tutor_stream = nullptr;
int32_t tutor_command_pending = 0;
int32_t tutor_refresh_count = 0;

namespace {

constexpr int BYTE_FILLER = 252;
constexpr int BYTE_DISPLAY_RESET = 242;
constexpr int BYTE_ESCAPE = 1;
constexpr int BYTE_NO_KEY = 255;
constexpr int PARAMETER_MAX = 100;
constexpr int KEY_NAME_MAX = 32;   // longest key name shown in the key box
constexpr int REFRESH_PERIOD = 20;

// Set while tutor_command reads its code: an escape met there is a plain
// byte, never a command of its own.
bool reading_command = false;

// The product of the factors of a wait, held to the range of an int (the
// factors come from the file and may be anything).
int wait_length(double a, double b, double c = 1, double d = 1) {
    double ms = a * b * c * d;
    if (ms >= INT_MAX) return INT_MAX;
    if (ms <= INT_MIN) return INT_MIN;
    return static_cast<int>(ms);
}

void hide_cursor() { set_cursor_shape(32, 32); }
void normal_cursor() {
    if (cursor_shapes != nullptr) set_cursor_shape(cursor_shapes[0], cursor_shapes[1]);
}

void end_playback() {
    if (tutor_stream != nullptr) std::fclose(tutor_stream);
    tutor_stream = nullptr;
    tutor_mode = 0;
    tutor_command_pending = 0;
}

// Waits (without spinning) until a key is waiting; the platform wakes for
// the key, the minute only bounds one call.
void wait_for_key() {
    while (console_idle(60000) == 0) {
    }
}

void negate_delay() {
    tutor_delay = tutor_delay == INT32_MIN ? INT32_MAX : -tutor_delay;
}

// The user's keys during playback: speed, stop, step mode or pause.
// Returns 0 when the user stopped playback.
int handle_control_key() {
    KeyCode key = read_key("");
    switch (key) {
    case '+':
        if (tutor_delay >= 0) {
            --tutor_delay;
            if (tutor_delay <= 0) tutor_delay = 1;
        }
        return 1;
    case '-':
        if (tutor_delay >= 0) {
            ++tutor_delay;
            if (tutor_delay > 20) tutor_delay = 20;
        }
        return 1;
    case '.':
        end_playback();
        return 0;
    case KEY_HELP:
        tutor_key_display = 2;
        if (tutor_delay < 2) tutor_delay = 2;
        return 1;
    default:
        // A pause: the key that resumes it is dropped whole.
        wait_for_key();
        take_key();
        return 1;
    }
}

void move_to_key_box() { set_cursor(window_rows + 2, window_columns - 10); }

// Shows a played-back key in the key box on the bottom row, then lets it
// stand for a moment (display 1) or waits for the user to confirm it.
void show_played_key(KeyCode key) {
    int row = 0, column = 0;
    get_cursor(&row, &column);
    hide_cursor();
    move_to_key_box();
    if (tutor_key_display == 1) {
        write_message("       ");
    } else {
        message_colour = 53;
        write_message(" Press ");
    }
    message_colour = 55;
    char name[KEY_NAME_MAX + 1];
    key_display_name(key, name);
    write_message(name);
    set_cursor(row, column);
    message_colour = 32;
    normal_cursor();

    if (tutor_key_display == 1) {
        if (tutor_delay > 1)
            wait_ms(wait_length(tutor_wait_unit, tutor_delay, 4), header_tick, 0);
    } else {
        tutor_confirm_key(key);
    }

    hide_cursor();
    move_to_key_box();
    write_message("               ");
    set_cursor(row, column);
    normal_cursor();
}

}  // namespace

int header_tick() {
    hide_cursor();
    show_header("");
    normal_cursor();
    return 1;
}

int tutor_open() {
    pause_on_space = 0;
    if (tutor_mode == 0 || tutor_stream != nullptr) return 1;
    if (tutor_mode != 1 && tutor_mode != 2) return 1;  // not a tutor mode: the keyboard is used

    const char* name = tutor_file_name != nullptr ? tutor_file_name : "";
    FILE* file = nullptr;
    if (tutor_mode == 1) {
        // Recording updates the file in place; a file that does not exist
        // yet is created.
        file = std::fopen(name, "r+b");
        if (file == nullptr && errno == ENOENT) file = std::fopen(name, "w+b");
    } else {
        file = std::fopen(name, "rb");
    }
    if (file == nullptr) {
        std::snprintf(message_buffer, sizeof message_buffer, "\nTutor file %.200s cannot be opened!", name);
        show_and_wait(message_buffer);
        tutor_mode = 0;
        return -1;
    }
    long position = tutor_file_position > 0 ? tutor_file_position : 0;
    std::fseek(file, position, SEEK_SET);
    tutor_stream = file;
    tutor_command_pending = 0;
    return 1;
}

int tutor_close() {
    if (tutor_stream == nullptr) return 1;
    if (tutor_mode != 0) {
        long position = std::ftell(tutor_stream);
        if (position >= 0) tutor_file_position = position > INT32_MAX ? INT32_MAX : static_cast<int32_t>(position);
    }
    std::fclose(tutor_stream);
    tutor_stream = nullptr;
    return 1;
}

KeyCode tutor_step() {
    if (tutor_stream == nullptr) return 0;
    int b = 0;
    do b = std::getc(tutor_stream);
    while (b == BYTE_FILLER);

    bool at_end = b == EOF;
    if (b == BYTE_ESCAPE) {
        int next = std::getc(tutor_stream);
        if (next == EOF) {
            at_end = true;  // an escape as the last byte is dropped
        } else {
            std::ungetc(next, tutor_stream);
            if (next == 'T') tutor_command_pending = 1;
        }
    }
    if (at_end) {
        end_playback();
        return 0;
    }

    if (key_waiting() != 0 && handle_control_key() == 0) return 0;

    if (b == BYTE_DISPLAY_RESET) {
        tutor_key_display = 0;
        tutor_aux_state = 0;
        return BYTE_NO_KEY;
    }
    if (b == BYTE_ESCAPE && tutor_command_pending != 0 && !reading_command) {
        tutor_command();
        return BYTE_NO_KEY;
    }

    if (tutor_key_display != 2) wait_ms(wait_length(tutor_delay, 10), no_callback, 0);
    if (tutor_key_display <= 0 || tutor_command_pending != 0) return b;
    show_played_key(b);
    return b;
}

int tutor_parameter(char* buffer) {
    int stored = 0;
    bool ended = false;
    if (tutor_stream != nullptr) {
        while (stored < PARAMETER_MAX) {
            int c = std::getc(tutor_stream);
            if (c == EOF) break;
            if (c == '@') {
                ended = true;
                break;
            }
            buffer[stored++] = static_cast<char>(c);
        }
        if (stored == PARAMETER_MAX) std::getc(tutor_stream);  // the byte after 100 is dropped
    } else {
        ended = true;  // playback has ended: the command is dropped quietly
    }
    buffer[stored] = 0;
    if (!ended) show_and_wait("\nError in tutor! (missing @)");
    return 1;
}

int tutor_command() {
    bool outer = !reading_command;
    reading_command = true;
    tutor_step();  // the 'T' that was pushed back
    KeyCode code = tutor_stream != nullptr ? tutor_step() : 0;
    if (outer) reading_command = false;

    if (tutor_stream != nullptr) {
        char parameter[PARAMETER_MAX + 1] = {0};
        switch (code) {
        case 'D':
            tutor_parameter(parameter);
            tutor_key_display = decimal_value(parameter);
            break;
        case 'M':
            tutor_parameter(parameter);
            break;
        case 'W': {
            tutor_parameter(parameter);
            int n = decimal_value(parameter);
            if (tutor_delay > 1 && tutor_key_display != 2)
                wait_ms(wait_length(tutor_wait_unit, 5, n, tutor_delay), header_tick, 1);
            else
                header_tick();
            break;
        }
        case 's': {
            tutor_parameter(parameter);
            int n = decimal_value(parameter);
            if (tutor_delay > 1) tutor_delay = n;
            break;
        }
        case 't':
            tutor_parameter(parameter);
            if (parameter[0] == '1') {
                if (tutor_delay > 0) negate_delay();
            } else if (tutor_delay < 0) {
                negate_delay();
            }
            break;
        case BYTE_NO_KEY:
            break;
        default:
            std::snprintf(message_buffer, sizeof message_buffer, "\nTUT CODE: %d", code);
            write_message(message_buffer);
            take_key();
            break;
        }
    }
    tutor_command_pending = 0;
    return 1;
}

int tutor_confirm_key(KeyCode key) {
    if (tutor_delay < 2) {
        header_tick();
        return 1;
    }
    for (;;) {
        if (wait_ms(wait_length(tutor_wait_unit, 1000), header_tick, 1) == 0) return 1;
        KeyCode pressed = read_key("");
        if (pressed == key || pressed == KEY_LEFT) return 1;
        if (pressed == KEY_HELP) {
            tutor_key_display = 0;
            return 1;
        }
        platform_write_stdout("\a", 1);
    }
}

int tutor_record_key(KeyCode key) {
    if (tutor_stream != nullptr) std::fputc(key & 0xFF, tutor_stream);
    return 1;
}

int key_display_name(KeyCode key, char* buffer) {
    const char* name = "";
    if (key_names != nullptr && key >= 0 && key < KEY_NAME_COUNT && key_names[key] != 0)
        name = static_cast<const char*>(host_address(key_names[key]));
    int n = 0;
    while (n < KEY_NAME_MAX && name[n] != 0) {
        buffer[n] = name[n];
        ++n;
    }
    buffer[n] = 0;
    if (buffer[0] == ' ') buffer[0] = static_cast<char>(key);
    return 1;
}

int code_name(int index, char* buffer) {
    if (code_names == nullptr || index < 0 || index >= CODE_NAME_COUNT) {
        std::strcpy(buffer, "???");
        return -1;
    }
    std::memcpy(buffer, code_names + index * CODE_NAME_SIZE, CODE_NAME_SIZE - 1);
    buffer[CODE_NAME_SIZE - 1] = 0;
    return 1;
}

KeyCode next_key(const char* message) {
    if (message == nullptr) message = "";
    if (tutor_mode == 2 && tutor_stream != nullptr) {
        if (tutor_delay > 0 || tutor_refresh_count == 0) {
            hide_cursor();
            show_header(message);
            normal_cursor();
        } else {
            message_colour = 32;
        }
        if (++tutor_refresh_count >= REFRESH_PERIOD) tutor_refresh_count = 0;
        KeyCode key = BYTE_NO_KEY;
        do key = tutor_step();
        while (key == BYTE_NO_KEY);
        if (key != 0) return key;
    } else if (tutor_mode == 1 && tutor_stream != nullptr) {
        KeyCode key = read_key(message);
        tutor_record_key(key);
        return key;
    }
    return read_key(message);
}

void tutor_reset() {
    if (tutor_stream != nullptr) std::fclose(tutor_stream);
    tutor_stream = nullptr;
    tutor_command_pending = 0;
    tutor_refresh_count = 0;
    reading_command = false;
}
