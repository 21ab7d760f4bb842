// The drink catalogue: the five fixed category groups and the index of the
// drinks that the user keeps in the edit field.  The index holds only each
// drink's number, first line and item numbers; the texts stay in the field
// and are read from it on demand.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "browser/browser.h"

namespace {

// Element 0 is the heading; selected, label_length and row_end start at 0.
CategoryItem size_items[] = {
    {"Size:", 0, 0, 0},      {"shot", 0, 0, 0},       {"short drink", 0, 0, 0},
    {"low ball", 0, 0, 0},   {"long drink", 0, 0, 0},
};
CategoryItem dryness_items[] = {
    {"Dryness:", 0, 0, 0},     {"dry", 0, 0, 0},          {"sour", 0, 0, 0},
    {"medium dry", 0, 0, 0},   {"sweet & sour", 0, 0, 0}, {"medium sweet", 0, 0, 0},
    {"sweet", 0, 0, 0},        {"spicy", 0, 0, 0},
};
CategoryItem warmth_items[] = {
    {"Warmth:", 0, 0, 0}, {"frozen", 0, 0, 0}, {"cold", 0, 0, 0},
    {"warm", 0, 0, 0},    {"hot", 0, 0, 0},
};
CategoryItem group_items[] = {
    {"Group:", 0, 0, 0},
    {"sling", 0, 0, 0},
    {"martini", 0, 0, 0},
    {"manhattan", 0, 0, 0},
    {"sour", 0, 0, 0},
    {"fizz", 0, 0, 0},
    {"collins", 0, 0, 0},
    {"flip", 0, 0, 0},
    {"egg-nog", 0, 0, 0},
    {"daisy", 0, 0, 0},
    {"cobbler/fix", 0, 0, 0},
    {"exotica", 0, 0, 0},
    {"cooler", 0, 0, 0},
    {"julep", 0, 0, 0},
    {"stinger", 0, 0, 0},
    {"flaming", 0, 0, 0},
    {"hot drinks", 0, 0, 0},
    {"pick-me-up", 0, 0, 0},
    {"champagne cocktails", 0, 0, 0},
    {"pousse-cafe", 0, 0, 0},
    {"other", 0, 0, 0},
    {"non-alcoholic", 0, 0, 0},
};
CategoryItem prepare_items[] = {
    {"Prepare:", 0, 0, 0}, {"build", 0, 0, 0}, {"shake", 0, 0, 0},
    {"stir", 0, 0, 0},     {"blend", 0, 0, 0},
};

static_assert(sizeof size_items / sizeof size_items[0] == 4 + 1);
static_assert(sizeof dryness_items / sizeof dryness_items[0] == 7 + 1);
static_assert(sizeof warmth_items / sizeof warmth_items[0] == 4 + 1);
static_assert(sizeof group_items / sizeof group_items[0] == 21 + 1);
static_assert(sizeof prepare_items / sizeof prepare_items[0] == 4 + 1);

// Reads line n into buffer; a line outside 1 to line_count is a blank line,
// so nothing past the field proper is ever read.
void read_field_line(char* buffer, int n) {
    int length = line_length < 0 ? 0 : (line_length > LINE_BUFFER_SIZE - 1 ? LINE_BUFFER_SIZE - 1
                                                                           : line_length);
    if (n >= 1 && n <= line_count) {
        read_line(buffer, n);
    } else {
        std::memset(buffer, ' ', static_cast<size_t>(length));
    }
    buffer[length] = '\0';
}

// Forgets a failed load: no partial catalogue stays behind.
int load_failed() {
    forget_search_texts();
    ++catalogue_version;
    std::free(drinks);
    drinks = nullptr;
    drink_count = 0;
    match_count = 0;
    return -1;
}

}  // namespace

CategoryGroup category_groups[GROUP_COUNT] = {size_items, dryness_items, warmth_items,
                                              group_items, prepare_items};
const int group_item_counts[GROUP_COUNT] = {4, 7, 4, 21, 4};
const char group_letters[] = "ABCDE";
int32_t max_label_length = 0;

DrinkRecord* drinks = nullptr;
int32_t drink_count = 0;
uint32_t catalogue_version = 0;
int32_t match_count = 0;

char line_buffer[LINE_BUFFER_SIZE];
char name_buffer[LINE_BUFFER_SIZE];

int compute_label_lengths() {
    max_label_length = 0;
    for (int g = 0; g < GROUP_COUNT; ++g) {
        category_groups[g][0].row_end = 1;
        for (int j = 0; j <= group_item_counts[g]; ++j) {
            CategoryItem& item = category_groups[g][j];
            item.label_length = static_cast<int32_t>(std::strlen(item.label));
            if (item.label_length > max_label_length) max_label_length = item.label_length;
        }
    }
    return 1;
}

int read_kept_line(char* buffer, int n) {
    read_field_line(buffer, n);
    int keep = field_columns < 80 ? field_columns : 80;
    if (keep < 0) keep = 0;
    int length = static_cast<int>(std::strlen(buffer));
    if (length > keep) length = keep;
    // A kept line is mostly trailing blanks: they go eight at a time, then
    // one at a time.
    constexpr uint64_t EIGHT_BLANKS = 0x2020202020202020ULL;
    uint64_t word = 0;
    while (length >= 8 && (std::memcpy(&word, buffer + length - 8, 8), word == EIGHT_BLANKS)) length -= 8;
    while (length > 0 && buffer[length - 1] == ' ') --length;
    buffer[length] = '\0';
    return length;
}

