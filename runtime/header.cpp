// The host's header line on row 1 (cursor column, left column, title, date
// and time, header name, field size) and the 24-character clock text.
#include <cstdio>
#include <cstring>
#include <ctime>

#include "runtime/platform/platform.h"
#include "runtime/runtime.h"

int32_t header_draw_count = 0;

namespace {

constexpr int SCREEN_COLUMNS = 80;
constexpr int DATE_TIME_LENGTH = 24;
constexpr int CLOCK_COLUMN = 22;  // where show_header puts the date and time

const char* const WEEKDAYS[7] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
const char* const MONTHS[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

const char* text_or_empty(const char* text) { return text != nullptr ? text : ""; }

// Writes a formatted field from `column`, never past the end of row 1.
void draw_field(const char* text, int length, int colour, int column) {
    int room = SCREEN_COLUMNS + 1 - column;
    if (length > room) length = room;
    if (length > 0) write_cells(text, length, colour, 1, column);
}

void normal_cursor_shape() {
    if (cursor_shapes != nullptr) set_cursor_shape(cursor_shapes[0], cursor_shapes[1]);
}

}  // namespace

void date_time_text(char* buffer) {
    int64_t seconds = 0;
    int milliseconds = 0;
    platform_clock(&seconds, &milliseconds);
    if (milliseconds >= 500) ++seconds;  // the nearest whole second

    time_t whole = static_cast<time_t>(seconds);
    struct tm t {};
    char text[64];
    if (gmtime_r(&whole, &t) != nullptr && t.tm_wday >= 0 && t.tm_wday < 7 && t.tm_mon >= 0 &&
        t.tm_mon < 12) {
        std::snprintf(text, sizeof text, "%s %s %02d %02d:%02d:%02d %04d", WEEKDAYS[t.tm_wday],
                      MONTHS[t.tm_mon], t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec,
                      t.tm_year + 1900);
    } else {
        std::snprintf(text, sizeof text, "??? ??? ?? ??:??:?? ????");
    }
    // Always exactly 24 characters.
    size_t n = std::strlen(text);
    if (n < DATE_TIME_LENGTH) std::memset(text + n, ' ', DATE_TIME_LENGTH - n);
    std::memcpy(buffer, text, DATE_TIME_LENGTH);
    buffer[DATE_TIME_LENGTH] = 0;
}

void redraw_header_clock() {
    if (header_draw_count == 0) return;  // no header on the screen yet
    char clock[DATE_TIME_LENGTH + 1];
    date_time_text(clock);
    draw_field(clock, DATE_TIME_LENGTH, 52, CLOCK_COLUMN);
}

int show_header(const char* message) {
    ++header_draw_count;
    char clock[DATE_TIME_LENGTH + 1];
    date_time_text(clock);

    int row = 0, column = 0;
    get_cursor(&row, &column);
    set_cursor(1, 1);

    char text[160];
    unsigned shown_column = static_cast<unsigned>(left_column) + static_cast<unsigned>(cursor_column) - 1u;
    std::snprintf(text, sizeof text, "  %4u", shown_column);
    draw_field(text, 6, 52, 1);
    std::snprintf(text, sizeof text, "%3u", static_cast<unsigned>(left_column));
    draw_field(text, 3, 41, 7);

    normal_cursor_shape();

    // The title may be any length: it is cut at the row's end (column 80).
    int n = std::snprintf(text, sizeof text, " %.*s ", SCREEN_COLUMNS, text_or_empty(system_title));
    draw_field(text, n, 55, 10);
    n = std::snprintf(text, sizeof text, "  %s %20.20s%7d%5d ", clock, text_or_empty(header_name),
                      field_rows, field_columns);
    draw_field(text, n, 52, 20);

    if (message != nullptr && message[0] != 0) {
        set_cursor(window_rows + 2, 1);
        message_colour = 55;
        write_message(message);
        message_colour = 32;
        alarm_check(clock);
        set_cursor(row, column);
    } else {
        set_cursor(row, column);
        message_colour = 32;
    }
    return 1;
}
