// The message writer, its space-bar stop, and the error report.
#include <gtest/gtest.h>

#include "tests/support/test_host.h"

namespace {

TestHost& fresh(int pause = 0, int colour = 32) {
    TestHostOptions o;
    o.lines = {" x"};
    o.pause_on_space = pause;
    o.message_colour = colour;
    return test_host_start(o);
}

void expect_cursor(int row, int column) {
    int r = 0, c = 0;
    get_cursor(&r, &c);
    EXPECT_EQ(r, row);
    EXPECT_EQ(c, column);
}

}  // namespace

TEST(PutText, WrapsAtTheRowEnd) {
    fresh(0, 52);
    set_cursor(5, 75);
    write_message("ABCDEFGHIJ");
    EXPECT_EQ(screen_text(5, 75, 6), "ABCDEF");
    EXPECT_EQ(screen_text(6, 1, 5), "GHIJ ");
    EXPECT_EQ(screen_colour(6, 4), 52);
    expect_cursor(6, 5);
}

TEST(PutText, ExactFitLeavesCursorBeyondTheRow) {
    fresh();
    set_cursor(3, 77);
    put_text("WXYZ", 0);
    expect_cursor(3, 81);
    put_text("ab", 0);  // starts by wrapping
    EXPECT_EQ(screen_text(4, 1, 2), "ab");
    expect_cursor(4, 3);
    // A cursor further beyond the row's end has no room: the text starts
    // on the next row.
    set_cursor(7, 85);
    put_text("cd", 1);
    EXPECT_EQ(screen_text(8, 1, 2), "cd");
    expect_cursor(9, 1);
}

TEST(PutText, NarrowRows) {
    TestHostOptions o;
    o.lines = {" x"};
    o.window_columns = 12;  // rows of 20 cells
    test_host_start(o);
    set_cursor(2, 15);
    put_text("0123456789", 0);
    EXPECT_EQ(screen_text(2, 15, 7), "012345 ");
    EXPECT_EQ(screen_text(3, 1, 5), "6789 ");
}

TEST(WriteMessage, LineFeeds) {
    fresh();
    set_cursor(4, 10);
    write_message("");
    expect_cursor(4, 10);
    write_message("\n");
    expect_cursor(5, 1);
    write_message("one\n\ntwo\n");
    EXPECT_EQ(screen_text(5, 1, 4), "one ");
    EXPECT_EQ(screen_text(6, 1, 3), "   ");
    EXPECT_EQ(screen_text(7, 1, 4), "two ");
    expect_cursor(8, 1);
}

TEST(WriteMessage, ScrollsTheRegionAtTheBottomRow) {
    fresh(0, 55);
    for (int r = 1; r <= 25; ++r) write_cells(std::string(80, char('A' + r - 1)).c_str(), 80, 32, r, 1);
    set_cursor(25, 30);
    write_message("\nPress any key!");
    EXPECT_EQ(screen_row(1), std::string(80, 'A'));   // above the region
    EXPECT_EQ(screen_row(2), std::string(80, 'C'));   // region moved up by one
    EXPECT_EQ(screen_row(24), std::string(80, 'Y'));
    EXPECT_EQ(screen_row(25), "Press any key!" + std::string(66, ' '));
    EXPECT_EQ(screen_colour(25, 1), 55);
    EXPECT_EQ(screen_colour(25, 80), 55);  // the new row in the message colour
    expect_cursor(25, 15);
    // Each further row scrolls again.
    write_message("\nmore");
    EXPECT_EQ(screen_row(24).substr(0, 14), "Press any key!");
    EXPECT_EQ(screen_text(25, 1, 5), "more ");
}

TEST(WriteMessage, CutsLongTextTo999) {
    fresh();
    std::string text(1200, 'm');
    for (int i = 0; i < 1200; ++i) text[i] = char('a' + i % 26);
    set_cursor(2, 1);
    write_message(text.c_str());
    // 999 characters: 12 rows of 80 and 39 on the next.
    EXPECT_EQ(screen_text(14, 39, 2), std::string(1, text[998]) + " ");
    expect_cursor(14, 40);
}

