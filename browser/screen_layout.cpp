// The browser screen: the title over the header line, the box frame, the
// group area and the drink panel with the status text in the bottom row.
#include <charconv>
#include <cstdio>
#include <cstring>

#include "browser/browser.h"

namespace {

constexpr int COLUMNS = 80;
constexpr int FULL_WINDOW_ROWS = 23;
constexpr int ITEM_COLUMN = 13;

// Code page 437 box characters.
constexpr char TOP_LEFT = '\xda';
constexpr char HORIZONTAL = '\xc4';
constexpr char TOP_RIGHT = '\xbf';
constexpr char VERTICAL = '\xb3';
constexpr char LEFT_TEE = '\xc3';
constexpr char RIGHT_TEE = '\xb4';
constexpr char BOTTOM_LEFT = '\xc0';
constexpr char BOTTOM_RIGHT = '\xd9';

int bottom_row() { return window_rows + 2; }
int middle_bar_row() { return panel_top_row() - 1; }
int panel_last_row() { return window_rows + 1; }

// Writes a run of cells that starts on a row from 1 to last_row and cuts it
// where it would pass the end of last_row; a run on any other row is
// dropped.  So nothing lands below the screen, and the panel's contents
// never reach the status row.  Cells run on from a row's end into the next
// row, so a column past the end names a cell of a following row: a search
// hit on the wrapped part of a long text lands on the text's own cells.
void put(const char* text, int length, int colour, int row, int column, int last_row) {
    if (column > COLUMNS) {
        row += (column - 1) / COLUMNS;
        column = (column - 1) % COLUMNS + 1;
    }
    if (row < 1 || row > last_row || column < 1 || column > COLUMNS || length <= 0) return;
    int room = (last_row - row) * COLUMNS + (COLUMNS - column + 1);
    if (length > room) length = room;
    write_cells(text, length, colour, row, column);
}

void put_screen(const char* text, int length, int colour, int row, int column) {
    put(text, length, colour, row, column, bottom_row());
}

void put_panel(const char* text, int length, int colour, int row, int column) {
    put(text, length, colour, row, column, panel_last_row());
}

void put_char(char c, int colour, int row, int column) { put_screen(&c, 1, colour, row, column); }

// A run of horizontal lines from column `from` to column `to`.
void horizontal(int colour, int row, int from, int to) {
    char line[COLUMNS];
    std::memset(line, HORIZONTAL, sizeof line);
    put_screen(line, to - from + 1, colour, row, from);
}

// The status text; `id` is the current drink's number, or -1 for none.
void draw_status(int id) {
    // " <#=%4d> <N=%4d> <M=%4d> ", blanks for no drink, formatted by hand:
    // the panel is drawn after every key that changes it.
    char text[64];
    int n = 0;
    auto put_text = [&](const char* t) {
        while (*t) text[n++] = *t++;
    };
    auto put_number = [&](int value) {  // as %4d
        char digits[16];
        std::to_chars_result r = std::to_chars(digits, digits + sizeof digits, value);
        for (int pad = 4 - static_cast<int>(r.ptr - digits); pad > 0; --pad) text[n++] = ' ';
        for (const char* p = digits; p < r.ptr; ++p) text[n++] = *p;
    };
    put_text(" <#=");
    if (id < 0) put_text("    ");
    else put_number(id);
    put_text("> <N=");
    put_number(drink_count);
    put_text("> <M=");
    put_number(match_count);
    put_text("> ");
    put_screen(text, n, 51, bottom_row(), 3);
}

// Whether the panel shows drink d: it must pass the same test as in the recount.
bool shown(const DrinkRecord& d) {
    if (number_mode == 1) return (d.flags & FLAG_NUMBER) != 0;
    if (!(d.flags & FLAG_CATEGORIES)) return false;
    return search_length == 0 || (d.flags & (FLAG_NAME | FLAG_BOOZE_DECORATION)) != 0;
}

// Highlights the first hit of the search text in `text`, written at (row, column).
void highlight_hit(char* text, int row, int column) {
    int p = find_text(text);
    if (p >= 0) put_panel(text + p, search_length, 64, row, column + p);
}

// Writes "... N more line(s)" at (row, column): the mark on the panel's last
// row that the drink has lines the panel has no room for.
void draw_more_mark(int hidden, int row, int column) {
    char text[40];
    std::snprintf(text, sizeof text, "... %d more line%s", hidden, hidden == 1 ? "" : "s");
    put_panel(text, static_cast<int>(std::strlen(text)), 49, row, column);
}

// The booze and decoration lines that follow line `first`: the run of "+"
// and "-" lines, in any order.
int count_booze_lines(int first) {
    int count = 0;
    for (int l = first; l <= line_count; ++l, ++count) {
        read_kept_line(line_buffer, l);
        if (line_buffer[0] != '+' && line_buffer[0] != '-') break;
    }
    return count;
}

}  // namespace

int panel_top_row() { return window_rows >= FULL_WINDOW_ROWS ? 15 : 14; }

