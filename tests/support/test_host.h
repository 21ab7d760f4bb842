// A host for the tests: lays out a host block, its variables, texts and
// tables and an edit field in memory below 4 GiB, starts the runtime from a
// fresh state on the scripted backend, and reads the host's side back.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "runtime/runtime.h"
#include "runtime/platform/scripted/scripted.h"

struct TestHostOptions {
    // Edit-field lines, each the control column followed by the text; they
    // are padded with blanks to line_length.
    std::vector<std::string> lines;
    int field_columns = 100;     // line_length = field_columns + 1
    int line_count = -1;         // -1: the number of lines given
    int spare_line_count = 5;
    int current_line = 1;        // top_line + cursor_row - 1
    int window_rows = 23;
    int window_columns = 72;
    int message_colour = 32;
    int scroll_top_row = 2;
    int pause_on_space = 0;
    int display_off = 0;
    int speed_factor = 0;
    int loop_calibration = 0;
    int sound_on = 1;
    int alarm_given = 0;
    int tutor_mode = 0;
    std::string tutor_file_name;
    int tutor_delay = 0;
    int tutor_key_display = 0;
    int tutor_file_position = 0;
    int tutor_wait_unit = 1;
    int left_column = 1;
    int cursor_column = 1;
    int field_rows = -1;         // -1: line_count
    int header_highlight = 0;
    std::string system_title = "QUAMO";
    std::string header_name = "FIELD";
    // Entries "name=value", each ended by a line feed.
    std::string system_parameters;
    // companion_line_of: {line, companion line} pairs.
    std::vector<std::pair<int, int>> companions;
    int16_t cursor_shapes[4] = {6, 7, 0, 7};
    // Colour table: by default every code maps to the attribute byte of the
    // same value, so a cell's attribute names the colour code written.
    bool identity_colours = true;
    uint8_t colours[256] = {};
};

struct TestHost {
    HostBlock* block = nullptr;
    uint32_t block_address = 0;
    std::string address_text;      // decimal address, the module's argument
    char* field = nullptr;         // the host's edit field
    int32_t* value_of_slot[HOST_BLOCK_SLOTS] = {};  // host variables of value slots
    char* return_command = nullptr;
    uint8_t* colour_table = nullptr;
    uint8_t* video = nullptr;      // video memory (window_rows + 2 rows)
    int line_length = 0;
};

// Lays out a fresh host, resets the runtime and the browser, and makes the
// scripted backend the platform (video memory = the host's video memory).
// Does not call module_start.
TestHost& test_host_setup(const TestHostOptions& options);
// test_host_setup and then module_start with the block's address.
TestHost& test_host_start(const TestHostOptions& options);
TestHost& test_host();

// Address of `bytes` fresh bytes inside the host's memory (below 4 GiB).
void* test_host_alloc(size_t bytes);

// Screen helpers, 1-based rows and columns as the runtime counts them.
std::string screen_text(int row, int column, int length);
std::string screen_row(int row);                   // 80 characters
uint8_t screen_colour(int row, int column);        // attribute byte
// A line of the edit field as text (without the padding blanks at the end).
std::string field_line(int n);
