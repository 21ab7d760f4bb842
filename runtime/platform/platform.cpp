// Dispatch of the platform operations to the backend in use, and the
// console's teletype output that every backend shares.
#include "runtime/platform/platform.h"

#include "runtime/platform/shared/host_report.h"

#include <cstdlib>
#include <cstring>

namespace {
// Holds the one backend record in use and forwards the platform calls to its function pointers, so
// platform_use has to run before them. Text output goes another way: platform_console_put works on
// the display's video memory directly, moves a local copy of the cursor through the text, and
// relies on platform_scroll and platform_scroll_cells when it runs past the bottom row. The shared
// groups at file scope let a backend fill its record with ready-made parts. The redraw hook is
// kept apart from the backend and survives a change of it.
const PlatformBackend* current_backend = nullptr;
void (*time_passed_redraw)() = nullptr;

const PlatformBackend& backend() {
    if (current_backend == nullptr) std::abort();  // platform_use was never called
    return *current_backend;
}
}  // namespace

// Only the pointer is kept, so the record must outlive its use. Its fields are read afresh at each
// call, and a change to the record takes effect at once.
void platform_use(const PlatformBackend* b) { current_backend = b; }
const PlatformBackend* platform_backend() { return current_backend; }

uint8_t* platform_video() { return backend().display.video; }
int platform_video_rows() { return backend().display.rows; }

// The cursor lives where the display keeps it; a display without one (no
// screen) reads as the top left.
void platform_set_cursor(int row, int column) {
    if (PlatformCursor* c = backend().display.cursor) {
        c->row = row;
        c->column = column;
    }
}
void platform_get_cursor(int* row, int* column) {
    const PlatformCursor* c = backend().display.cursor;
    *row = c != nullptr ? c->row : 0;
    *column = c != nullptr ? c->column : 0;
}
void platform_set_cursor_shape(int start_line, int end_line) {
    if (PlatformCursor* c = backend().display.cursor) {
        c->start = start_line;
        c->end = end_line;
    }
}
void platform_scroll(int up, int lines, int top, int left, int bottom, int right,
                     uint8_t attribute) {
    const PlatformDisplay& d = backend().display;
    if (d.video != nullptr) platform_scroll_cells(d.video, d.rows, up, lines, top, left, bottom, right, attribute);
}
int platform_key_waiting() { return backend().input.key_waiting(); }
int platform_read_byte() {
    int byte = backend().input.read_byte();
    host_report_key(byte);  // a recording run keeps every key the module reads
    return byte;
}
void platform_report_export(int result) { host_report_export(result); }
int platform_wait_key(int ms) { return backend().input.wait_key(ms); }
void platform_sleep_ms(int ms) { backend().input.sleep_ms(ms); }
void platform_clock(int64_t* seconds, int* milliseconds) { backend().clock.now(seconds, milliseconds); }
void platform_tone_on(unsigned divisor) { backend().speaker.tone_on(divisor); }
void platform_tone_off() { backend().speaker.tone_off(); }
void platform_write_stdout(const char* text, size_t length) { backend().process.write_stdout(text, length); }

namespace {
void silent_tone_on(unsigned) {}
void silent_tone_off() {}
void exit_process(int status) { std::exit(status); }
}  // namespace

const PlatformClock PLATFORM_LOCAL_CLOCK = {platform_local_clock};
const PlatformSpeaker PLATFORM_NO_SPEAKER = {silent_tone_on, silent_tone_off};
// platform_console_put looks up the current backend itself, so these notes land on the display of
// whichever backend is in use.
const PlatformProcess PLATFORM_NOTES_ON_SCREEN = {platform_console_put, exit_process};

void platform_on_time_passed(void (*redraw)()) { time_passed_redraw = redraw; }
void platform_time_passed() {
    if (time_passed_redraw != nullptr) time_passed_redraw();
}

void platform_present() {
    const PlatformDisplay& d = backend().display;
    if (d.present != nullptr) d.present();
}