int draw_title() {
    put_screen("      Zanto ", 12, 47, 1, 46);
    put_screen("In", 2, 47, 1, 58);
    put_screen(" bar system / zt -99 ", 21, 41, 1, 60);
    return 1;
}

int draw_frame(int colour) {
    put_screen(blank_text, COLUMNS, 32, 2, 1);
    put_char(TOP_LEFT, colour, 2, 1);
    horizontal(colour, 2, 2, 79);
    put_char(TOP_RIGHT, colour, 2, 80);
    int bar = middle_bar_row();
    for (int row = 3; row < bar; ++row) {
        put_char(VERTICAL, colour, row, 1);
        put_char(VERTICAL, colour, row, 80);
    }
    put_char(LEFT_TEE, colour, bar, 1);
    horizontal(colour, bar, 2, 79);
    put_char(RIGHT_TEE, colour, bar, 80);
    for (int row = bar + 1; row <= panel_last_row(); ++row) {
        put_char(VERTICAL, colour, row, 1);
        put_char(VERTICAL, colour, row, 80);
    }
    // Columns 3 to 30 and 61 to 78 of the bottom row belong to the status
    // text and the short help.
    int bottom = bottom_row();
    put_char(BOTTOM_LEFT, colour, bottom, 1);
    horizontal(colour, bottom, 2, 2);
    horizontal(colour, bottom, 31, 60);
    horizontal(colour, bottom, 79, 79);
    put_char(BOTTOM_RIGHT, colour, bottom, 80);
    return 1;
}

int draw_groups() {
    int row = 5;
    for (int g = 0; g < SELECTABLE_GROUPS; ++g) {
        CategoryItem* items = category_groups[g];
        int count = group_item_counts[g];
        put_screen(items[0].label, items[0].label_length, 49, row, 3);
        int column = ITEM_COLUMN;
        items[0].row_end = 1;
        for (int j = 1; j <= count; ++j) {
            CategoryItem& item = items[j];
            item.row_end = 0;
            // An item stays on the row only when it and a following " | "
            // end by column 76.
            if (column + item.label_length + 3 > 77) {
                items[j - 1].row_end = 1;
                column = ITEM_COLUMN;
                ++row;
                ++items[0].row_end;
            }
            put_screen(item.label, item.label_length, item.selected ? 64 : 32, row, column);
            column += item.label_length;
            if (j < count) {
                put_screen(" | ", 3, 49, row, column);
                column += 3;
            }
        }
        ++row;
    }
    return 1;
}

void draw_drink_panel() {
    const int top = panel_top_row();
    for (int row = top; row <= panel_last_row(); ++row)
        put_panel(blank_text, 78, 32, row, 2);
    draw_status(-1);
    put_screen(" Short help: F1 ", 16, 51, bottom_row(), 62);

    if (current_drink < 0 || current_drink >= drink_count) return;
    const DrinkRecord& d = drinks[current_drink];
    if (!shown(d)) return;

    int length = read_kept_line(line_buffer, d.line + 1);
    put_panel("Name:", 5, 49, top, 3);
    put_panel(line_buffer + 1, length - 1, 94, top, ITEM_COLUMN);
    if ((d.flags & FLAG_NAME) && (search_scope == 0 || search_scope == 1))
        highlight_hit(line_buffer + 1, top, ITEM_COLUMN);

    draw_status(d.id);

    // Groups A to D on the four rows under the name, Prepare after an empty row.
    int row = top + 1;
    for (int g = 0; g < GROUP_COUNT; ++g) {
        const CategoryItem& heading = category_groups[g][0];
        const CategoryItem& item = category_groups[g][d.category[g]];
        put_panel(heading.label, heading.label_length, 49, row, 3);
        put_panel(item.label, item.label_length, item.selected ? 64 : 32, row, ITEM_COLUMN);
        ++row;
        if (g == SELECTABLE_GROUPS - 1) ++row;
    }

    // Boozes and decorations, one a row in their own column, down to the
    // panel's last row.  When they do not all fit, the last row says how
    // many are left out instead, so the status row stays readable and no
    // line goes missing without a word.
    int column = max_label_length + 16;
    bool hits = (d.flags & FLAG_BOOZE_DECORATION) != 0;
    int rows = panel_last_row() - top;
    int lines = count_booze_lines(d.line + 3);
    int shown_lines = lines <= rows ? lines : rows > 1 ? rows - 1 : 0;
    for (int k = 0; k < shown_lines; ++k) {
        int r = top + 1 + k;
        int kept = read_kept_line(line_buffer, d.line + 3 + k);
        char kind = line_buffer[0];
        put_panel(line_buffer + 1, kept - 1, kind == '+' ? 51 : 143, r, column);
        bool in_scope = kind == '+' ? (search_scope == 0 || search_scope == 2 || search_scope == 3)
                                    : (search_scope == 0 || search_scope == 2 || search_scope == 4);
        if (hits && in_scope) highlight_hit(line_buffer + 1, r, column);
    }
    if (shown_lines < lines && rows > 0) draw_more_mark(lines - shown_lines, top + 1 + shown_lines, column);
}
