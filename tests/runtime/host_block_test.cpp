// The host block: argument conversion, the copy into the module, the
// write-back, and the check of an argument before the module starts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>

#include "tests/support/test_host.h"

namespace {

TestHostOptions small_field() {
    TestHostOptions o;
    o.lines = {" first", "#second", " third"};
    o.current_line = 2;
    return o;
}

// The block names its targets by 32-bit addresses, so the cast keeps the whole pointer only while
// host memory lies below 4 GiB.
uint32_t address_of(const void* p) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p)); }

// Reads the host's own variable behind a slot, not the module's copy, so a test can tell the two
// apart. The slot must be one that has an entry in value_of_slot, as the pointer is not tested for
// null.
int32_t host_int(int slot) { return *test_host().value_of_slot[slot]; }

}  // namespace

// White space, then at most one sign, then digits up to the first other character; with no digit
// in that place the value is 0. In "+-3" the second sign already ends the number. 4294967295 is
// 2^32 - 1 and wraps to -1, which keeps the bits of a high address intact.
TEST(DecimalValue, ConversionRule) {
    struct Case {
        const char* text;
        int32_t value;
    };
    const Case cases[] = {
        {"123", 123}, {"   123", 123}, {"+123", 123}, {"123abc", 123}, {"\t\n 9", 9},
        {"-45", -45}, {"", 0},          {"abc", 0},    {"+-3", 0},      {"- 3", 0},
        {"4294967295", -1},  // the 32-bit value of an address above 2 GiB
    };
    for (const Case& c : cases) EXPECT_EQ(decimal_value(c.text), c.value) << '"' << c.text << '"';
}

TEST(CopyHostBlock, ArgumentFormsNameTheSameBlock) {
    for (const char* decoration : {"", "  ", "+", "\t+"}) {
        // Each form gets a fresh host, so a block copied in an earlier round cannot make a later
        // one pass.
        TestHost& h = test_host_setup(small_field());
        std::string argument = decoration + h.address_text;
        ASSERT_EQ(copy_host_block(argument.c_str()), 1);
        EXPECT_EQ(edit_field, h.field) << decoration;
        EXPECT_EQ(line_length, 101);
    }
    TestHost& h = test_host_setup(small_field());
    // Text after the digits is ignored here, while host_block_reachable refuses the same argument.
    // The check before the start is the stricter of the two.
    std::string trailing = h.address_text + "xyz";
    copy_host_block(trailing.c_str());
    EXPECT_EQ(edit_field, h.field);
}

TEST(CopyHostBlock, ValuesCopiedPointersKept) {
    TestHostOptions o = small_field();
    o.window_rows = 20;
    o.window_columns = 70;
    o.message_colour = 52;
    o.tutor_delay = 3;
    TestHost& h = test_host_setup(o);
    *h.value_of_slot[SLOT_HOST_VALUE_22] = 2222;
    copy_host_block(h.address_text.c_str());

    EXPECT_EQ(line_count, 3);
    // The current line is not stored as one number: it is the top line of the window plus the
    // cursor's row, less one. Here that is 1 + 2 - 1 = 2.
    EXPECT_EQ(top_line + cursor_row - 1, 2);
    EXPECT_EQ(window_rows, 20);
    EXPECT_EQ(window_columns, 70);
    EXPECT_EQ(message_colour, 52);
    EXPECT_EQ(tutor_delay, 3);
    EXPECT_EQ(spare_line_count, 5);
    EXPECT_EQ(host_value_22, 2222);
    EXPECT_EQ(host_char_65, 'Q');
    EXPECT_EQ(colour_attributes, h.colour_table);
    EXPECT_EQ(return_command, h.return_command);
    EXPECT_STREQ(system_title, "QUAMO");
    EXPECT_STREQ(header_name, "FIELD");

    // Copies are the module's own: the host's variables stay as they were.
    message_colour = 55;
    // Both assignments change only the module's variables. Host values change when
    // write_back_host_block runs, and then for its own list of slots.
    cursor_row = 9;
    EXPECT_EQ(host_int(SLOT_MESSAGE_COLOUR), 52);
    EXPECT_EQ(host_int(SLOT_CURSOR_ROW), 2);
    // Pointer slots are used in place: a later change by the host shows.
    h.field[1] = 'X';
    EXPECT_EQ(edit_field[1], 'X');
}