namespace {

bool is_drink_marker(char c) { return c == '#' || c == '/' || c == '=' || c == '+' || c == '-'; }

// Column (from 1, the control column) of the first character of a number
// line's text that is not a blank: where the number is, or would be.
int32_t number_column(const char* line) {
    int32_t column = 2;
    while (line[column - 1] == ' ') ++column;
    return line[column - 1] == 0 ? 2 : column;
}

}  // namespace

int check_drink(int k, int line, DrinkRecord& d, CatalogueFault* faults, int room) {
    int found = 0;
    // Adds a fault; false once `room` faults are held, which ends the check.
    auto fault = [&](int kind, int32_t at_line, int32_t column, int32_t group, const char* word,
                     const char* format, auto... args) {
        if (found >= room) return false;
        CatalogueFault& f = faults[found++];
        f = CatalogueFault{};
        f.kind = kind;
        f.line = at_line;
        f.column = column;
        f.id = d.id;
        f.group = group;
        std::snprintf(f.word, sizeof f.word, "%s", word);
        std::snprintf(f.message, sizeof f.message, format, args...);
        return found < room;
    };

    read_field_line(line_buffer, line);
    d.line = line;
    d.id = decimal_value(line_buffer + 1);
    d.flags = FLAG_CATEGORIES;
    if (d.id != k && !fault(FAULT_DRINK_NUMBER, line, number_column(line_buffer), 0, "", "Invalid drink number (%d)!", d.id))
        return found;

    // The kept name line, control character included, names the drink in
    // every message below.  A drink line of another kind in its place means
    // the name line is missing, and the lines after it are not the drink's.
    read_kept_line(name_buffer, line + 1);
    if (name_buffer[0] != '/') {
        if (!fault(FAULT_NAME_LINE, line + 1, 1, 0, "", "Invalid name line (%s)! (id=%d)", name_buffer, d.id) ||
            is_drink_marker(name_buffer[0]))
            return found;
    }

    read_field_line(line_buffer, line + 2);
    int32_t text_end = static_cast<int32_t>(std::strlen(line_buffer));
    while (text_end > 1 && line_buffer[text_end - 1] == ' ') --text_end;
    char* words[GROUP_COUNT] = {};
    int word_count = split_words(line_buffer + 1, words, GROUP_COUNT);
    bool words_readable = true;
    if (line_buffer[0] != '=' || word_count < GROUP_COUNT) {
        int32_t column = line_buffer[0] != '=' ? 1 : text_end + 1;
        if (!fault(FAULT_GROUP_LINE, line + 2, column, word_count, "", "Invalid group line (%s)! (id=%d)",
                   name_buffer, d.id))
            return found;
        if (line_buffer[0] != '=' && line_buffer[0] != ' ' && is_drink_marker(line_buffer[0])) return found;
        words_readable = word_count == GROUP_COUNT;
    }
    for (int g = 0; words_readable && g < GROUP_COUNT; ++g) {
        int32_t column = static_cast<int32_t>(words[g] - line_buffer) + 1;
        if (words[g][0] != group_letters[g]) {
            // The codes after a wrong letter cannot be told apart.
            fault(FAULT_GROUP_LETTER, line + 2, column, g, words[g], "Invalid group line (%s) (id=%d)", name_buffer,
                  d.id);
            if (found >= room) return found;
            break;
        }
        int item = decimal_value(words[g] + 1);
        if (item < 1 || item > group_item_counts[g]) {
            if (!fault(FAULT_GROUP_NUMBER, line + 2, column + 1, g, words[g], "Invalid group number (%s)! (id=%d)",
                       name_buffer, d.id))
                return found;
            continue;
        }
        d.category[g] = item;
    }

    read_field_line(line_buffer, line + 3);
    if (line_buffer[0] != '+' && line_buffer[0] != '-')
        fault(FAULT_EMPTY_DRINK, line + 3, 1, 0, "", "Empty drink (%s)! (id=%d)", name_buffer, d.id);
    return found;
}

int count_number_lines(int limit) {
    int count = 0;
    for (int n = find_line("#", 1, 0); n > 0; n = find_line("#", n + 1, 0))
        if (++count == limit) break;
    return count;
}

int load_catalogue() {
    std::free(drinks);
    drinks = nullptr;

    // Count the number lines up to the 300th: those after it are not part of
    // the catalogue, so the rest of the field is not searched.
    match_count = 0;
    drink_count = count_number_lines(MAX_DRINKS);

    if (drink_count > 0)
        drinks = static_cast<DrinkRecord*>(std::calloc(static_cast<size_t>(drink_count),
                                                       sizeof(DrinkRecord)));
    if (drink_count == 0 || drinks == nullptr) {
        show_error("Not enough alcohol!");
        return load_failed();
    }

    // The first fault ends the load.
    int line = 0;
    for (int k = 1; k <= drink_count; ++k) {
        line = find_line("#", line + 1, 0);
        CatalogueFault fault;
        if (check_drink(k, line, drinks[k - 1], &fault, 1) > 0) {
            error_line = fault.line;
            show_error("%s", fault.message);
            return load_failed();
        }
    }

    match_count = drink_count;
    build_search_texts();
    ++catalogue_version;
    return 1;
}

void catalogue_reset() {
    for (int g = 0; g < GROUP_COUNT; ++g)
        for (int j = 0; j <= group_item_counts[g]; ++j) {
            category_groups[g][j].selected = 0;
            category_groups[g][j].label_length = 0;
            category_groups[g][j].row_end = 0;
        }
    max_label_length = 0;
    forget_search_texts();
    ++catalogue_version;
    std::free(drinks);
    drinks = nullptr;
    drink_count = 0;
    match_count = 0;
    line_buffer[0] = '\0';
    name_buffer[0] = '\0';
}
