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

// The length of `line` without its trailing blanks, looking at no more
// than its first `length` characters.
size_t trimmed_length(const char* line, size_t length) {
    // Lines are mostly blank tails: skip them 32, then 8 characters at a time.
    constexpr uint64_t BLANKS = 0x2020202020202020ull;
    while (length >= 32) {
        uint64_t w[4];
        std::memcpy(w, line + length - 32, 32);
        if (((w[0] ^ BLANKS) | (w[1] ^ BLANKS) | (w[2] ^ BLANKS) | (w[3] ^ BLANKS)) != 0) break;
        length -= 32;
    }
    while (length >= 8) {
        uint64_t word;
        std::memcpy(&word, line + length - 8, 8);
        if (word != BLANKS) break;
        length -= 8;
    }
    while (length > 0 && line[length - 1] == ' ') --length;
    return length;
}

// Reads line n into line_buffer as read_line does, but only up to its last
// non-blank character: the search cuts trailing blanks anyway, and a recount
// reads up to 2100 lines, so their blank tails are neither copied nor
// scanned again.  With `kind` given (non-zero), a line whose control column
// is neither `kind` nor `other_kind` is not copied at all (only
// line_buffer[0] is set): that is all a walk needs of the line that ends
// it.  0 when the line lies beyond the field proper (such a line counts as
// blank and ends the walk).
int read_walk_line(int n, char kind = 0, char other_kind = 0) {
    if (n < 1 || n > line_count || edit_field == nullptr || line_length < 1) return 0;
    size_t limit = static_cast<size_t>(line_length > LINE_BUFFER_SIZE - 1 ? LINE_BUFFER_SIZE - 1
                                                                          : line_length);
    const char* line = edit_field + (static_cast<int64_t>(n) - 1) * line_length;
    if (kind != 0 && line[0] != kind && line[0] != other_kind) {
        line_buffer[0] = line[0];
        line_buffer[1] = '\0';
        return 1;
    }
    // A NUL in the field ends the line.
    size_t length = trimmed_length(line, limit);
    if (const void* nul = std::memchr(line, 0, length))
        length = trimmed_length(line, static_cast<size_t>(static_cast<const char*>(nul) - line));
    std::memcpy(line_buffer, line, length);
    line_buffer[length] = '\0';
    if (length == 0) line_buffer[1] = '\0';  // a blank control column: empty text after it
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
    // Cut the trailing blanks, eight at a time while they last.
    constexpr uint64_t BLANKS = 0x2020202020202020ull;
    while (length >= 8) {
        uint64_t word;
        std::memcpy(&word, text + length - 8, 8);
        if (word != BLANKS) break;
        length -= 8;
    }
    while (length > 0 && text[length - 1] == ' ') --length;
    text[length] = '\0';

    // A hit needs search_length characters before the text's NUL.
    size_t needed = static_cast<size_t>(search_length);
    if (length < needed) return -1;
    const unsigned char first = folded(search_text[0]);
    for (size_t j = 0; j + needed <= length; ++j) {
        if (folded(text[j]) != first) continue;
        size_t k = 1;
        while (k < needed && folded(text[j + k]) == folded(search_text[k])) ++k;
        if (k == needed) return static_cast<int>(j);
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
    while ((kind = read_walk_line(l, '+', '-') ? line_buffer[0] : 0) == '+') {
        if (boozes && find_text(line_buffer + 1) >= 0) return 1;
        ++l;
    }
    while (kind == '-') {
        if (decorations && find_text(line_buffer + 1) >= 0) return 1;
        ++l;
        kind = read_walk_line(l, '-') ? line_buffer[0] : 0;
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
