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

    // The text changes once a second, while the header is drawn after every
    // key: the last second's text is kept.
    static int64_t last_seconds = INT64_MIN;
    static char last_text[DATE_TIME_LENGTH + 1];
    if (seconds == last_seconds) {
        std::memcpy(buffer, last_text, DATE_TIME_LENGTH + 1);
        return;
    }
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
    std::memcpy(last_text, buffer, DATE_TIME_LENGTH + 1);
    last_seconds = seconds;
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

    // The fields' texts, formatted again only when what they show changed
    // (the header is drawn after every key, the clock changes once a second).
    struct HeaderTexts {
        bool made = false;
        unsigned shown_column = 0, left_column = 0;
        char title[SCREEN_COLUMNS + 1] = "";  // as much as can be shown
        char name[21] = "";
        int32_t rows = 0, columns = 0;
        char clock[DATE_TIME_LENGTH + 1] = "";
        char column_text[16], left_text[16], title_text[160], rest_text[160];
        int title_length = 0, rest_length = 0;
    };
    static HeaderTexts h;
    unsigned shown_column = static_cast<unsigned>(left_column) + static_cast<unsigned>(cursor_column) - 1u;
    const char* title = text_or_empty(system_title);
    const char* name = text_or_empty(header_name);
    if (!h.made || h.shown_column != shown_column || h.left_column != unsigned(left_column) ||
        std::strncmp(h.title, title, SCREEN_COLUMNS) != 0 || std::strncmp(h.name, name, 20) != 0 ||
        h.rows != field_rows || h.columns != field_columns || std::memcmp(h.clock, clock, DATE_TIME_LENGTH) != 0) {
        h.made = true;
        h.shown_column = shown_column;
        h.left_column = static_cast<unsigned>(left_column);
        std::snprintf(h.title, sizeof h.title, "%s", title);
        std::snprintf(h.name, sizeof h.name, "%s", name);
        h.rows = field_rows;
        h.columns = field_columns;
        std::memcpy(h.clock, clock, sizeof h.clock);
        std::snprintf(h.column_text, sizeof h.column_text, "  %4u", shown_column);
        std::snprintf(h.left_text, sizeof h.left_text, "%3u", static_cast<unsigned>(left_column));
        // The title may be any length: it is cut at the row's end (column 80).
        h.title_length = std::snprintf(h.title_text, sizeof h.title_text, " %.*s ", SCREEN_COLUMNS, title);
        h.rest_length = std::snprintf(h.rest_text, sizeof h.rest_text, "  %s %20.20s%7d%5d ", clock, name,
                                      field_rows, field_columns);
    }
    draw_field(h.column_text, 6, 52, 1);
    draw_field(h.left_text, 3, 41, 7);

    normal_cursor_shape();

    draw_field(h.title_text, h.title_length, 55, 10);
    draw_field(h.rest_text, h.rest_length, 52, 20);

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
