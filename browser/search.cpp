// The text search: the Find row (the typed text and its scope), the
// case-folding substring search and the per-drink tests that the recount
// combines with the category selection.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "browser/browser.h"

#ifdef __SSE2__
#include <emmintrin.h>
#endif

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

// Eight characters as one word (an unaligned load).
inline uint64_t word_at(const char* p) {
    uint64_t word;
    std::memcpy(&word, p, sizeof word);
    return word;
}

// The index of the highest non-zero byte of a non-zero word (bytes in
// memory order, the machine being little-endian).
inline size_t highest_byte(uint64_t x) { return static_cast<size_t>((63 - __builtin_clzll(x)) / 8); }

// A mask of the first `count` (0 to 7) bytes of a word.
inline uint64_t low_bytes(size_t count) { return (uint64_t(1) << (8 * count)) - 1; }

// The length of `line` without its trailing blanks, looking at no more
// than its first `length` characters; `available` (at least `length`)
// characters of the line may be read.  Eight characters at a time: the
// highest byte that differs from a blank gives the last non-blank
// directly, so a line costs one short loop and no byte-by-byte tail.
size_t trimmed_length(const char* line, size_t length, size_t available) {
    constexpr uint64_t BLANKS = 0x2020202020202020ull;
    while (length >= 32) {
        const char* p = line + length - 32;
        if (((word_at(p) ^ BLANKS) | (word_at(p + 8) ^ BLANKS) | (word_at(p + 16) ^ BLANKS) |
             (word_at(p + 24) ^ BLANKS)) != 0)
            break;
        length -= 32;
    }
    while (length >= 8) {
        uint64_t x = word_at(line + length - 8) ^ BLANKS;
        if (x != 0) return length - 8 + highest_byte(x) + 1;
        length -= 8;
    }
    if (available >= 8) {
        uint64_t x = (word_at(line) ^ BLANKS) & low_bytes(length);
        return x == 0 ? 0 : highest_byte(x) + 1;
    }
    while (length > 0 && line[length - 1] == ' ') --length;
    return length;
}

// The first position of a zero byte among the first `length` characters
// of `line`, or `length` when there is none; `available` as above.
size_t nul_position(const char* line, size_t length, size_t available) {
    constexpr uint64_t LOW = 0x0101010101010101ull;
    constexpr uint64_t HIGH = 0x8080808080808080ull;
    size_t i = 0;
    for (; i < length && i + 8 <= available; i += 8) {
        uint64_t w = word_at(line + i);
        // Bytes beyond `length` are made non-zero so that they never count.
        if (length - i < 8) w |= ~low_bytes(length - i);
        uint64_t zero = (w - LOW) & ~w & HIGH;
        if (zero != 0) return i + static_cast<size_t>(__builtin_ctzll(zero) / 8);
    }
    while (i < length && line[i] != '\0') ++i;
    return i;
}

// One edit-field line as the search sees it, read in place: its control
// column and the length of the line up to its first NUL (a NUL ends a line,
// as read_line reads it) with the trailing blanks cut.  A recount looks at
// up to 2100 lines, so they are not copied, and their blank tails are
// skipped eight characters at a time.
struct LineView {
    const char* line;   // control column first
    size_t length;      // 0: a blank line
    size_t available;   // characters of the line that may be read
};

// Line n as a view; false when the line lies beyond the field proper (such
// a line counts as blank and ends a walk).
bool view_line(int n, LineView* view) {
    if (n < 1 || n > line_count || edit_field == nullptr || line_length < 1) return false;
    size_t limit = static_cast<size_t>(line_length > LINE_BUFFER_SIZE - 1 ? LINE_BUFFER_SIZE - 1
                                                                          : line_length);
    view->line = edit_field + (static_cast<int64_t>(n) - 1) * line_length;
    view->available = limit;
    size_t length = trimmed_length(view->line, limit, limit);
    size_t nul = nul_position(view->line, length, limit);
    view->length = nul < length ? trimmed_length(view->line, nul, limit) : length;
    return true;
}

// The control column of line n, 0 for a line beyond the field proper.
char control_of(int n) {
    if (n < 1 || n > line_count || edit_field == nullptr || line_length < 1) return 0;
    return edit_field[(static_cast<int64_t>(n) - 1) * line_length];
}

