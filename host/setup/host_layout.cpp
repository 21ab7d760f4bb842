// The host's layout in the shared memory (see host_layout.h).
#include "host/setup/host_layout.h"

#include <unistd.h>

#include <cstring>

#include "host/setup/key_names.h"
#include "runtime/platform/shared/host_memory.h"
#include "runtime/platform/platform.h"

namespace {

uint64_t field_lines(const HostSettings& s) {
    // One line more than the host lends, so a read just past the spare lines stays inside.
    return uint64_t(s.line_count) + uint64_t(s.spare_line_count) + 1;
}

char* alloc_text(const std::string& s, size_t at_least = 0) {
    size_t n = s.size() + 1 > at_least ? s.size() + 1 : at_least;
    char* p = static_cast<char*>(host_memory_alloc(n));
    if (p) std::memcpy(p, s.data(), s.size());
    return p;
}

uint64_t round16(uint64_t n) { return (n + 15) / 16 * 16; }

}  // namespace

uint64_t host_layout_field_offset() {
    // The field is lay_out_host's first allocation, on the page after the
    // header's: with lines written a whole number of pages at a time (see
    // write_field_lines), no page of the field is written in part, which
    // would make the kernel clear the rest of it first.
    return 4096;
}

uint64_t host_layout_size(const HostSettings& s, uint64_t extra_bytes) {
    uint64_t lines = field_lines(s);
    uint64_t bytes = 1 << 20;  // header, block, variables, texts and tables
    bytes += lines * uint64_t(s.field_columns + 1) + 16;
    bytes += (lines + 1) * 4 + 16;  // companion_line_of
    bytes += uint64_t(s.line_count) + 16;  // the lines' looks
    bytes += uint64_t(s.window_rows + 2) * VIDEO_COLUMNS * 2 + 16;
    bytes += s.system_parameters.size() + s.header_name.size() + s.tutor_file_name.size() + 64;
    return bytes + extra_bytes;
}

