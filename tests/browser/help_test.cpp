// The help screen: its lines in the lower panel, the blinking note and its
// colour cycle, and the ten-minute wait.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "browser/browser.h"
#include "tests/support/test_host.h"

namespace {

void start(int window_rows = 23) {
    TestHostOptions o;
    o.lines = {"*"};
    o.window_rows = window_rows;
    test_host_start(o);
}

}  // namespace

TEST(Help, BlinkColourCycle) {
    start();
    const std::vector<int> colours = {51, 51, 49, 143, 49, 142, 143, 143, 49, 143, 54, 54, 143};
    for (size_t i = 0; i < colours.size(); ++i) {
        blink_press_any_key();
        EXPECT_EQ(screen_colour(25, 62), colours[i]) << "step " << i + 1;
        EXPECT_EQ(screen_colour(25, 77), colours[i]) << "step " << i + 1;
    }
    EXPECT_EQ(screen_text(25, 62, 16), " Press any key! ");
    EXPECT_EQ(blink_count, 13);
}

TEST(Help, LinesFillRowsFifteenToTwentyFour) {
    start();
    scripted_keys("k");
    show_help();
    for (int k = 0; k < 10; ++k) {
        std::string line = help_lines[k];
        EXPECT_EQ(screen_text(15 + k, 3, static_cast<int>(line.size())), line) << "line " << k + 1;
        // The rest of the panel row is blank, all of it in the help colour.
        EXPECT_EQ(screen_text(15 + k, 3 + static_cast<int>(line.size()), 77 - static_cast<int>(line.size())),
                  std::string(77 - line.size(), ' '));
        for (int column = 2; column <= 79; ++column) ASSERT_EQ(screen_colour(15 + k, column), 57);
    }
    const std::string pointer_line =
        "  \xda\xc4\xc4\xc4\xc4\xc4 # = id number of the current drink                   ";
    EXPECT_EQ(screen_text(21, 3, static_cast<int>(pointer_line.size())), pointer_line);
    // The pointers stand above #, N and M of the status text (columns 5, 14, 23).
    EXPECT_EQ(screen_text(24, 5, 1), "\xb3");
    EXPECT_EQ(screen_text(24, 14, 1), "\xb3");
    EXPECT_EQ(screen_text(24, 23, 1), "\xb3");
    EXPECT_EQ(screen_text(25, 62, 16), " Press any key! ");
    EXPECT_EQ(scripted_keys_left(), 0);  // the closing key was read
}

TEST(Help, FitsTheScreensHeight) {
    // The help starts where the drink panel does, and its pointers end on
    // the row above the status text, over its #, N and M (columns 5, 14 and
    // 23): on a tall screen the strokes run on; on a short one the empty
    // line goes first, then the last line.
    struct Case {
        int window_rows;
        int top;                 // the help's first row
        std::vector<int> lines;  // the help line on each row from there, from 0
    } cases[] = {
        {23, 15, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
        {22, 14, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
        {21, 14, {0, 1, 2, 3, 4, 6, 7, 8, 9}},
        {20, 14, {0, 1, 2, 3, 4, 6, 7, 8}},
        {48, 15, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9}},
        {18, 14, {0, 1, 2, 3, 4, 5}},  // below the smallest terminal: the first lines
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("window_rows " + std::to_string(c.window_rows));
        start(c.window_rows);
        scripted_keys("k");
        show_help();
        const int bottom = c.window_rows + 2;
        ASSERT_EQ(c.top + static_cast<int>(c.lines.size()), bottom);
        for (size_t k = 0; k < c.lines.size(); ++k) {
            std::string line = help_lines[c.lines[k]];
            int row = c.top + static_cast<int>(k);
            EXPECT_EQ(screen_text(row, 3, static_cast<int>(line.size())), line) << "row " << row;
            EXPECT_EQ(screen_text(row, 3 + static_cast<int>(line.size()), 77 - static_cast<int>(line.size())),
                      std::string(77 - line.size(), ' '));
            for (int column = 2; column <= 79; ++column) ASSERT_EQ(screen_colour(row, column), 57) << row;
        }
        if (c.lines.size() >= 8) {
            EXPECT_EQ(screen_text(bottom - 1, 5, 1), "\xb3");
            EXPECT_EQ(screen_text(bottom - 1, 14, 1), "\xb3");
            EXPECT_TRUE(screen_text(bottom - 1, 23, 1) == "\xb3" || screen_text(bottom - 1, 23, 1) == "\xda");
        }
        EXPECT_NE(screen_colour(c.top - 1, 2), 57);
        // The bottom row keeps the frame row's note, not a help line.
        EXPECT_EQ(screen_text(bottom, 62, 16), " Press any key! ");
        EXPECT_NE(screen_colour(bottom, 2), 57);
    }
}

TEST(Help, BlinksOnceASecondAndCarriesOnToTheNextHelp) {
    start();
    scripted_idle(3500);
    scripted_keys("k");
    show_help();
    // One blink at the start and one for each second that passed.
    EXPECT_EQ(blink_count, 4);
    scripted_keys("k");
    show_help();
    // The second help screen starts with the fifth colour of the cycle.
    EXPECT_EQ(blink_count, 5);
    EXPECT_EQ(screen_colour(25, 62), 49);
}

TEST(Help, BlinkingStopsAfterTenMinutesButTheHelpWaitsForItsKey) {
    start();
    int64_t started = scripted_now_ms();
    scripted_idle(700000);
    scripted_keys("k");
    show_help();
    EXPECT_GE(scripted_now_ms() - started, 700000);
    EXPECT_GE(blink_count, 599);
    EXPECT_LE(blink_count, 602);  // no blinking during the last 100 seconds
    EXPECT_EQ(scripted_keys_left(), 0);
    EXPECT_EQ(screen_text(15, 3, 20), std::string(help_lines[0]).substr(0, 20));
}
