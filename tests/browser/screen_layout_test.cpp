// The browser screen: title, frame, the group area's rows and wraps, and the
// drink panel with its status text and highlighted hits, checked on the
// cells and colour codes of the video memory.
#include <gtest/gtest.h>

#include <cstring>

#include "tests/browser/drink_fixture.h"

namespace {

std::string trimmed_row(int row) {
    std::string s = screen_row(row);
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

void expect_colours(int row, int from, int to, int colour) {
    for (int c = from; c <= to; ++c) EXPECT_EQ(screen_colour(row, c), colour) << row << "," << c;
}

void set_search(const std::string& text, int scope) {
    std::memcpy(search_text, text.c_str(), text.size() + 1);
    search_length = static_cast<int>(text.size());
    search_scope = scope;
}

TEST(Layout, TitleAndFrame) {
    test_host_start({});
    draw_title();
    EXPECT_EQ(screen_text(1, 46, 35), "      Zanto In bar system / zt -99 ");
    expect_colours(1, 46, 59, 47);
    expect_colours(1, 60, 80, 41);
    EXPECT_EQ(screen_colour(1, 45), 7);

    draw_frame(51);
    EXPECT_EQ(screen_row(2), "\xda" + std::string(78, '\xc4') + "\xbf");
    EXPECT_EQ(screen_row(14), "\xc3" + std::string(78, '\xc4') + "\xb4");
    for (int row : {3, 13, 15, 24}) {
        EXPECT_EQ(screen_text(row, 1, 1), "\xb3") << row;
        EXPECT_EQ(screen_text(row, 80, 1), "\xb3") << row;
        EXPECT_EQ(screen_colour(row, 1), 51);
    }
    // The bottom row leaves room for the status text and the short help.
    EXPECT_EQ(screen_row(25), "\xc0\xc4" + std::string(28, ' ') + std::string(30, '\xc4') +
                                  std::string(18, ' ') + "\xc4\xd9");
    EXPECT_EQ(screen_colour(25, 3), 7);
    EXPECT_EQ(screen_colour(25, 61), 7);
    expect_colours(25, 31, 60, 51);
    expect_colours(2, 1, 80, 51);

    draw_frame(49);  // the colour of the frame while a recount runs
    expect_colours(14, 1, 80, 49);
    EXPECT_EQ(screen_colour(20, 80), 49);
}

TEST(Layout, GroupAreaRowsWrapsAndColours) {
    test_host_start({});
    compute_label_lengths();
    category_groups[1][7].selected = 1;  // spicy
    category_groups[3][4].selected = 1;  // sour of Group
    draw_groups();

    const char* rows[] = {
        "  Size:     shot | short drink | low ball | long drink",
        "  Dryness:  dry | sour | medium dry | sweet & sour | medium sweet | sweet |",
        "            spicy",
        "  Warmth:   frozen | cold | warm | hot",
        "  Group:    sling | martini | manhattan | sour | fizz | collins | flip |",
        "            egg-nog | daisy | cobbler/fix | exotica | cooler | julep |",
        "            stinger | flaming | hot drinks | pick-me-up |",
        "            champagne cocktails | pousse-cafe | other | non-alcoholic",
    };
    for (int r = 0; r < 8; ++r) {
        EXPECT_EQ(trimmed_row(5 + r), rows[r]) << "row " << 5 + r;
        EXPECT_LE(trimmed_row(5 + r).size(), 76u);  // nothing passes column 76
    }
    EXPECT_EQ(screen_text(6, 74, 3), " | ");
    EXPECT_EQ(screen_text(12, 57, 13), "non-alcoholic");

    expect_colours(5, 3, 7, 49);      // heading
    expect_colours(5, 13, 16, 32);    // shot
    expect_colours(5, 17, 19, 49);    // separator
    expect_colours(7, 13, 17, 64);    // spicy, selected
    expect_colours(9, 43, 46, 64);    // sour of Group, selected
    expect_colours(6, 19, 22, 32);    // sour of Dryness is another item

    int heading_rows[] = {1, 2, 1, 4};
    for (int g = 0; g < SELECTABLE_GROUPS; ++g) {
        EXPECT_EQ(category_groups[g][0].row_end, heading_rows[g]) << g;
        for (int j = 1; j <= group_item_counts[g]; ++j) {
            bool ends = (g == 1 && j == 6) || (g == 3 && (j == 7 || j == 13 || j == 17));
            EXPECT_EQ(category_groups[g][j].row_end, ends ? 1 : 0) << g << " " << j;
        }
    }
    EXPECT_EQ(trimmed_row(13), "");  // Prepare is not in the group area
}

const std::vector<DrinkLines> two_drinks = {
    {1, "Mojito", "A3 B2 C2 D12 E1", {"+rum", "-mint"}},
    {2, "Sloe Gin Fizz", "A4 B2 C2 D5 E2", {"+Gin", "+sloe gin", "-ginger slice", "-lemon"}},
};

TEST(Panel, NoCurrentDrinkShowsCountsOnly) {
    start_catalogue(two_drinks);
    for (int row = 15; row <= 24; ++row) write_cells("XXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXX", 40, 7, row, 20);
    current_drink = -1;
    match_count = 0;
    draw_drink_panel();
    EXPECT_EQ(screen_text(25, 3, 28), " <#=    > <N=   2> <M=   0> ");
    expect_colours(25, 3, 30, 51);
    EXPECT_EQ(screen_text(25, 62, 16), " Short help: F1 ");
    expect_colours(25, 62, 77, 51);
    for (int row = 15; row <= 24; ++row) {
        EXPECT_EQ(screen_text(row, 2, 78), std::string(78, ' ')) << row;
        expect_colours(row, 2, 79, 32);
    }

    // A current drink that fails the test of the recount is not shown either.
    current_drink = 1;
    number_mode = 1;
    drinks[1].flags = FLAG_CATEGORIES | FLAG_NAME;
    draw_drink_panel();
    EXPECT_EQ(screen_text(25, 3, 28), " <#=    > <N=   2> <M=   0> ");
    EXPECT_EQ(trimmed_row(15), "");
}

TEST(Panel, CurrentDrinkWithHighlightedHits) {
    start_catalogue(two_drinks);
    category_groups[0][4].selected = 1;  // long drink
    category_groups[0][0].selected = 1;
    set_search("gin", 0);
    current_drink = -1;
    browse_step = 1;
    recount();
    ASSERT_EQ(current_drink, 1);
    draw_drink_panel();

    EXPECT_EQ(screen_text(25, 3, 28), " <#=   2> <N=   2> <M=   1> ");
    EXPECT_EQ(screen_text(15, 1, 26), "\xb3 Name:     Sloe Gin Fizz ");
    expect_colours(15, 3, 7, 49);
    expect_colours(15, 13, 17, 94);
    expect_colours(15, 18, 20, 64);  // the hit in the name
    expect_colours(15, 21, 25, 94);

    const char* groups[][2] = {{"Size:", "long drink"}, {"Dryness:", "sour"}, {"Warmth:", "cold"},
                               {"Group:", "fizz"},      {nullptr, nullptr},   {"Prepare:", "shake"}};
    for (int i = 0; i < 6; ++i) {
        int row = 16 + i;
        if (!groups[i][0]) {
            EXPECT_EQ(screen_text(row, 2, 78), std::string(78, ' ')) << row;
            continue;
        }
        EXPECT_EQ(screen_text(row, 3, 10), std::string(groups[i][0]) +
                                               std::string(10 - std::strlen(groups[i][0]), ' '));
        EXPECT_EQ(screen_text(row, 13, std::strlen(groups[i][1])), groups[i][1]);
        EXPECT_EQ(screen_colour(row, 3), 49);
        EXPECT_EQ(screen_colour(row, 13), i == 0 ? 64 : 32) << row;
    }

    // The booze and decoration column, every hit line highlighted.
    EXPECT_EQ(screen_text(16, 35, 3), "Gin");
    EXPECT_EQ(screen_text(17, 35, 8), "sloe gin");
    EXPECT_EQ(screen_text(18, 35, 12), "ginger slice");
    EXPECT_EQ(screen_text(19, 35, 5), "lemon");
    EXPECT_EQ(screen_text(20, 35, 10), std::string(10, ' '));
    expect_colours(16, 35, 37, 64);
    expect_colours(17, 35, 39, 51);
    expect_colours(17, 40, 42, 64);
    expect_colours(18, 35, 37, 64);
    expect_colours(18, 38, 46, 143);
    expect_colours(19, 35, 39, 143);

    // Booze scope: the name and the decorations are drawn without highlight.
    search_scope = 3;
    current_drink = -1;
    recount();
    ASSERT_EQ(current_drink, 1);
    draw_drink_panel();
    expect_colours(15, 13, 25, 94);
    expect_colours(16, 35, 37, 64);
    expect_colours(17, 40, 42, 64);
    expect_colours(18, 35, 46, 143);
}

TEST(Panel, HitsOnTheWrappedPartOfALongTextAreHighlighted) {
    // A booze line from column 35 wraps after 46 characters; hits that
    // start before the row's end, at it and past it all show in colour 64
    // wherever their cells land.
    struct Case {
        int at;  // the hit's position in the text
        int row, column;  // its first cell
    };
    const Case cases[] = {{44, 16, 79}, {45, 16, 80}, {46, 17, 1}, {60, 17, 15}};
    for (const Case& c : cases) {
        std::string booze = std::string(c.at, 'w') + "gin" + std::string(75 - c.at, 'w');
        start_catalogue({{1, "Punch", "A4 B5 C2 D11 E2", {"+" + booze}}});
        set_search("gin", 0);
        current_drink = -1;
        browse_step = 1;
        recount();
        ASSERT_EQ(current_drink, 0) << c.at;
        draw_drink_panel();
        for (int k = 0; k < 3; ++k) {
            int cell = (c.column - 1) + k;
            int row = c.row + cell / 80, column = cell % 80 + 1;
            EXPECT_EQ(screen_text(row, column, 1), std::string(1, "gin"[k])) << c.at << " " << k;
            EXPECT_EQ(screen_colour(row, column), 64) << c.at << " " << k;
        }
    }
}

DrinkLines many_lines(int count, const std::string& last = "") {
    DrinkLines d{1, "Punch", "A4 B5 C2 D11 E2", {}};
    for (int i = 1; i <= count; ++i) d.lines.push_back((i % 2 ? "+booze " : "-decoration ") + std::to_string(i));
    if (!last.empty()) d.lines.back() = last;
    return d;
}

TEST(Panel, BoozeLinesFillThePanelOrEndWithAMoreMark) {
    // A short screen gives the panel the empty row under the group area.
    struct Case {
        int window_rows, lines;
        int bar_row, first_row;   // the frame's middle bar, the drink's name
        int shown;                // booze and decoration lines shown
        const char* mark;         // on the row after them; "" for none
    } cases[] = {
        {23, 9, 14, 15, 9, ""},                   // 25 rows: rows 16 to 24
        {22, 9, 13, 14, 9, ""},                   // 24 rows: rows 15 to 23
        {20, 7, 13, 14, 7, ""},
        {20, 9, 13, 14, 6, "... 3 more lines"},   // 22 rows: seven rows for lines
        {20, 8, 13, 14, 6, "... 2 more lines"},
        {23, 10, 14, 15, 8, "... 2 more lines"},  // a long drink of the user's own
        {48, 12, 14, 15, 12, ""},
        {16, 9, 13, 14, 2, "... 7 more lines"},   // an 18-row screen
        {14, 1, 13, 14, 1, ""},                   // a single row for lines
        {14, 2, 13, 14, 0, "... 2 more lines"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("window_rows " + std::to_string(c.window_rows) + ", " + std::to_string(c.lines) + " lines");
        TestHostOptions o;
        o.lines = drink_lines({many_lines(c.lines)});
        o.window_rows = c.window_rows;
        start_catalogue(o);
        current_drink = 0;
        draw_frame(51);
        draw_drink_panel();
        const int bottom = c.window_rows + 2;
        EXPECT_EQ(screen_row(c.bar_row), "\xc3" + std::string(78, '\xc4') + "\xb4");
        EXPECT_EQ(screen_text(c.first_row, 3, 15), "Name:     Punch");
        EXPECT_EQ(screen_text(c.first_row + 1, 3, 5), "Size:");
        for (int i = 1; i <= c.shown; ++i)
            EXPECT_EQ(screen_text(c.first_row + i, 35, 8), i % 2 ? ("booze " + std::to_string(i) + "  ").substr(0, 8) : "decorati") << i;
        int after = c.first_row + c.shown + 1;
        if (*c.mark != 0) {
            EXPECT_EQ(screen_text(after, 35, static_cast<int>(std::strlen(c.mark)) + 1), c.mark + std::string(" "));
            EXPECT_EQ(screen_colour(after, 35), 49);
            EXPECT_EQ(after, bottom - 1);
        } else if (after < bottom) {
            EXPECT_EQ(screen_text(after, 35, 44), std::string(44, ' '));
        }
        EXPECT_EQ(trimmed_row(bottom), "\xc0\xc4 <#=   1> <N=   1> <M=   1> " + std::string(30, '\xc4') +
                                           "  Short help: F1  \xc4\xd9");
    }
}

TEST(Panel, LongLastLineIsCutAtTheRowsEnd) {
    start_catalogue({many_lines(9, "+" + std::string(70, 'w'))});
    current_drink = 0;
    draw_frame(51);
    draw_drink_panel();
    EXPECT_EQ(screen_text(24, 35, 46), std::string(46, 'w'));
    EXPECT_EQ(screen_text(25, 3, 28), " <#=   1> <N=   1> <M=   1> ");
    EXPECT_EQ(screen_text(25, 1, 2), "\xc0\xc4");
}

TEST(Panel, SmallScreenWritesNothingBelowItsLastRow) {
    TestHostOptions o;
    o.lines = drink_lines({many_lines(9)});
    o.window_rows = 16;  // an 18-row screen: the panel is rows 14 to 17
    TestHost& h = start_catalogue(o);
    const uint8_t* after = h.video + 18 * 160;
    std::vector<uint8_t> before(after, after + 12 * 160);
    current_drink = 0;
    draw_title();
    draw_frame(51);
    draw_groups();
    draw_drink_panel();
    EXPECT_EQ(std::vector<uint8_t>(after, after + 12 * 160), before);
    EXPECT_EQ(screen_text(18, 3, 28), " <#=   1> <N=   1> <M=   1> ");
    EXPECT_EQ(screen_text(18, 1, 1), "\xc0");
}

}  // namespace