int lay_out_host(const HostSettings& s, const FieldFile& field, HostLayout& h, std::string& error) {
    h = HostLayout{};
    // The field comes first, at the place the scan was given: its lines
    // are kept as the scan wrote them, never written twice.
    if (host_memory == nullptr || host_memory->used != round16(sizeof(HostMemoryHeader)) ||
        host_memory_alloc(host_layout_field_offset() - host_memory->used) == nullptr) {
        error = "the host memory is not fresh: the edit field must be its first allocation";
        return 0;
    }
    h.line_length = s.field_columns + 1;
    if (field.written_length > h.line_length) {  // its lines would reach into what follows the field
        error = "the field's lines were written wider than the edit field";
        return 0;
    }
    uint64_t lines = field_lines(s);
    uint64_t field_bytes = lines * uint64_t(h.line_length);
    h.field = static_cast<char*>(host_memory_alloc(field_bytes));
    if (h.field == nullptr) {
        error = "the host memory is too small for the edit field";
        return 0;
    }
    if (host_memory_fd >= 0) {
        // Written through the descriptor: the field's pages are filled once,
        // never zeroed first, and quamo does not fault them in.
        if (!write_field_lines(field, host_memory_fd, host_layout_field_offset(), h.line_length, lines, error))
            return 0;
    } else {
        std::memset(h.field, ' ', field_bytes);
        copy_field_lines(field, h.field, h.line_length);
    }

    // The lines' looks for the module's specification scans, as the scan
    // found them: every line of the field proper is covered, the lines after
    // the file's are blank (zeros, as the fresh memory reads).
    if (!field.looks.empty() && field.looks.size() <= size_t(s.line_count)) {
        auto* looks = static_cast<uint8_t*>(host_memory_alloc(uint64_t(s.line_count)));
        if (looks == nullptr) {
            error = "the host memory is too small for the edit field";
            return 0;
        }
        uint64_t offset = uint64_t(looks - reinterpret_cast<uint8_t*>(host_memory));
        if (host_memory_fd < 0 ||
            pwrite(host_memory_fd, field.looks.data(), field.looks.size(), off_t(offset)) != ssize_t(field.looks.size()))
            std::memcpy(looks, field.looks.data(), field.looks.size());
        host_memory->line_looks_address = host_memory_address(looks);
        host_memory->line_looks_lines = s.line_count;
    }

    bool ok = true;
    auto check = [&](void* p) {
        if (p == nullptr) ok = false;
        return p;
    };
    h.block = static_cast<HostBlock*>(check(host_memory_alloc(sizeof(HostBlock))));
    if (!ok) {
        error = "the host memory is too small";
        return 0;
    }
    h.block_address = host_memory_address(h.block);

    auto value = [&](int slot, int32_t v) {
        int32_t* p = static_cast<int32_t*>(check(host_memory_alloc(4)));
        if (!p) return;
        *p = v;
        h.value_of_slot[slot] = p;
        h.block->slot[slot] = host_memory_address(p);
    };
    auto pointer = [&](int slot, void* p) {
        check(p);
        h.block->slot[slot] = host_memory_address(p);
        h.value_of_slot[slot] = nullptr;
    };

    // Every slot first gets a zeroed area of its own, big enough for any
    // table a slot the module does not read might name; then the slots the
    // module reads get their data.
    for (int k = 0; k < HOST_BLOCK_SLOTS; ++k) {
        void* p = check(host_memory_alloc(64));
        h.block->slot[k] = host_memory_address(p);
        h.value_of_slot[k] = static_cast<int32_t*>(p);  // a host variable of 0 until a slot gets data
    }

    int current = s.current_line < 1 ? 1 : s.current_line;
    h.top_line = current > s.window_rows ? current - s.window_rows + 1 : 1;
    h.cursor_row = current - h.top_line + 1;

    pointer(SLOT_EDIT_FIELD, h.field);
    value(SLOT_LINE_LENGTH, h.line_length);
    value(SLOT_LINE_COUNT, s.line_count);
    value(SLOT_CURSOR_ROW, h.cursor_row);
    value(SLOT_TOP_LINE, h.top_line);
    value(SLOT_FIELD_ROWS, s.field_rows >= 0 ? s.field_rows : s.line_count);
    value(SLOT_WINDOW_ROWS, s.window_rows);
    value(SLOT_CURSOR_COLUMN, s.cursor_column);
    value(SLOT_LEFT_COLUMN, s.left_column);
    value(SLOT_FIELD_COLUMNS, s.field_columns);
    value(SLOT_WINDOW_COLUMNS, s.window_columns);
    pointer(SLOT_HEADER_NAME, alloc_text(s.header_name));
    value(SLOT_TUTOR_MODE, s.tutor_mode);
    pointer(SLOT_TUTOR_FILE_NAME, alloc_text(s.tutor_file_name, 256));
    value(SLOT_TUTOR_DELAY, s.tutor_delay);
    value(SLOT_TUTOR_KEY_DISPLAY, s.tutor_key_display);
    value(SLOT_TUTOR_AUX_STATE, 0);
    value(SLOT_TUTOR_FILE_POSITION, s.tutor_file_position);
    auto* companions = static_cast<int32_t*>(check(host_memory_alloc((lines + 1) * 4)));
    if (companions)
        for (auto [line, companion] : s.companions)
            if (line >= 0 && uint64_t(line) <= lines) companions[line] = companion;
    pointer(SLOT_COMPANION_LINE_OF, companions);
    value(SLOT_SPARE_LINE_COUNT, s.spare_line_count);
    pointer(SLOT_SYSTEM_PARAMETERS, alloc_text(s.system_parameters));

    uint32_t* names = static_cast<uint32_t*>(check(host_memory_alloc(KEY_NAME_COUNT * 4)));
    if (names)
        for (int k = 0; k < KEY_NAME_COUNT; ++k) names[k] = host_memory_address(check(alloc_text(key_name_text(k))));
    pointer(SLOT_KEY_NAMES, names);
    char* codes = static_cast<char*>(check(host_memory_alloc(CODE_NAME_COUNT * CODE_NAME_SIZE)));
    if (codes)
        for (int k = 0; k < CODE_NAME_COUNT; ++k) {
            std::string n = code_name_text(k).substr(0, CODE_NAME_SIZE - 1);
            std::memcpy(codes + k * CODE_NAME_SIZE, n.data(), n.size());
        }
    pointer(SLOT_CODE_NAMES, codes);
    value(SLOT_HOST_SPECLIST, 1000000);
    value(SLOT_HOST_SPECMAX, 10000);

    uint8_t* colours = static_cast<uint8_t*>(check(host_memory_alloc(256)));
    if (colours) std::memcpy(colours, s.colours, 256);
    pointer(SLOT_COLOUR_ATTRIBUTES, colours);
    h.return_command = static_cast<char*>(check(host_memory_alloc(RETURN_COMMAND_SIZE)));
    pointer(SLOT_RETURN_COMMAND, h.return_command);
    value(SLOT_MESSAGE_COLOUR, s.message_colour);
    value(SLOT_SCROLL_TOP_ROW, s.scroll_top_row);
    value(SLOT_PAUSE_ON_SPACE, s.pause_on_space);
    value(SLOT_HEADER_HIGHLIGHT, s.header_highlight);
    value(SLOT_SPEED_FACTOR, s.speed_factor);
    value(SLOT_DISPLAY_OFF, s.display_off);
    value(SLOT_ALARM_GIVEN, s.alarm_given);
    pointer(SLOT_SYSTEM_TITLE, alloc_text(s.system_title));
    int16_t* shapes = static_cast<int16_t*>(check(host_memory_alloc(8)));
    if (shapes) std::memcpy(shapes, s.cursor_shapes, sizeof s.cursor_shapes);
    pointer(SLOT_CURSOR_SHAPES, shapes);
    value(SLOT_TUTOR_WAIT_UNIT, s.tutor_wait_unit);
    value(SLOT_LOOP_CALIBRATION, s.loop_calibration);
    char* ch = static_cast<char*>(check(host_memory_alloc(1)));
    if (ch) *ch = 'Q';
    pointer(SLOT_HOST_CHAR_65, ch);
    value(SLOT_SOUND_ON, s.sound_on);

    h.screen_rows = s.window_rows + 2;
    h.video = static_cast<uint8_t*>(check(host_memory_alloc(uint64_t(h.screen_rows) * VIDEO_COLUMNS * 2)));
    if (!ok) {
        error = "the host memory is too small";
        return 0;
    }
    for (int i = 0; i < h.screen_rows * VIDEO_COLUMNS; ++i) {
        h.video[i * 2] = ' ';
        h.video[i * 2 + 1] = 0x07;
    }
    return 1;
}
