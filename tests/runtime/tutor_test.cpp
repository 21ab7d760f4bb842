// Tutor playback and recording through next_key: the byte format, the
// commands, the user's speed, stop and step keys, and the bytes recorded.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

#include "tests/support/test_host.h"

namespace {

// The process id keeps test processes that run at the same time apart, and the counter does so for
// the tutors within one process.
std::string tutor_path() {
    static int n = 0;
    return "/tmp/rt_tutor_" + std::to_string(getpid()) + "_" + std::to_string(++n) + ".tut";
}

void write_file(const std::string& path, const std::string& bytes) {
    // The temporary stream is destroyed at the end of the statement, which flushes and closes the
    // file, so the bytes are there when tutor_open reads it. Binary mode keeps control bytes as
    // they are.
    std::ofstream(path, std::ios::binary) << bytes;
}

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // The empty braces make the end iterator. A file that cannot be opened gives an empty string.
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Takes numbers so that a zero byte and values above 127 can be written directly. bytes({0, 68})
// has two characters, where a C string would end at the first.
std::string bytes(std::initializer_list<int> list) {
    std::string s;
    for (int b : list) s += static_cast<char>(b);
    return s;
}

// A tutor command: escape, 'T', the code and, for most codes, a parameter.
std::string command(char code, const std::string& parameter = "") {
    // command('W', "4@") is the five bytes 1, 'T', 'W', '4', '@'. The '@' ends the parameter and
    // belongs to the caller's text.
    return bytes({1, 'T'}) + code + parameter;
}

// Each object owns one file name and removes the file when it goes out of scope. It does not call
// tutor_close, so a test that checks what was written or stored closes the tutor itself first.
struct Tutor {
    std::string path = tutor_path();
    ~Tutor() { std::remove(path.c_str()); }