void platform_exit(int status) {
    // A backend may also leave by throwing, as the scripted one does by default; the exception
    // then passes through here to the caller.
    backend().process.exit(status);
    std::_Exit(status);  // a backend's exit does not return; this is the guard
}

void platform_console_put(const char* text, size_t length) {
    const PlatformDisplay& d = backend().display;
    if (d.video == nullptr || d.rows <= 0) return;
    int row = 0, column = 0;
    platform_get_cursor(&row, &column);
    if (row < 0) row = 0;
    // Only the row is clamped to the screen's end. A column past the right edge is left alone,
    // because the wrap test before each character deals with it.
    if (row >= d.rows) row = d.rows - 1;
    if (column < 0) column = 0;
    auto next_row = [&] {
        column = 0;
        if (row + 1 < d.rows) {
            ++row;
        } else {
            // The new bottom row takes its colour from the leftmost cell of the old one, read
            // before the scroll moves it. With 25 rows that is byte (24 * 80) * 2 + 1 = 3841.
            uint8_t attribute = d.video[(row * VIDEO_COLUMNS) * 2 + 1];
            platform_scroll(1, 1, 0, 0, d.rows - 1, VIDEO_COLUMNS - 1, attribute);
        }
    };
    for (size_t i = 0; i < length; ++i) {
        unsigned char ch = static_cast<unsigned char>(text[i]);
        switch (ch) {
        case '\n': next_row(); break;
        case '\r': column = 0; break;
        case 7: platform_tone_on(1190000 / 800); platform_tone_off(); break;
        case 8: if (column > 0) --column; break;
        default:
            // The wrap waits for the next character. After a character in column 79 the column is
            // 80, so a line feed following in the same call moves down one row, not two, and a
            // carriage return stays on the same row.
            if (column >= VIDEO_COLUMNS) next_row();
            d.video[(row * VIDEO_COLUMNS + column) * 2] = ch;
            ++column;
            break;
        }
    }
    // A wrap still pending is carried out now, so that the stored cursor is in a real column. On
    // the bottom row this scrolls the screen even though no further character came.
    if (column >= VIDEO_COLUMNS) next_row();
    platform_set_cursor(row, column);
}

void platform_scroll_cells(uint8_t* video, int rows, int up, int lines, int top, int left,
                           int bottom, int right, uint8_t attribute) {
    if (top < 0) top = 0;
    if (left < 0) left = 0;
    if (bottom >= rows) bottom = rows - 1;
    if (right >= VIDEO_COLUMNS) right = VIDEO_COLUMNS - 1;
    // A rectangle that is empty after clipping changes nothing; past this test the height is at
    // least 1.
    if (top > bottom || left > right) return;
    int height = bottom - top + 1;
    if (lines <= 0 || lines > height) lines = height;
    auto cell = [&](int r, int c) { return video + (r * VIDEO_COLUMNS + c) * 2; };
    size_t width = static_cast<size_t>(right - left + 1) * 2;
    auto blank = [&](int r) {
        for (int c = left; c <= right; ++c) {
            cell(r, c)[0] = ' ';
            cell(r, c)[1] = attribute;
        }
    };
    if (up) {
        // Rows are copied in the order that reads each one before it is overwritten: from the top
        // when scrolling up, from the bottom when scrolling down. For rows 2 to 5 and one line up,
        // 3 to 5 move to 2 to 4 and row 5 is blanked. When lines equals the height, no row is
        // copied and all are blanked.
        for (int r = top; r + lines <= bottom; ++r) std::memmove(cell(r, left), cell(r + lines, left), width);
        for (int r = bottom - lines + 1; r <= bottom; ++r) blank(r);
    } else {
        for (int r = bottom; r - lines >= top; --r) std::memmove(cell(r, left), cell(r - lines, left), width);
        for (int r = top; r < top + lines; ++r) blank(r);
    }
}
