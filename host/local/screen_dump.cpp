// Screen dumps (see screen_dump.h).
#include "host/local/screen_dump.h"

#include <cstdio>

#include "runtime/platform/cp437.h"
#include "runtime/platform/platform.h"

// A cell is two bytes, the character first: row 1, column 2 is at (80 + 2) * 2 = 164. A blank row
// still gives its line end, so line numbers match rows.
std::string screen_text_dump(const uint8_t* video, int rows) {
    std::string out;
    for (int r = 0; r < rows; ++r) {
        std::string line;
        for (int c = 0; c < VIDEO_COLUMNS; ++c) append_utf8(line, cp437_to_unicode(video[(r * VIDEO_COLUMNS + c) * 2]));
        while (!line.empty() && line.back() == ' ') line.pop_back();
        out += line;
        out += '\n';
    }
    return out;
}

std::string screen_attribute_dump(const uint8_t* video, int rows) {
    std::string out;
    char hex[4];
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < VIDEO_COLUMNS; ++c) {
            // The + 1 picks the cell's attribute byte.
            std::snprintf(hex, sizeof hex, "%02x", video[(r * VIDEO_COLUMNS + c) * 2 + 1]);
            if (c > 0) out += ' ';
            out += hex;
        }
        out += '\n';
    }
    return out;
}

std::string screen_video_dump(const uint8_t* video, int rows) {
    // The length is given outright, as the bytes may include zeros: 25 rows make 4000 bytes.
    return std::string(reinterpret_cast<const char*>(video), size_t(rows) * VIDEO_COLUMNS * 2);
}
