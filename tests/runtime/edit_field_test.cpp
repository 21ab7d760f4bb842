// Edit-field lines: reading, writing, the last used line, line references
// and word splitting.
#include <gtest/gtest.h>

#include <cstring>

#include "tests/support/test_host.h"

namespace {

// A 100-line field: line 40 is the last with text; lines 9, 20 and 30 carry
// the label A, lines 12 and 60 the mark '#', line 5 only a control mark.
TestHostOptions hundred_lines() {
    TestHostOptions o;
    o.lines.assign(100, " ");
    for (int n = 1; n <= 40; ++n) o.lines[n - 1] = " text of line " + std::to_string(n);
    o.lines[8][0] = 'A';
    o.lines[19][0] = 'A';
    o.lines[29][0] = 'A';
    o.lines[11][0] = '#';
    o.lines[59] = "#";
    o.lines[4][0] = '0';
    o.current_line = 50;
    return o;
}

void expect_cursor_row(int row) {
    int r = 0, c = 0;
    get_cursor(&r, &c);
    EXPECT_EQ(r, row);
}

}  // namespace

TEST(ReadLine, WholeLineAndNul) {
    TestHostOptions o;
    o.lines = {"#Martini", " second"};
    TestHost& h = test_host_start(o);
    char buffer[LINE_BUFFER_SIZE];
    std::memset(buffer, 'x', sizeof buffer);
    read_line(buffer, 1);
    EXPECT_EQ(std::strlen(buffer), 101u);
    EXPECT_EQ(std::string(buffer, 8), "#Martini");
    EXPECT_EQ(buffer[100], ' ');
    EXPECT_EQ(buffer[101], 0);

    // A NUL in the field ends the copy; the rest of the places are NULs.
    h.field[h.line_length + 3] = 0;
    std::memset(buffer, 'x', sizeof buffer);
    read_line(buffer, 2);
    EXPECT_STREQ(buffer, " se");
    for (int i = 3; i <= 101; ++i) EXPECT_EQ(buffer[i], 0) << i;
    EXPECT_EQ(buffer[102], 'x');
}

TEST(WriteLine, ClipsAtTheLineEnd) {
    TestHostOptions o;
    o.lines = {" one", " two"};
    o.field_columns = 99;  // line_length 100
    TestHost& h = test_host_start(o);
    EXPECT_EQ(write_line("0123456789", 1, 95), 1);
    EXPECT_EQ(std::string(h.field + 95, 5), "01234");
    EXPECT_EQ(field_line(2), " two");  // nothing ran into the next line
    write_line("ABC", 2, 0);
    EXPECT_EQ(field_line(2), "ABCo");
    // Spare lines are accepted.
    write_line("spare", 7, 1);
    EXPECT_EQ(field_line(7), " spare");
    // A column outside the line writes nothing.
    write_line("bad", 1, 100);
    write_line("bad", 1, -1);
    EXPECT_EQ(std::string(h.field + 100, 4), "ABCo");
    EXPECT_EQ(std::string(h.field, 4), " one");
    EXPECT_EQ(scripted_read_calls(), 0);
}

TEST(WriteLine, LineNumberError) {
    const int bad[] = {0, -1, 8};  // line_count 2 + 5 spare lines
    const char* shown[] = {"Line number error! (0)", "Line number error! (4294967295)",
                           "Line number error! (8)"};
    for (int i = 0; i < 3; ++i) {
        TestHostOptions o;
        o.lines = {" one", " two"};
        o.message_colour = 52;
        TestHost& h = test_host_start(o);
        std::string before(h.field, size_t(h.line_length) * 8);
        scripted_keys("k");
        set_cursor(10, 1);
        EXPECT_EQ(write_line("XYZ", bad[i], 1), 1);
        EXPECT_EQ(std::string(h.field, before.size()), before);
        EXPECT_EQ(screen_text(11, 1, int(std::strlen(shown[i])) + 1), std::string(shown[i]) + " ");
        EXPECT_EQ(screen_text(12, 1, 14), "Press any key!");
        EXPECT_EQ(scripted_keys_left(), 0);
        EXPECT_EQ(message_colour, 52);
        EXPECT_EQ(screen_colour(11, 1), 52);
    }
}

TEST(LastUsedLine, IgnoresTheControlColumn) {
    test_host_start(hundred_lines());
    EXPECT_EQ(last_used_line(), 40);

    TestHostOptions o;
    o.lines.assign(10, " ");
    o.lines[4] = "*";
    test_host_start(o);
    EXPECT_EQ(last_used_line(), 0);
    o.lines[8] = "         x";
    test_host_start(o);
    EXPECT_EQ(last_used_line(), 9);
}