// The first hit of the search text in the `length` characters of `text`;
// -1 for none.  `available` (at least `length`) characters of `text` may
// be read.  The candidates, the
// places of the search's first character in either case, are found eight
// at a time; each is then compared in full.
int find_in(const char* text, size_t length, size_t available) {
    size_t needed = static_cast<size_t>(search_length);
    if (needed == 0 || length < needed) return -1;
    const unsigned char first = folded(search_text[0]);
    // The two characters that fold to the first one (the same one twice
    // when only it does).
    unsigned char other = first;
    if (first >= 'A' && first <= 'Z') other = static_cast<unsigned char>(first + 32);
    else if (first == 142) other = 132;
    else if (first == 153) other = 148;
    else if (first == 154) other = 129;
    else if (first == 143) other = 134;

    constexpr uint64_t LOW = 0x0101010101010101ull;
    constexpr uint64_t HIGH = 0x8080808080808080ull;
    const uint64_t a = LOW * first;
    const uint64_t b = LOW * other;
    const size_t last = length - needed;  // the last place a hit can start
    for (size_t i = 0; i <= last; i += 8) {
        uint64_t candidates;
        if (i + 8 <= available) {
            uint64_t w = word_at(text + i);
            uint64_t x = w ^ a, y = w ^ b;
            // High bit of every byte that may be equal (exact for the first
            // one; the rest are only candidates and are compared below).
            candidates = ((x - LOW) & ~x & HIGH) | ((y - LOW) & ~y & HIGH);
        } else {
            candidates = 0;
            for (size_t k = 0; k < 8 && i + k < length; ++k)
                if (folded(text[i + k]) == first) candidates |= uint64_t(0x80) << (8 * k);
        }
        if (last - i < 7) candidates &= low_bytes(last - i + 1);
        while (candidates != 0) {
            size_t j = i + static_cast<size_t>(__builtin_ctzll(candidates) / 8);
            size_t k = 0;
            while (k < needed && folded(text[j + k]) == folded(search_text[k])) ++k;
            if (k == needed) return static_cast<int>(j);
            candidates &= candidates - 1;
        }
    }
    return -1;
}

// Whether the search text is found in the line from character `from` on
// (1: the text after the control column, 0: the whole line).
bool line_has_hit(const LineView& view, size_t from) {
    return view.length > from &&
           find_in(view.line + from, view.length - from, view.available - from) >= 0;
}

// The drinks' texts as the search reads them, built once when the
// catalogue loads (the catalogue does not change while the browser runs):
// for each drink the text of its name line, then of each booze line, then
// of each decoration line, after the control column, up to the line's first
// NUL and without trailing blanks, case-folded, each followed by a NUL.  A
// search text holds no NUL that could match across two texts (a NUL in it
// finds nothing, as in the field, where a NUL ends a line).  All of them
// fit in SEARCH_TEXT_BUDGET bytes; a drink whose texts do not fit is
// searched in the edit field itself.
constexpr size_t SEARCH_TEXT_BUDGET = size_t(1) << 20;
constexpr uint32_t NOT_FOLDED = UINT32_MAX;

struct DrinkTexts {
    uint32_t name;        // offset of the name in folded_texts, NOT_FOLDED for none
    uint32_t booze;       // of the first booze text (the name's end + 1)
    uint32_t decoration;  // of the first decoration text (the boozes' end)
    uint32_t end;         // the decorations' end
};

char* folded_texts = nullptr;
DrinkTexts* drink_texts = nullptr;
int32_t drink_texts_count = 0;

// The search text folded, made again whenever the search text changed.
struct FoldedSearch {
    char raw[MAX_SEARCH_LENGTH + 1];
    int32_t raw_length = -1;
    char text[MAX_SEARCH_LENGTH + 1];
    bool findable = false;  // false: holds a NUL, which no text holds
};
FoldedSearch folded_search;

const FoldedSearch& search_folded() {
    FoldedSearch& f = folded_search;
    size_t n = static_cast<size_t>(search_length);
    if (f.raw_length == search_length) {
        size_t k = 0;
        while (k < n && f.raw[k] == search_text[k]) ++k;
        if (k == n) return f;
    }
    std::memcpy(f.raw, search_text, n);
    f.raw_length = search_length;
    f.findable = true;
    for (size_t k = 0; k < n; ++k) {
        f.text[k] = static_cast<char>(folded(search_text[k]));
        if (search_text[k] == '\0') f.findable = false;
    }
    return f;
}

// Bytes readable past the last text, so that a step of sixteen may load
// beyond the end of the range it searches.
constexpr size_t TEXT_PADDING = 16;

// Whether the folded search text stands in texts[from, to).  The places
// where both its first and its last character stand are found sixteen at a
// time; each is then compared in full.
bool folded_hit(const FoldedSearch& f, uint32_t from, uint32_t to) {
    size_t m = static_cast<size_t>(search_length);
    if (!f.findable || to - from < m) return false;
    const char* text = folded_texts + from;
    const size_t last = to - from - m;  // the last place a hit can start
    size_t i = 0;
#ifdef __SSE2__
    const __m128i first = _mm_set1_epi8(f.text[0]), final = _mm_set1_epi8(f.text[m - 1]);
    for (; i <= last; i += 16) {
        __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + i));
        __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + i + m - 1));
        unsigned places = static_cast<unsigned>(
            _mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(a, first), _mm_cmpeq_epi8(b, final))));
        if (last - i < 15) places &= (2u << (last - i)) - 1;
        for (; places != 0; places &= places - 1) {
            size_t j = i + static_cast<size_t>(__builtin_ctz(places));
            size_t k = 1;
            while (k + 1 < m && text[j + k] == f.text[k]) ++k;
            if (k + 1 >= m) return true;
        }
    }
    return false;
