// The host's colour table (see colours.h).
#include "host/setup/colours.h"

#include "host/host_files.h"

#include <cctype>
#include <cerrno>
#include <cstring>
#include <sstream>

void default_colour_table(uint8_t table[256]) {
    for (int k = 0; k < 256; ++k) table[k] = 0x07;
    // PC attribute: background in the high nibble, foreground in the low one.
    table[32] = 0x07;   // plain text: light grey on black
    table[41] = 0x3F;   // title, header column field: white on cyan
    table[47] = 0x0E;   // title: yellow
    table[49] = 0x0A;   // labels: light green
    table[51] = 0x09;   // frame and status: light blue
    table[52] = 0x30;   // header line: black on cyan
    table[53] = 0x1E;   // alarm and tutor box: yellow on blue
    table[55] = 0x4F;   // header title, error notes, key names: white on red
    table[56] = 0x3E;   // highlighted header: yellow on cyan
    table[57] = 0x0F;   // help: white
    table[64] = 0x70;   // selection and search hits: black on light grey
    table[65] = 0x2F;   // scope field: white on green
    table[94] = 0x0D;   // drink name: light magenta
    table[143] = 0x06;  // decorations: brown
}

int load_colour_file(const std::string& path, uint8_t table[256], std::string& error) {
    // 256 numbers and their separators take about a kilobyte; a file far
    // larger is refused instead of read to the end.
    constexpr size_t MAX_COLOUR_FILE = size_t(1) << 20;
    std::string text;
    if (!read_regular_file(path, MAX_COLOUR_FILE, "for a colour table", text, error)) return 0;
    uint8_t read[256];
    int count = 0, line = 1, column = 1;
    size_t i = 0;
    while (i < text.size()) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == '\n') {
            ++line;
            column = 1;
            ++i;
            continue;
        }
        if (std::isspace(c)) {
            ++column;
            ++i;
            continue;
        }
        size_t start = i;
        while (i < text.size() && !std::isspace(static_cast<unsigned char>(text[i]))) ++i;
        std::string word = text.substr(start, i - start);
        std::string where = path + ":" + std::to_string(line) + ":" + std::to_string(column);
        if (word.size() != 2 || !std::isxdigit(static_cast<unsigned char>(word[0])) ||
            !std::isxdigit(static_cast<unsigned char>(word[1]))) {
            error = where + ": '" + word + "' is not a two-digit hex number";
            return 0;
        }
        if (count == 256) {
            error = where + ": more than 256 numbers";
            return 0;
        }
        read[count++] = static_cast<uint8_t>(std::stoi(word, nullptr, 16));
        column += static_cast<int>(i - start);
    }
    if (count != 256) {
        error = path + ": holds " + std::to_string(count) + " numbers; 256 are needed";
        return 0;
    }
    std::memcpy(table, read, 256);
    return 1;
}
