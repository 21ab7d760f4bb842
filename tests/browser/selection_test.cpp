// Selection and matching: cursor moves over the group area with their wraps,
// selecting items, taking over the current drink's items, the category rule
// and the recount's choice of the current drink.
#include <gtest/gtest.h>

#include <cstring>

#include "tests/browser/drink_fixture.h"

namespace {

// The group area drawn and the cursor on the first item of Size.
void enter_group_area() {
    draw_groups();
    focus = 0;
    toggle_focus();
}

void select_item(int group, int item) {
    CategoryItem& it = category_groups[group][item];
    if (!it.selected) {
        it.selected = 1;
        ++category_groups[group][0].selected;
    }
}

struct Move {
    const char* what;
    int group_downs;            // group_down presses from Size
    std::vector<void (*)()> moves;
    int row, column, item, row_in;
    int group = -1;             // -1: the group reached by the downs
};

TEST(Cursor, MovesAndWrapsOverTheGroupArea) {
    test_host_start({});
    compute_label_lengths();
    const Move cases[] = {
        {"Size first", 0, {}, 5, 13, 1, 0},
        {"Right on Size", 0, {cursor_right, cursor_right}, 5, 34, 3, 0},
        {"Right on long drink wraps", 0, {cursor_end, cursor_right}, 5, 13, 1, 0},
        {"End of Dryness is spicy", 1, {cursor_end}, 7, 13, 7, 1},
        {"Right on spicy", 1, {cursor_end, cursor_right}, 6, 13, 1, 0},
        {"Left on dry", 1, {cursor_left}, 7, 13, 7, 1},
        {"Left on spicy", 1, {cursor_end, cursor_left}, 6, 69, 6, 0},
        {"Warmth", 2, {}, 8, 13, 1, 0},
        {"Left on sling", 3, {cursor_left}, 12, 57, 21, 3},
        {"Left on egg-nog", 3, {cursor_right, cursor_right, cursor_right, cursor_right, cursor_right,
                               cursor_right, cursor_right, cursor_left},
         9, 67, 7, 0},
        {"Right on flip", 3, {cursor_end, cursor_home, cursor_right, cursor_right, cursor_right,
                             cursor_right, cursor_right, cursor_right, cursor_right},
         10, 13, 8, 1},
        {"Left within a row", 3, {cursor_end, cursor_left}, 12, 49, 20, 3},
        {"Home from the last row", 3, {cursor_end, cursor_home}, 9, 13, 1, 0},
        {"Down on Group does nothing", 3, {group_down}, 9, 13, 1, 0},
        {"Up from Group", 3, {cursor_end, group_up}, 8, 13, 1, 0, 2},
        {"Up from Warmth", 2, {group_up}, 6, 13, 1, 0, 1},
        {"Down from spicy", 1, {cursor_end, group_down}, 8, 13, 1, 0, 2},
    };
    for (const Move& m : cases) {
        SCOPED_TRACE(m.what);
        enter_group_area();
        for (int k = 0; k < m.group_downs; ++k) group_down();
        for (auto move : m.moves) move();
        EXPECT_EQ(browser_row, m.row);
        EXPECT_EQ(browser_column, m.column);
        EXPECT_EQ(cursor_item, m.item);
        EXPECT_EQ(row_in_group, m.row_in);
        EXPECT_EQ(cursor_group, m.group < 0 ? m.group_downs : m.group);
    }
}

TEST(Cursor, FocusMovesBetweenFindFieldAndGroups) {
    test_host_start({});
    compute_label_lengths();
    draw_groups();
    reset_find_field();
    type_search_char('a');
    type_search_char('b');
    number_mode = 1;
    focus = 0;
    toggle_focus();
    EXPECT_EQ(focus, 1);
    EXPECT_EQ(number_mode, 0);
    EXPECT_EQ(browser_row, 5);
    EXPECT_EQ(browser_column, 13);
    group_down();
    cursor_right();
    toggle_focus();
    EXPECT_EQ(focus, 0);
    EXPECT_EQ(browser_row, 3);
    EXPECT_EQ(browser_column, 15);  // just after the search text
    toggle_focus();
    EXPECT_EQ(cursor_group, 0);  // the group position is forgotten
    EXPECT_EQ(cursor_item, 1);
}

TEST(Toggle, SelectsDrawsAndMovesInTheLastDirection) {
    test_host_start({});
    compute_label_lengths();
    enter_group_area();
    toggle_item();  // shot
    EXPECT_EQ(category_groups[0][1].selected, 1);
    EXPECT_EQ(category_groups[0][0].selected, 1);
    EXPECT_EQ(screen_colour(5, 13), 64);
    EXPECT_EQ(screen_colour(5, 16), 64);
    EXPECT_EQ(cursor_item, 2);  // moved on to the right

    // Space on the last item after a Right move selects it and wraps.
    cursor_end();
    cursor_right();
    cursor_left();  // now on long drink, moving left
    toggle_item();
    EXPECT_EQ(category_groups[0][4].selected, 1);
    EXPECT_EQ(category_groups[0][0].selected, 2);
    EXPECT_EQ(cursor_item, 3);  // moved left

    cursor_end();  // last_move is 1 after the walk of cursor_end
    toggle_item();  // deselects long drink
    EXPECT_EQ(category_groups[0][4].selected, 0);
    EXPECT_EQ(category_groups[0][0].selected, 1);
    EXPECT_EQ(screen_colour(5, 45), 32);
    EXPECT_EQ(cursor_item, 1);  // wrapped to the first item
    EXPECT_EQ(browser_column, 13);

    toggle_item();  // deselects shot: the heading's count is back to 0
    EXPECT_EQ(category_groups[0][0].selected, 0);
}

// Twelve drinks; their items chosen so that selections pick known sets.
std::vector<DrinkLines> twelve() {
    std::vector<DrinkLines> list;
    for (int k = 1; k <= 12; ++k) {
        int size = 1 + (k - 1) % 4;
        int dryness = k % 2 ? 2 : 1;
        int group = k % 3 == 0 ? 4 : 2;
        list.push_back({k, "Drink " + std::to_string(k),
                        "A" + std::to_string(size) + " B" + std::to_string(dryness) + " C2 D" +
                            std::to_string(group) + " E1",
                        {"+gin"}});
    }
    return list;
}

std::vector<int> passing() {
    std::vector<int> ids;
    for (int d = 0; d < drink_count; ++d)
        if (categories_match(d)) ids.push_back(drinks[d].id);
    return ids;
}

TEST(Selection, ItemsOfAGroupAreAlternativesGroupsCombine) {
    start_catalogue(twelve());
    ASSERT_EQ(drink_count, 12);
    EXPECT_EQ(passing().size(), 12u);

    select_item(1, 2);  // Dryness sour: odd drinks
    select_item(3, 4);  // Group sour: every third drink
    EXPECT_EQ(passing(), (std::vector<int>{3, 9}));

    clear_all_groups();
    select_item(0, 1);  // shot
    select_item(0, 4);  // long drink
    EXPECT_EQ(passing(), (std::vector<int>{1, 4, 5, 8, 9, 12}));

    select_item(1, 1);  // and dry: even drinks
    EXPECT_EQ(passing(), (std::vector<int>{4, 8, 12}));
}

TEST(Selection, CurrentDrinkItemsAreTakenOver) {
    start_catalogue(twelve());
    enter_group_area();
    group_down();
    cursor_right();
    int row = browser_row, column = browser_column;

    current_drink = -1;
    select_current_drink(false);  // no current drink: nothing
    for (int g = 0; g < SELECTABLE_GROUPS; ++g) EXPECT_EQ(category_groups[g][0].selected, 0);

    select_item(0, 1);
    select_item(3, 21);
    current_drink = 2;  // drink 3: A3 B2 C2 D4
    select_current_drink(false);
    EXPECT_EQ(category_groups[0][0].selected, 2);
    EXPECT_EQ(category_groups[3][0].selected, 2);
    EXPECT_EQ(category_groups[0][3].selected, 1);

    number_mode = 1;
    select_current_drink(true);  // exactly the drink's four items
    EXPECT_EQ(number_mode, 0);
    int expected[SELECTABLE_GROUPS] = {3, 2, 2, 4};
    for (int g = 0; g < SELECTABLE_GROUPS; ++g) {
        EXPECT_EQ(category_groups[g][0].selected, 1) << g;
        for (int j = 1; j <= group_item_counts[g]; ++j)
            EXPECT_EQ(category_groups[g][j].selected, j == expected[g] ? 1 : 0) << g << " " << j;
    }
    EXPECT_EQ(category_groups[4][1].selected, 0);  // Prepare is never selected
    EXPECT_EQ(screen_colour(5, 34), 64);           // low ball drawn selected
    EXPECT_EQ(screen_colour(5, 13), 32);           // shot no longer
    EXPECT_EQ(browser_row, row);                   // the cursor stayed
    EXPECT_EQ(browser_column, column);
}

TEST(Selection, ClearGroupSendsTheCursorToItsFirstItem) {
    start_catalogue(twelve());
    enter_group_area();
    group_down();
    select_item(0, 2);
    select_item(1, 7);
    select_item(1, 1);
    cursor_end();  // spicy, second row of Dryness
    clear_group();
    EXPECT_EQ(category_groups[1][0].selected, 0);
    EXPECT_EQ(category_groups[1][7].selected, 0);
    EXPECT_EQ(category_groups[0][2].selected, 1);  // other groups keep theirs
    EXPECT_EQ(browser_row, 6);
    EXPECT_EQ(browser_column, 13);
    EXPECT_EQ(cursor_item, 1);
    EXPECT_EQ(screen_colour(7, 13), 32);
}

struct RecountCase {
    int current, step, expected;
};

TEST(Recount, VisitsEveryDrinkFromTheNeighbourInTheBrowseDirection) {
    // Matches at indexes 2, 5, 9 and 11: the drinks named with "x".
    std::vector<DrinkLines> list = twelve();
    for (int i : {2, 5, 9, 11}) list[i].name = "x marks " + list[i].name;
    start_catalogue(list);
    std::strcpy(search_text, "x");
    search_length = 1;
    search_scope = 1;
    const RecountCase cases[] = {
        {-1, 1, 2},  {11, 1, 2}, {2, 1, 5}, {5, 1, 9}, {9, 1, 11}, {0, 1, 2},
        {2, 2, 11},  {9, 2, 5},  {-1, 2, 11}, {11, 2, 9}, {3, 2, 2},
    };
    for (const RecountCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.current) + " step " + std::to_string(c.step));
        current_drink = c.current;
        browse_step = c.step;
        recount();
        EXPECT_EQ(current_drink, c.expected);
        EXPECT_EQ(match_count, 4);
    }
    EXPECT_EQ(drinks[2].flags, FLAG_CATEGORIES | FLAG_NAME);
    EXPECT_EQ(drinks[3].flags, FLAG_CATEGORIES);
    EXPECT_EQ(screen_colour(2, 1), 51);  // the frame is back in its colour

    // The only match comes back to itself.
    select_item(3, 4);  // Group sour: indexes 2, 5, 8, 11; with "x": 2, 5, 11
    select_item(0, 3);  // low ball: 2, 6, 10 -> only 2 left
    current_drink = 2;
    browse_step = 1;
    recount();
    EXPECT_EQ(current_drink, 2);
    EXPECT_EQ(match_count, 1);
    EXPECT_EQ(drinks[5].flags, 0);  // failed the categories: no flag at all

    search_length = 0;
    search_text[0] = '\0';
    select_item(0, 1);  // shot or low ball, and Group sour: indexes 2 and 8
    current_drink = -1;
    recount();
    EXPECT_EQ(match_count, 2);  // no search: the categories alone decide
    EXPECT_EQ(current_drink, 2);

    clear_all_groups();
    std::strcpy(search_text, "nothing");
    search_length = 7;
    search_scope = 0;
    current_drink = 4;
    recount();
    EXPECT_EQ(current_drink, -1);
    EXPECT_EQ(match_count, 0);
}