    // Starts a host in playback mode over `file` and opens the tutor.
    void play(const std::string& file, TestHostOptions o = {}) {
        // The file has to exist and the host has to be started with its name before tutor_open
        // runs. Mode and name are overwritten in the local copy of the options, and the caller's
        // other settings, such as delay and position, stay in force.
        write_file(path, file);
        o.tutor_mode = 2;
        o.tutor_file_name = path;
        test_host_start(o);
        tutor_open();
    }
};

bool screen_shows(const std::string& text) {
    for (int row = 1; row <= 25; ++row)
        if (screen_row(row).find(text) != std::string::npos) return true;
    return false;
}

// One call of next_key: what the user types just before it (arriving a
// moment after the call starts, so playback does not take it for a control
// key) and the key the call returns.
struct Step {
    std::string typed;
    KeyCode key;
};

struct StreamCase {
    const char* name;
    std::string file;
    std::vector<Step> steps;
    int mode_after;  // tutor_mode after the last call
};

void PrintTo(const StreamCase& c, std::ostream* os) { *os << c.name; }

// Types keys that arrive just after the module starts waiting.
void type_later(const std::string& keys) {
    // Without keys no idle time is scripted either, so a step that expects a key from the file
    // leaves nothing behind for the next one.
    if (keys.empty()) return;
    // The pause must come before the keys. A key that is already waiting when next_key starts is
    // taken as a playback control, as the SpeedKeys tests use it.
    scripted_idle(1);
    scripted_keys(keys);
}

class Playback : public ::testing::TestWithParam<StreamCase> {};

TEST_P(Playback, DeliversTheFileKeysThenTheKeyboard) {
    const StreamCase& c = GetParam();
    Tutor t;
    t.play(c.file);
    ASSERT_NE(tutor_stream, nullptr);
    for (size_t i = 0; i < c.steps.size(); ++i) {
        type_later(c.steps[i].typed);
        EXPECT_EQ(next_key(""), c.steps[i].key) << "call " << i;
        // Checked after each call, so a key that a message or the keyboard should have taken is
        // noticed at the step where it was left over.
        EXPECT_EQ(scripted_keys_left(), 0) << "call " << i;
    }
    EXPECT_EQ(tutor_mode, c.mode_after);
    // When the file ends, playback switches itself off and closes the stream, and later keys come
    // from the keyboard.
    if (c.mode_after == 0) {
        EXPECT_EQ(tutor_stream, nullptr);
    }
}

// Bytes 252 and 255 are passed over without a key, and 0 hands one single call to the keyboard. A
// 1 without a following 'T' is returned as KEY_F2 and the byte after it is kept. A parameter may
// have 99 characters. At 100 a message waits for a key, and playback then goes on behind the '@'.
// In the nested case the second 1 is read as the command code, which is unknown, so "TD1@E" after
// it arrives as plain keys. An extended key is two bytes, and dismissing a message with it must
// not leave the second one over.
INSTANTIATE_TEST_SUITE_P(
    Table, Playback,
    ::testing::Values(
        StreamCase{"fillers", bytes({65, 252, 66, 252}), {{"", 65}, {"", 66}, {"z", 'z'}}, 0},
        StreamCase{"escape_without_t", bytes({1, 66}), {{"", KEY_F2}, {"", 66}}, 2},
        StreamCase{"escape_last_byte", bytes({65, 1}), {{"", 65}, {"z", 'z'}}, 0},
        StreamCase{"empty_file", "", {{"z", 'z'}, {"y", 'y'}}, 0},
        StreamCase{"byte_255_no_key", bytes({255, 255, 67}), {{"", 67}}, 2},
        StreamCase{"byte_0_keyboard_once", bytes({0, 68}), {{"z", 'z'}, {"", 68}}, 2},
        StreamCase{"display_reset", bytes({242, 69}), {{"", 69}}, 2},
        StreamCase{"high_bytes", bytes({254, 128, 2}), {{"", 254}, {"", 128}, {"", 2}}, 2},
        StreamCase{"code_255", command(char(255)) + "A", {{"", 'A'}}, 2},
        StreamCase{"message_skipped", command('M', "any text@") + "B", {{"", 'B'}}, 2},
        StreamCase{"parameter_99", command('M', std::string(99, 'x') + "@") + "C", {{"", 'C'}}, 2},
        StreamCase{"parameter_100", command('M', std::string(100, 'x') + "@") + "C", {{"k", 'C'}}, 2},
        StreamCase{"parameter_cut_by_end", command('M', "abc"), {{"kz", 'z'}}, 0},
        StreamCase{"command_cut_after_t", bytes({1, 'T'}), {{"z", 'z'}}, 0},
        StreamCase{"unknown_code", command('X') + "D", {{"k", 'D'}}, 2},
        // Messages dismissed by an extended key (PgDn, Right) take it whole.
        StreamCase{"parameter_100_extended_key", command('M', std::string(100, 'x') + "@") + "C",
                   {{bytes({0, 81}), 'C'}}, 2},
        StreamCase{"unknown_code_extended_key", command('X') + "D", {{bytes({0, 77}), 'D'}}, 2},
        StreamCase{"nested_escape_is_a_code", command(1) + "TD1@E",
                   {{"k", 'T'}, {"", 'D'}, {"", '1'}, {"", '@'}, {"", 'E'}}, 2}),
    [](const ::testing::TestParamInfo<StreamCase>& i) { return std::string(i.param.name); });

TEST(TutorCommand, MessagesOfTheErrorCases) {
    Tutor t;
    t.play(command('M', std::string(99, 'x') + "@") + "A");
    EXPECT_EQ(next_key(""), 'A');
    EXPECT_FALSE(screen_shows("missing @"));

    Tutor u;
    // One character more than the parameter above, which is enough to bring up the message.
    u.play(command('M', std::string(100, 'x') + "@") + "A");
    type_later("k");
    EXPECT_EQ(next_key(""), 'A');
    EXPECT_TRUE(screen_shows("Error in tutor! (missing @)"));
    EXPECT_TRUE(screen_shows("Press any key!"));

    Tutor v;
    v.play(command('X') + "A");
    type_later("k");
    EXPECT_EQ(next_key(""), 'A');
    // The code is shown in decimal, and 'X' is 88.
    EXPECT_TRUE(screen_shows("TUT CODE: 88"));
}

struct StateCase {
    const char* name;
    int delay, display;  // before
    std::string file;
    int delay_after, display_after;
};

void PrintTo(const StateCase& c, std::ostream* os) { *os << c.name; }

class Commands : public ::testing::TestWithParam<StateCase> {};

TEST_P(Commands, ChangeDelayAndDisplay) {
    const StateCase& c = GetParam();
    Tutor t;
    TestHostOptions o;
    o.tutor_delay = c.delay;
    o.tutor_key_display = c.display;
    // With a unit of 0 the waits that are multiples of it take no time, and the state changes can
    // be checked alone.
    o.tutor_wait_unit = 0;
    // The command itself returns no key, so next_key runs on through it to the 'Z'.
    t.play(c.file + "Z", o);
    scripted_idle(100000);  // room for every wait; no key is pressed
    scripted_key('k');
    EXPECT_EQ(next_key(""), 'Z');
    EXPECT_EQ(tutor_delay, c.delay_after);
    EXPECT_EQ(tutor_key_display, c.display_after);
    // The mark for a command in progress must be cleared again, or the bytes after the command
    // would not be treated as ordinary keys.
    EXPECT_EQ(tutor_command_pending, 0);
}

// A number may have leading blanks and a sign and ends at the first other character, so " +7x" is
// 7. No digits give 0, and a number too large is reduced to its low 32 bits. The toggle changes
// the sign of the delay: '1' makes 4 into -4 and leaves -4 alone, '0' brings 4 back. The smallest
// int has no positive counterpart, so it becomes 2147483647. A delay of 1 ignores the speed
// command.
INSTANTIATE_TEST_SUITE_P(
    Table, Commands,
    ::testing::Values(StateCase{"display_1", 0, 0, command('D', "1@"), 0, 1},
                      StateCase{"display_number", 0, 1, command('D', " +7x@"), 0, 7},
                      StateCase{"display_no_digits", 0, 1, command('D', "@"), 0, 0},
                      StateCase{"speed_set", 2, 0, command('s', "5@"), 5, 0},
                      StateCase{"speed_ignored_at_1", 1, 0, command('s', "5@"), 1, 0},
                      StateCase{"speed_negative", 3, 0, command('s', "-9@"), -9, 0},
                      StateCase{"toggle_off", 4, 0, command('t', "1@"), -4, 0},
                      StateCase{"toggle_back", -4, 0, command('t', "0@"), 4, 0},
                      StateCase{"toggle_off_twice", -4, 0, command('t', "1@"), -4, 0},
                      StateCase{"toggle_extreme", 2, 2,
                                command('s', "-2147483648@") + command('t', "0@"), 2147483647, 2},
                      StateCase{"display_reset_byte", 0, 3, bytes({242}), 0, 0},
                      StateCase{"huge_number", 0, 0, command('D', "99999999999999999999@"), 0, 1661992959}),
    [](const ::testing::TestParamInfo<StateCase>& i) { return std::string(i.param.name); });

TEST(TutorCommand, WaitWaitsOnlyWithADelayAboveOne) {
    Tutor t;
    TestHostOptions o;
    o.tutor_delay = 2;
    o.tutor_wait_unit = 3;
    t.play(command('W', "4@") + "Z", o);
    // The idle time outlasts the waits, so the scripted key neither ends them early nor is the
    // script exhausted while they look for a key.
    scripted_idle(100000);
    scripted_key('k');
    int64_t before = scripted_now_ms();
    EXPECT_EQ(next_key(""), 'Z');
    // 3 * 5 * 4 * 2 ms for W, and 20 ms for each of 'T', 'W' and 'Z'.
    EXPECT_EQ(scripted_now_ms() - before, 120 + 60);

    Tutor u;
    o.tutor_delay = 1;
    u.play(command('W', "4@") + "Z", o);
    header_draw_count = 0;
    before = scripted_now_ms();
    EXPECT_EQ(next_key(""), 'Z');
    // 10 ms times the delay for each of 'T', 'W' and 'Z'. The command adds nothing at a delay of
    // 1.
    EXPECT_EQ(scripted_now_ms() - before, 30);
    EXPECT_EQ(header_draw_count, 2);  // next_key's and the command's single tick
}

TEST(TutorCommand, AWaitingKeyEndsTheWaitAndIsReadAsAControlKey) {
    Tutor t;
    TestHostOptions o;
    o.tutor_delay = 2;
    o.tutor_wait_unit = 1000;
    t.play(command('W', "9@") + "Z", o);
    // 'T' and 'W' take 20 ms each at this delay, so the key arrives 10 ms into the command's own
    // wait of 1000 * 5 * 9 * 2 ms.
    scripted_idle(50);
    scripted_key('-');
    int64_t before = scripted_now_ms();
    EXPECT_EQ(next_key(""), 'Z');
    EXPECT_EQ(tutor_delay, 3);
    // 50 ms until the key ended the 90 s wait, then 30 ms for 'Z'.
    EXPECT_EQ(scripted_now_ms() - before, 80);
}

struct SpeedCase {
    int delay;
    std::string key;
    int delay_after;
};

TEST(SpeedKeys, PlusMinusHelpAndPause) {
    // '+' lowers the delay, but not below 1, and '-' raises it, but not above 20, so 100 comes
    // down to 20. A negative delay is left alone by both, while F1, sent as 0 and ';', sets it to
    // 2.
    const SpeedCase cases[] = {
        {1, "+", 1}, {0, "+", 1}, {5, "+", 4}, {20, "-", 20}, {0, "-", 1}, {19, "-", 20},
        {100, "-", 20}, {-4, "+", -4}, {-4, "-", -4}, {-4, std::string(1, 0) + ";", 2},
        {5, "xy", 5},  // any other key pauses until the next key, which is dropped
        {5, "x" + bytes({0, 77}), 5},  // resumed by Right: dropped whole
    };
    for (const SpeedCase& c : cases) {
        Tutor t;
        TestHostOptions o;
        o.tutor_delay = c.delay;
        o.tutor_wait_unit = 0;
        t.play("A", o);
        // Queued without a pause, unlike in type_later, so playback finds the key waiting and acts
        // on it.
        scripted_keys(c.key);
        EXPECT_EQ(next_key(""), 'A') << c.delay << " " << c.key;
        EXPECT_EQ(tutor_delay, c.delay_after) << c.delay << " " << c.key;
        EXPECT_EQ(scripted_keys_left(), 0);
    }
}

TEST(SpeedKeys, StopEndsPlaybackAndTheKeyboardTakesOver) {
    Tutor t;
    t.play("ABC");
    EXPECT_EQ(next_key(""), 'A');
    // The '.' is used up as the stop key, 'B' and 'C' are never delivered, and the same call goes
    // on to read 'z' from the keyboard.
    scripted_keys(".z");
    EXPECT_EQ(next_key(""), 'z');
    EXPECT_EQ(tutor_mode, 0);
    EXPECT_EQ(tutor_stream, nullptr);
    scripted_keys("y");
    EXPECT_EQ(next_key(""), 'y');
}

TEST(StepMode, HelpKeyShowsEachKeyAndWaitsForIt) {
    Tutor t;
    TestHostOptions o;
    o.tutor_delay = 1;
    o.tutor_wait_unit = 1;
    t.play("AB", o);
    // The zero byte is built with a count because a C string literal starting with it would be
    // empty.
    scripted_keys(std::string(1, 0) + ";");  // F1 during playback
    // Without the pauses the answers would be waiting already when playback looks for control
    // keys, and 'A' would count as a pause key instead of a confirmation.
    scripted_idle(10);
    scripted_keys("A");                      // confirms A
    scripted_idle(10);
    scripted_keys("xB");                     // a wrong key rings the bell, then B
    EXPECT_EQ(next_key(""), 'A');
    EXPECT_EQ(tutor_key_display, 2);
    EXPECT_EQ(tutor_delay, 2);
    EXPECT_EQ(next_key(""), 'B');
    // Exactly one bell, for the 'x'. The wrong key is dropped and the tutor waits on for the right
    // one.
    EXPECT_EQ(scripted_stdout(), "\a");
    // The key box is blank again afterwards.
    EXPECT_EQ(screen_text(25, 62, 15), std::string(15, ' '));
}

TEST(StepMode, UnansweredKeyIsConfirmedAfterTheWaitUnit) {
    Tutor t;
    TestHostOptions o;
    o.tutor_delay = 2;
    o.tutor_key_display = 2;
    o.tutor_wait_unit = 2;
    t.play("AB", o);
    // The first key uses up 2000 ms of this, so F1 arrives 500 ms into the confirmation of 'B'. It
    // switches the display off and lets 'B' through.
    scripted_idle(2500);
    scripted_keys(std::string(1, 0) + ";");  // F1 during a confirmation: display 0
    int64_t before = scripted_now_ms();
    EXPECT_EQ(next_key(""), 'A');
    // The wait unit counts seconds here, 2 * 1000 ms. The delay of 2 adds nothing of its own.
    EXPECT_EQ(scripted_now_ms() - before, 2000);
    EXPECT_EQ(next_key(""), 'B');
    EXPECT_EQ(tutor_key_display, 0);
}

// The script running out while the tutor waits ends the test's view of the
// screen right in the middle of showing a key.
TEST(KeyBox, ShowsPressAndTheKeyNameInItsColours) {
    Tutor t;
    TestHostOptions o;
    o.tutor_delay = 2;
    o.tutor_key_display = 2;
    t.play("A", o);
    // A position away from the box, so that the check below can tell that drawing the box puts the
    // cursor back.
    set_cursor(5, 6);
    EXPECT_THROW(next_key(""), ScriptExhausted);
    EXPECT_EQ(screen_text(25, 62, 8), " Press A");
    EXPECT_EQ(screen_colour(25, 62), 53);
    // Column 69 is the key name, drawn in another colour than the word before it.
    EXPECT_EQ(screen_colour(25, 69), 55);
    int row = 0, column = 0;
    get_cursor(&row, &column);
    EXPECT_EQ(row, 5);
    EXPECT_EQ(column, 6);

    // Display 1: the name stands for wait unit * delay * 4 ms while the
    // header's clock keeps running; then the box is blanked.
    Tutor u;
    o.tutor_key_display = 1;
    // With the delay of 2 the name stands for 1000 * 2 * 4 = 8000 ms.
    o.tutor_wait_unit = 1000;
    u.play(bytes({200}), o);
    EXPECT_EQ(next_key(""), 200);
    EXPECT_EQ(screen_text(1, 22, 24), "Wed Mar 03 09:05:15 1999");
    EXPECT_EQ(screen_text(25, 62, 15), std::string(15, ' '));
}

TEST(KeyNames, BlankFirstCharacterShowsTheKeyItself) {
    test_host_start({});
    char name[64];
    key_display_name(65, name);
    EXPECT_STREQ(name, "A");
    key_display_name(200, name);
    EXPECT_STREQ(name, "\xc8");
    key_display_name(13, name);
    EXPECT_STREQ(name, "Enter");
    key_display_name(-3, name);
    EXPECT_STREQ(name, "");
    EXPECT_EQ(code_name(0, name), 1);
    EXPECT_STREQ(name, "CODE0");
    EXPECT_EQ(code_name(39, name), 1);
    EXPECT_STREQ(name, "CODE39");
    EXPECT_EQ(code_name(40, name), -1);
    EXPECT_STREQ(name, "???");
    EXPECT_EQ(code_name(-1, name), -1);
}

TEST(NextKey, HeaderRefreshFollowsTheDelay) {
    Tutor t;
    t.play(std::string(45, 'a'));  // delay 0: every twentieth call
    // Reset after play so that header draws made while starting and opening are not counted.
    header_draw_count = 0;
    for (int i = 0; i < 45; ++i) next_key("");
    EXPECT_EQ(header_draw_count, 3);  // calls 1, 21 and 41

    Tutor u;
    TestHostOptions o;
    o.tutor_delay = 1;
    u.play(std::string(5, 'a'), o);
    header_draw_count = 0;
    for (int i = 0; i < 5; ++i) next_key("");
    EXPECT_EQ(header_draw_count, 5);
}

TEST(Recording, EveryKeyAddsOneByteAndACreatedFileWorks) {
    Tutor t;
    TestHostOptions o;
    o.tutor_mode = 1;
    o.tutor_file_name = t.path;  // does not exist yet
    test_host_start(o);
    tutor_open();
    ASSERT_NE(tutor_stream, nullptr);
    // The length is given for the first part, and each zero byte starts a two-byte extended key.
    scripted_keys(std::string("a\x1b\r", 3) + std::string(1, 0) + ";" + std::string(1, 0) + "h");
    EXPECT_EQ(next_key(""), 'a');
    EXPECT_EQ(next_key(""), KEY_EXIT);
    EXPECT_EQ(next_key(""), KEY_ENTER);
    EXPECT_EQ(next_key(""), KEY_HELP);
    EXPECT_EQ(next_key(""), KEY_SPACE);
    // Closing comes before the file is read, since it writes out what is still buffered and stores
    // the position.
    tutor_close();
    // One byte per key, also for keys typed as two: Esc is recorded as 128, F1 as 144, and the
    // last extended key as a plain blank.
    EXPECT_EQ(read_file(t.path), bytes({'a', 128, 13, 144, 32}));
    EXPECT_EQ(tutor_file_position, 5);
    tutor_close();  // a second close is harmless
    EXPECT_EQ(tutor_file_position, 5);
}

TEST(Recording, OverwritesFromThePositionAndKeepsTheRest) {
    Tutor t;
    write_file(t.path, "XYZWV");
    TestHostOptions o;
    o.tutor_mode = 1;
    o.tutor_file_name = t.path;
    // Recording starts behind the 'X'. The two keys replace "YZ", and "WV" stays because the file
    // is not truncated.
    o.tutor_file_position = 1;
    test_host_start(o);
    tutor_open();
    scripted_keys("ab");
    next_key("");
    next_key("");
    tutor_close();
    EXPECT_EQ(read_file(t.path), "XabWV");
    EXPECT_EQ(tutor_file_position, 3);
}

TEST(TutorOpen, ResumesPlaybackAtThePositionAndStoresItAtClose) {
    Tutor t;
    TestHostOptions o;
    // The position counts from 0, so 2 is the 'C'. After that one key the close stores 3, where a
    // later open would go on.
    o.tutor_file_position = 2;
    o.pause_on_space = 1;
    t.play("ABCDE", o);
    // Opening for playback turns this off, whatever it was set to before.
    EXPECT_EQ(pause_on_space, 0);
    EXPECT_EQ(next_key(""), 'C');
    tutor_close();
    EXPECT_EQ(tutor_file_position, 3);
    EXPECT_EQ(tutor_stream, nullptr);
}

TEST(TutorOpen, MissingFileIsReportedAndTheKeyboardUsed) {
    TestHostOptions o;
    o.tutor_mode = 2;
    o.tutor_file_name = "/nonexistent/dir/file.tut";
    test_host_start(o);
    // 'k' answers the prompt of the message, and 'z' is left for next_key.
    scripted_keys("kz");
    EXPECT_LT(tutor_open(), 0);
    EXPECT_TRUE(screen_shows("cannot be opened"));
    EXPECT_TRUE(screen_shows("Press any key!"));
    EXPECT_EQ(tutor_mode, 0);
    EXPECT_EQ(next_key(""), 'z');
    // Closing without an open stream is allowed and reports 1.
    EXPECT_EQ(tutor_close(), 1);

    o.tutor_mode = 1;  // a recording file in a missing directory cannot be created either
    test_host_start(o);
    scripted_keys("k");
    // A missing recording file is normally created, as in the Recording test, but that needs an
    // existing directory.
    EXPECT_LT(tutor_open(), 0);
    EXPECT_EQ(tutor_mode, 0);
}

// The mode alone does not decide: with a null stream next_key falls back to the keyboard and
// tutor_step returns 0 without reading.
TEST(NextKey, ModeWithoutAStreamReadsTheKeyboard) {
    for (int mode : {1, 2}) {
        TestHostOptions o;
        o.tutor_mode = mode;
        test_host_start(o);  // tutor_open was never called
        scripted_keys("q");
        EXPECT_EQ(next_key(""), 'q');
        EXPECT_EQ(tutor_step(), 0);
    }
}

}  // namespace
