// The host's screen before a module starts (see host_screen.h).
#include "host/setup/host_screen.h"

#include <cstdio>
#include <cstring>
#include <ctime>

#include "runtime/platform/platform.h"

namespace {

void put(const HostSettings& s, const HostLayout& h, int row, int column, const char* text, int length,
         int colour) {
    uint8_t attribute = s.colours[colour & 0xFF];
    for (int i = 0; i < length && column + i < VIDEO_COLUMNS; ++i) {
        uint8_t* cell = h.video + (row * VIDEO_COLUMNS + column + i) * 2;
        cell[0] = static_cast<uint8_t>(text[i]);
        cell[1] = attribute;
    }
}

}  // namespace

void draw_host_screen(const HostSettings& s, const HostLayout& h, int64_t clock_seconds, int* row,
                      int* column) {
    char text[256];
    // Header line: cursor column, left column, title, date and time, name, size.
    std::snprintf(text, sizeof text, "  %4u", 1u);
    put(s, h, 0, 0, text, 6, 52);
    std::snprintf(text, sizeof text, "%3u", 1u);
    put(s, h, 0, 6, text, 3, 41);
    std::snprintf(text, sizeof text, " %s ", s.system_title.c_str());
    put(s, h, 0, 9, text, static_cast<int>(std::strlen(text)), 55);
    time_t t = static_cast<time_t>(clock_seconds);
    struct tm when;
    gmtime_r(&t, &when);
    char date[32];
    std::strftime(date, sizeof date, "%a %b %d %H:%M:%S %Y", &when);
    std::snprintf(text, sizeof text, "  %s %20.20s%7d%5d ", date, s.header_name.c_str(), s.line_count,
                  s.field_columns);
    put(s, h, 0, 19, text, static_cast<int>(std::strlen(text)), 52);

    // Edit window: line number, control column, then the text from column 1.
    int text_columns = s.window_columns < s.field_columns ? s.window_columns : s.field_columns;
    for (int r = 0; r < s.window_rows; ++r) {
        int64_t line = int64_t(h.top_line) + r;
        if (line > s.line_count) break;
        const char* source = h.field + (line - 1) * int64_t(h.line_length);
        std::snprintf(text, sizeof text, "%6lld ", static_cast<long long>(line));
        put(s, h, r + 1, 0, text, 7, 51);
        put(s, h, r + 1, 7, source, 1, 49);
        put(s, h, r + 1, 8, source + 1, text_columns, 32);
    }
    *row = h.cursor_row;  // screen row cursor_row + 1, counted from 1
    *column = 8;          // the first text column
}
