// Waits, tones and the alarm on the scripted clock and speaker.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/test_host.h"

namespace {

// Shared by the tests of this file, so a test that counts calls sets it to 0 just before its wait.
int callback_calls = 0;
int count_call() { return ++callback_calls; }

// A calibration other than 0 lets waits below 1000 ms run as counted loops. With 0 they watch the
// clock.
TestHostOptions calibrated(int calibration) {
    TestHostOptions o;
    o.loop_calibration = calibration;
    return o;
}

TEST(WaitMs, CalibratedShortWaitsAreBusyLoopsOnly) {
    // Pairs of milliseconds and loop iterations. At the calibration of 2100 one millisecond is
    // 10000 iterations.
    const int64_t cases[][2] = {{100, 1000000}, {500, 5000000}, {999, 9990000}, {1, 10000}};
    for (const auto& c : cases) {
        test_host_start(calibrated(2100));
        scripted_key('k');  // a waiting key neither ends nor shortens the loop
        callback_calls = 0;
        busy_loop_iterations = 0;
        int64_t before = scripted_now_ms();
        EXPECT_EQ(wait_ms(static_cast<int>(c[0]), count_call, 1), 0);
        EXPECT_EQ(busy_loop_iterations, c[1]) << c[0] << " ms";
        EXPECT_EQ(callback_calls, 0);
        EXPECT_EQ(scripted_now_ms(), before);
        // Key polling was asked for, but the counted loop does not look at the keyboard.
        EXPECT_EQ(scripted_key_tests(), 0);
        EXPECT_EQ(scripted_keys_left(), 1);
        // What was drawn before the loop is shown first.
        EXPECT_EQ(scripted_present_calls(), 1);
    }
}

// 1000 is the first value that goes by the clock, as 999 above is still a counted loop. The clock
// may overshoot by up to 10 ms.
TEST(WaitMs, ThousandMillisecondsAlwaysWatchTheClock) {
    test_host_start(calibrated(2100));
    busy_loop_iterations = 0;
    int64_t before = scripted_now_ms();
    EXPECT_EQ(wait_ms(1000, no_callback, 0), 0);
    EXPECT_EQ(busy_loop_iterations, 0);
    EXPECT_GE(scripted_now_ms() - before, 1000);
    EXPECT_LE(scripted_now_ms() - before, 1010);
}

TEST(WaitMs, ZeroAndNegativeReturnAtOnce) {
    for (int calibration : {0, 2100}) {
        for (int ms : {0, -50}) {
            test_host_start(calibrated(calibration));
            busy_loop_iterations = 0;
            int64_t before = scripted_now_ms();
            EXPECT_EQ(wait_ms(ms, count_call, 1), 0);
            EXPECT_EQ(scripted_now_ms(), before);
            EXPECT_EQ(scripted_wait_calls(), 0);
            EXPECT_EQ(scripted_slept_ms(), 0);
            EXPECT_EQ(busy_loop_iterations, 0);
            // The return comes even before the screen is shown.
            EXPECT_EQ(scripted_present_calls(), 0);
        }
    }
}

TEST(WaitMs, ClockLoopEndsEarlyOnAWaitingKeyAndLeavesItUnread) {
    test_host_start({});
    scripted_idle(30);
    scripted_key('k');
    int64_t before = scripted_now_ms();
    EXPECT_EQ(wait_ms(100, no_callback, 1), 1);
    EXPECT_EQ(scripted_now_ms() - before, 30);
    EXPECT_EQ(scripted_keys_left(), 1);
    // The key that ended the wait is still there for the caller, who reads it to learn which one
    // it was.
    EXPECT_EQ(console_read(), 'k');
}

TEST(WaitMs, ClockLoopRunsItsTimeWhenNoKeyComes) {
    test_host_start({});
    // The key comes long after the 100 ms, but the script needs it there so that polling does not
    // run out of input.
    scripted_idle(10000);
    scripted_key('k');
    int64_t before = scripted_now_ms();
    EXPECT_EQ(wait_ms(100, no_callback, 1), 0);
    EXPECT_EQ(scripted_now_ms() - before, 100);
    // Without key polling a waiting key does not end the wait.
    test_host_start({});
    scripted_key('k');
    before = scripted_now_ms();
    EXPECT_EQ(wait_ms(100, no_callback, 0), 0);
    EXPECT_EQ(scripted_now_ms() - before, 100);
    EXPECT_EQ(scripted_keys_left(), 1);
}

TEST(WaitMs, CallbackRunsAtEachChangeOfTheSeconds) {
    // Changes of the second are counted, not whole seconds waited. From .600 a wait of 2500 ms
    // ends at 3100 and passes 1000, 2000 and 3000: three calls. From .001 a wait of 999 ms ends
    // exactly on 1000, and that change still counts.
    const int cases[][3] = {
        // start milliseconds, wait, callback calls
        {0, 2500, 2}, {600, 2500, 3}, {999, 2500, 3}, {0, 999, 0}, {1, 999, 1}, {0, 10000, 10},
    };
    for (const auto& c : cases) {
        test_host_start({});
        scripted_set_local_time(1999, 3, 3, 9, 5, 7, c[0]);
        callback_calls = 0;
        EXPECT_EQ(wait_ms(c[1], count_call, 0), 0);
        EXPECT_EQ(callback_calls, c[2]) << "start ." << c[0] << " wait " << c[1];
    }
}

TEST(WaitMs, ClockLoopGivesUpTheProcessorForTheWholeWait) {
    test_host_start({});
    EXPECT_EQ(wait_ms(10000, no_callback, 0), 0);
    EXPECT_EQ(scripted_slept_ms(), 10000);
    // Long enough for this wait and the one after it, so that the key ends neither. The slept time
    // checked below adds up over all three waits.
    scripted_idle(20000);
    scripted_key('k');
    EXPECT_EQ(wait_ms(10000, no_callback, 1), 0);
    EXPECT_EQ(scripted_slept_ms(), 20000);
    // Keys polled without a callback: one block, which a key would end.
    EXPECT_EQ(scripted_wait_calls(), 1);
    // With a callback, a block until each change of the seconds.
    callback_calls = 0;
    EXPECT_EQ(wait_ms(5000, count_call, 1), 0);
    EXPECT_EQ(scripted_slept_ms(), 25000);
    EXPECT_EQ(callback_calls, 5);
    EXPECT_EQ(scripted_wait_calls(), 1 + 5);
}

// Lives outside the test because platform_use is given its address.
PlatformBackend clock_set_back_backend;
int sleeps = 0;
// Sleeps as the scripted backend does, but the first sleep also sets the
// clock back by an hour.
void sleep_and_set_back(int ms) {
    // Exactly one hour, so the seconds shown by the clock stay the same and no callback is due.
    if (sleeps++ == 0) scripted_advance_ms(-3600000);
    scripted_advance_ms(ms);
}

// A wait that compared the clock with a fixed end time would run for another hour here. At about
// 10 ms a sleep, 100 ms need ten sleeps, and one more is allowed for the jump.
TEST(WaitMs, ClockSetBackDoesNotStretchTheWait) {
    test_host_start({});
    // The copy is made after the host has started, so it holds the scripted backend, and just its
    // sleep function is replaced.
    clock_set_back_backend = *platform_backend();
    clock_set_back_backend.input.sleep_ms = sleep_and_set_back;
    platform_use(&clock_set_back_backend);
    sleeps = 0;
    callback_calls = 0;
    EXPECT_EQ(wait_ms(100, count_call, 0), 0);
    EXPECT_LE(sleeps, 11);
    EXPECT_EQ(callback_calls, 0);
}

TEST(Tone, LoadsTheTimerDivisorAndRunsTheDuration) {
    // The divisor is 1190000 / frequency, cut to its low 16 bits: 250 gives 4760, 10 gives 119000
    // - 65536 = 53464, and -250 wraps to 65536 - 4760 = 60776.
    const struct {
        double frequency;
        unsigned divisor;
    } cases[] = {{250, 4760}, {200, 5950}, {100, 11900}, {10, 119000 & 0xFFFF}, {1190000, 1}, {-250, 0x10000 - 4760}};
    for (const auto& c : cases) {
        test_host_start({});
        busy_loop_iterations = 0;
        tone(c.frequency, 3);
        ASSERT_EQ(scripted_tones().size(), 1u) << c.frequency;
        EXPECT_EQ(scripted_tones()[0].divisor, c.divisor) << c.frequency;
        EXPECT_NE(scripted_tones()[0].off_at_ns, 0);
        // The duration is a counted loop of 1230 iterations per unit.
        EXPECT_EQ(busy_loop_iterations, 3 * 1230);
        EXPECT_EQ(scripted_present_calls(), 1);  // the screen shows during the tone
    }
    test_host_start({});
    busy_loop_iterations = 0;
    // A frequency of 0 cannot be divided by and starts no tone, so the one tone found below comes
    // from the next call. That call has a negative duration and runs no loop.
    tone(0, 1000);
    tone(0.0001, -5);  // a divisor beyond 16 bits and no duration
    ASSERT_EQ(scripted_tones().size(), 1u);
    EXPECT_EQ(busy_loop_iterations, 0);
}

TEST(Beep, TwoTonesWithAPauseOrSilence) {
    TestHostOptions o;
    o.speed_factor = 4;
    test_host_start(o);
    busy_loop_iterations = 0;
    beep();
    ASSERT_EQ(scripted_tones().size(), 2u);
    EXPECT_EQ(scripted_tones()[0].divisor, 4760u);
    EXPECT_EQ(scripted_tones()[1].divisor, 5950u);
    // Two tones of duration 5 each. The pause between them is slept, not looped, so it does not
    // show in this count.
    EXPECT_EQ(busy_loop_iterations, 2 * 5 * 1230);
    EXPECT_EQ(scripted_slept_ms(), 100);  // the pause between the tones

    low_beep();
    ASSERT_EQ(scripted_tones().size(), 3u);
    EXPECT_EQ(scripted_tones()[2].divisor, 11900u);

    o.sound_on = 0;
    test_host_start(o);
    busy_loop_iterations = 0;
    beep();
    low_beep();
    EXPECT_TRUE(scripted_tones().empty());
    // With the sound off the pause is left out too, so a silent beep costs no time.
    EXPECT_EQ(scripted_slept_ms(), 0);
    EXPECT_EQ(busy_loop_iterations, 0);
}

bool screen_shows(const std::string& text) {
    for (int row = 1; row <= 25; ++row)
        if (screen_row(row).find(text) != std::string::npos) return true;
    return false;
}

TEST(Alarm, GoesOffOnceAtTheFirstMessageAtOrAfterItsTime) {
    TestHostOptions o;
    o.system_parameters = "specmax=5\nalarm=14:30:00\n";
    test_host_start(o);

    scripted_set_local_time(2000, 6, 1, 14, 29, 59);
    // show_header makes the alarm check, so the alarm depends on a message being shown and can
    // come later than its set time.
    show_header("note");
    EXPECT_EQ(alarm_given, 0);
    EXPECT_TRUE(scripted_tones().empty());

    scripted_set_local_time(2000, 6, 1, 14, 30, 5);
    // Enter, Esc and every key but '#' are swallowed; the key after '#' stays.
    scripted_keys("\r\x1bx#z");
    show_header("note");
    EXPECT_EQ(alarm_given, 1);
    EXPECT_EQ(scripted_keys_left(), 1);
    // One beep, which is two tones.
    EXPECT_EQ(scripted_tones().size(), 2u);
    // The alarm text was blanked again.
    EXPECT_FALSE(screen_shows("ALARM"));
    EXPECT_EQ(message_colour, 32);

    // Later than the alarm time again, but alarm_given is set, so 'z' stays unread and the alarm
    // does not repeat.
    scripted_set_local_time(2000, 6, 1, 15, 0, 0);
    show_header("note");
    EXPECT_EQ(alarm_given, 1);
    EXPECT_EQ(scripted_keys_left(), 1);
}

TEST(Alarm, ShowsItsTextAndWaitsForTheHashKey) {
    TestHostOptions o;
    o.system_parameters = "alarm=14:30\n";
    o.sound_on = 0;
    test_host_start(o);
    scripted_set_local_time(2000, 6, 1, 14, 30, 0);
    scripted_keys("ab");  // no '#': the script runs out while the alarm waits
    // The exception leaves the alarm text on the screen, where it can be examined.
    EXPECT_THROW(alarm_check("Thu Jun 01 14:30:00 2000"), ScriptExhausted);
    EXPECT_EQ(screen_text(2, 1, 22), " ALARM!!!     Press # ");
    EXPECT_EQ(screen_colour(2, 2), 53);
    // The mark is set after the '#', so an alarm that was not confirmed does not count as given.
    EXPECT_EQ(alarm_given, 0);
}

TEST(Alarm, ComparesTheTimeFieldOnly) {
    const struct {
        // The time starts at offset 11 of the clock text and is compared as characters. "14:30"
        // matches from 14:30:00 on, while an hour without its leading zero sorts after "23". An
        // empty parameter text means that there is no alarm.
        const char* parameters;
        const char* clock;
        int goes_off;
    } cases[] = {
        {"alarm=14:30:00\n", "Thu Jun 01 14:29:59 2000", 0},
        {"alarm=14:30:00\n", "Thu Jun 01 14:30:00 2000", 1},
        {"alarm=14:30\n", "Thu Jun 01 14:30:00 2000", 1},
        {"alarm=14:30\n", "Thu Jun 01 14:29:00 2000", 0},
        {"alarm=9:00\n", "Thu Jun 01 23:00:00 2000", 0},  // byte by byte: '9' > '2'
        {"", "Thu Jun 01 23:59:59 2000", 0},
    };
    for (const auto& c : cases) {
        TestHostOptions o;
        o.system_parameters = c.parameters;
        o.sound_on = 0;
        test_host_start(o);
        // Supplied for each case, and taken only when the alarm goes off.
        scripted_keys("#");
        EXPECT_EQ(alarm_check(c.clock), 1);
        EXPECT_EQ(alarm_given, c.goes_off) << c.parameters << c.clock;
    }
    TestHostOptions o;
    o.system_parameters = "alarm=00:00:00\n";
    // An alarm already given returns before the keyboard is touched, even though the clock is past
    // its time.
    o.alarm_given = 1;
    test_host_start(o);
    EXPECT_EQ(alarm_check("Thu Jun 01 23:59:59 2000"), 1);
    EXPECT_EQ(alarm_given, 1);
    EXPECT_EQ(scripted_read_calls(), 0);
}

}  // namespace
