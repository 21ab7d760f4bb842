// The host as the module sees it: the HostBlock with all 69 slots, every
// host variable, text, table and buffer they address, the edit field and the
// video memory, laid out in the shared host memory.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "host/setup/field_file.h"
#include "runtime/runtime.h"

struct HostSettings {
    int field_columns = 100;
    int line_count = 0;
    int spare_line_count = 10;
    int current_line = 1;
    int window_rows = 23;
    int window_columns = 72;
    std::string system_parameters;  // entries "name=value\n"
    uint8_t colours[256] = {};
    std::string header_name;
    std::string system_title = "QUAMO";
    int tutor_mode = 0;
    std::string tutor_file_name;
    int tutor_delay = 0;
    int tutor_key_display = 0;
    int tutor_wait_unit = 1;
    int loop_calibration = 0;
    int speed_factor = 200;
    int pause_on_space = 1;
    int message_colour = 32;
    int scroll_top_row = 2;
    int sound_on = 1;
    // The edit window's start and the host's other states; quamo starts
    // every run the same way.
    int field_rows = -1;            // -1: line_count
    int cursor_column = 1;
    int left_column = 1;
    int header_highlight = 0;
    int display_off = 0;
    int alarm_given = 0;
    int tutor_file_position = 0;
    int16_t cursor_shapes[4] = {6, 7, 0, 7};  // normal and insert cursor: first and last scan line
    std::vector<std::pair<int, int>> companions;  // {line, companion line} of companion_line_of
};

// What quamo keeps of the layout.
struct HostLayout {
    HostBlock* block = nullptr;
    uint32_t block_address = 0;
    int32_t* value_of_slot[HOST_BLOCK_SLOTS] = {};  // host variable of each value slot
    char* field = nullptr;
    int line_length = 0;
    int top_line = 1;
    int cursor_row = 1;
    char* return_command = nullptr;
    uint8_t* video = nullptr;
    int screen_rows = 0;
};

constexpr int RETURN_COMMAND_SIZE = 256;

// Bytes of shared memory the layout needs (script events come on top).
uint64_t host_layout_size(const HostSettings& settings, uint64_t extra_bytes);

// The edit field's place: its byte offset in the shared memory.  The field
// is the first thing lay_out_host hands out, so the place is known before
// the file is read (it does not depend on the settings), and quamo writes
// the field's lines there through the descriptor as it reads the file.
uint64_t host_layout_field_offset();

// Lays the host out in a fresh shared memory (host_memory_create first,
// nothing allocated yet): the edit field at host_layout_field_offset(), the
// field's lines written there unless the scan wrote them at this width
// already (a scan at a narrower width is written over whole; one at a wider
// width is refused), then the
// block and everything it addresses.  Returns 1, or 0
// with `error`.
int lay_out_host(const HostSettings& settings, const FieldFile& field, HostLayout& layout,
                 std::string& error);