// A value slot that leads outside host memory gives 0 and does not make the copy fail. Slot 24 is
// left intact and set to 24 to show that its neighbours are still read.
TEST(CopyHostBlock, UnreadSlotsMayHoldAnyAddress) {
    TestHost& h = test_host_setup(small_field());
    // Slots 38 and 55 hold 0; unread value slots and the character slot
    // hold addresses far outside host memory.
    h.block->slot[SLOT_HOST_SLOT_38] = 0;
    h.block->slot[SLOT_HOST_SLOT_55] = 0;
    for (int slot : {SLOT_HOST_VALUE_21, SLOT_HOST_VALUE_22, SLOT_HOST_VALUE_47, SLOT_HOST_VALUE_68,
                     SLOT_HOST_CHAR_65})
        h.block->slot[slot] = 16;
    *h.value_of_slot[SLOT_HOST_VALUE_24] = 24;
    ASSERT_EQ(copy_host_block(h.address_text.c_str()), 1);
    EXPECT_EQ(host_value_21, 0);
    EXPECT_EQ(host_value_22, 0);
    EXPECT_EQ(host_value_47, 0);
    EXPECT_EQ(host_value_68, 0);
    EXPECT_EQ(host_char_65, 0);
    EXPECT_EQ(host_value_24, 24);
}

TEST(WriteBackHostBlock, StoresTheTwentyOneSlotsOnly) {
    TestHost& h = test_host_setup(small_field());
    // The copy has to come before the markers. Taken after them it would hold -7 as well, and a
    // stray write-back would store the same -7 and go unseen.
    copy_host_block(h.address_text.c_str());
    const int written[] = {3, 4, 5, 6, 7, 8, 9, 10, 14, 16, 17, 18, 19, 22, 24, 47, 48, 57, 60, 62, 63};
    // Every value slot's host variable gets a marker the copy will not hold.
    for (int k = 0; k < HOST_BLOCK_SLOTS; ++k)
        if (h.value_of_slot[k] != nullptr) *h.value_of_slot[k] = -7;
    // Each variable gets 100 plus its slot number, such as 103 for cursor_row in slot 3, so a
    // value stored through the wrong slot shows up as a wrong number.
    cursor_row = 103; top_line = 104; field_rows = 105; window_rows = 106; cursor_column = 107;
    left_column = 108; field_columns = 109; window_columns = 110; tutor_mode = 114;
    tutor_delay = 116; tutor_key_display = 117; tutor_aux_state = 118; tutor_file_position = 119;
    host_value_22 = 122; host_value_24 = 124; host_value_47 = 147; host_value_48 = 148;
    alarm_given = 157; host_value_60 = 160; tutor_wait_unit = 162; loop_calibration = 163;
    // These three are changed too but are not in the list of written slots, so the host must still
    // see -7 for them.
    message_colour = 143; line_count = 102; sound_on = 166;
    // One written-back slot points outside host memory: it is skipped.
    h.block->slot[SLOT_HOST_VALUE_60] = 16;

    ASSERT_EQ(write_back_host_block(h.address_text.c_str()), 1);
    for (int k = 0; k < HOST_BLOCK_SLOTS; ++k) {
        // Slots without a host integer have nothing to compare. Slot 60 is left out because its
        // address was replaced above.
        if (h.value_of_slot[k] == nullptr || k == SLOT_HOST_VALUE_60) continue;
        bool back = std::find(std::begin(written), std::end(written), k) != std::end(written);
        EXPECT_EQ(*h.value_of_slot[k], back ? 100 + k : -7) << "slot " << k;
    }
}

TEST(HostBlockReachable, AcceptsTheHostsBlock) {
    TestHost& h = test_host_setup(small_field());
    EXPECT_EQ(host_block_reachable(h.address_text.c_str()), 1);
    EXPECT_EQ(host_block_reachable(("  +" + h.address_text + " ").c_str()), 1);
}

// Trailing letters, a second sign, a hex prefix and a null pointer are all refused. Ten more zeros
// carry even the smallest address above 0 past 4294967295, so a number too big for 32 bits must be
// refused and not wrapped.
TEST(HostBlockReachable, RefusesTextThatIsNoPlainNumber) {
    TestHost& h = test_host_setup(small_field());
    const std::string a = h.address_text;
    for (std::string text : {std::string(""), std::string("   "), std::string("abc"), std::string("+"),
                             a + "xyz", "x" + a, a + "0000000000", "--" + a, std::string("0x1000")})
        EXPECT_EQ(host_block_reachable(text.c_str()), 0) << '"' << text << '"';
    EXPECT_EQ(host_block_reachable(nullptr), 0);
}

