// The export of the whole catalogue into DRINKS.OUT: for every drink its
// number, name, boozes, decorations and the labels of its five groups, each
// value between a pair of bracketed tags.  Texts are written as they stand
// in the edit field (code page 437), nothing escaped.
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "browser/browser.h"

namespace {

constexpr const char* EXPORT_FILE = "DRINKS.OUT";

struct ExportFile {
    FILE* stream;
    bool failed;  // a write has failed; nothing more is written
};

// Writes the text in message_buffer to the file as plain text.
void put_buffer(ExportFile& out) {
    if (out.failed) return;
    if (std::fputs(message_buffer, out.stream) == EOF) out.failed = true;
}

// Formats one piece into message_buffer and writes it.
__attribute__((format(printf, 2, 3))) void put(ExportFile& out, const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::vsnprintf(message_buffer, sizeof message_buffer, format, args);
    va_end(args);
    put_buffer(out);
}

// Writes one line of the drink's kind (booze "+" or decoration "-") per
// edit-field line from line n on while the control column is `mark`;
// returns the first line that is not of that kind.
int put_lines(ExportFile& out, int n, char mark, const char* tag) {
    for (;; ++n) {
        int length = read_kept_line(line_buffer, n);
        if (length < 1 || line_buffer[0] != mark) return n;
        put(out, " [%s]%s[/%s]\n", tag, line_buffer + 1, tag);
    }
}

void put_drink(ExportFile& out, int index, int width) {
    const DrinkRecord& d = drinks[index];
    put(out, "[DrinkID(%d)][Drink]\n", index + 1);
    read_kept_line(line_buffer, d.line + 1);
    put(out, " [DrinkName]%s[/DrinkName]\n", line_buffer[0] != 0 ? line_buffer + 1 : "");

    put(out, " [Boozes]\n");
    int n = put_lines(out, d.line + 3, '+', "Booze");
    put(out, " [/Boozes]\n");
    put(out, " [Decorations]\n");
    put_lines(out, n, '-', "Decoration");
    put(out, " [/Decorations]\n");

    put(out, " [Groups]\n");
    for (int g = 1; g <= GROUP_COUNT; ++g) {
        const CategoryItem* group = category_groups[g - 1];
        put(out, " [GroupName%d]%-*s[/GroupName%d]", g, width, group[0].label, g);
        put(out, " [Group%d]%s[/Group%d]\n", g, group[d.category[g - 1]].label, g);
    }
    put(out, " [/Groups]\n");
    put(out, " [/Drink]\n");
    put(out, " / --- \n");
}

}  // namespace

void export_drinks() {
    int width = 0;
    for (int g = 0; g < GROUP_COUNT; ++g) {
        int length = static_cast<int>(std::strlen(category_groups[g][0].label));
        if (length > width) width = length;
    }

    FILE* stream = std::fopen(EXPORT_FILE, "w");
    if (stream == nullptr) {
        show_error("Could not open %s for writing!", EXPORT_FILE);
        return;
    }
    ExportFile out{stream, false};
    put(out, " / Zanto In drinks - code file for PRINT\n");
    for (int i = 0; i < drink_count && !out.failed; ++i) put_drink(out, i, width);

    // A write that failed (a full disk, an I/O error) shows up at the latest
    // when the file is closed; say so rather than leave a cut file unnoticed.
    if (std::ferror(stream)) out.failed = true;
    if (std::fclose(stream) != 0) out.failed = true;
    if (out.failed) show_error("Could not write %s completely!", EXPORT_FILE);
}
