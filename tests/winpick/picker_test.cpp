// The picker's logic on a fake platform: the command line, the refresh rule,
// the start, the keys, the buttons and the output record, and the endings.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "winpick/winpick.h"

namespace {

// In buttons, bit 1 is the left button, 2 the right and 4 the middle one; y counts down from the
// top of the screen, as the mouse reports it.
struct Reading {
    int buttons, x, y;
};

// The fake platform: readings one a pass (the last one repeats), key bytes,
// and a log of the calls that matter.
struct Fake {
    // Zero stands for a machine without a mouse driver.
    int reset_result = 1;
    // Setting both to zero stands for a text mode.
    int width = 640, height = 480;
    // Keep at least one entry: f_read computes size() - 1, which wraps round for an empty list.
    std::vector<Reading> readings{{0, 10, 10}};
    size_t next_reading = 0;
    std::vector<int> keys;
    size_t next_key = 0;
    // Counts the reads made with no key queued, which is how a test sees that the picker stopped
    // to wait for a key.
    int keys_read_blocking = 0;
    int stdin_reads = 0;
    // One pass is one call of f_read, so this also tells on which pass a run ended.
    int passes = 0;
    std::string out;
    std::vector<std::string> log;
    std::vector<const PointerShape*> shapes;  // every shape set
};

// The platform table holds plain function pointers without a context argument, so the fakes share
// this one object. A test that runs the picker several times must assign a new Fake before each
// further run, or old keys, readings and log entries carry over.
Fake fake;

void note(const std::string& entry) { fake.log.push_back(entry); }

int f_reset() { note("reset"); return fake.reset_result; }
void f_show() { note("show"); }
void f_hide() { note("hide"); }
int f_read(int* x, int* y) {
    ++fake.passes;
    const Reading& r = fake.readings[std::min(fake.next_reading, fake.readings.size() - 1)];
    ++fake.next_reading;
    *x = r.x;
    *y = r.y;
    return r.buttons;
}
void f_position(int x, int y) { note("position " + std::to_string(x) + " " + std::to_string(y)); }
void f_hrange(int a, int b) { note("hrange " + std::to_string(a) + " " + std::to_string(b)); }
void f_vrange(int a, int b) { note("vrange " + std::to_string(a) + " " + std::to_string(b)); }
void f_shape(const PointerShape* s) {
    fake.shapes.push_back(s);
    // Repeated shape calls collapse into one log entry, which keeps the expected logs short;
    // fake.shapes still records each call.
    if (fake.log.empty() || fake.log.back() != "shape") note("shape");
}
void f_video(int* w, int* h) { *w = fake.width; *h = fake.height; }
void f_pages(int a, int v) { note("pages " + std::to_string(a) + " " + std::to_string(v)); }
void f_cursor(int r, int c) { note("cursor " + std::to_string(r) + " " + std::to_string(c)); }
void f_text(int r, int c, const char* t) {
    note("text " + std::to_string(r) + " " + std::to_string(c) + " " + t);
}
int f_key_waiting() { return fake.next_key < fake.keys.size(); }
int f_read_key() {
    if (fake.next_key < fake.keys.size()) return fake.keys[fake.next_key++];
    // A real read would block here. The fake counts it and returns a key that neither changes the
    // shape nor ends the run.
    ++fake.keys_read_blocking;
    return 'x';
}
int f_stdin() { ++fake.stdin_reads; return '\n'; }
void f_stdout(const char* t) { fake.out += t; }
void f_wait() {
    // A program that never ends would hang the test: stop it with Enter.
    if (fake.passes > 100000) fake.keys.push_back(13);
}

// The entries are matched to the fields by position. Several have the same signature, such as
// f_hrange and f_vrange, so swapping them would still compile.
const PickerPlatform FAKE = {f_reset, f_show, f_hide, f_read, f_position, f_hrange,
                             f_vrange, f_shape, f_video, f_pages, f_cursor, f_text,
                             f_key_waiting, f_read_key, f_stdin, f_stdout, f_wait};

class Picker : public ::testing::Test {
protected:
    void SetUp() override {
        fake = Fake{};
        // mkdtemp overwrites the X characters in place, so the pattern must be a writable array.
        char pattern[] = "/tmp/winpick_test_XXXXXX";
        dir = mkdtemp(pattern);
        file = dir + "/pos.txt";
    }
    void TearDown() override {
        // The record has to go first, because rmdir refuses a directory that is not empty. When a
        // test wrote no record, the failed remove does no harm.
        std::remove(file.c_str());
        rmdir(dir.c_str());
    }
    int run(std::vector<std::string> args) {
        args.insert(args.begin(), "winpick");
        std::vector<const char*> argv;
        // The pointers refer to the strings in args, so args must not change from here until
        // run_picker returns.
        for (const std::string& a : args) argv.push_back(a.c_str());
        return run_picker(static_cast<int>(argv.size()), argv.data(), &FAKE);
    }
    std::string read_file() {
        std::ifstream in(file, std::ios::binary);
        // The marker keeps a missing file apart from an empty one.
        if (!in) return "<none>";
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // The prefix "text 1 1 " is nine characters long, so cutting at 9 works only for a one-digit
    // row and column.
    std::vector<std::string> texts() {
        std::vector<std::string> t;
        for (const std::string& e : fake.log)
            if (e.rfind("text ", 0) == 0) t.push_back(e.substr(9));
        return t;
    }
    std::string dir, file;
};

// Parsing skips leading blanks, takes one sign and stops at the first character that is not a
// digit, so "- 5" gives 0. Results are held to the 16-bit range, and the 21-digit case shows that
// the limit must apply while digits are still being added.
TEST(PickerArguments, NumbersAndPositions) {
    struct Case {
        const char* text;
        int value;
    } numbers[] = {{"42", 42},     {"  +42", 42},   {"-7x", -7},     {"12abc", 12},
                   {"abc", 0},     {"", 0},         {"- 5", 0},      {"\t3", 3},
                   {"99999", 32767}, {"-99999", -32768}, {"-32768", -32768},
                   {"123456789012345678901", 32767}};
    for (const Case& c : numbers) EXPECT_EQ(parse_number(c.text), c.value) << c.text;

    struct ArgCase {
        std::vector<const char*> argv;
        const char* name;
        int x, height, interval;
    } cases[] = {
        {{"winpick"}, "windows.txt", 10, 10, 10},
        {{"winpick", "pos.txt"}, "pos.txt", 10, 10, 10},
        {{"winpick", "out.txt", "100"}, "out.txt", 10, 10, 10},
        {{"winpick", "out.txt", "100", "50"}, "out.txt", 100, 50, 10},
        {{"winpick", "o", " 100", "-50", "0", "extra"}, "o", 100, -50, 0},
    };
    // A lone x without a height is ignored, so "out.txt 100" keeps the start at 10. The shown
    // position begins at 10, 10 even when another start is given.
    for (const ArgCase& c : cases) {
        PickerState s;
        parse_arguments(&s, static_cast<int>(c.argv.size()), c.argv.data());
        EXPECT_STREQ(s.output_name, c.name);
        EXPECT_EQ(s.start_x, c.x);
        EXPECT_EQ(s.start_height, c.height);
        EXPECT_EQ(s.display_interval, c.interval);
        EXPECT_EQ(s.pointer_shape, &CROSS_HAIR_POINTER);
        EXPECT_EQ(s.shown_x, 10);
        EXPECT_EQ(s.shown_y, 10);
    }
}

// Passes (counted from 1) on which the display is redrawn while the pointer
// moves on every pass.
std::vector<int> refreshes_while_moving(int interval, int passes) {
    PickerState s;
    const char* argv[] = {"winpick"};
    parse_arguments(&s, 1, argv);
    s.display_interval = static_cast<int16_t>(interval);
    std::vector<int> at;
    for (int pass = 1; pass <= passes; ++pass) {
        // x differs from the last shown value on every pass, so only the pass count can hold a
        // refresh back.
        s.x = static_cast<int16_t>(100 + pass);
        if (refresh_due(&s)) at.push_back(pass);
    }
    return at;
}

// The gap is the interval plus 2, as 10 gives 12 and 0 gives 2. A negative interval of -4 would
// give -2, and the display is then due on every pass.
TEST(PickerRefresh, IntervalSetsTheGapBetweenRefreshes) {
    struct Case {
        int interval, first, gap;
    } cases[] = {{10, 12, 12}, {0, 2, 2}, {3, 5, 5}, {-4, 1, 1}};
    for (const Case& c : cases) {
        const std::vector<int> at = refreshes_while_moving(c.interval, 100);
        // The gap loop below would check nothing if there were fewer than two refreshes.
        ASSERT_GE(at.size(), 3u) << c.interval;
        EXPECT_EQ(at[0], c.first) << c.interval;
        for (size_t i = 1; i < at.size(); ++i) EXPECT_EQ(at[i] - at[i - 1], c.gap) << c.interval;
    }
}

TEST(PickerRefresh, QuietPointerIsNotRedrawnAndChangeShowsAtOnce) {
    PickerState s;
    const char* argv[] = {"winpick"};
    parse_arguments(&s, 1, argv);
    s.x = 50;
    s.y = 60;
    int count = 0;
    // The one refresh comes on pass 12. The quiet passes after it still count, which is why the
    // change to y = 61 below is due at once.
    for (int pass = 0; pass < 1000; ++pass) count += refresh_due(&s);
    EXPECT_EQ(count, 1);  // once, then never again while it rests
    s.y = 61;
    EXPECT_EQ(refresh_due(&s), 1);  // after a long quiet time: this pass
    EXPECT_EQ(s.shown_y, 61);
    EXPECT_EQ(s.pass_count, 0);

    // The start position (10, 10) counts as shown.
    parse_arguments(&s, 1, argv);
    s.x = s.y = 10;
    for (int pass = 0; pass < 100; ++pass) EXPECT_EQ(refresh_due(&s), 0);

    // The pass count stops at its top instead of turning negative.
    s.display_interval = INT16_MAX;
    // 70000 passes are more than a 16-bit counter can hold, so one that wrapped would end far from
    // INT16_MAX.
    for (int pass = 0; pass < 70000; ++pass) refresh_due(&s);
    EXPECT_EQ(s.pass_count, INT16_MAX);
}

// The height argument is measured from the bottom edge: 50 on a 480-line screen puts the pointer
// at y = 430. The full log is compared, so a reordered or additional call fails too.
TEST_F(Picker, StartSetsUpTheMouseInOrder) {
    fake.readings = {{0, 100, 430}, {0, 100, 430}};
    fake.keys = {13};
    EXPECT_EQ(run({file, "100", "50"}), 0);
    const std::vector<std::string> expected = {
        "reset", "pages 0 0", "vrange 0 480", "hrange 0 640", "shape", "show",
        "position 100 430", "hide", "reset"};  // Enter ends before the shape step
    EXPECT_EQ(fake.log, expected);
    EXPECT_EQ(fake.shapes.front(), &CROSS_HAIR_POINTER);
}

// The record holds the left and right button bits, x, and the height above the bottom edge: y =
// 473 becomes 480 - 473 = 7. Button value 0x82 is reduced to 2 in the same way as 5 is to 1.
TEST_F(Picker, ButtonsWriteTheRecord) {
    struct Case {
        Reading press;
        const char* record;
    } cases[] = {
        {{2, 5, 473}, "2 5  7"},
        {{1, 320, 380}, "1 320  100"},
        {{3, 0, 480}, "3 0  0"},
        {{1 | 4, 7, 0}, "1 7  480"},        // the middle button is masked off
        {{2 | 0x80, 640, 1}, "2 640  479"},
    };
    for (const Case& c : cases) {
        fake = Fake{};
        // The middle button alone does nothing: the next press decides.
        fake.readings = {{0, 1, 1}, {4, 1, 1}, {4, 2, 2}, c.press};
        EXPECT_EQ(run({file}), 0);
        EXPECT_EQ(read_file(), c.record);
        EXPECT_EQ(fake.passes, 4);
        EXPECT_EQ(fake.log.back(), "reset");
        std::remove(file.c_str());
    }
}

// With the default interval, redraws fall on passes 12 and 24. The initial reading at 10, 10 takes
// pass 1, so pass 12 still sees the corner and pass 24 the bottom edge, giving one text for each.
TEST_F(Picker, DisplayShowsHeightFromTheBottomBetweenHideAndShow) {
    // Moving every pass from the top-left corner to the bottom edge.
    for (int pass = 0; pass < 24; ++pass) fake.readings.push_back({0, pass < 12 ? 0 : 3, pass < 12 ? 0 : 480});
    fake.readings.push_back({1, 3, 480});
    run({file});
    EXPECT_EQ(texts(), (std::vector<std::string>{"x=  0 y=480", "x=  3 y=  0"}));
    // The pointer must be off the screen while text is drawn under it. Looking at both neighbours
    // stays in bounds because the log starts and ends with a reset.
    for (size_t i = 0; i < fake.log.size(); ++i) {
        if (fake.log[i].rfind("text 1 1 ", 0) == 0) {
            EXPECT_EQ(fake.log[i - 1], "hide");
            EXPECT_EQ(fake.log[i + 1], "show");
        }
    }
}

// Numbers take at least three places and grow beyond that. "x=1500 y=980" has 12 characters, so
// the 11 of "x=500 y=580" get one blank. The third text has 11 too and gets none, so the length to
// cover is that of the previous text without its padding.
TEST_F(Picker, ShorterTextIsPaddedToCoverThePreviousOne) {
    // On a 1920x1080 screen: 1500,100, then 500,500, then 10,1070, then
    // 1500,100 again (a longer text needs no blanks).
    fake.width = 1920;
    fake.height = 1080;
    const Reading spots[] = {{0, 1500, 100}, {0, 500, 500}, {0, 10, 1070}, {0, 1500, 100}};
    // Twelve readings match the gap between redraws, so each spot is drawn exactly once.
    for (const Reading& r : spots)
        for (int pass = 0; pass < 12; ++pass) fake.readings.push_back(r);
    fake.readings.push_back({1, 1500, 100});
    run({file});
    EXPECT_EQ(texts(), (std::vector<std::string>{"x=1500 y=980", "x=500 y=580 ", "x= 10 y= 10",
                                                 "x=1500 y=980"}));
}

TEST_F(Picker, ShapeKeysAndTheShapeOnEveryPass) {
    // 'w', three quiet passes, then a click: the target stays on.
    fake.keys = {'w'};
    fake.readings = {{0, 9, 9}, {0, 9, 9}, {0, 9, 9}, {0, 9, 9}, {1, 9, 9}};
    run({file});
    ASSERT_GE(fake.shapes.size(), 6u);
    EXPECT_EQ(fake.shapes.front(), &CROSS_HAIR_POINTER);
    // Index 0 is the shape set at start, before any key was read.
    for (size_t i = 1; i < fake.shapes.size(); ++i) EXPECT_EQ(fake.shapes[i], &TARGET_POINTER);
    EXPECT_EQ(fake.shapes.size(), 1u + 1u + 5u);  // start, the key, every pass
    EXPECT_EQ(read_file(), "1 9  471");

    struct Case {
        std::vector<int> keys;
        const PointerShape* last;
    } cases[] = {
        {{'W', 'Q'}, &CROSS_HAIR_POINTER},
        {{'q', 'W'}, &TARGET_POINTER},
        {{'w', 0, 81}, &CROSS_HAIR_POINTER},  // PgDn: its second byte is 'Q'
        {{'w', 0, 'a', 27, ' '}, &TARGET_POINTER},
    };
    // Each byte is handled on its own pass, with no memory of a leading 0, so the second byte of
    // an extended key acts like the letter with the same value.
    for (const Case& c : cases) {
        fake = Fake{};
        fake.keys = c.keys;
        // One reading for each key byte and one to spare, so that the click cannot end the run
        // before the last key is handled.
        fake.readings.assign(c.keys.size() + 1, {0, 9, 9});
        fake.readings.push_back({2, 9, 9});
        run({file});
        EXPECT_EQ(fake.shapes.back(), c.last);
    }
}

// Enter (13) and Ctrl-O (15) end the run without a record. Shift-Tab arrives as 0, 15 and so ends
// it on its second byte, in pass 2. The pass counts also prove that one key byte is taken per
// pass.
TEST_F(Picker, EndingKeysWriteNoFile) {
    struct Case {
        std::vector<int> keys;
        int passes;
    } cases[] = {{{13}, 1}, {{15}, 1}, {{'a', 13}, 2}, {{0, 15}, 2}, {{0, 81, 'x', 15}, 4}};
    for (const Case& c : cases) {
        fake = Fake{};
        fake.keys = c.keys;
        EXPECT_EQ(run({file}), 0);
        EXPECT_EQ(fake.passes, c.passes);
        EXPECT_EQ(read_file(), "<none>");
        EXPECT_EQ(fake.log.back(), "reset");
        EXPECT_EQ(fake.log[fake.log.size() - 2], "hide");
    }
}

// Both early endings return 0 before the first mouse reading. Text mode prints a message and does
// not reset a second time; a missing driver prints nothing and reads standard input once.
TEST_F(Picker, TextModeAndNoDriver) {
    fake.width = fake.height = 0;
    EXPECT_EQ(run({file}), 0);
    EXPECT_EQ(fake.out, "Needs a graphical mode\n");
    EXPECT_EQ(fake.log, (std::vector<std::string>{"reset", "cursor 1 1"}));
    EXPECT_EQ(fake.passes, 0);

    fake = Fake{};
    fake.reset_result = 0;
    EXPECT_EQ(run({file}), 0);
    EXPECT_EQ(fake.out, "");
    EXPECT_EQ(fake.stdin_reads, 1);
    EXPECT_EQ(fake.log, (std::vector<std::string>{"reset"}));
    EXPECT_EQ(read_file(), "<none>");
}

TEST_F(Picker, OutputFileFailures) {
    // The name comes to exactly 119 characters: a directory of 24 leaves 94 for the n's, plus the
    // slash. File systems commonly accept such a name and the longer one, so refusing 120 is the
    // picker's own rule.
    const std::string long_name = dir + "/" + std::string(118 - dir.size(), 'n');
    const std::string too_long = long_name + "n";
    const std::string read_only = dir + "/read-only.txt";
    {
        // The temporary stream closes at the end of this statement, so the text is in the file
        // before the mode changes.
        std::ofstream(read_only) << "earlier";
        // Root can open a file for writing despite this mode, so under root the case passes only
        // if the picker looks at the mode itself.
        chmod(read_only.c_str(), 0444);
    }
    struct Case {
        std::string name;
        int written;
    } cases[] = {
        {dir + "/missing/pos.txt", 0},
        {dir, 0},          // a directory
        {"/dev/full", 0},  // opens, but the record cannot be written
        {read_only, 0},    // refused, also for root
        {too_long, 0},     // would not fit the name buffer
        {long_name, 1},    // 119 characters fit
    };
    // Each failure must look the same from outside: the message, one wait for a key, the final
    // reset and status 0. For /dev/full the error may show only when buffered output is flushed or
    // closed, so a successful open is not enough.
    for (const Case& c : cases) {
        fake = Fake{};
        fake.readings = {{1, 4, 470}};
        EXPECT_EQ(run({c.name}), 0);
        if (c.written) {
            EXPECT_EQ(fake.out, "");
            std::ifstream in(c.name);
            std::string text;
            std::getline(in, text);
            EXPECT_EQ(text, "1 4  10");
            std::remove(c.name.c_str());
        } else {
            EXPECT_EQ(fake.out, "Cant open output file\n") << c.name;
            EXPECT_EQ(fake.keys_read_blocking, 1) << c.name;
            EXPECT_EQ(access(too_long.c_str(), F_OK), -1);
        }
        EXPECT_EQ(fake.log.back(), "reset");
    }
    // A failed write must not be tidied up by deleting the output name, which here is a device.
    EXPECT_EQ(access("/dev/full", F_OK), 0);
    std::ifstream in(read_only);
    std::string kept;
    std::getline(in, kept);
    // The refusal has to come before the file is opened for writing, since that would already have
    // emptied it.
    EXPECT_EQ(kept, "earlier");
}

}  // namespace
