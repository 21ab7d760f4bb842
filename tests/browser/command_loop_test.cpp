// The browser's key reader and one pass of the command loop, driven by
// scripted keys on a small catalogue.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "browser/browser.h"
#include "tests/support/test_host.h"

namespace {

// Extended keys as the console gives them: 0, then the scan code.
std::string ext(int scan) { return std::string(1, '\0') + static_cast<char>(scan); }
const std::string ESC = "\x1b";
const std::string F1 = ext(59);
const std::string F8 = ext(66);
const std::string PGUP = ext(73);
const std::string PGDN = ext(81);
const std::string DOWN = ext(80);
const std::string RIGHT = ext(77);
const std::string DEL = ext(83);
const std::string ALT_F1 = ext(104);
const std::string ALT_F4 = ext(107);

// Three drinks: two martinis (short, dry) and one long drink.
std::vector<std::string> catalogue() {
    return {
        "#1", "/Dry Martini", "=A2 B1 C2 D2 E3", "+gin", "+dry vermouth", "-olive",
        "#2", "/Gibson", "=A2 B1 C2 D2 E3", "+gin", "-cocktail onion",
        "#3", "/Tom Collins", "=A4 B2 C2 D6 E1", "+gin", "+lemon juice", "-lemon slice",
    };
}

// A started module with the catalogue loaded, ready for run_browser.
void start_browser(bool client = false) {
    TestHostOptions o;
    o.lines = catalogue();
    test_host_start(o);
    compute_label_lengths();
    ASSERT_EQ(load_catalogue(), 1);
    client_mode = client;
    wait_time = 120;
}

KeyCode run_with_keys(const std::string& keys) {
    scripted_keys(keys);
    return run_browser();
}

}  // namespace

TEST(ReadBrowserKey, MapsConsoleBytesToKeyCodes) {
    struct Case {
        std::string bytes;
        int expected;
    };
    const std::vector<Case> cases = {
        {ext(15), KEY_BACKTAB}, {ext(59), KEY_HELP},    {ext(60), KEY_F2},
        {ext(61), KEY_F3},      {ext(62), KEY_F4},      {ext(63), KEY_F5},
        {ext(64), KEY_F6},      {ext(65), KEY_F7},      {ext(66), KEY_F8},
        {ext(67), KEY_INSERT},  {ext(68), KEY_DELETE},  {ext(71), KEY_HOME},
        {ext(72), KEY_UP},      {ext(73), KEY_PAGE_UP}, {ext(75), KEY_LEFT},
        {ext(77), KEY_RIGHT},   {ext(79), KEY_END},     {ext(80), KEY_DOWN},
        {ext(81), KEY_PAGE_DOWN}, {ext(82), KEY_INSERT}, {ext(83), KEY_DELETE},
        {ext(105), KEY_ALT_F2}, {ext(106), KEY_ALT_F3}, {ext(107), KEY_ALT_F4},
        {ext(108), KEY_ALT_F5}, {ext(109), KEY_ALT_F6}, {ext(110), KEY_ALT_F7},
        {ext(112), KEY_ALT_F9}, {ext(113), KEY_ERASE},  {ext(117), KEY_ERASE},
        {ext(133), KEY_F11},    {ext(140), KEY_ALT_F12}, {ext(152), KEY_ALT_UP},
        {ext(160), KEY_ALT_DOWN},
        // Keys outside the table give their scan code.
        {ext(104), 104}, {ext(111), 111}, {ext(84), 84},
        // Plain bytes.
        {"\x08", 8}, {"\x09", 9}, {"\x0d", 13}, {"\x1b", KEY_EXIT}, {"a", 'a'},
        {"\xb2", 0xb2},
    };
    for (const Case& c : cases) {
        start_browser();
        scripted_keys(c.bytes);
        EXPECT_EQ(read_browser_key(), c.expected) << "scan " << int(uint8_t(c.bytes.back()));
        EXPECT_EQ(scripted_keys_left(), 0);
    }
}

