// The text search: the Find row (the typed text and its scope), the
// case-folding substring search and the per-drink tests that the recount
// combines with the category selection.
#include <cstdio>
#include <cstring>

#include "browser/browser.h"

namespace {

// Folding of the search: a to z to upper case and the four code-page-437
// letters a-umlaut, o-umlaut, u-umlaut and a-ring to their capitals.
struct FoldTable {
    unsigned char to[256];
    constexpr FoldTable() : to() {
        for (int c = 0; c < 256; ++c) to[c] = static_cast<unsigned char>(c);
        for (int c = 'a'; c <= 'z'; ++c) to[c] = static_cast<unsigned char>(c - 'a' + 'A');
        to[132] = 142;
        to[148] = 153;
        to[129] = 154;
        to[134] = 143;
    }
};
constexpr FoldTable fold;

inline unsigned char folded(char c) { return fold.to[static_cast<unsigned char>(c)]; }

constexpr int FIND_ROW = 3;
constexpr int FIND_COLUMN = 13;
constexpr int SCOPE_COLUMN = 54;
constexpr int SCOPE_WIDTH = 23;

// Reads a line that belongs to a drink's walk; 0 when it lies beyond the
// field proper (such a line counts as blank and ends the walk).
int read_walk_line(int n) {
    if (n < 1 || n > line_count) return 0;
    read_line(line_buffer, n);
    return 1;
}

}  // namespace

char search_text[MAX_SEARCH_LENGTH + 1] = "";
int32_t search_length = 0;
int32_t search_scope = 0;
int32_t number_mode = 0;
const char* const scope_names[6] = {
    "Name, Booze, Decoration", "Name", "Booze, Decoration", "Booze", "Decoration", "Drink number",
};

int reset_find_field() {
    search_text[0] = '\0';
    search_length = 0;
    browser_row = FIND_ROW;
    write_cells("Find:", 5, 49, FIND_ROW, 3);
    write_cells(blank_text, MAX_SEARCH_LENGTH, 64, FIND_ROW, FIND_COLUMN);
    browser_column = FIND_COLUMN;
    search_scope = number_mode == 1 ? 5 : 0;
    draw_scope();
    return 1;
}

int draw_scope() {
    // The scope field belongs to the Find row whatever the cursor's row.
    write_cells("From:", 5, 49, FIND_ROW, 47);
    write_cells(blank_text, SCOPE_WIDTH, 65, FIND_ROW, SCOPE_COLUMN);
    int scope = search_scope >= 0 && search_scope <= 5 ? search_scope : 0;
    const char* name = scope_names[scope];
    write_cells(name, static_cast<int>(std::strlen(name)), 65, FIND_ROW, SCOPE_COLUMN);
    return 1;
}

void type_search_char(int ch) {
    if (search_length >= MAX_SEARCH_LENGTH) return;  // the field is full
    std::snprintf(message_buffer, sizeof message_buffer, "%c", ch & 0xFF);
    search_text[search_length] = static_cast<char>(ch & 0xFF);
    search_text[search_length + 1] = '\0';
    // The character goes to the field's next cell, wherever the cursor was.
    write_cells(message_buffer, 1, 64, FIND_ROW, FIND_COLUMN + search_length);
    ++search_length;
    browser_column = FIND_COLUMN + search_length;
}

void delete_search_char() {
    if (search_length <= 0) {
        reset_find_field();
    } else {
        --search_length;
        search_text[search_length] = '\0';
        browser_column = FIND_COLUMN + search_length;
        write_cells(blank_text, 1, 64, FIND_ROW, browser_column);
    }
    // Number mode ends with its last character.
    if (number_mode == 1 && search_length == 0) {
        number_mode = 0;
        reset_find_field();
    }
}

void next_scope() {
    // The cycle covers scopes 0 to 4; any other scope starts it again.
    ++search_scope;
    if (search_scope >= 5 || search_scope < 0) search_scope = 0;
    draw_scope();
}

int find_text(char* text) {
    if (search_length <= 0) return -1;
    size_t length = std::strlen(text);
    while (length > 0 && text[length - 1] == ' ') --length;
    text[length] = '\0';

    const unsigned char first = folded(search_text[0]);
    for (size_t j = 0; text[j] != '\0'; ++j) {
        if (folded(text[j]) != first) continue;
        int k = 1;
        while (k < search_length && text[j + k] != '\0' &&
               folded(text[j + k]) == folded(search_text[k]))
            ++k;
        if (k == search_length) return static_cast<int>(j);
    }
    return -1;
}

int name_matches(int d) {
    if (search_length <= 0) return 1;
    if (search_scope != 0 && search_scope != 1) return 0;
    if (!read_walk_line(drinks[d].line + 1)) return 0;
    return find_text(line_buffer + 1) >= 0 ? 1 : 0;
}

int booze_decoration_matches(int d) {
    if (search_length <= 0) return 1;
    if (search_scope < 0 || search_scope > 4 || search_scope == 1) return 0;
    bool boozes = search_scope == 0 || search_scope == 2 || search_scope == 3;
    bool decorations = search_scope == 0 || search_scope == 2 || search_scope == 4;

    // The boozes are the "+" lines right after the group line, the
    // decorations the "-" lines right after those; a hit ends the walk.
    int l = drinks[d].line + 3;
    int kind = 0;
    while ((kind = read_walk_line(l) ? line_buffer[0] : 0) == '+') {
        if (boozes && find_text(line_buffer + 1) >= 0) return 1;
        ++l;
    }
    while (kind == '-') {
        if (decorations && find_text(line_buffer + 1) >= 0) return 1;
        ++l;
        kind = read_walk_line(l) ? line_buffer[0] : 0;
    }
    return 0;
}

int number_matches(int d) {
    if (search_length <= 0) return 1;
    if (!read_walk_line(drinks[d].line)) return 0;
    return find_text(line_buffer) >= 0 ? 1 : 0;
}

void search_reset() {
    search_text[0] = '\0';
    search_length = 0;
    search_scope = 0;
    number_mode = 0;
}
