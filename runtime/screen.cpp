// Screen cells, colours and cursor: characters and attribute bytes go
// straight into video memory; cursor placement, cursor shape and scrolling
// go through a video BIOS register block that is interpreted into platform
// calls.  Coordinates here are counted from 1.
#include "runtime/runtime.h"
#include "runtime/platform/platform.h"

uint8_t* screen_buffer = nullptr;
CursorPosition saved_cursor = {0, 0};

namespace {

constexpr int ROW_BYTES = VIDEO_COLUMNS * 2;
constexpr int BLANK_RUN = 256;  // the most blanks written to one row at a time
constexpr uint8_t SCROLL_ROWS_ATTRIBUTE = 0x07;

// The register halves of a video BIOS call, input and output at once.  A
// field an operation does not set keeps what the previous call left.
struct VideoRegisters {
    uint8_t al, ah, bl, bh, cl, ch, dl, dh;
};
VideoRegisters video_registers = {};

// The video BIOS services this layer uses, on the platform.
void video_interrupt(VideoRegisters& r) {
    switch (r.ah) {
    case 0x01: platform_set_cursor_shape(r.ch, r.cl); break;
    case 0x02: platform_set_cursor(r.dh, r.dl); break;
    case 0x03: {
        int row = 0, column = 0;
        platform_get_cursor(&row, &column);
        r.dh = static_cast<uint8_t>(row);
        r.dl = static_cast<uint8_t>(column);
        break;
    }
    case 0x06:
    case 0x07:
        platform_scroll(r.ah == 0x06, r.al, r.ch, r.cl, r.dh, r.dl, r.bh);
        break;
    default: break;
    }
}

const char* blanks() {
    static char run[BLANK_RUN];
    if (run[0] != ' ')
        for (char& c : run) c = ' ';
    return run;
}

// Blanks from (row, column) to the right end of the module's rows.
void blank_to_row_end(int colour, int row, int column) {
    int count = window_columns + 9 - column;
    if (count > BLANK_RUN) count = BLANK_RUN;
    if (count > 0) write_cells(blanks(), count, colour, row, column);
}

}  // namespace

int write_cells(const char* text, int length, int colour, int row, int column) {
    if (display_off != 0) return 1;
    screen_buffer = platform_video();
    if (screen_buffer == nullptr || colour_attributes == nullptr || text == nullptr) return 1;
    uint8_t attribute = colour_attributes[colour & 0xFF];
    // Cells follow one another across row ends; cells outside video memory
    // are skipped so that a stray position never writes past it.
    int64_t limit = int64_t(platform_video_rows()) * ROW_BYTES;
    int64_t offset = int64_t(row - 1) * ROW_BYTES + int64_t(column - 1) * 2;
    // The cells from `first` to `end` (exclusive) lie inside.
    int64_t first = offset < 0 ? (-offset + 1) / 2 : 0;
    int64_t end = offset < limit ? (limit - offset + 1) / 2 : 0;
    if (end > length) end = length;
    uint8_t* cell = screen_buffer + offset + first * 2;
    for (int64_t i = first; i < end; ++i, cell += 2) {
        cell[0] = static_cast<uint8_t>(text[i]);
        cell[1] = attribute;
    }
    return 1;
}

int set_cursor(int row, int column) {
    video_registers.ah = 0x02;
    video_registers.bh = 0;
    video_registers.dh = static_cast<uint8_t>(row - 1);
    video_registers.dl = static_cast<uint8_t>(column - 1);
    video_interrupt(video_registers);
    return 1;
}

int get_cursor(int* row, int* column) {
    video_registers.ah = 0x03;
    video_registers.bh = 0;
    video_interrupt(video_registers);
    *row = video_registers.dh + 1;
    *column = video_registers.dl + 1;
    return 1;
}

int move_cursor(int row_delta, int column_delta) {
    int row = 0, column = 0;
    get_cursor(&row, &column);
    return set_cursor(row + row_delta, column + column_delta);
}

int store_cursor(int mode) {
    if (mode == 1) {
        int row = 0, column = 0;
        get_cursor(&row, &column);
        saved_cursor = {row, column};
        return 1;
    }
    return set_cursor(saved_cursor.row, saved_cursor.column);
}

int set_cursor_shape(int start_line, int end_line) {
    video_registers.ah = 0x01;
    video_registers.al = 0;
    video_registers.ch = static_cast<uint8_t>(start_line);
    video_registers.cl = static_cast<uint8_t>(end_line);
    video_interrupt(video_registers);
    return 1;
}

int scroll_window(int lines, int top_row, int left_column_, int bottom_row, int right_column,
                  int attribute) {
    if (display_off != 0) return 1;
    video_registers.ah = 0x06;
    video_registers.al = static_cast<uint8_t>(lines);
    video_registers.bh = static_cast<uint8_t>(attribute);
    video_registers.ch = static_cast<uint8_t>(top_row - 1);
    video_registers.cl = static_cast<uint8_t>(left_column_ - 1);
    video_registers.dh = static_cast<uint8_t>(bottom_row - 1);
    video_registers.dl = static_cast<uint8_t>(right_column - 1);
    video_interrupt(video_registers);
    return 1;
}

int scroll_rows(int top_row, int bottom_row, int lines, int function) {
    if (display_off != 0) return 1;
    if (function != 0x06 && function != 0x07) return 1;  // only the two scroll services
    video_registers.ah = static_cast<uint8_t>(function);
    video_registers.al = static_cast<uint8_t>(lines);
    // The rows brought in are blank in light grey on black, whatever the
    // previous call left in BH.
    video_registers.bh = SCROLL_ROWS_ATTRIBUTE;
    video_registers.ch = static_cast<uint8_t>(top_row);
    video_registers.cl = 0;
    video_registers.dh = static_cast<uint8_t>(bottom_row);
    video_registers.dl = VIDEO_COLUMNS - 1;
    video_interrupt(video_registers);
    return 1;
}

int clear_screen(int colour) {
    if (display_off == 0)
        for (int row = 1; row <= window_rows + 2; ++row) blank_to_row_end(colour, row, 1);
    return set_cursor(1, 1);
}

int clear_to_line_end(int colour) {
    int row = 0, column = 0;
    get_cursor(&row, &column);
    blank_to_row_end(colour, row, column);
    return 1;
}

void screen_reset() {
    screen_buffer = nullptr;
    saved_cursor = {0, 0};
    video_registers = {};
}
