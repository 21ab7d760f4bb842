// A host for the tests: the host quamo lays out (block, variables, texts,
// tables, edit field and video memory in the shared host memory), with a
// few values a test may set otherwise; starts the runtime from a fresh
// state on the scripted backend, and reads the host's side back.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/setup/host_layout.h"
#include "runtime/runtime.h"
#include "runtime/platform/scripted/scripted.h"

// quamo's host settings with the test host's defaults, and the lines of
// the edit field, each the control column followed by the text (written
// into the field as quamo writes a file's lines, padded with blanks).
struct TestHostOptions : HostSettings {
    std::vector<std::string> lines;
    // line_count: -1 (the default here) for the number of lines given.
    // Colour table: by default every code maps to the attribute byte of the
    // same value, so a cell's attribute names the colour code written; with
    // identity_colours false, `colours` as set.
    bool identity_colours = true;

    TestHostOptions() {
        line_count = -1;
        spare_line_count = 5;
        header_name = "FIELD";
        speed_factor = 0;
        pause_on_space = 0;
    }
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

// Screen helpers, 1-based rows and columns as the runtime counts them.
std::string screen_text(int row, int column, int length);
std::string screen_row(int row);                   // 80 characters
uint8_t screen_colour(int row, int column);        // attribute byte
// A line of the edit field as text (without the padding blanks at the end).
std::string field_line(int n);
// The specifications the runtime holds, as "name:value" joined by '|', in
// table order.
std::string stored_specs();
