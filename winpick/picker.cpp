// The picker's logic: the command line, the start, one loop pass with the
// refresh rule of the coordinate display, the keys, the output record and
// the exit step.  Every service comes from the PickerPlatform.
#include "winpick/winpick.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstring>

int16_t parse_number(const char* text) {
    const char* p = text;
    while (*p == ' ' || *p == '\t') ++p;
    int sign = 1;
    if (*p == '+' || *p == '-') {
        if (*p == '-') sign = -1;
        ++p;
    }
    long value = 0;
    for (; *p >= '0' && *p <= '9'; ++p) {
        value = value * 10 + (*p - '0');
        if (value > 32768) value = 32768;  // held: more digits change nothing
    }
    value *= sign;
    if (value > INT16_MAX) value = INT16_MAX;
    if (value < INT16_MIN) value = INT16_MIN;
    return static_cast<int16_t>(value);
}

void parse_arguments(PickerState* state, int argc, const char* const* argv) {
    std::memset(state, 0, sizeof *state);
    state->shown_x = 10;
    state->shown_y = 10;
    state->pointer_shape = &CROSS_HAIR_POINTER;
    const int count = argc - 1;  // arguments after the program name
    const char* name = count >= 1 ? argv[1] : "windows.txt";
    if (std::strlen(name) < sizeof state->output_name) {
        std::strcpy(state->output_name, name);
    } else {
        state->output_name_too_long = 1;
    }
    state->start_x = 10;
    state->start_height = 10;
    if (count >= 3) {
        state->start_x = parse_number(argv[2]);
        state->start_height = parse_number(argv[3]);
    }
    state->display_interval = count >= 4 ? parse_number(argv[4]) : 10;
}

int refresh_due(PickerState* state) {
    const int16_t n = state->pass_count;
    if (state->pass_count < INT16_MAX) ++state->pass_count;
    if (n <= state->display_interval) return 0;
    if (state->x == state->shown_x && state->y == state->shown_y) return 0;
    state->shown_x = state->x;
    state->shown_y = state->y;
    state->pass_count = 0;
    return 1;
}

int format_coordinates(char* out, size_t size, int x, int height) {
    return std::snprintf(out, size, "x=%3d y=%3d", x, height);
}

int format_record(char* out, size_t size, int buttons, int x, int height) {
    return std::snprintf(out, size, "%d %d  %d", buttons, x, height);
}

// The height from the bottom in the program's 16-bit arithmetic.
static int16_t height_of(const PickerState* state, int16_t y) {
    return static_cast<int16_t>(state->screen_height - y);
}

int write_record(const PickerState* state) {
    if (state->output_name_too_long) return -1;
    // A read-only file stays as it is, also for a user whom the permissions
    // would not stop (root).
    struct stat before;
    if (stat(state->output_name, &before) == 0 && (before.st_mode & 0222) == 0) return -1;
    FILE* file = std::fopen(state->output_name, "w");
    if (!file) return -1;
    char record[48];
    format_record(record, sizeof record, state->buttons, state->x,
                  height_of(state, state->y));
    struct stat info;
    const int regular = fstat(fileno(file), &info) == 0 && S_ISREG(info.st_mode);
    const int written = std::fputs(record, file) >= 0;
    const int closed = std::fclose(file) == 0;
    if (written && closed) return 1;
    // A record that did not reach the file whole must not look like one.
    if (regular) std::remove(state->output_name);
    return -1;
}

int picker_start(PickerState* state, const PickerPlatform* platform) {
    if (!platform->mouse_reset()) {
        platform->read_stdin_char();
        return PICK_END;
    }
    int width = 0, height = 0;
    platform->video_configuration(&width, &height);
    state->screen_width = static_cast<int16_t>(width);
    state->screen_height = static_cast<int16_t>(height);
    if (state->screen_height == 0) {
        platform->set_text_cursor(1, 1);
        platform->write_stdout("Needs a graphical mode\n");
        return PICK_END;
    }
    state->mouse_ready = 1;
    platform->set_display_pages(0, 0);
    platform->mouse_set_vertical_range(0, state->screen_height);
    platform->mouse_set_horizontal_range(0, state->screen_width);
    platform->mouse_set_shape(state->pointer_shape);
    platform->mouse_show();
    platform->mouse_set_position(state->start_x, height_of(state, state->start_height));
    return PICK_CONTINUE;
}

static void change_shape(PickerState* state, const PickerPlatform* platform,
                         const PointerShape* shape) {
    platform->mouse_hide();
    state->pointer_shape = shape;
    platform->mouse_set_shape(shape);
    platform->mouse_show();
}

int picker_pass(PickerState* state, const PickerPlatform* platform) {
    int x = 0, y = 0;
    const int buttons = platform->mouse_read(&x, &y);
    state->x = static_cast<int16_t>(x);
    state->y = static_cast<int16_t>(y);
    state->buttons = static_cast<int16_t>(buttons & 3);

    if (refresh_due(state)) {
        char text[32];
        int length = format_coordinates(text, sizeof text, state->x, height_of(state, state->y));
        // The text goes over the previous one without clearing it: blanks
        // up to the previous one's length cover the digits that a shorter
        // text would leave standing (1500 before 500 on a wide screen).
        // Cells beyond that length are blank already.
        const int shown = length;
        while (length < state->shown_length && length < static_cast<int>(sizeof text) - 1) text[length++] = ' ';
        text[length] = 0;
        state->shown_length = static_cast<int16_t>(shown);
        platform->mouse_hide();
        platform->write_graphics_text(1, 1, text);
        platform->mouse_show();
    }

    if (platform->key_waiting()) {
        switch (platform->read_key()) {
            case 'q': case 'Q': change_shape(state, platform, &CROSS_HAIR_POINTER); break;
            case 'w': case 'W': change_shape(state, platform, &TARGET_POINTER); break;
            case 13: case 15: return PICK_END;
            default: break;
        }
    }

    platform->mouse_set_shape(state->pointer_shape);

    if (state->buttons != 0) {
        if (write_record(state) < 0) {
            platform->write_stdout("Cant open output file\n");
            platform->read_key();
        }
        return PICK_END;
    }
    platform->pass_wait();
    return PICK_CONTINUE;
}

void picker_exit(PickerState* state, const PickerPlatform* platform) {
    if (!state->mouse_ready) return;
    platform->mouse_hide();
    platform->mouse_reset();
}

int run_picker(int argc, const char* const* argv, const PickerPlatform* platform) {
    PickerState state;
    parse_arguments(&state, argc, argv);
    if (picker_start(&state, platform) == PICK_CONTINUE) {
        while (picker_pass(&state, platform) == PICK_CONTINUE) {
        }
    }
    picker_exit(&state, platform);
    return 0;
}