#else
    for (; i <= last; ++i)
        if (text[i] == f.text[0] && std::memcmp(text + i, f.text, m) == 0) return true;
    return false;
#endif
}

// The folded text of line l (after the control column) appended at `at`;
// false when it does not fit before `room`.
bool append_folded(int l, uint32_t& at, size_t room) {
    LineView view;
    size_t length = view_line(l, &view) && view.length > 1 ? view.length - 1 : 0;
    if (at + length + 1 > room) return false;
    for (size_t i = 0; i < length; ++i) folded_texts[at + i] = static_cast<char>(folded(view.line[1 + i]));
    folded_texts[at + length] = '\0';
    at += static_cast<uint32_t>(length + 1);
    return true;
}

// The bytes the texts of drink d take.
size_t texts_size(int d) {
    size_t bytes = 0;
    LineView view;
    auto add = [&](int l) { bytes += (view_line(l, &view) && view.length > 1 ? view.length - 1 : 0) + 1; };
    int l = drinks[d].line + 1;
    add(l);
    for (l += 2; control_of(l) == '+'; ++l) add(l);
    for (; control_of(l) == '-'; ++l) add(l);
    return bytes;
}

const DrinkTexts* texts_of(int d) {
    if (d < 0 || d >= drink_texts_count || drink_texts[d].name == NOT_FOLDED) return nullptr;
    return &drink_texts[d];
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
    length = trimmed_length(text, length, length);
    text[length] = '\0';
    return find_in(text, length, length);
}

int name_matches(int d) {
    if (search_length <= 0) return 1;
    if (search_scope != 0 && search_scope != 1) return 0;
    if (const DrinkTexts* t = texts_of(d)) return folded_hit(search_folded(), t->name, t->booze - 1) ? 1 : 0;
    LineView view;
    if (!view_line(drinks[d].line + 1, &view)) return 0;
    return line_has_hit(view, 1) ? 1 : 0;
}

int booze_decoration_matches(int d) {
    if (search_length <= 0) return 1;
    if (search_scope < 0 || search_scope > 4 || search_scope == 1) return 0;
    bool boozes = search_scope == 0 || search_scope == 2 || search_scope == 3;
    bool decorations = search_scope == 0 || search_scope == 2 || search_scope == 4;
    if (const DrinkTexts* t = texts_of(d))
        return folded_hit(search_folded(), boozes ? t->booze : t->decoration, decorations ? t->end : t->decoration)
                   ? 1
                   : 0;

    // The boozes are the "+" lines right after the group line, the
    // decorations the "-" lines right after those; a hit ends the walk.
    LineView view;
    int l = drinks[d].line + 3;
    char kind = control_of(l);
    for (; kind == '+'; kind = control_of(++l))
        if (boozes && view_line(l, &view) && line_has_hit(view, 1)) return 1;
    for (; kind == '-'; kind = control_of(++l))
        if (decorations && view_line(l, &view) && line_has_hit(view, 1)) return 1;
    return 0;
}

int number_matches(int d) {
    if (search_length <= 0) return 1;
    LineView view;
    if (!view_line(drinks[d].line, &view)) return 0;
    // The whole line, control column included.
    return line_has_hit(view, 0) ? 1 : 0;
}

void forget_search_texts() {
    std::free(folded_texts);
    std::free(drink_texts);
    folded_texts = nullptr;
    drink_texts = nullptr;
    drink_texts_count = 0;
}

void build_search_texts() {
    forget_search_texts();
    if (drink_count <= 0 || drinks == nullptr) return;
    size_t needed = 0;
    for (int d = 0; d < drink_count; ++d) needed += texts_size(d);
    size_t room = needed < SEARCH_TEXT_BUDGET ? needed : SEARCH_TEXT_BUDGET;
    drink_texts = static_cast<DrinkTexts*>(std::malloc(sizeof(DrinkTexts) * static_cast<size_t>(drink_count)));
    folded_texts = static_cast<char*>(std::calloc(room + TEXT_PADDING, 1));
    if (drink_texts == nullptr || folded_texts == nullptr) {  // searched in the edit field
        forget_search_texts();
        return;
    }
    drink_texts_count = drink_count;
    uint32_t at = 0;
    for (int d = 0; d < drink_count; ++d) {
        DrinkTexts& t = drink_texts[d];
        uint32_t start = at;
        bool fits = true;
        int l = drinks[d].line + 1;
        t.name = at;
        fits = append_folded(l, at, room);
        t.booze = at;
        for (l += 2; fits && control_of(l) == '+'; ++l) fits = append_folded(l, at, room);
        t.decoration = at;
        for (; fits && control_of(l) == '-'; ++l) fits = append_folded(l, at, room);
        t.end = at;
        if (!fits) {
            t.name = NOT_FOLDED;
            at = start;
        }
    }
}

void search_reset() {
    search_text[0] = '\0';
    search_length = 0;
    search_scope = 0;
    number_mode = 0;
    forget_search_texts();
    folded_search.raw_length = -1;
}
