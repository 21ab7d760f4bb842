// Screen cells, colours and cursor on the scripted video memory.
#include <gtest/gtest.h>

#include <cstring>

#include "tests/support/test_host.h"

namespace {

TestHost& fresh(int display = 0) {
    TestHostOptions o;
    o.lines = {" x"};
    o.display_off = display;
    return test_host_start(o);
}

// A row is 80 cells of two bytes, character and attribute, hence 160. The explicit length keeps
// NUL bytes in the copy, so a comparison covers the whole screen.
std::string video_copy() {
    return std::string(reinterpret_cast<const char*>(platform_video()), size_t(platform_video_rows()) * 160);
}

}  // namespace

TEST(WriteCells, CellsAndAttributes) {
    fresh();
    EXPECT_EQ(write_cells("Hello", 5, 94, 3, 10), 1);
    EXPECT_EQ(screen_text(3, 9, 7), " Hello ");
    EXPECT_EQ(screen_colour(3, 10), 94);
    EXPECT_EQ(screen_colour(3, 14), 94);
    EXPECT_EQ(screen_colour(3, 15), 0x07);

    // Only the low 8 bits of the colour count: 300 is entry 44.
    write_cells("A", 1, 300, 1, 1);
    // 300 - 256 = 44, and the colour table of this host maps 44 to itself.
    EXPECT_EQ(screen_colour(1, 1), 44);

    // Every byte is a cell, a NUL and control characters included.
    write_cells("a\0\n", 3, 32, 2, 1);
    EXPECT_EQ(screen_text(2, 1, 3), std::string("a\0\n", 3));

    // A run past the row's end goes on at the start of the next row.
    write_cells("0123456789", 10, 51, 3, 76);
    EXPECT_EQ(screen_text(3, 76, 5), "01234");
    EXPECT_EQ(screen_text(4, 1, 5), "56789");
    EXPECT_EQ(screen_colour(4, 5), 51);
    EXPECT_EQ(screen_colour(4, 6), 0x07);
}

TEST(WriteCells, ColourTableDecides) {
    TestHostOptions o;
    o.lines = {" x"};
    // With the identity table a colour number and its attribute look the same; only a differing
    // entry shows that the number is looked up.
    o.identity_colours = false;
    o.colours[57] = 0x1E;
    test_host_start(o);
    write_cells("Z", 1, 57, 5, 5);
    EXPECT_EQ(screen_colour(5, 5), 0x1E);
}

TEST(WriteCells, NothingOutsideVideoMemory) {
    TestHost& h = fresh();
    size_t bytes = size_t(platform_video_rows()) * 160;
    // The bytes just after the video memory stay as they were.
    uint8_t* after = h.video + bytes;
    // A known pattern behind the last row makes a write past the end visible.
    std::memset(after, 0x5A, 16);
    std::string before = video_copy();
    write_cells("", 0, 32, 1, 1);
    write_cells("XXXX", 4, 32, 100, 1);
    write_cells("YYYY", 4, 32, -3, 1);
    EXPECT_EQ(video_copy(), before);
    // C and D would go on at the start of row 26, which is exactly where the pattern lies.
    write_cells("ABCD", 4, 32, 25, 79);  // the last two cells of the screen, then nothing
    EXPECT_EQ(screen_text(25, 79, 2), "AB");
    for (int i = 0; i < 16; ++i) EXPECT_EQ(after[i], 0x5A);
}

TEST(DisplayOff, SkipsVideoButNotTheCursor) {
    fresh(1);
    std::string before = video_copy();
    EXPECT_EQ(write_cells("Hello", 5, 32, 2, 2), 1);
    scroll_window(1, 2, 1, 25, 80, 0x70);
    scroll_rows(1, 24, 1, 6);
    clear_to_line_end(32);
    // The cursor is moved away from the corner first, so that finding it at 1,1 below proves that
    // clear_screen still homes it with the display off.
    set_cursor(7, 7);
    clear_screen(32);
    EXPECT_EQ(video_copy(), before);
    int row = 0, column = 0;
    get_cursor(&row, &column);
    EXPECT_EQ(row, 1);
    EXPECT_EQ(column, 1);
    set_cursor_shape(32, 32);
    EXPECT_EQ(scripted_cursor_start(), 32);
}

TEST(Cursor, PlaceReadMoveSaveRestore) {
    fresh();
    set_cursor(5, 12);
    int row = 0, column = 0;
    get_cursor(&row, &column);
    EXPECT_EQ(row, 5);
    EXPECT_EQ(column, 12);
    // The platform counts from 0.
    int prow = -1, pcolumn = -1;
    platform_get_cursor(&prow, &pcolumn);
    EXPECT_EQ(prow, 4);
    EXPECT_EQ(pcolumn, 11);

    move_cursor(0, -1);
    get_cursor(&row, &column);
    EXPECT_EQ(column, 11);
    // The move is relative, rows first: from 5,11 it leads to 7,14.
    move_cursor(2, 3);
    get_cursor(&row, &column);
    EXPECT_EQ(row, 7);
    EXPECT_EQ(column, 14);

    store_cursor(1);
    // Argument 1 saves the place and 2 restores it; without this move in between, a restore that
    // did nothing would pass.
    set_cursor(20, 70);
    store_cursor(2);
    get_cursor(&row, &column);
    EXPECT_EQ(row, 7);
    EXPECT_EQ(column, 14);
    EXPECT_EQ(saved_cursor.row, 7);
    EXPECT_EQ(saved_cursor.column, 14);
}

TEST(Cursor, ShapeHiddenAndNormal) {
    fresh();
    set_cursor_shape(32, 32);
    EXPECT_EQ(scripted_cursor_start(), 32);
    EXPECT_EQ(scripted_cursor_end(), 32);
    set_cursor_shape(cursor_shapes[0], cursor_shapes[1]);
    EXPECT_EQ(scripted_cursor_start(), 6);
    EXPECT_EQ(scripted_cursor_end(), 7);
}