TEST(Recount, NumberModeIgnoresTheCategories) {
    start_catalogue(twelve());
    select_item(0, 2);  // short drink: would leave indexes 1, 5, 9
    number_mode = 1;
    std::strcpy(search_text, "#1");
    search_length = 2;
    search_scope = 5;
    current_drink = -1;
    browse_step = 1;
    recount();
    EXPECT_EQ(match_count, 4);  // 1, 10, 11, 12
    EXPECT_EQ(current_drink, 0);
    EXPECT_EQ(drinks[9].flags, FLAG_NUMBER);
    EXPECT_EQ(drinks[1].flags, 0);
}

TEST(Recount, NoSearchAndNoSelectionMatchesAll) {
    start_catalogue(twelve());
    current_drink = -1;
    browse_step = 1;
    recount();
    EXPECT_EQ(match_count, drink_count);
    EXPECT_EQ(current_drink, 0);
}

}  // namespace

namespace {

// The recount's result worked out afresh from the per-drink tests: the
// match count and the first match after `current` in the browse direction.
std::pair<int, int> fresh_recount_of(int current, int step) {
    std::vector<bool> match(static_cast<size_t>(drink_count), false);
    int count = 0;
    for (int d = 0; d < drink_count; ++d) {
        match[size_t(d)] = number_mode == 1 ? number_matches(d) == 1
                                            : categories_match(d) && (name_matches(d) || booze_decoration_matches(d));
        count += match[size_t(d)];
    }
    for (int n = 0, c = current; n < drink_count; ++n) {
        c = step == 2 ? (c <= 0 ? drink_count - 1 : c - 1) : (c >= drink_count - 1 ? 0 : c + 1);
        if (match[size_t(c)]) return {count, c};
    }
    return {count, -1};
}

// PgDn and PgUp reuse the last recount's matches; every change of the
// search (its text, even at the same length, its scope, number mode), of
// the selection or of the catalogue makes the next recount count afresh.
TEST(Recount, ReusesTheMatchesOnlyWhileNothingChanged) {
    std::vector<DrinkLines> list = twelve();
    for (int i : {2, 5, 9}) list[i].name = "x marks " + list[i].name;
    list[7].lines = {"+gin", "-a twist of yuzu"};
    start_catalogue(list);
    auto set_search = [](const char* text, int scope) {
        std::strcpy(search_text, text);
        search_length = int32_t(std::strlen(text));
        search_scope = scope;
    };
    set_search("x", 1);
    const struct {
        const char* what;
        void (*change)();
    } steps[] = {
        {"first count", [] {}},
        {"PgDn", [] {}},
        {"PgUp", [] { browse_step = 2; }},
        {"another text of the same length", [] { search_text[0] = 'y'; }},
        {"another scope", [] { search_scope = 4; }},
        {"an item selected", [] { select_item(1, 2); }},  // Dryness sour: odd drinks, not the yuzu's
        {"the item deselected", [] {
             category_groups[1][2].selected = 0;
             --category_groups[1][0].selected;
         }},
        {"number mode", [] {
             std::strcpy(search_text, "#1");
             search_length = 2;
             search_scope = 5;
             number_mode = 1;
         }},
        {"number mode off", [] {
             number_mode = 0;
             std::strcpy(search_text, "x");
             search_length = 1;
             search_scope = 1;
         }},
        {"the catalogue loaded again with a name changed", [] {
             std::memcpy(edit_field + int64_t(drinks[0].line) * line_length + 1, "x", 1);
             load_catalogue();
         }},
    };
    int current = -1;
    for (const auto& s : steps) {
        SCOPED_TRACE(s.what);
        browse_step = 1;
        s.change();
        std::pair<int, int> expected = fresh_recount_of(current, browse_step);
        current_drink = current;
        recount();
        EXPECT_EQ(match_count, expected.first);
        EXPECT_EQ(current_drink, expected.second);
        current = current_drink;
    }
}

}  // namespace
