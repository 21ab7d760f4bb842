// Console key primitives: key test, read, push-back and the idle wait.
#include <gtest/gtest.h>

#include "tests/support/test_host.h"

namespace {
void fresh() {
    TestHostOptions o;
    o.lines = {" x"};
    test_host_start(o);
}
}  // namespace

TEST(Console, PushedBackKeyNeedsNoPlatform) {
    fresh();
    EXPECT_EQ(push_back_key('x'), 'x');
    EXPECT_EQ(push_back_key('y'), -1);  // the slot keeps the first key
    EXPECT_EQ(key_waiting(), 1);
    EXPECT_EQ(key_waiting(), 1);  // testing does not take it
    EXPECT_EQ(console_read(), 'x');
    EXPECT_EQ(scripted_key_tests(), 0);
    EXPECT_EQ(scripted_read_calls(), 0);
    // The slot is empty again: the next read goes to the console.
    scripted_keys("z");
    EXPECT_EQ(console_read(), 'z');
    EXPECT_EQ(scripted_read_calls(), 1);
}

TEST(Console, ExtendedKeyArrivesAsTwoReads) {
    fresh();
    scripted_key(0);
    scripted_key(59);  // F1
    EXPECT_EQ(key_waiting(), 1);
    EXPECT_EQ(key_waiting(), 1);
    EXPECT_EQ(console_read(), 0);
    EXPECT_EQ(console_read(), 59);
    EXPECT_EQ(key_waiting(), 0);
}

TEST(Console, ExtendedKeyIsTakenAndHandedBackWhole) {
    fresh();
    scripted_keys(std::string("\0Qx", 3));  // PgDn, then x
    EXPECT_EQ(take_key(), EXTENDED_KEY | 81);
    EXPECT_EQ(push_back_key(EXTENDED_KEY | 81), EXTENDED_KEY | 81);
    // Both bytes come out of the next two reads, as if typed; the slot
    // stays taken until the scan code has been read.
    EXPECT_EQ(key_waiting(), 1);
    EXPECT_EQ(console_read(), 0);
    EXPECT_EQ(key_waiting(), 1);
    EXPECT_EQ(push_back_key('y'), -1);
    EXPECT_EQ(console_read(), 81);
    EXPECT_EQ(push_back_slot, 0);
    EXPECT_EQ(take_key(), 'x');
    EXPECT_EQ(scripted_read_calls(), 3);

    // A scan code of 0 is handed back too, not taken for an empty slot.
    push_back_key(EXTENDED_KEY | 0);
    EXPECT_EQ(take_key(), EXTENDED_KEY | 0);
    EXPECT_EQ(key_waiting(), 0);
}

TEST(Console, ReadWaitsThroughIdleTime) {
    fresh();
    scripted_idle(500);
    scripted_keys("\xe4");  // a byte above 127 stays 0..255
    EXPECT_EQ(key_waiting(), 0);
    EXPECT_EQ(console_read(), 0xE4);
    EXPECT_THROW(console_read(), ScriptExhausted);
}

TEST(Console, IdleReturnsAtOnceWithAPushedBackKey) {
    fresh();
    push_back_key('q');
    EXPECT_EQ(console_idle(1000), 1);
    EXPECT_EQ(scripted_wait_calls(), 0);
    EXPECT_EQ(scripted_slept_ms(), 0);
    EXPECT_EQ(console_read(), 'q');

    scripted_idle(300);
    scripted_keys("k");
    EXPECT_EQ(console_idle(100), 0);  // the platform blocks, no key yet
    EXPECT_EQ(scripted_slept_ms(), 100);
    EXPECT_EQ(console_idle(1000), 1);
    EXPECT_EQ(console_read(), 'k');
}

TEST(Console, ResetEmptiesTheSlot) {
    fresh();
    push_back_key('x');
    console_reset();
    EXPECT_EQ(push_back_slot, 0);
    EXPECT_EQ(key_waiting(), 0);
}

// Ctrl-C typed as a character breaks the module; the same byte as the scan
// code of an extended key (0, 3 is the PC's NUL) or handed back by
// push-back is a key like any other.
TEST(Console, CtrlCBreaksOnlyAsACharacter) {
    fresh();
    scripted_key(0);
    scripted_key(3);
    EXPECT_EQ(console_read(), 0);
    EXPECT_EQ(console_read(), 3);
    push_back_key(3);
    EXPECT_EQ(console_read(), 3);
    scripted_keys("a");
    scripted_key(3);
    EXPECT_EQ(console_read(), 'a');
    try {
        console_read();
        ADD_FAILURE() << "Ctrl-C did not end the module";
    } catch (const ModuleExited& e) {
        EXPECT_EQ(e.status, BREAK_EXIT_STATUS);
    }
}