TEST(Scroll, WindowUpAndBlank) {
    fresh();
    // Each row gets its own letter, A in row 1 to Y in row 25, so a letter found later tells which
    // row it came from.
    for (int r = 1; r <= 25; ++r) write_cells(std::string(80, char('A' + r - 1)).c_str(), 80, 32, r, 1);
    // Rows 2 to 25 of columns 1 to 40 up by one; the new row 25 in 0x1F.
    scroll_window(1, 2, 1, 25, 40, 0x1F);
    EXPECT_EQ(screen_text(1, 1, 1), "A");
    // Column 41 lies outside the rectangle and keeps its B, while the 40 cells beside it now hold
    // row 3's C.
    EXPECT_EQ(screen_text(2, 1, 41), std::string(40, 'C') + "B");
    EXPECT_EQ(screen_text(24, 1, 1), "Y");
    EXPECT_EQ(screen_text(25, 1, 41), std::string(40, ' ') + "Y");
    EXPECT_EQ(screen_colour(25, 40), 0x1F);
    EXPECT_EQ(screen_colour(25, 41), 32);
    // Lines 0 blanks the whole rectangle.
    scroll_window(0, 3, 5, 4, 6, 0x2A);
    // The letters are D and E, not C and D, because the first scroll already moved these columns
    // up by one row.
    EXPECT_EQ(screen_text(3, 4, 4), "D  D");
    EXPECT_EQ(screen_text(4, 4, 4), "E  E");
    EXPECT_EQ(screen_colour(4, 6), 0x2A);
}

TEST(Scroll, RowsUpAndDownWithGreyBlankRows) {
    fresh();
    for (int r = 1; r <= 25; ++r) write_cells(std::string(80, char('a' + r - 1)).c_str(), 80, 32, r, 1);
    scroll_window(1, 1, 1, 1, 1, 0x4F);  // leaves 0x4F in the register block
    // The rows count from 0, then come the number of lines and the function: 6 scrolls up, 7 down.
    // The new row must be 0x07, not the 0x4F left by the call before.
    scroll_rows(2, 4, 1, 6);             // rows 3 to 5 (from 1) up
    EXPECT_EQ(screen_row(3), std::string(80, 'd'));
    EXPECT_EQ(screen_row(4), std::string(80, 'e'));
    EXPECT_EQ(screen_row(5), std::string(80, ' '));
    EXPECT_EQ(screen_colour(5, 80), 0x07);
    EXPECT_EQ(screen_row(6), std::string(80, 'f'));
    scroll_rows(0, 2, 2, 7);  // rows 1 to 3 down by two
    EXPECT_EQ(screen_row(1), std::string(80, ' '));
    EXPECT_EQ(screen_row(2), std::string(80, ' '));
    // Column 1 is left out because the one-cell scroll_window call blanked it in row 1, the row
    // that has now moved down to row 3.
    EXPECT_EQ(screen_text(3, 2, 79), std::string(79, 'a'));
    EXPECT_EQ(screen_row(4), std::string(80, 'e'));
    // Another function number does nothing at all.
    set_cursor(9, 9);
    // Function 2 of the PC video BIOS places the cursor, so the cursor's row is checked as well as
    // the cells.
    scroll_rows(0, 2, 3, 2);
    int row = 0, column = 0;
    get_cursor(&row, &column);
    EXPECT_EQ(row, 9);
    EXPECT_EQ(screen_text(3, 2, 1), "a");
}

TEST(Clear, ScreenAreaAndLineEnd) {
    TestHostOptions o;
    o.lines = {" x"};
    o.window_rows = 20;
    o.window_columns = 60;  // rows of 68 cells, 22 rows
    TestHost& h = test_host_start(o);
    (void)h;
    // The fill is 80 cells wide although the rows have 68, so column 69 shows whether a clear goes
    // too far.
    for (int r = 1; r <= 22; ++r) write_cells(std::string(80, '#').c_str(), 80, 32, r, 1);
    set_cursor(9, 9);
    clear_screen(41);
    for (int r = 1; r <= 22; ++r) {
        EXPECT_EQ(screen_text(r, 1, 69), std::string(68, ' ') + "#") << r;
        EXPECT_EQ(screen_colour(r, 68), 41);
    }
    int row = 0, column = 0;
    get_cursor(&row, &column);
    EXPECT_EQ(row, 1);
    EXPECT_EQ(column, 1);

    write_cells("ABCDEFGHIJ", 10, 32, 4, 60);
    set_cursor(4, 63);
    clear_to_line_end(49);
    // The text fills columns 60 to 69. Clearing from the cursor in column 63 to the row's end at
    // 68 blanks D to I, six cells, and J in column 69 stays.
    EXPECT_EQ(screen_text(4, 60, 10), "ABC      " "J");
    EXPECT_EQ(screen_colour(4, 63), 49);
    EXPECT_EQ(screen_colour(4, 62), 32);
    get_cursor(&row, &column);
    // Clearing to the line's end leaves the cursor in place, unlike clear_screen, which homes it.
    EXPECT_EQ(column, 63);
}

TEST(Clear, FullWidthScreen) {
    fresh();  // 23 rows and 72 columns: 25 rows of 80 cells
    // Every cell is filled first, so a blank afterwards can only come from the clear, up to column
    // 80 of row 25.
    for (int r = 1; r <= 25; ++r) write_cells(std::string(80, '#').c_str(), 80, 32, r, 1);
    clear_screen(32);
    for (int r = 1; r <= 25; ++r) EXPECT_EQ(screen_row(r), std::string(80, ' ')) << r;
}
