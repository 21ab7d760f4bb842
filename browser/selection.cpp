// Selection and matching: the cursor over the items of the group area, the
// selection of items, the category test and the recount that sets every
// drink's match flags, the match count and the drink to show.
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
    int first = -1;
    match_count = 0;
    draw_frame(49);  // the frame shows another colour while the count runs
    for (int n = 0; n < drink_count; ++n) {
        if (browse_step == 2)
            current_drink = current_drink <= 0 ? drink_count - 1 : current_drink - 1;
        else
            current_drink = current_drink >= drink_count - 1 ? 0 : current_drink + 1;
        // A current drink that was left outside the table comes back into it.
        if (current_drink < 0) current_drink = 0;
        if (current_drink >= drink_count) current_drink = drink_count - 1;

        DrinkRecord& d = drinks[current_drink];
        uint8_t flags = 0;
        if (number_mode == 1) {
            if (number_matches(current_drink)) flags |= FLAG_NUMBER;
        } else if (categories_match(current_drink)) {
            flags |= FLAG_CATEGORIES;
            if (name_matches(current_drink)) flags |= FLAG_NAME;
            if (booze_decoration_matches(current_drink)) flags |= FLAG_BOOZE_DECORATION;
        }
        d.flags = flags;
        if (is_match(flags)) {
            ++match_count;
            if (first == -1) first = current_drink;
        }
    }
    draw_frame(51);
    current_drink = first;
}

void selection_reset() {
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
