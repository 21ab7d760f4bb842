// The header line: the cells and colour codes of every field, the clock
// text, and what a message on the bottom row does.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "tests/support/test_host.h"

namespace {

// Marks every cell of a row so that untouched cells can be told apart.
void mark_row(int row) {
    // Rows count from 1 and take 160 bytes, two for each of 80 cells, so row 2 starts at offset
    // 160. The character goes first, its colour byte second.
    uint8_t* v = platform_video() + (row - 1) * 160;
    for (int c = 0; c < 80; ++c) {
        v[c * 2] = '#';
        v[c * 2 + 1] = 0x99;
    }
}

// The expected texts below are worked out from these values; changing one here changes the
// numbers, title or name that the drawing tests look for.
TestHostOptions example_host() {
    TestHostOptions o;
    o.left_column = 1;
    o.cursor_column = 5;
    o.system_title = "ABC";
    o.header_name = "WXYZ";
    o.field_rows = 1000;
    o.field_columns = 100;
    return o;
}

// Both ends are included and columns count from 1, so a call with 10 and 14 checks five cells.
void expect_colour(int row, int first, int last, int colour) {
    for (int c = first; c <= last; ++c) EXPECT_EQ(screen_colour(row, c), colour) << "column " << c;
}

TEST(ShowHeader, DrawsTheExampleRowFieldByField) {
    test_host_start(example_host());
    mark_row(1);
    show_header("");

    // The first number fits left_column + cursor_column - 1, here 1 + 5 - 1 = 5, right-aligned in
    // six cells. Columns 7 to 9 hold left_column itself.
    EXPECT_EQ(screen_text(1, 1, 6), "     5");
    expect_colour(1, 1, 6, 52);
    EXPECT_EQ(screen_text(1, 7, 3), "  1");
    expect_colour(1, 7, 9, 41);
    EXPECT_EQ(screen_text(1, 10, 5), " ABC ");
    expect_colour(1, 10, 14, 55);
    // A short title leaves columns 15 to 19 as they were; column 80 is never written.
    EXPECT_EQ(screen_text(1, 15, 5), "#####");
    expect_colour(1, 15, 19, 0x99);
    // The 60 cells are two blanks, 24 of clock text and one blank, then the name right-aligned in
    // columns 47 to 66, then 13 cells for field_rows and field_columns.
    EXPECT_EQ(screen_text(1, 20, 60), "  Wed Mar 03 09:05:07 1999 " + std::string(16, ' ') +
                                          "WXYZ   1000  100 ");
    expect_colour(1, 20, 79, 52);
    EXPECT_EQ(screen_text(1, 80, 1), "#");
    EXPECT_EQ(screen_colour(1, 80), 0x99);
}

// Numbers that are too long keep their leading digits: 123456 shows as 1234 after two blanks, and
// as 123 in the three cells from column 7. The name keeps its first 20 letters.
TEST(ShowHeader, CutsLongNumbersNamesAndTitles) {
    TestHostOptions o = example_host();
    o.left_column = 123456;
    o.cursor_column = 1;
    o.header_name = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    o.system_title = std::string(200, 'T');
    test_host_start(o);
    // From column 10 only 71 cells are left in row 1, so an uncut title of 200 characters would
    // run over these marks.
    mark_row(2);
    show_header("");
    EXPECT_EQ(screen_text(1, 1, 6), "  1234");
    EXPECT_EQ(screen_text(1, 7, 3), "123");
    EXPECT_EQ(screen_text(1, 10, 10), " TTTTTTTTT");
    EXPECT_EQ(screen_text(1, 47, 20), "ABCDEFGHIJKLMNOPQRST");
    // The title ends at the row's end: row 2 is not touched.
    EXPECT_EQ(screen_row(2), std::string(80, '#'));
}

// The number -2000000000 takes 11 cells, columns 67 to 77, where 1000 needed only four digits.
// That leaves columns 78 to 80 for the first three digits of 2000000000, and the rest must not
// spill into row 2.
TEST(ShowHeader, KeepsNumbersThatOverflowTheirWidthsWithinTheRow) {
    TestHostOptions o = example_host();
    test_host_start(o);
    field_rows = -2000000000;
    field_columns = 2000000000;
    mark_row(2);
    show_header("");
    EXPECT_EQ(screen_text(1, 20, 61), "  Wed Mar 03 09:05:07 1999 " + std::string(16, ' ') +
                                          "WXYZ-2000000000200");
    EXPECT_EQ(screen_row(2), std::string(80, '#'));
}

// The clock rounds to the nearest second: 499 ms stays at 07, 500 ms gives 08. The carry runs
// through the whole date, so half a second after 23:59:59 on 31 December 1999 reads as Saturday 1
// January 2000.
TEST(DateTimeText, DayTimeAndRounding) {
    struct Case {
        int year, month, day, hour, minute, second, ms;
        const char* text;
    } cases[] = {
        {1999, 3, 3, 9, 5, 7, 0, "Wed Mar 03 09:05:07 1999"},
        {1999, 3, 1, 0, 0, 0, 0, "Mon Mar 01 00:00:00 1999"},
        {1999, 3, 9, 23, 59, 58, 0, "Tue Mar 09 23:59:58 1999"},
        {1999, 3, 10, 12, 0, 0, 0, "Wed Mar 10 12:00:00 1999"},
        {1999, 3, 3, 9, 5, 7, 600, "Wed Mar 03 09:05:08 1999"},
        {1999, 3, 3, 9, 5, 7, 499, "Wed Mar 03 09:05:07 1999"},
        {1999, 3, 3, 9, 5, 7, 500, "Wed Mar 03 09:05:08 1999"},
        {1999, 12, 31, 23, 59, 59, 500, "Sat Jan 01 00:00:00 2000"},
        {2024, 2, 29, 7, 8, 9, 0, "Thu Feb 29 07:08:09 2024"},
    };
    test_host_start({});
    for (const Case& c : cases) {
        scripted_set_local_time(c.year, c.month, c.day, c.hour, c.minute, c.second, c.ms);
        char buffer[32];
        // Filling with x makes a missing end NUL show up as extra characters in the comparison.
        std::memset(buffer, 'x', sizeof buffer);
        date_time_text(buffer);
        EXPECT_STREQ(buffer, c.text);
    }
    // Every day from 1 to 9 shows a leading zero.
    for (int day = 1; day <= 9; ++day) {
        scripted_set_local_time(2001, 5, day, 10, 0, 0);
        // The text is 24 characters, so 25 bytes is the exact size with its NUL. The day stands at
        // offset 8, after a weekday and a month of three letters and a blank each.
        char buffer[25];
        date_time_text(buffer);
        EXPECT_EQ(std::string(buffer + 8, 2), "0" + std::to_string(day));
    }
}

TEST(ShowHeader, EmptyMessageLeavesTheBottomRowAndTheAlarmAlone) {
    TestHostOptions o;
    o.system_parameters = "alarm=00:00:00\n";
    test_host_start(o);
    mark_row(25);
    set_cursor(7, 9);
    // The value 77 is there to be replaced: even with no message the call ends with message_colour
    // at 32.
    message_colour = 77;
    show_header("");
    EXPECT_EQ(screen_row(25), std::string(80, '#'));
    EXPECT_EQ(alarm_given, 0);
    EXPECT_EQ(scripted_read_calls(), 0);
    EXPECT_EQ(message_colour, 32);
    int row = 0, column = 0;
    get_cursor(&row, &column);
    EXPECT_EQ(row, 7);
    EXPECT_EQ(column, 9);
}

TEST(ShowHeader, MessageGoesToTheBottomRowInColour55AndTheCursorComesBack) {
    test_host_start({});
    set_cursor(7, 9);
    set_cursor_shape(32, 32);  // hidden before the call
    show_header("Hello");
    EXPECT_EQ(screen_text(25, 1, 5), "Hello");
    expect_colour(25, 1, 5, 55);
    EXPECT_EQ(message_colour, 32);
    int row = 0, column = 0;
    get_cursor(&row, &column);
    EXPECT_EQ(row, 7);
    EXPECT_EQ(column, 9);
    EXPECT_EQ(scripted_cursor_start(), 6);
    EXPECT_EQ(scripted_cursor_end(), 7);
}

// With the display off row 1 keeps its marks, yet the closing steps still run: the colour goes
// from 99 to 32, the cursor shape is set and the position stays at 4, 4.
TEST(ShowHeader, DisplayOffStillRestoresCursorShapeAndColour) {
    TestHostOptions o;
    o.display_off = 1;
    test_host_start(o);
    mark_row(1);
    set_cursor(4, 4);
    set_cursor_shape(32, 32);
    message_colour = 99;
    show_header("note");
    EXPECT_EQ(screen_row(1), std::string(80, '#'));
    EXPECT_EQ(message_colour, 32);
    EXPECT_EQ(scripted_cursor_start(), 6);
    int row = 0, column = 0;
    get_cursor(&row, &column);
    EXPECT_EQ(row, 4);
    EXPECT_EQ(column, 4);
}

}  // namespace
