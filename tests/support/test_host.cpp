// The test host (see test_host.h).
#include "tests/support/test_host.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <stdexcept>

#include "browser/browser.h"
#include "host/setup/field_file.h"
#include "host/setup/host_layout.h"
#include "runtime/platform/shared/host_memory.h"

namespace {

// Setup overwrites this one host in place, so a reference from test_host() stays usable and shows
// the newest host, while pointers copied out of it earlier belong to memory that the next setup
// releases.
TestHost current;

// The lines as quamo reads them: a file of them scanned as code page 437,
// so that every byte stands in the edit field as the test wrote it.
FieldFile scanned_lines(const std::vector<std::string>& lines) {
    // mkstemp writes the final name over the X's, so this must be a writable array.
    char path[] = "/tmp/zt_test_field.XXXXXX";
    int fd = mkstemp(path);
    if (fd < 0) throw std::runtime_error("cannot create a field file for the test host");
    std::string text;
    for (const std::string& l : lines) text += l + "\n";
    // A short write counts as a failure too; the scan is then skipped and the exception carries an
    // empty error text.
    bool written = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    close(fd);
    FieldFile field;
    std::string error;
    int ok = written ? scan_field_file(path, field, error, FIELD_ENCODING_CP437) : 0;
    // Removed before the result is checked, so a failed scan leaves no file behind either.
    unlink(path);
    if (!ok) throw std::runtime_error("the test host's field: " + error);
    return field;
}

// Copies only the HostSettings part of the options, with the resolved line count in place of a
// possible -1.
HostSettings settings_of(const TestHostOptions& o, int line_count) {
    HostSettings s = o;
    s.line_count = line_count;
    if (o.identity_colours)
        for (int k = 0; k < 256; ++k) s.colours[k] = uint8_t(k);
    return s;
}

}  // namespace

TestHost& test_host() { return current; }

TestHost& test_host_setup(const TestHostOptions& o) {
    current = TestHost{};
    TestHost& h = current;
    runtime_reset();
    browser_reset();

    // The host as quamo lays it out, in a fresh shared memory of its own.
    int count = o.line_count >= 0 ? o.line_count : static_cast<int>(o.lines.size());
    FieldFile field = scanned_lines(o.lines);
    // With line_count -1 and three lines, count is 3; a line_count of 0 or more wins, even if it
    // differs from the lines given.
    HostSettings settings = settings_of(o, count);
    if (host_memory != nullptr) host_memory_release();
    // The size comes from the settings, so they must be final by now.
    if (host_memory_create(host_layout_size(settings, 0)) == nullptr)
        throw std::runtime_error("cannot create the test host's memory");
    HostLayout layout;
    std::string error;
    if (!lay_out_host(settings, field, layout, error)) throw std::runtime_error("test host layout: " + error);

    h.block = layout.block;
    h.block_address = layout.block_address;
    h.address_text = std::to_string(h.block_address);
    h.field = layout.field;
    h.line_length = layout.line_length;
    h.return_command = layout.return_command;
    h.video = layout.video;
    // The slot holds a shared memory address, which host_address turns into a pointer.
    h.colour_table = static_cast<uint8_t*>(host_address(h.block->slot[SLOT_COLOUR_ATTRIBUTES]));
    std::copy(std::begin(layout.value_of_slot), std::end(layout.value_of_slot), std::begin(h.value_of_slot));

    // Comes after the layout, which supplies the rows and the video memory.
    scripted_reset(layout.screen_rows, h.video);
    return h;
}

TestHost& test_host_start(const TestHostOptions& options) {
    TestHost& h = test_host_setup(options);
    // The text lives in the static host, so the pointer holds until the next setup.
    module_start(h.address_text.c_str());
    return h;
}

std::string screen_text(int row, int column, int length) {
    std::string s;
    const uint8_t* v = platform_video();
    for (int i = 0; i < length; ++i) {
        // A row is 80 cells of character and attribute, 160 bytes: row 2, column 3 starts at 164.
        // Text running past column 80 continues in the next row, and the result is cut short at
        // the end of video memory.
        int offset = (row - 1) * 160 + (column - 1 + i) * 2;
        if (offset < 0 || offset >= platform_video_rows() * 160) break;
        s += static_cast<char>(v[offset]);
    }
    return s;
}

std::string screen_row(int row) { return screen_text(row, 1, 80); }

// Reads the odd byte of the cell, offset 1 for row 1, column 1. Outside the screen it gives 0, the
// same as a real attribute of 0.
uint8_t screen_colour(int row, int column) {
    int offset = (row - 1) * 160 + (column - 1) * 2 + 1;
    if (offset < 0 || offset >= platform_video_rows() * 160) return 0;
    return platform_video()[offset];
}

std::string field_line(int n) {
    const TestHost& h = current;
    // Lines lie end to end without terminators, so n counts from 1 and must lie within the field;
    // the control column is included.
    std::string s(h.field + size_t(n - 1) * h.line_length, h.line_length);
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

std::string stored_specs() {
    std::string s;
    for (int i = 0; i < spec_count; ++i) {
        if (i) s += '|';
        s += std::string(spec_names[i]) + ":" + spec_values[i];
    }
    return s;
}