TEST(ReadBrowserKey, IdleLimitCountsWholeSecondsInClientMode) {
    struct Case {
        bool client;
        int start_ms;   // milliseconds of the clock when the read starts
        int64_t idle;   // milliseconds before the key arrives
        int expected;
    };
    const std::vector<Case> cases = {
        {true, 0, 30000, 'x'},      // 30 s idle: the key is read
        {true, 0, 31000, KEY_EXIT}, // 31 s: the limit ends the read
        {true, 499, 30200, KEY_EXIT},  // start rounds down, 30.7 rounds up to 31
        {true, 500, 30200, 'x'},    // start rounds up, so 30 whole seconds pass
        {false, 0, 600000, 'x'},    // without client mode the reader waits on
    };
    for (const Case& c : cases) {
        start_browser(c.client);
        wait_time = 30;
        scripted_set_local_time(1999, 3, 3, 9, 5, 7, c.start_ms);
        scripted_idle(c.idle);
        scripted_keys("x");
        EXPECT_EQ(read_browser_key(), c.expected) << c.start_ms << " " << c.idle;
        if (c.client) {
            // The idle loop waits in the platform, it does not spin.
            EXPECT_LT(scripted_key_tests(), 3500);
            EXPECT_GE(scripted_slept_ms(), 29000);
        }
    }
}

TEST(RunBrowser, PassEndings) {
    struct Case {
        const char* what;
        bool client;
        std::string keys;
        KeyCode result;
        const char* return_command;
        std::string note;
    };
    const std::string note_a = "\n\n\n *** n\x84pp\x84int\x84 65 ei ole ohjelmoitu! *** \n";
    const std::string note_h = "\n\n\n *** n\x84pp\x84int\x84 72 ei ole ohjelmoitu! *** \n";
    const std::string bongaus = "\n\n\n *** BONGAUS! *** \n";
    const std::vector<Case> cases = {
        {"Esc", false, ESC, KEY_EXIT, "", ""},
        {"F8 Esc Esc", false, F8 + ESC + ESC, KEY_EXIT, "ZANTOIN@", ""},
        {"F8 Esc x", false, F8 + ESC + "x", 'X', "", ""},
        {"Enter on a drink", false, "\r" + std::string("k"), KEY_ENTER, "", bongaus},
        {"Enter, extended key dropped whole", false, "\r" + F1, KEY_ENTER, "", bongaus},
        {"Enter without a drink", false, "zzz\r" + ESC, KEY_EXIT, "", ""},
        {"Enter in client mode", true, "\r" + ESC, KEY_EXIT, "", ""},
        {"unbound a", false, DOWN + "ak", 'A', "", note_a},
        {"unbound Alt-F1", false, DOWN + ALT_F1 + "k", 'H', "", note_h},
        {"unbound in client mode", true, DOWN + "a" + ESC, KEY_EXIT, "", ""},
        {"# off the row start", false, DOWN + RIGHT + "#k", '#', "",
         "\n\n\n *** n\x84pp\x84int\x84 35 ei ole ohjelmoitu! *** \n"},
    };
    for (const Case& c : cases) {
        start_browser(c.client);
        EXPECT_EQ(run_with_keys(c.keys), c.result) << c.what;
        EXPECT_STREQ(test_host().return_command, c.return_command) << c.what;
        EXPECT_EQ(scripted_stdout(), c.note) << c.what;
        EXPECT_EQ(scripted_keys_left(), 0) << c.what;
    }
}

TEST(RunBrowser, NoteEndsPassOnClearedScreen) {
    start_browser();
    EXPECT_EQ(run_with_keys("\rk"), KEY_ENTER);
    // The panel and the frame are gone; the note went to standard output.
    EXPECT_EQ(screen_text(15, 1, 80), std::string(80, ' '));
    EXPECT_EQ(screen_text(2, 1, 1), " ");
}

