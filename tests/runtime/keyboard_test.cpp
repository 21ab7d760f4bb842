// The key reader: the key-code table, special_key, the header refresh
// cadence while the keyboard is idle, and the upper-case folding.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/test_host.h"

namespace {

struct KeyCase {
    const char* name;
    std::string bytes;  // what the console delivers
    KeyCode code;
    int special;
};

std::string ext(int scan) { return std::string(1, '\0') + static_cast<char>(scan); }

class KeyReader : public ::testing::TestWithParam<KeyCase> {};

TEST_P(KeyReader, MapsConsoleBytesToKeyCodes) {
    const KeyCase& c = GetParam();
    test_host_start({});
    scripted_keys(c.bytes);
    scripted_key('z');  // the key after: nothing of the first key may be left over
    special_key = -1;
    EXPECT_EQ(read_key(""), c.code);
    EXPECT_EQ(special_key, c.special);
    EXPECT_EQ(read_key(""), 'z');
    EXPECT_EQ(special_key, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Table, KeyReader,
    ::testing::Values(KeyCase{"letter", "a", 'a', 0}, KeyCase{"ctrl_a", "\x01", 1, 0},
                      KeyCase{"f2", ext(60), KEY_F2, 1}, KeyCase{"esc", "\x1b", KEY_EXIT, 1},
                      KeyCase{"backspace", "\x08", KEY_LEFT, 1}, KeyCase{"left", ext(75), KEY_LEFT, 1},
                      KeyCase{"tab", "\t", KEY_TAB, 1}, KeyCase{"enter", "\r", KEY_ENTER, 1},
                      KeyCase{"f9", ext(67), KEY_INSERT, 1}, KeyCase{"ins", ext(82), KEY_INSERT, 1},
                      KeyCase{"f10", ext(68), KEY_DELETE, 1}, KeyCase{"del", ext(83), KEY_DELETE, 1},
                      KeyCase{"alt_f1", ext(104), KEY_SPACE, 1}, KeyCase{"alt_f2", ext(105), KEY_SPACE, 1},
                      KeyCase{"shift_tab", ext(15), KEY_BACKTAB, 1}, KeyCase{"scan_14", ext(14), KEY_SPACE, 1},
                      KeyCase{"f1", ext(59), KEY_HELP, 1}, KeyCase{"ctrl_end", ext(117), KEY_ERASE, 1},
                      KeyCase{"alt_f10", ext(113), KEY_ALT_F10, 1}, KeyCase{"scan_255", ext(255), KEY_SPACE, 1},
                      KeyCase{"c_cedilla", "\x80", 128, 0}, KeyCase{"e_acute", "\x90", 144, 0},
                      KeyCase{"ctrl_z", "\x1a", 26, 0}, KeyCase{"space", " ", KEY_SPACE, 0}),
    [](const ::testing::TestParamInfo<KeyCase>& i) { return std::string(i.param.name); });

struct CadenceCase {
    int speed_factor;
    int draws;  // header redraws during 9 empty polls
};

class HeaderCadence : public ::testing::TestWithParam<CadenceCase> {};

// An empty poll stands for 10 ms; the header is redrawn after every
// limit + 1 empty polls, limit = speed_factor / 10, and the platform waits
// for them in one.
TEST_P(HeaderCadence, RedrawsAfterLimitPlusOneEmptyPolls) {
    TestHostOptions o;
    o.speed_factor = GetParam().speed_factor;
    test_host_start(o);
    scripted_idle(95);
    scripted_key('a');
    header_draw_count = 0;
    EXPECT_EQ(read_key(""), 'a');
    EXPECT_EQ(header_draw_count, GetParam().draws);
    // One wait in the platform for each refresh, the last one ended by the key.
    EXPECT_EQ(scripted_wait_calls(), GetParam().draws + 1);
    EXPECT_EQ(scripted_slept_ms(), 95);
    // The refresh left the host's normal cursor shape.
    if (GetParam().draws > 0) {
        EXPECT_EQ(scripted_cursor_start(), 6);
        EXPECT_EQ(scripted_cursor_end(), 7);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, HeaderCadence,
                         ::testing::Values(CadenceCase{0, 9}, CadenceCase{9, 9}, CadenceCase{25, 3},
                                           CadenceCase{50, 1}, CadenceCase{100, 0}, CadenceCase{-30, 9}));

TEST(KeyReader, RefreshShowsTheMessageAndTheMovingClock) {
    test_host_start({});
    scripted_idle(1500);
    scripted_key('a');
    EXPECT_EQ(read_key("WAITING"), 'a');
    EXPECT_EQ(screen_text(25, 1, 7), "WAITING");
    EXPECT_EQ(screen_colour(25, 1), 55);
    EXPECT_EQ(screen_text(1, 22, 24), "Wed Mar 03 09:05:08 1999");
}

TEST(KeyReader, KeyAlreadyWaitingNeedsNoRefreshNorCursorChange) {
    test_host_start({});
    set_cursor_shape(3, 4);
    scripted_key('q');
    header_draw_count = 0;
    EXPECT_EQ(read_key("MSG"), 'q');
    EXPECT_EQ(header_draw_count, 0);
    EXPECT_EQ(scripted_wait_calls(), 0);
    EXPECT_EQ(scripted_cursor_start(), 3);
    EXPECT_EQ(scripted_cursor_end(), 4);
    EXPECT_EQ(screen_text(25, 1, 3), "   ");
}

TEST(FoldKeyCase, FoldsLettersAndScandinavianCharacters) {
    const int cases[][2] = {
        {132, 142}, {142, 142}, {134, 143}, {143, 143}, {148, 153}, {153, 153}, {129, 129},
        {'z', 'Z'}, {'a', 'A'}, {'A', 'A'}, {'{', '{'}, {'`', '`'}, {353, 'A'}, {KEY_EXIT, KEY_EXIT},
        {-1, 255},  {0, 0},
    };
    for (const auto& c : cases) EXPECT_EQ(fold_key_case(c[0]), c[1]) << "code " << c[0];
}

}  // namespace
