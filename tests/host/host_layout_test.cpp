// The host quamo lays out: every slot addresses valid data in the shared
// memory, the module's block copy reaches the right data, value slots are
// copies, and the host's screen before the start.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include "host/setup/colours.h"
#include "host/setup/host_layout.h"
#include "host/setup/host_screen.h"
#include "runtime/platform/shared/host_memory.h"
#include "runtime/runtime.h"

namespace {

// Just the name from mkstemp is needed, so its descriptor is closed at once and the stream opens
// the file again. The caller removes the file.
std::string temp_field(const std::string& text) {
    char path[] = "/tmp/quamo_layout_XXXXXX";
    close(mkstemp(path));
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

// Builds a scanned field by way of a real file, one line feed after each entry; an empty list
// gives an empty file. The file's name is gone before the result is used, so laying out the field
// must not need to open it again. The check is an EXPECT because ASSERT cannot be used in a
// function that returns a value.
FieldFile field_of(std::initializer_list<const char*> lines) {
    std::string text;
    for (const char* l : lines) text += std::string(l) + "\n";
    std::string path = temp_field(text);
    FieldFile f;
    std::string error;
    EXPECT_EQ(scan_field_file(path, f, error), 1) << error;
    std::remove(path.c_str());
    return f;
}

// Settings shared by the tests. Members not set here, such as spare_line_count, keep what
// HostSettings gives them.
HostSettings settings_for(int line_count, int current_line, int window_rows) {
    HostSettings s;
    s.line_count = line_count;
    s.current_line = current_line;
    s.window_rows = window_rows;
    s.header_name = "drinks.txt";
    s.system_parameters = "specmax=50\nalarm=14:30:00\n";
    s.tutor_mode = 2;
    s.tutor_file_name = "keys.tut";
    s.tutor_delay = 5;
    s.tutor_key_display = 1;
    s.loop_calibration = 12;
    default_colour_table(s.colours);
    return s;
}

// The memory has to exist, at the size computed from the same settings, before the layout is made
// in it, and nothing may be allocated in between because the field must come first. The result
// points into the one global host memory, so each test works with one layout at a time.
HostLayout lay_out(const HostSettings& s, const FieldFile& f) {
    HostLayout h;
    std::string error;
    EXPECT_NE(host_memory_create(host_layout_size(s, 0)), nullptr);
    EXPECT_EQ(lay_out_host(s, f, h, error), 1) << error;
    return h;
}

// A slot holds the address of a value within the host memory, not the value, so it is translated
// to a pointer and then read.
int32_t host_int(const HostLayout& h, int slot) {
    return *static_cast<const int32_t*>(host_address(h.block->slot[slot]));
}

TEST(HostLayout, EverySlotAddressesTheHostMemory) {
    HostSettings s = settings_for(3, 1, 23);
    HostLayout h = lay_out(s, field_of({"#1 Martini", "/ABC", "+gin"}));
    for (int k = 0; k < HOST_BLOCK_SLOTS; ++k) {
        // Four bytes is what host_int reads behind a slot.
        EXPECT_NE(host_memory_pointer(h.block->slot[k], 4), nullptr) << "slot " << k;
    }
    // The edit field holds line_count + spare_line_count lines inside the memory.
    uint64_t field_bytes = uint64_t(s.line_count + s.spare_line_count) * h.line_length;
    EXPECT_NE(host_memory_pointer(h.block->slot[SLOT_EDIT_FIELD], field_bytes), nullptr);
    // A line takes 101 bytes for 100 columns, as the control column is stored in front of the
    // text.
    EXPECT_EQ(host_int(h, SLOT_LINE_LENGTH), 101);
    EXPECT_EQ(host_int(h, SLOT_FIELD_COLUMNS), 100);
    EXPECT_EQ(host_int(h, SLOT_LINE_COUNT), 3);
    EXPECT_EQ(host_int(h, SLOT_FIELD_ROWS), 3);
    EXPECT_EQ(host_int(h, SLOT_WINDOW_COLUMNS), 72);
    EXPECT_EQ(host_int(h, SLOT_SPEED_FACTOR), 200);

    // Lines are padded with blanks; the spare lines are blank.
    EXPECT_EQ(std::string(h.field, 12), "#1 Martini  ");
    EXPECT_EQ(h.field[h.line_length - 1], ' ');
    EXPECT_EQ(std::string(h.field + 2 * h.line_length, 4), "+gin");
    EXPECT_EQ(std::string(h.field + 3 * h.line_length, h.line_length), std::string(h.line_length, ' '));

    // Tables.
    auto key_name = [&](int code) {
        const uint32_t* names = static_cast<const uint32_t*>(host_address(h.block->slot[SLOT_KEY_NAMES]));
        return std::string(static_cast<const char*>(host_address(names[code])));
    };
    EXPECT_EQ(key_name(KEY_HELP), "F1");
    EXPECT_EQ(key_name(KEY_PAGE_DOWN), "PgDn");
    EXPECT_EQ(key_name(KEY_EXIT), "Esc");
    EXPECT_EQ(key_name(KEY_ENTER), "Enter");
    // A code without a name gets a single blank rather than an empty string, which is why the loop
    // below can demand that no name is empty.
    EXPECT_EQ(key_name('A'), " ");
    EXPECT_EQ(key_name(132), " ");
    for (int k = 0; k < KEY_NAME_COUNT; ++k) EXPECT_FALSE(key_name(k).empty()) << k;
    const char* codes = static_cast<const char*>(host_address(h.block->slot[SLOT_CODE_NAMES]));
    for (int k = 0; k < CODE_NAME_COUNT; ++k) {
        // Code names lie in cells of fixed size, not behind addresses: name k starts at k *
        // CODE_NAME_SIZE. Its terminator must fall inside its own cell, or reading it would run on
        // into the next name.
        EXPECT_NE(std::memchr(codes + k * CODE_NAME_SIZE, 0, CODE_NAME_SIZE), nullptr) << k;
        EXPECT_NE(codes[k * CODE_NAME_SIZE], 0) << k;
    }
    const int16_t* shapes = static_cast<const int16_t*>(host_address(h.block->slot[SLOT_CURSOR_SHAPES]));
    EXPECT_LT(shapes[0], 32);
    EXPECT_GE(shapes[1], shapes[0]);
}

TEST(HostLayout, CurrentLineSetsTopLineAndCursorRow) {
    struct Row {
        int line_count, current_line, window_rows, top_line, cursor_row;
    };
    const Row rows[] = {
        {10, 1, 23, 1, 1}, {100, 23, 23, 1, 23}, {100, 24, 23, 2, 23}, {100, 100, 5, 96, 5}, {1, 1, 1, 1, 1},
    };
    for (const Row& r : rows) {
        HostLayout h = lay_out(settings_for(r.line_count, r.current_line, r.window_rows), field_of({}));
        EXPECT_EQ(host_int(h, SLOT_TOP_LINE), r.top_line) << r.current_line;
        EXPECT_EQ(host_int(h, SLOT_CURSOR_ROW), r.cursor_row) << r.current_line;
        EXPECT_EQ(host_int(h, SLOT_TOP_LINE) + host_int(h, SLOT_CURSOR_ROW) - 1, r.current_line);
    }
}

TEST(HostLayout, TheModuleCopyReachesTheData) {
    HostSettings s = settings_for(2, 2, 23);
    HostLayout h = lay_out(s, field_of({"#1 Martini", "/ABC"}));
    // The module receives the block's address as decimal text.
    std::string argument = std::to_string(h.block_address);
    // The module keeps its state in globals, so it is reset before the copy and again at the end
    // of the test.
    runtime_reset();
    // The address is checked first and a failure ends the test, because copy_host_block goes on to
    // read the block at that address.
    ASSERT_EQ(host_block_reachable(argument.c_str()), 1);
    copy_host_block(argument.c_str());
    EXPECT_EQ(std::string(edit_field, 10), "#1 Martini");
    EXPECT_EQ(line_length, 101);
    EXPECT_EQ(line_count, 2);
    EXPECT_EQ(top_line + cursor_row - 1, 2);
    EXPECT_EQ(window_rows, 23);
    EXPECT_STREQ(header_name, "drinks.txt");
    EXPECT_STREQ(system_title, "QUAMO");
    EXPECT_STREQ(system_parameters, "specmax=50\nalarm=14:30:00\n");
    EXPECT_EQ(tutor_mode, 2);
    EXPECT_STREQ(tutor_file_name, "keys.tut");
    EXPECT_EQ(tutor_delay, 5);
    EXPECT_EQ(tutor_key_display, 1);
    EXPECT_EQ(tutor_file_position, 0);
    EXPECT_EQ(loop_calibration, 12);
    EXPECT_EQ(message_colour, 32);
    EXPECT_EQ(colour_attributes[52], s.colours[52]);
    EXPECT_EQ(companion_line_of[2], 0);
    EXPECT_EQ(return_command[0], 0);
    // The addresses themselves are compared: the module uses the host's own buffer, so a command
    // it writes there is seen by the host. The value slots below behave the other way round.
    EXPECT_EQ(return_command, h.return_command);
    EXPECT_EQ(host_char_65, 'Q');
    // Value slots are copies.
    message_colour = 99;
    tutor_mode = 0;
    EXPECT_EQ(host_int(h, SLOT_MESSAGE_COLOUR), 32);
    EXPECT_EQ(host_int(h, SLOT_TUTOR_MODE), 2);
    runtime_reset();
}

TEST(HostLayout, HostScreenShowsHeaderAndEditWindow) {
    HostSettings s = settings_for(30, 26, 23);
    HostLayout h = lay_out(s, field_of({"#1 Martini", "/ABC"}));
    std::memcpy(h.field + 25 * h.line_length, "*current line", 13);
    int row = -1, column = -1;
    // The number is that moment in UTC, and the header is expected to show the same clock time.
    draw_host_screen(s, h, 920451907 /* 1999-03-03 09:05:07 */, &row, &column);
    // Each screen cell takes two bytes, the character and then its attribute, with 80 cells to a
    // row and both indices from 0. Row 23, column 8 has its character at byte (23 * 80 + 8) * 2 =
    // 3696 and its attribute at 3697.
    auto text = [&](int r, int c, int n) {
        std::string t;
        for (int i = 0; i < n; ++i) t += static_cast<char>(h.video[(r * 80 + c + i) * 2]);
        return t;
    };
    auto attribute = [&](int r, int c) { return h.video[(r * 80 + c) * 2 + 1]; };
    EXPECT_EQ(text(0, 0, 16), "     1  1 QUAMO ");
    // The pieces add up to the 60 cells read: 27 for the date with its blanks, 10 blanks, 10 for
    // the name, 7 for the line count, 5 for the columns and one last blank.
    EXPECT_EQ(text(0, 19, 60), std::string("  Wed Mar 03 09:05:07 1999 ") + std::string(10, ' ') + "drinks.txt" +
                                  "     30" + "  100" + " ");
    EXPECT_EQ(attribute(0, 0), s.colours[52]);
    EXPECT_EQ(attribute(0, 6), s.colours[41]);
    EXPECT_EQ(attribute(0, 10), s.colours[55]);
    // Top line 4: the current line 26 is on the last window row, 24.
    EXPECT_EQ(text(1, 0, 12), "     4      ");
    EXPECT_EQ(text(23, 0, 20), "    26 *current line");
    EXPECT_EQ(attribute(23, 8), s.colours[32]);
    EXPECT_EQ(row, 23);
    // The line number fills columns 0 to 5 and the control column is column 7, so the text and the
    // cursor start at column 8.
    EXPECT_EQ(column, 8);
    EXPECT_EQ(text(24, 0, 80), std::string(80, ' '));
}

// quamo's start: the field is the layout's first allocation, so the lines
// the scan wrote at its place stay as they are (a mark put into them
// survives) and the layout only adds the blank lines; a scan whose guessed
// width was too narrow leaves the whole field to the layout; a memory with
// something allocated before the field is refused.
TEST(HostLayout, TheScannedLinesAreTheField) {
    // The second text has a line of 64 characters, more than the guess of 41, so not even the
    // short lines before it count as written.
    const struct {
        const char* what;
        std::string text;
        int guess;  // line length the scan writes at
        bool kept;
    } cases[] = {
        {"every line fits", "#1 Martini\n/ABC\n+gin\n", 101, true},
        {"a line longer than the guess", "#1 Martini\n/ABC\n+gin" + std::string(60, 'x') + "\n", 41, false},
    };
    for (const auto& c : cases) {
        std::string path = temp_field(c.text);
        FieldFile f;
        std::string error;
        // The scan runs before the layout exists: it writes through the memory's descriptor at the
        // offset where the field will be. The width it guesses must be the layout's line length
        // for its lines to fit in place.
        ASSERT_EQ(scan_write_field_file(path, f, host_memory_open(), host_layout_field_offset(), c.guess,
                                        HOST_MEMORY_MAX_SIZE, error), 1) << error;
        std::remove(path.c_str());
        EXPECT_EQ(f.written_length, c.kept ? c.guess : 0) << c.what;
        // Offset 3 is the M of Martini. The mark tells the two ways apart: it stays if the layout
        // keeps the scan's lines and disappears if the layout writes them again.
        ASSERT_EQ(pwrite(host_memory_fd, "!", 1, off_t(host_layout_field_offset()) + 3), 1);
        HostSettings s = settings_for(3, 1, 23);
        // Creating the memory must keep what has already been written through the descriptor, or
        // the kept lines would be lost.
        ASSERT_NE(host_memory_create(host_layout_size(s, 0)), nullptr);
        HostLayout h;
        ASSERT_EQ(lay_out_host(s, f, h, error), 1) << error;
        EXPECT_EQ(uint64_t(h.field - reinterpret_cast<const char*>(host_memory)), host_layout_field_offset());
        EXPECT_EQ(std::string(h.field, 12), c.kept ? "#1 !artini  " : "#1 Martini  ") << c.what;
        // The third line starts at 2 * 101 in both cases, since the layout uses its own line
        // length and not the guess.
        EXPECT_EQ(std::string(h.field + 2 * 101, 4), "+gin") << c.what;
        for (int line = 3; line < 3 + s.spare_line_count + 1; ++line)
            EXPECT_EQ(std::string(h.field + line * 101, 101), std::string(101, ' ')) << c.what << line;
        // Released in each round, so that the next scan does not start on the lines of this one.
        host_memory_release();
    }

    HostSettings s = settings_for(3, 1, 23);
    ASSERT_NE(host_memory_create(host_layout_size(s, 0)), nullptr);
    // This allocation takes the place where the field belongs, so the layout has to refuse with an
    // error instead of putting the field elsewhere.
    ASSERT_NE(host_memory_alloc(100), nullptr);
    HostLayout h;
    std::string error;
    EXPECT_EQ(lay_out_host(s, field_of({"#1"}), h, error), 0);
    EXPECT_NE(error.find("first allocation"), std::string::npos) << error;
    host_memory_release();
}

}  // namespace

namespace {

// The specifications the module loads on the laid-out host, as one text.
std::string loaded_specs(const HostLayout& h, int current_line) {
    // Loads the specifications from a fresh module state and returns the result code, the two
    // sizes specmax and speclist, and each name with its value. One comparison of two such texts
    // thus covers the room as well as the contents.
    std::string argument = std::to_string(h.block_address);
    runtime_reset();
    copy_host_block(argument.c_str());
    int r = load_specs(current_line);
    std::string out = std::to_string(r) + " " + std::to_string(specmax) + " " + std::to_string(speclist) + ":";
    // Names and values are copied into the string before the reset below, while the module's
    // tables still hold them.
    for (int i = 0; i < spec_count; ++i) out += std::string(spec_names[i]) + "=" + spec_values[i] + ";";
    runtime_reset();
    return out;
}

// The looks quamo finds as it scans the file spare the module's pre-count
// a sweep over every line: on generated fields (names, values, area
// markers, global marks, NULs, lines of any length) the module loads the
// same specifications, into the same room, with the host's table as
// without it.
TEST(HostLayout, TheLinesLooksGiveTheSameSpecifications) {
    // Whole marks stand beside their fragments, so that joined pieces also form near misses. The
    // NUL is given with its length, as a plain literal would be an empty string.
    const std::string pieces[] = {"a", "=", "GA=B", "*..........", "*GLOBAL*", " ", ".", "*", "b=c", "\xC3\xA4",
                                  std::string("\0", 1)};
    // The fixed seed makes each run produce the same fields, so a failing round can be repeated.
    // The unsigned arithmetic wraps at 32 bits by definition, and the upper bits are used because
    // the low bits of such a generator repeat after short periods.
    uint32_t seed = 2024;
    auto next = [&seed](uint32_t n) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) % n;
    };
    for (int round = 0; round < 40; ++round) {
        SCOPED_TRACE(round);
        std::string text;
        int lines = 1 + int(next(60));
        for (int l = 0; l < lines; ++l) {
            std::string line = l == 0 ? "*" : std::string(1, "* #/"[next(4)]);
            // Up to 11 pieces are added while the line is shorter than 80 bytes. The longest piece
            // has 11, so a line ends at 90 bytes at most and fits the guessed 101. The argument of
            // next must match the number of pieces.
            for (uint32_t n = next(12); n > 0 && line.size() < 80; --n) line += pieces[next(11)];
            text += line + "\n";
        }
        std::string path = temp_field(text);
        FieldFile f;
        std::string error;
        ASSERT_EQ(scan_write_field_file(path, f, host_memory_open(), host_layout_field_offset(), 101,
                                        HOST_MEMORY_MAX_SIZE, error), 1) << error;
        std::remove(path.c_str());
        HostSettings s = settings_for(lines, 1 + int(next(uint32_t(lines))), 23);
        ASSERT_NE(host_memory_create(host_layout_size(s, 0)), nullptr);
        HostLayout h;
        ASSERT_EQ(lay_out_host(s, f, h, error), 1) << error;
        // Shows that the table is there for every line; without it both loads below would take the
        // same way and the comparison would prove nothing.
        ASSERT_EQ(host_memory->line_looks_lines, lines);
        std::string with_table = loaded_specs(h, s.current_line);
        // With a count of 0 the module has no table to rely on, so the second load does its own
        // sweep over the same field.
        host_memory->line_looks_lines = 0;
        EXPECT_EQ(loaded_specs(h, s.current_line), with_table);
        host_memory_release();
    }
}

}  // namespace
