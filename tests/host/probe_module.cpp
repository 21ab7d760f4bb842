// A small module for testing quamo's machinery without the browser.  It
// starts like the real module (platform, argument check, block copy), then
// does what the system parameter "probe" asks:
//   report=FILE  writes what it found through the block into FILE, then ends 1
//   keys         shows every console byte it reads (three digits each) from
//                row 2 on until 'q', ends 1
//   status=N     ends with status N
//   crash        dies of a segmentation fault
//   return=TEXT  leaves TEXT in return_command, ends 1
//   note         writes two notes to its standard output, then waits for a key
//   wait         waits ten minutes for a key, shows the clock, waits for a key
//   file=PATH    writes a line into PATH without flushing, then waits for a key
//   cursor       puts the cursor at (3, 5) on a line of text and gives it the
//                next of the shapes 6-7, 0-7, 3-4 and 32-32 (hidden) at each
//                key, the first at the start; 'q' ends 1
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "runtime/platform/platform.h"
#include "runtime/runtime.h"

namespace {

std::string parameter(const char* name) {
    std::string key = std::string(name) + "=";
    const char* at = std::strstr(system_parameters, key.c_str());
    if (at == nullptr) return "";
    at += key.size();
    const char* end = std::strchr(at, '\n');
    return end ? std::string(at, end) : std::string(at);
}

void show(int row, const std::string& text) {
    write_cells(text.c_str(), static_cast<int>(text.size()), 32, row, 1);
}

void report(const std::string& path, const char* argument) {
    FILE* f = std::fopen(path.c_str(), "w");
    if (f == nullptr) return;
    const HostBlock* block = static_cast<const HostBlock*>(host_address(static_cast<uint32_t>(decimal_value(argument))));
    std::fprintf(f, "line_length=%d\nline_count=%d\ncursor_row=%d\ntop_line=%d\nfield_rows=%d\n", line_length,
                 line_count, cursor_row, top_line, field_rows);
    std::fprintf(f, "window_rows=%d\ncursor_column=%d\nleft_column=%d\nfield_columns=%d\nwindow_columns=%d\n",
                 window_rows, cursor_column, left_column, field_columns, window_columns);
    std::fprintf(f, "header_name=%s\nsystem_title=%s\n", header_name, system_title);
    std::fprintf(f, "tutor_mode=%d\ntutor_file_name=%s\ntutor_delay=%d\ntutor_key_display=%d\n", tutor_mode,
                 tutor_file_name, tutor_delay, tutor_key_display);
    std::fprintf(f, "tutor_file_position=%d\ntutor_wait_unit=%d\n", tutor_file_position, tutor_wait_unit);
    std::fprintf(f, "spare_line_count=%d\nmessage_colour=%d\nscroll_top_row=%d\npause_on_space=%d\n",
                 spare_line_count, message_colour, scroll_top_row, pause_on_space);
    std::fprintf(f, "header_highlight=%d\nspeed_factor=%d\ndisplay_off=%d\nalarm_given=%d\nsound_on=%d\n",
                 header_highlight, speed_factor, display_off, alarm_given, sound_on);
    std::fprintf(f, "loop_calibration_set=%d\n", loop_calibration > 0 ? 1 : 0);
    std::fprintf(f, "cursor_shapes=%d,%d\n", cursor_shapes[0], cursor_shapes[1]);
    std::fprintf(f, "colour_52=%02x\ncolour_32=%02x\n", colour_attributes[52], colour_attributes[32]);
    std::fprintf(f, "key_name_144=%s\nkey_name_6=%s\nkey_name_65=[%s]\n",
                 static_cast<const char*>(host_address(key_names[144])),
                 static_cast<const char*>(host_address(key_names[6])),
                 static_cast<const char*>(host_address(key_names[65])));
    std::fprintf(f, "code_name_3=%.9s\n", code_names + 3 * CODE_NAME_SIZE);
    std::fprintf(f, "companion_line_of_1=%d\n", companion_line_of[1]);
    std::fprintf(f, "return_command=[%s]\n", return_command);
    std::fprintf(f, "host_char_65=%c\n", host_char_65);
    std::string params(system_parameters);
    for (char& c : params)
        if (c == '\n') c = ';';
    std::fprintf(f, "system_parameters=%s\n", params.c_str());
    std::fprintf(f, "line_1=[%.*s]\n", line_length, edit_field);
    std::fprintf(f, "last_line=[%.*s]\n", line_length, edit_field + (line_count - 1) * line_length);
    // Value slots are copies: changing the copy leaves the host's variable.
    message_colour = 99;
    std::fprintf(f, "host_message_colour=%d\n",
                 *static_cast<const int32_t*>(host_address(block->slot[SLOT_MESSAGE_COLOUR])));
    int row = 0, column = 0;
    get_cursor(&row, &column);
    std::fprintf(f, "cursor=%d,%d\n", row, column);
    std::fclose(f);
}

}  // namespace

int main(int argc, char** argv) {
    platform_module_init();
    if (argc < 2) {
        const char note[] = "probe: no argument\n";
        platform_write_stdout(note, sizeof note - 1);
        platform_exit(0);
    }
    if (!host_block_reachable(argv[1])) {
        std::fprintf(stderr, "probe: '%s' is not the address of a host block\n", argv[1]);
        platform_exit(255);
    }
    copy_host_block(argv[1]);
    std::string action = parameter("probe");
    if (action.rfind("report=", 0) == 0) {
        report(action.substr(7), argv[1]);
        platform_exit(1);
    }
    if (action == "keys") {
        std::string seen;
        for (;;) {
            int b = console_read();
            if (b == 'q') platform_exit(1);
            char digits[8];
            std::snprintf(digits, sizeof digits, "%03d", b);
            seen += digits;
            show(2, seen);
        }
    }
    if (action.rfind("status=", 0) == 0) platform_exit(decimal_value(action.c_str() + 7));
    if (action == "crash") std::raise(SIGSEGV);
    if (action.rfind("return=", 0) == 0) {
        std::strcpy(return_command, action.c_str() + 7);
        platform_exit(1);
    }
    if (action == "note") {
        set_cursor(3, 5);
        const char note[] = "note one\nnote two\n";
        platform_write_stdout(note, sizeof note - 1);
        console_read();
        platform_exit(1);
    }
    if (action == "wait") {
        int key = wait_ms(600000, no_callback, 1);
        char clock[32];
        date_time_text(clock);
        show(2, std::string("key=") + std::to_string(key) + " " + clock);
        console_read();
        platform_exit(1);
    }
    if (action == "cursor") {
        static const int shapes[][2] = {{6, 7}, {0, 7}, {3, 4}, {32, 32}};
        show(3, "the cursor stands on the fifth cell");
        set_cursor(3, 5);
        for (int k = 0;; ++k) {
            set_cursor_shape(shapes[k % 4][0], shapes[k % 4][1]);
            if (console_read() == 'q') platform_exit(1);
        }
    }
    if (action.rfind("file=", 0) == 0) {
        FILE* f = std::fopen(action.c_str() + 5, "w");
        if (f) std::fputs("written before the end\n", f);
        console_read();
        platform_exit(1);
    }
    platform_exit(1);
}
