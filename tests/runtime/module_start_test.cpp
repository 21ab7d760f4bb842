// Module start: blanks, the command line and its words, and the exit.
#include <gtest/gtest.h>

#include <cstring>

#include "tests/support/test_host.h"

namespace {

// The line under test stands between two others, so a start that read a neighbour would give
// "first" or "third" as a word.
TestHost& start_on(const std::string& line, int current = 2) {
    TestHostOptions o;
    o.lines = {" first", line, " third"};
    o.current_line = current;
    return test_host_start(o);
}

// The bound is tested before the entry is read, so a table with no null entry is not read past its
// end.
std::vector<std::string> words() {
    std::vector<std::string> w;
    for (int i = 0; i < MAX_COMMAND_WORDS && command_words[i] != nullptr; ++i) w.push_back(command_words[i]);
    return w;
}

}  // namespace

TEST(ModuleStart, BlankTextAndCommandLine) {
    start_on("#COMMAND A");
    EXPECT_EQ(std::strlen(blank_text), 999u);
    EXPECT_EQ(std::string(blank_text), std::string(999, ' '));
    EXPECT_EQ(std::strlen(command_line_text), 8u);  // "#COMMAND", split in place
    EXPECT_EQ(command_line_text[0], '#');
    EXPECT_EQ(std::string(command_line_text + 1, 7), "COMMAND");
    // The split put a NUL at index 8, but the rest of the line stays: blanks up to index 100 and
    // the line's own end at 101.
    EXPECT_EQ(command_line_text[101], 0);
    EXPECT_EQ(command_line_text[100], ' ');
    EXPECT_EQ(screen_buffer, platform_video());
}

TEST(ModuleStart, WordsAndCount) {
    const std::string mark(1, char(254));
    struct Case {
        std::string line;
        std::vector<std::string> words;
        int count;
    };
    // The count takes the words before a lone "/", while the table keeps those after it too. In
    // the first case the comma separates A from B, so the count is 4 and six words are stored.
    const Case cases[] = {
        {" COMMAND A,B C / D", {"COMMAND", "A", "B", "C", "/", "D"}, 4},
        {"XCOMMAND A", {"COMMAND", "A"}, 2},                      // the control column is skipped
        {mark + "ALL OF IT", {"ALL", "OF", "IT"}, 3},              // 254 in the control column
        {" BEFORE " + mark + "AFTER X", {"AFTER", "X"}, 2},        // only the words after it
        {" A " + mark + "B " + mark + "C", {"B", std::string(1, char(254)) + "C"}, 2},
        {" / A B", {"/", "A", "B"}, 0},
        {" A //  B", {"A", "//", "B"}, 3},                         // only "/" itself stops the count
        {" ", {}, 0},
    };
    for (const Case& c : cases) {
        start_on(c.line);
        EXPECT_EQ(words(), c.words) << c.line;
        EXPECT_EQ(command_word_count, c.count) << c.line;
    }
}

TEST(ModuleStart, AtMostOneHundredWords) {
    TestHostOptions o;
    o.field_columns = 400;
    std::string line = " ";
    for (int i = 0; i < 120; ++i) line += "w" + std::to_string(i) + " ";
    o.lines = {line};
    test_host_start(o);
    EXPECT_EQ(command_word_count, 100);
    // "w99" and its NUL take four bytes, so the text 4 further on begins with w100, its blank
    // still in place.
    EXPECT_STREQ(command_words[99], "w99");
    // The text after the 100th word is not split.
    EXPECT_EQ(std::string(command_words[99] + 4, 8), "w100 w10");
}

TEST(ModuleStart, CurrentLineOutsideTheFieldGivesNoWords) {
    TestHostOptions o;
    o.lines = {" A B"};
    // Setup and start are separate here because the row must be changed before module_start reads
    // it; the field has only one line.
    TestHost& h = test_host_setup(o);
    *h.value_of_slot[SLOT_CURSOR_ROW] = 5000;
    EXPECT_EQ(module_start(h.address_text.c_str()), 1);
    EXPECT_EQ(command_word_count, 0);
    EXPECT_EQ(command_line_text[0], 0);
}

TEST(ModuleStart, ResetClearsTheStartState) {
    start_on(" A B");
    module_start_reset();
    EXPECT_EQ(command_word_count, 0);
    EXPECT_EQ(command_words[0], nullptr);
    EXPECT_EQ(blank_text[0], 0);
}

TEST(ModuleExit, EndsThroughThePlatform) {
    start_on(" A");
    // The test host ends a module by throwing ModuleExited, which lets the test check the status
    // and go on.
    try {
        module_exit(3);
        FAIL() << "module_exit returned";
    } catch (const ModuleExited& e) {
        EXPECT_EQ(e.status, 3);
    }
}
