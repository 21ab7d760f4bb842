// Selection and matching: the cursor over the items of the group area, the
// selection of items, the category test and the recount that sets every
// drink's match flags, the match count and the drink to show.
#include <cstring>

#include "browser/browser.h"

namespace {

constexpr int GROUP_AREA_ROW = 5;
constexpr int ITEM_COLUMN = 13;

CategoryItem* cursor_group_items() { return category_groups[cursor_group]; }
int cursor_group_count() { return group_item_counts[cursor_group]; }

// The cursor goes to the first item of its group (the group's first row).
void to_group_start() {
    browser_row -= row_in_group;
    row_in_group = 0;
    cursor_item = 1;
    browser_column = ITEM_COLUMN;
    last_move = 1;
}

// Deselects the heading's count and every item of group g.
void clear_selection(int g) {
    for (int j = 0; j <= group_item_counts[g]; ++j) category_groups[g][j].selected = 0;
}

// Whether drink d is a match after its flags were set.
bool is_match(uint8_t flags) {
    if (number_mode == 1) return (flags & FLAG_NUMBER) != 0;
    return (flags & (FLAG_NAME | FLAG_BOOZE_DECORATION)) != 0;
}

// The drink after c in the browse direction, wrapping around the table; a
// drink left outside the table comes back into it.
int next_in_browse_direction(int c) {
    if (browse_step == 2) c = c <= 0 ? drink_count - 1 : c - 1;
    else c = c >= drink_count - 1 ? 0 : c + 1;
    if (c < 0) c = 0;
    if (c >= drink_count) c = drink_count - 1;
    return c;
}

// Items A1 to D21 with their headings.
constexpr int SELECTION_CELLS = 4 + 1 + 7 + 1 + 4 + 1 + 21 + 1;

// What the last recount's flags and count were made of.  PgDn and PgUp
// change none of it, so their recount only steps to the next match.
struct RecountInputs {
    bool valid = false;
    uint32_t catalogue = 0;
    char search[MAX_SEARCH_LENGTH + 1];
    int32_t search_length = 0;
    int32_t search_scope = 0;
    int32_t number_mode = 0;
    uint8_t selected[SELECTION_CELLS];
    int32_t match_count = 0;
};
RecountInputs last_recount;

void take_inputs(RecountInputs& in) {
    in.catalogue = catalogue_version;
    size_t n = search_length > 0 ? static_cast<size_t>(search_length) : 0;
    std::memcpy(in.search, search_text, n);
    in.search_length = search_length;
    in.search_scope = search_scope;
    in.number_mode = number_mode;
    int k = 0;
    for (int g = 0; g < SELECTABLE_GROUPS; ++g)
        for (int j = 0; j <= group_item_counts[g]; ++j) in.selected[k++] = category_groups[g][j].selected != 0;
}

bool same_inputs(const RecountInputs& a, const RecountInputs& b) {
    return a.catalogue == b.catalogue && a.search_length == b.search_length && a.search_scope == b.search_scope &&
           a.number_mode == b.number_mode &&
           std::memcmp(a.search, b.search, a.search_length > 0 ? static_cast<size_t>(a.search_length) : 0) == 0 &&
           std::memcmp(a.selected, b.selected, sizeof a.selected) == 0;
}

// The selected items of each group A to D as bits (bit j: item j), and
// whether the group's heading counts a selection: categories_match for
// every drink without walking the tables again.
struct SelectionBits {
    uint32_t items[SELECTABLE_GROUPS];
    bool narrows[SELECTABLE_GROUPS];
    SelectionBits() {
        for (int g = 0; g < SELECTABLE_GROUPS; ++g) {
            items[g] = 0;
            narrows[g] = category_groups[g][0].selected != 0;
            for (int j = 1; j <= group_item_counts[g]; ++j)
                if (category_groups[g][j].selected) items[g] |= uint32_t(1) << j;
        }
    }
    bool pass(const DrinkRecord& d) const {
        for (int g = 0; g < SELECTABLE_GROUPS; ++g) {
            uint32_t item = static_cast<uint32_t>(d.category[g]);
            if (narrows[g] && (item > 31 || !((items[g] >> item) & 1))) return false;
        }
        return true;
    }
};

// Sets every drink's flags by the match rule; the number of matches.
int set_match_flags() {
    int matches = 0;
    const SelectionBits selection;
    for (int d = 0; d < drink_count; ++d) {
        uint8_t flags = 0;
        if (number_mode == 1) {
            if (number_matches(d)) flags |= FLAG_NUMBER;
        } else if (selection.pass(drinks[d])) {
            flags |= FLAG_CATEGORIES;
            if (name_matches(d)) flags |= FLAG_NAME;
            if (booze_decoration_matches(d)) flags |= FLAG_BOOZE_DECORATION;
        }
        drinks[d].flags = flags;
        if (is_match(flags)) ++matches;
    }
    return matches;
}

}  // namespace

int32_t cursor_group = 0;
int32_t cursor_item = 1;
int32_t row_in_group = 0;
int32_t browser_row = 3;
int32_t browser_column = ITEM_COLUMN;
int32_t last_move = 1;
int32_t focus = 0;
int32_t browse_step = 1;
int32_t current_drink = -1;