TEST(SpaceBar, NoKeyIsReadWithoutPause) {
    fresh(0);
    scripted_keys(" ");
    write_message("hello");
    EXPECT_EQ(scripted_key_tests(), 0);
    EXPECT_EQ(scripted_read_calls(), 0);
    EXPECT_EQ(scripted_keys_left(), 1);
}

TEST(SpaceBar, OtherKeyIsHandedOn) {
    // A plain key, and an extended one (PgDn) that goes back whole: the
    // next reads give its bytes as typed.
    for (const std::string& key : {std::string("x"), std::string("\0Q", 2)}) {
        fresh(1);
        scripted_keys(key);
        set_cursor(3, 1);
        write_message("hello");
        write_message(" you");  // a second message hands the key on again
        for (char byte : key) EXPECT_EQ(console_read(), static_cast<unsigned char>(byte));
        EXPECT_EQ(key_waiting(), 0);
        EXPECT_EQ(screen_row(4), std::string(80, ' '));  // no prompt
        write_message("again");  // no key waiting: returns at once
        expect_cursor(3, 15);
    }
}

TEST(SpaceBar, AnswersToThePrompt) {
    struct Case {
        std::string answer;
        bool ends;
    };
    // An extended key (Right) answers as a whole and leaves nothing behind.
    const Case cases[] = {{"N", true}, {"n", true}, {"y", false}, {"x", false},
                          {std::string("\0M", 2), false}};
    for (const Case& c : cases) {
        fresh(1);
        scripted_keys(std::string(" ") + c.answer);
        set_cursor(3, 1);
        if (c.ends) {
            try {
                write_message("hello");
                ADD_FAILURE() << c.answer << ": the module should have ended";
            } catch (const ModuleExited& e) {
                EXPECT_EQ(e.status, 1);
            }
        } else {
            write_message("hello");
            EXPECT_EQ(screen_text(3, 1, 7), "hello  ");
            EXPECT_EQ(screen_text(4, 1, 28), "Continue operation (Y/N)? Y ");
            expect_cursor(5, 1);
        }
        EXPECT_EQ(screen_text(4, 1, 26), "Continue operation (Y/N)? ") << c.answer;
        EXPECT_EQ(key_waiting(), 0) << c.answer;
    }
}

TEST(ShowError, FormatsWaitsAndReturnsTheKey) {
    fresh(0, 55);
    scripted_keys("k");
    set_cursor(10, 20);
    EXPECT_EQ(show_error("Drink %d of %s: %u", 7, "list", 42u), 'k');
    EXPECT_EQ(screen_text(11, 1, 21), "Drink 7 of list: 42  ");
    EXPECT_EQ(screen_text(12, 1, 15), "Press any key! ");
    EXPECT_EQ(screen_colour(11, 1), 55);
    expect_cursor(12, 15);
}

TEST(ShowError, SpaceBarStopComesAfterTheText) {
    fresh(1);
    scripted_keys(" xk");
    set_cursor(10, 20);
    EXPECT_EQ(show_error("Drink %d is faulty", 7), 'k');
    EXPECT_EQ(screen_text(11, 1, 19), "Drink 7 is faulty  ");
    EXPECT_EQ(screen_text(12, 1, 27), "Continue operation (Y/N)? Y");
    EXPECT_EQ(screen_text(14, 1, 14), "Press any key!");
}

TEST(ShowError, LongFormattedTextIsCut) {
    fresh();
    scripted_keys("k");
    std::string long_text(3000, 'z');
    set_cursor(2, 1);
    EXPECT_EQ(show_error("%s", long_text.c_str()), 'k');
    // With its line feed the message holds 999 characters: 998 z's from
    // row 3, 12 full rows and 38 on row 15, then the prompt.
    EXPECT_EQ(screen_text(15, 38, 2), "z ");
    EXPECT_EQ(screen_text(16, 1, 14), "Press any key!");
}
