// The prompt line editor: each editing key on a small field, checked in the
// returned text, on the screen and in the cursor's cell.
#include <gtest/gtest.h>

#include <string>

#include "runtime/runtime.h"
#include "tests/support/test_host.h"

namespace {

// Console bytes of the keys (extended keys: 0 and the PC scan code).
const std::string HOME("\0\x47", 2);
// The length 2 must be given: a string built from the literal alone would end at its leading 0 and
// be empty.
const std::string ERASE("\0\x75", 2);  // Ctrl-End
const std::string INS("\0\x52", 2);
const std::string F9("\0\x43", 2);
const std::string DEL("\0\x53", 2);
const std::string RIGHT("\0\x4d", 2);
const std::string LEFT("\0\x4b", 2);
const std::string BACKSPACE("\x08");
const std::string ENTER("\r");

constexpr int ROW = 5;
const std::string PROMPT = "P> ";

struct EditCase {
    const char* title;
    const char* initial;
    int width;
    std::string keys;      // Enter is appended
    const char* result;
    const char* shown;     // the field's cells and the "*" after the edit
    int cell;              // the cursor's cell when Enter is pressed
    bool beeps;
};

// GoogleTest finds this by argument-dependent lookup and prints the title for a failed case
// instead of the struct's raw bytes.
void PrintTo(const EditCase& c, std::ostream* os) { *os << c.title; }

class InputField : public ::testing::TestWithParam<EditCase> {};

TEST_P(InputField, EditsTheField) {
    const EditCase& c = GetParam();
    TestHostOptions o;
    o.lines = {" "};
    test_host_start(o);
    // The prompt starts in column 1 and takes three cells, so cell 1 of the field is column 4.
    set_cursor(ROW, 1);
    scripted_keys(c.keys + ENTER);
    char text[1000] = {};
    // The editor changes the text in place, so the literal is first copied to a writable buffer.
    std::snprintf(text, sizeof text, "%s", c.initial);

    char* back = input_field(PROMPT.c_str(), text, c.width);

    EXPECT_EQ(back, text);
    EXPECT_STREQ(text, c.result);
    // One cell more than the field is read, to check that the "*" still stands right behind it.
    EXPECT_EQ(screen_text(ROW, 1, int(PROMPT.size()) + c.width + 1), PROMPT + c.shown);
    int row = 0, column = 0;
    get_cursor(&row, &column);
    EXPECT_EQ(row, ROW);
    EXPECT_EQ(column, int(PROMPT.size()) + c.cell);
    EXPECT_EQ(!scripted_tones().empty(), c.beeps);
    // Enter must be the last key taken; a key left over would mean that the editor returned early.
    EXPECT_EQ(scripted_keys_left(), 0);
}

// Trailing blanks are cut from the result but leading ones stay, as the two F9 presses show.
// Typing in the last cell leaves the cursor there: with width 3, "abcd" puts c in cell 3 and d
// over it, giving "abd". Insert opens a blank at the cursor without moving it, so RIGHT, INS, X
// turns "abc" into "a bc" and then "aXbc". When the last cell is in use, Insert beeps and changes
// nothing.
INSTANTIATE_TEST_SUITE_P(
    Keys, InputField,
    ::testing::Values(
        EditCase{"type", "", 5, "ab", "ab", "ab   *", 3, false},
        EditCase{"enter_keeps_initial", "abc", 5, "", "abc", "abc  *", 1, false},
        EditCase{"enter_on_blank_field", "   ", 5, "", "", "     *", 1, false},
        EditCase{"erase_to_end", "hello", 5, RIGHT + RIGHT + ERASE, "he", "he   *", 3, false},
        EditCase{"home", "abc", 5, RIGHT + RIGHT + HOME + "Z", "Zbc", "Zbc  *", 2, false},
        EditCase{"left_stops_at_cell_one", "abc", 5, LEFT + "Z", "Zbc", "Zbc  *", 2, false},
        EditCase{"backspace_moves_left", "abc", 5, RIGHT + RIGHT + BACKSPACE + "Z", "aZc",
                 "aZc  *", 3, false},
        EditCase{"right_stops_at_last_cell", "ab", 3, RIGHT + RIGHT + RIGHT + RIGHT + "Z", "abZ",
                 "abZ*", 3, false},
        EditCase{"insert", "abc", 5, RIGHT + INS + "X", "aXbc", "aXbc *", 3, false},
        EditCase{"f9_inserts_too", "abc", 5, F9 + F9, "  abc", "  abc*", 1, false},
        EditCase{"insert_on_full_field", "abcde", 5, RIGHT + INS, "abcde", "abcde*", 2, true},
        EditCase{"delete", "abcde", 5, RIGHT + DEL, "acde", "acde *", 2, false},
        EditCase{"delete_last_cell", "abc", 3, RIGHT + RIGHT + DEL, "ab", "ab *", 3, false},
        EditCase{"type_into_last_cell", "", 3, "abcd", "abd", "abd*", 3, false},
        EditCase{"initial_cut_to_width", "abcdefgh", 4, "", "abcd", "abcd*", 1, false},
        EditCase{"line_feed_not_typed", "", 3, "a\nb", "ab", "ab *", 3, false}),
    [](const auto& info) { return std::string(info.param.title); });

}  // namespace