TEST(RunBrowser, FindFieldKeys) {
    struct Case {
        const char* what;
        std::string keys;
        std::string search;
        int number_mode;
        int scope;
        int current;
        int matches;
        int focus;
    };
    const std::vector<Case> cases = {
        {"typing", "gIn", "gIn", 0, 0, 0, 3, 0},
        {"F8 PgDn browses on", F8 + PGDN, "", 0, 0, 1, 3, 0},
        {"F8 F8 types 178", F8 + F8, "\xb2", 0, 0, -1, 0, 0},
        {"Alt-F1 types h", ALT_F1, "h", 0, 0, 0, 1, 0},  // the h of "dry vermouth"
        {"# starts number mode", "#", "#", 1, 5, 0, 3, 0},
        {"# after text", "a#", "a#", 0, 0, -1, 0, 0},
        {"Tab after PgUp: the last match", PGUP + PGUP + "\t", "", 0, 1, 2, 3, 0},
        {"Tab keeps number mode", "#\t", "#", 1, 5, 0, 3, 0},
        {"Tab after number mode ended", "#" + ALT_F4 + "\t", "#", 0, 0, -1, 0, 0},
        {"Backspace ends number mode", "#\b", "", 0, 0, 0, 3, 0},
        // Down in number mode clears the search and leaves without a recount.
        {"Down in number mode", "#1" + DOWN, "", 0, 0, 0, 1, 1},
        {"Home clears search and selection", DOWN + " " + ext(72) + "g" + ext(71), "", 0, 0, 0, 3, 0},
        {"33rd character refused", std::string(33, 'q'), std::string(32, 'q'), 0, 0, -1, 0, 0},
        {"help returns to the drink (forward)", PGDN + F1 + "k", "", 0, 0, 1, 3, 0},
        {"help returns to the drink (backward)", PGUP + PGUP + F1 + "k", "", 0, 0, 1, 3, 0},
    };
    for (const Case& c : cases) {
        start_browser();
        EXPECT_EQ(run_with_keys(c.keys + ESC), KEY_EXIT) << c.what;
        EXPECT_EQ(std::string(search_text), c.search) << c.what;
        EXPECT_EQ(search_length, static_cast<int>(c.search.size())) << c.what;
        EXPECT_EQ(number_mode, c.number_mode) << c.what;
        EXPECT_EQ(search_scope, c.scope) << c.what;
        EXPECT_EQ(current_drink, c.current) << c.what;
        EXPECT_EQ(match_count, c.matches) << c.what;
        EXPECT_EQ(focus, c.focus) << c.what;
        EXPECT_EQ(scripted_keys_left(), 0) << c.what;
    }
}

TEST(RunBrowser, HashAtRowStartOfGroupAreaStartsNumberMode) {
    start_browser();
    // Select "shot", come back to the row start of Size, then '#'.
    EXPECT_EQ(run_with_keys(DOWN + " " + ext(71) + "#" + ESC), KEY_EXIT);
    EXPECT_EQ(focus, 0);
    EXPECT_EQ(number_mode, 1);
    EXPECT_EQ(std::string(search_text), "#");
    EXPECT_EQ(category_groups[0][0].selected, 0);
    EXPECT_EQ(screen_text(3, 54, 12), "Drink number");
}

TEST(RunBrowser, DelClearsSearchFirstThenSelection) {
    start_browser();
    // Down, Space selects "shot" and moves on; Up returns to the Find field.
    scripted_keys(DOWN + " " + ext(72) + "g" + DEL);
    scripted_keys(ESC);
    EXPECT_EQ(run_browser(), KEY_EXIT);
    EXPECT_EQ(search_length, 0);
    EXPECT_EQ(category_groups[0][0].selected, 1);

    start_browser();
    EXPECT_EQ(run_with_keys(DOWN + " " + ext(72) + "g" + DEL + DEL + ESC), KEY_EXIT);
    EXPECT_EQ(category_groups[0][0].selected, 0);
    EXPECT_EQ(category_groups[0][1].selected, 0);
}

TEST(RunBrowser, FreshPassResetsSelectionAndSearch) {
    start_browser();
    // Select an item and type a search, end the pass with F8 Esc x.
    EXPECT_EQ(run_with_keys(DOWN + RIGHT + " " + ext(72) + "gin" + F8 + ESC + "x"), 'X');
    EXPECT_EQ(category_groups[0][0].selected, 1);
    EXPECT_EQ(run_with_keys(ESC), KEY_EXIT);
    EXPECT_EQ(category_groups[0][0].selected, 0);
    EXPECT_EQ(search_length, 0);
    EXPECT_EQ(match_count, 3);
    EXPECT_EQ(current_drink, 0);
}