TEST(HostBlockReachable, RefusesRandomAddresses) {
    TestHost& h = test_host_setup(small_field());
    // The fixed seed gives the same 2000 addresses in every run, so a failure can be repeated. The
    // one address that would be right is skipped.
    std::mt19937 random(1234);
    for (int i = 0; i < 2000; ++i) {
        uint32_t address = random();
        if (address == h.block_address) continue;
        EXPECT_EQ(host_block_reachable(std::to_string(address).c_str()), 0) << address;
    }
    // Addresses near the block: slots are misread and lead nowhere.
    for (int delta : {-8, -4, -1, 1, 2, 4, 276})
        EXPECT_EQ(host_block_reachable(std::to_string(int64_t(h.block_address) + delta).c_str()), 0)
            << delta;
}

TEST(HostBlockReachable, RefusesBlocksThatLeadOutsideHostMemory) {
    struct Case {
        const char* what;
        void (*spoil)(TestHost&);
    };
    // Each case spoils one thing in an otherwise good block, so a refusal can come only from that.
    // For the huge line count, 2000000000 lines of 101 bytes are 202000000000 bytes, which does
    // not fit in 32 bits; a wrapped size would look far smaller. In the last case only 100 bytes
    // are left, one short of a single line.
    const Case cases[] = {
        {"edit field outside", [](TestHost& h) { h.block->slot[SLOT_EDIT_FIELD] = 16; }},
        {"colour table outside", [](TestHost& h) { h.block->slot[SLOT_COLOUR_ATTRIBUTES] = 16; }},
        {"return buffer outside", [](TestHost& h) { h.block->slot[SLOT_RETURN_COMMAND] = 0; }},
        {"title outside", [](TestHost& h) { h.block->slot[SLOT_SYSTEM_TITLE] = 0xFFFFFFF0u; }},
        {"key name outside",
         [](TestHost& h) {
             // The slot holds the address of a table that itself holds 32-bit addresses. Spoiling
             // entry 200 shows that the check follows the table's entries and does not stop at the
             // table.
             uint32_t* names = static_cast<uint32_t*>(host_address(h.block->slot[SLOT_KEY_NAMES]));
             names[200] = 32;
         }},
        {"read value slot outside", [](TestHost& h) { h.block->slot[SLOT_WINDOW_ROWS] = 100; }},
        {"line length 0", [](TestHost& h) { *h.value_of_slot[SLOT_LINE_LENGTH] = 0; }},
        {"line length 1000", [](TestHost& h) { *h.value_of_slot[SLOT_LINE_LENGTH] = 1000; }},
        {"negative line count", [](TestHost& h) { *h.value_of_slot[SLOT_LINE_COUNT] = -1; }},
        {"field beyond host memory",
         [](TestHost& h) {
             *h.value_of_slot[SLOT_LINE_COUNT] = 2000000000;
         }},
        {"field at the end of host memory",
         [](TestHost& h) { h.block->slot[SLOT_EDIT_FIELD] = static_cast<uint32_t>(host_memory_end - 100); }},
    };
    for (const Case& c : cases) {
        // A new host for each case keeps the damage from adding up.
        TestHost& h = test_host_setup(small_field());
        c.spoil(h);
        EXPECT_EQ(host_block_reachable(h.address_text.c_str()), 0) << c.what;
    }
    // Unread slots may hold anything.
    TestHost& h = test_host_setup(small_field());
    // These slots get the same address 16 that makes the edit field and the colour table fail
    // above; here it must not matter.
    for (int slot : {SLOT_HOST_POINTER_12, SLOT_HOST_VALUE_21, SLOT_HOST_SLOT_38, SLOT_HOST_CHAR_65,
                     SLOT_HOST_VALUE_68})
        h.block->slot[slot] = 16;
    EXPECT_EQ(host_block_reachable(h.address_text.c_str()), 1);
}

TEST(HostBlockReachable, BlockMustLieInsideHostMemory) {
    TestHost& h = test_host_setup(small_field());
    // A copy of the block whose last bytes pass the end of host memory.
    uintptr_t end = host_memory_end;
    // The copy is taken before either write, and its slots still lead to the same good targets, so
    // only its place in memory decides the answer.
    HostBlock copy = *h.block;
    uintptr_t at = end - 200;
    // Only the 200 bytes that fit are written. Slot 68 starts at byte 272, so the block would go
    // on past the end.
    std::memcpy(reinterpret_cast<void*>(at), &copy, 200);
    EXPECT_EQ(host_block_reachable(std::to_string(at).c_str()), 0);
    // This is the exact fit: the last byte of the block is the last byte of host memory, and that
    // is still accepted. A check that is one byte too strict fails here.
    at = end - sizeof(HostBlock);
    std::memcpy(reinterpret_cast<void*>(at), &copy, sizeof copy);
    EXPECT_EQ(host_block_reachable(std::to_string(at).c_str()), 1);
    EXPECT_EQ(address_of(h.block), h.block_address);
}