TEST(FindLine, References) {
    struct Case {
        const char* reference;
        int first;
        int report;
        int line;
        const char* message;  // nullptr: no message
    };
    const Case cases[] = {
        {"12", 1, 0, 12, nullptr},
        {"100", 1, 0, 100, nullptr},
        {"150", 1, 0, 0, "Line '150' not found!"},      // shown whatever report says
        {"12", 13, 0, 0, "Line '12' not found!"},       // below first
        {"99999999999", 1, 0, 0, "Line '99999999999' not found!"},
        {"", 1, 0, 0, "Line '' not found!"},            // numeric, value 0
        {"012", 1, 0, 17, nullptr},                     // label '0' (line 5), offset 12
        {"cur", 1, 0, 50, nullptr},
        {"Cur", 1, 0, 50, nullptr},
        {"CUR", 60, 0, 50, nullptr},                    // no offset: no range test
        {"CUR+2", 1, 0, 52, nullptr},
        {"cur-3", 1, 0, 47, nullptr},
        {"CUR+", 1, 0, 50, nullptr},
        {"CUR5", 1, 0, 50, nullptr},                    // offset text shorter than 2
        {"CUR+60", 1, 1, 0, "Line 'CUR+60' not found!"},
        {"CUR+60", 1, 0, 0, nullptr},
        {"CUR+1", 52, 1, 0, "Line 'CUR+1' not found!"},
        {"END", 1, 0, 40, nullptr},
        {"end-5", 1, 0, 35, nullptr},
        {"END+10", 1, 0, 50, nullptr},
        {"EN", 1, 0, 0, nullptr},                       // a label 'E' no line carries
        {"#", 1, 0, 12, nullptr},
        {"#", 10, 0, 12, nullptr},
        {"#", 13, 0, 60, nullptr},
        {"#", 61, 0, 0, nullptr},
        {"#", 61, 1, 0, "Line '#' not found!"},
        {"A+2", 10, 0, 11, nullptr},                    // search from 8: line 9, then + 2
        {"A-2", 10, 0, 18, nullptr},                    // search from 12: line 20, then - 2
        {"A3", 10, 0, 9, nullptr},                      // search from 7, offset too short
        {"A+1", 30, 0, 31, nullptr},
        {"A+1", 32, 1, 0, "Line 'A+1' not found!"},
        {"A-25", 1, 0, 5, nullptr},                     // search from 26: line 30 - 25
        {"a", 1, 1, 0, "Line 'a' not found!"},          // labels are compared exactly
    };
    for (const Case& c : cases) {
        test_host_start(hundred_lines());
        scripted_keys("k");
        set_cursor(10, 1);
        EXPECT_EQ(find_line(c.reference, c.first, c.report), c.line) << c.reference << " from " << c.first;
        if (c.message != nullptr) {
            EXPECT_EQ(screen_text(11, 1, int(std::strlen(c.message)) + 1), std::string(c.message) + " ")
                << c.reference;
            EXPECT_EQ(screen_text(12, 1, 14), "Press any key!");
            EXPECT_EQ(screen_colour(11, 1), 55);
            EXPECT_EQ(message_colour, 55) << "the colour stays";
            EXPECT_EQ(scripted_keys_left(), 0);
        } else {
            EXPECT_EQ(screen_row(11), std::string(80, ' ')) << c.reference;
            EXPECT_EQ(message_colour, 32);
            EXPECT_EQ(scripted_keys_left(), 1);
            expect_cursor_row(10);
        }
    }
}

TEST(FindLine, WalksTheCatalogueMarks) {
    test_host_start(hundred_lines());
    std::vector<int> found;
    for (int n = find_line("#", 1, 0); n != 0; n = find_line("#", n + 1, 0)) found.push_back(n);
    EXPECT_EQ(found, (std::vector<int>{12, 60}));
}

TEST(FindLine, NeverLooksPastLineCount) {
    // The spare lines after line_count carry the label: they are not found.
    TestHostOptions o;
    o.lines = {" a", " b", " c", "Zspare"};
    o.line_count = 3;
    test_host_start(o);
    EXPECT_EQ(find_line("Z", 1, 0), 0);
    scripted_keys("k");
    EXPECT_EQ(find_line("4", 1, 0), 0);
}

TEST(ReportLineNotFound, LongReferenceIsCut) {
    test_host_start(hundred_lines());
    scripted_keys("k");
    std::string reference(2000, 'r');
    set_cursor(2, 1);
    report_line_not_found(reference.c_str());
    EXPECT_EQ(std::strlen(message_buffer), 999u);
    std::string text(message_buffer);
    EXPECT_EQ(text.substr(0, 7), "\nLine '");
    EXPECT_EQ(text.substr(text.size() - 12), "' not found!");
}

TEST(SplitWords, SeparatorsAndLimit) {
    char text[] = ",a,,b  c,";
    char* words[100] = {};
    EXPECT_EQ(split_words(text, words, 100), 3);
    EXPECT_STREQ(words[0], "a");
    EXPECT_STREQ(words[1], "b");
    EXPECT_STREQ(words[2], "c");

    char text2[] = ",a,,b  c,";
    char* two[2] = {};
    EXPECT_EQ(split_words(text2, two, 2), 2);
    EXPECT_STREQ(two[0], "a");
    EXPECT_STREQ(two[1], "b");
    EXPECT_EQ(std::string(text2 + 6, 3), " c,");  // the rest is left unsplit

    char empty[] = " ,, ";
    EXPECT_EQ(split_words(empty, words, 100), 0);
    char one[] = "word";
    EXPECT_EQ(split_words(one, words, 100), 1);
    EXPECT_EQ(words[0], one);

    char* none[1] = {nullptr};
    char text3[] = "a b";
    EXPECT_EQ(split_words(text3, none, 0), 0);  // no room: nothing is touched
    EXPECT_EQ(none[0], nullptr);
    EXPECT_STREQ(text3, "a b");
}

TEST(SplitWords, PositionsAre16Bit) {
    // Words beyond the first 32767 characters are not reached.
    std::string text(40000, ' ');
    text[10] = 'x';
    text[32766] = 'y';
    text[32767] = 'z';  // continues the word "y" past the scanned range
    text[35000] = 'q';
    std::vector<char> buffer(text.begin(), text.end());
    buffer.push_back(0);
    std::vector<char*> words(40000);
    EXPECT_EQ(split_words(buffer.data(), words.data(), 40000), 2);
    EXPECT_STREQ(words[0], "x");
    EXPECT_EQ(words[1], buffer.data() + 32766);
    EXPECT_EQ(buffer[35000], 'q');
}
