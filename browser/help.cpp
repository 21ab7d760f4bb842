// The help screen: ten lines of help in the lower panel and a blinking
// " Press any key! " in the bottom frame row until a key is pressed.
#include <cstring>

#include "browser/browser.h"

const char* const help_lines[10] = {
    "Browse drinks by PgDn and PgUp. Limit text search by Tab. Move between",
    "groups by Down, Up and Home. Move within groups by Right, Left, Home and  ",
    "End. Select group items by Space bar. Select groups of the current drink  ",
    "by F4 (add to the selections) or by alt-F4 (remove existing selections).  ",
    "Reset selections by Space bar, Del, Home and Backspace. Exit by Esc.      ",
    "",
    "  \xda\xc4\xc4\xc4\xc4\xc4 # = id number of the current drink                   ",
    "  \xb3        \xda\xc4\xc4\xc4\xc4\xc4  N = total number of drinks                 ",
    "  \xb3        \xb3        \xda\xc4\xc4\xc4\xc4\xc4 M = number of matching drinks      ",
    "  \xb3        \xb3        \xb3",
};

// The blink state carries over from one help screen to the next.
int32_t blink_count = 0;
ColourCode blink_colour = 51;

int blink_press_any_key() {
    write_cells(" Press any key! ", 16, blink_colour, window_rows + 2, 62);
    ++blink_count;
    if (blink_count % 2 == 0) blink_colour = 49;
    if (blink_count % 3 == 0) blink_colour = 143;
    if (blink_count % 5 == 0) blink_colour = 142;
    if (blink_count % 10 == 0) blink_colour = 54;
    return 1;
}

namespace {

// The help line shown on row k (from 0) of a help panel of `rows` rows.
// The pointers end on the row above the status text at every height: on a
// taller panel the last line's strokes run on down; on a panel of nine rows
// the empty line goes, and on one of eight the last line too, whose strokes
// the line before it already has (with the corner over M).  A panel of
// fewer rows shows the first lines that fit.
const char* help_line_for_row(int k, int rows) {
    const int empty = 5;  // the index of the empty line
    if (rows == 9 || rows == 8) return help_lines[k < empty ? k : k + 1];
    return help_lines[k < 10 ? k : 9];
}

}  // namespace

void show_help() {
    const int top = panel_top_row(), last = window_rows + 1, rows = last - top + 1;
    for (int row = top; row <= last; ++row) write_cells(blank_text, 78, 57, row, 2);
    for (int k = 0; k < rows; ++k) {
        const char* line = help_line_for_row(k, rows);
        write_cells(line, static_cast<int>(std::strlen(line)), 57, top + k, 3);
    }
    blink_press_any_key();
    // Ten minutes of blinking, once a second, or until a key is waiting;
    // then the help waits for its key without blinking.
    wait_ms(600000, blink_press_any_key, 1);
    next_key("");
}

void help_reset() {
    blink_count = 0;
    blink_colour = 51;
}