void toggle_focus() {
    if (focus == 0) {
        focus = 1;
        number_mode = 0;
        browser_row = GROUP_AREA_ROW;
        browser_column = ITEM_COLUMN;
        cursor_group = 0;
        cursor_item = 1;
        row_in_group = 0;
        last_move = 1;
    } else {
        focus = 0;
        browser_row = 3;
        browser_column = ITEM_COLUMN + search_length;
    }
}

void cursor_right() {
    if (cursor_item >= cursor_group_count()) {
        cursor_home();
        return;
    }
    last_move = 1;
    const CategoryItem& item = cursor_group_items()[cursor_item];
    if (item.row_end == 1) {
        browser_column = ITEM_COLUMN;
        ++browser_row;
        ++row_in_group;
    } else {
        browser_column += item.label_length + 3;
    }
    ++cursor_item;
}

void cursor_left() {
    CategoryItem* items = cursor_group_items();
    if (cursor_item <= 1) {
        cursor_end();
    } else {
        int p = cursor_item - 1;
        if (browser_column - items[p].label_length - 1 >= ITEM_COLUMN) {
            browser_column -= items[p].label_length + 3;
            cursor_item = p;
        } else {
            // p ends the row above: find that row's first item, then walk
            // right along the row to p.
            browser_column = ITEM_COLUMN;
            --browser_row;
            --row_in_group;
            int first = p;
            while (first > 1 && items[first - 1].row_end != 1) --first;
            int j = first;
            while (j < p && items[j].row_end != 1) {
                browser_column += items[j].label_length + 3;
                ++j;
            }
            cursor_item = j;
        }
    }
    last_move = 2;
}

void cursor_home() { to_group_start(); }

void cursor_end() {
    cursor_home();
    while (cursor_item < cursor_group_count()) cursor_right();
}

void group_down() {
    if (cursor_group >= SELECTABLE_GROUPS - 1) return;
    browser_row = browser_row - row_in_group + category_groups[cursor_group][0].row_end;
    cursor_item = 1;
    row_in_group = 0;
    browser_column = ITEM_COLUMN;
    last_move = 1;
    ++cursor_group;
}

void group_up() {
    if (cursor_group <= 0) return;
    browser_row = browser_row - row_in_group - category_groups[cursor_group - 1][0].row_end;
    cursor_item = 1;
    row_in_group = 0;
    browser_column = ITEM_COLUMN;
    last_move = 1;
    --cursor_group;
}

void toggle_item() {
    CategoryItem* items = cursor_group_items();
    CategoryItem& item = items[cursor_item];
    int colour;
    if (item.selected) {
        item.selected = 0;
        --items[0].selected;
        colour = 32;
    } else {
        item.selected = 1;
        ++items[0].selected;
        colour = 64;
    }
    write_cells(item.label, item.label_length, colour, browser_row, browser_column);
    if (last_move == 1) cursor_right();
    else if (last_move == 2) cursor_left();
}

void select_current_drink(bool replace) {
    if (current_drink < 0 || current_drink >= drink_count) return;
    int row = browser_row;
    int row_in = row_in_group;
    int column = browser_column;
    if (replace) clear_all_groups();
    const DrinkRecord& d = drinks[current_drink];
    for (int g = 0; g < SELECTABLE_GROUPS; ++g) {
        CategoryItem& item = category_groups[g][d.category[g]];
        if (!item.selected) {
            item.selected = 1;
            ++category_groups[g][0].selected;
        }
    }
    draw_groups();
    browser_row = row;
    row_in_group = row_in;
    browser_column = column;
}

void clear_group() {
    clear_selection(cursor_group);
    draw_groups();
    to_group_start();
}

void clear_all_groups() {
    for (int g = 0; g < SELECTABLE_GROUPS; ++g) clear_selection(g);
    draw_groups();
    last_move = 1;
    number_mode = 0;
}

int categories_match(int d) {
    for (int g = 0; g < SELECTABLE_GROUPS; ++g) {
        const CategoryItem* items = category_groups[g];
        if (items[0].selected != 0 && !items[drinks[d].category[g]].selected) return 0;
    }
    return 1;
}

void recount() {
    // Every drink's flags depend on nothing but the drink, the search and
    // the selection, so they are set in table order, and only when one of
    // those changed since the last recount; the new current drink is the
    // first match on the way round from the old one in the browse direction.
    RecountInputs now;
    take_inputs(now);
    if (!last_recount.valid || !same_inputs(now, last_recount)) {
        now.match_count = set_match_flags();
        now.valid = true;
        last_recount = now;
    }
    match_count = last_recount.match_count;
    int first = -1;
    int c = current_drink;
    for (int n = 0; n < drink_count && first == -1; ++n) {
        c = next_in_browse_direction(c);
        if (is_match(drinks[c].flags)) first = c;
    }
    draw_frame(51);
    current_drink = first;
}

void selection_reset() {
    last_recount.valid = false;
    cursor_group = 0;
    cursor_item = 1;
    row_in_group = 0;
    browser_row = 3;
    browser_column = ITEM_COLUMN;
    last_move = 1;
    focus = 0;
    browse_step = 1;
    current_drink = -1;
}
