// PC key bytes from X key events, the key queue, and the pointer bitmaps.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "winpick/winpick.h"

namespace {

// An extended key yields two bytes, a zero and then its scan code, a plain key yields one, and a
// lone modifier or a character beyond ASCII yields none, so the returned count is part of what
// each case checks.
TEST(PickerKeys, PcBytesOfKeys) {
    struct Case {
        unsigned keysym, modifiers;
        const char* text;
        std::vector<int> bytes;
    } cases[] = {
        {'q', 0, "q", {'q'}},
        {'W', KEY_MOD_SHIFT, "W", {'W'}},
        {'o', KEY_MOD_CONTROL, "\x0f", {15}},
        {0xFF0D, 0, "\r", {13}},              // Enter
        {0xFF8D, 0, "\r", {13}},              // keypad Enter
        {0xFF1B, 0, "\x1b", {27}},            // Esc
        {0xFF56, 0, "", {0, 81}},             // PgDn
        {0xFF9B, 0, "", {0, 81}},             // keypad PgDn
        {0xFF55, 0, "", {0, 73}},             // PgUp
        {0xFF56, KEY_MOD_CONTROL, "", {0, 118}},
        {0xFE20, KEY_MOD_SHIFT, "", {0, 15}}, // Shift-Tab as X names it
        {0xFF09, KEY_MOD_SHIFT, "\t", {0, 15}},
        {0xFF09, 0, "\t", {9}},
        {0xFFFF, 0, "\x7f", {0, 83}},         // Del
        {0xFFBE, 0, "", {0, 59}},             // F1
        {0xFFC7, KEY_MOD_SHIFT, "", {0, 93}}, // Shift-F10
        {0xFFC9, KEY_MOD_ALT, "", {0, 140}},  // Alt-F12
        {'q', KEY_MOD_ALT, "q", {0, 16}},
        {'1', KEY_MOD_ALT, "1", {0, 120}},
        {0xFFB1, 0, "1", {'1'}},              // keypad 1 with Num Lock
        {0xFFE1, 0, "", {}},                  // Shift alone
        {0xFFE3, KEY_MOD_SHIFT, "", {}},      // Control alone
        {0xE9, 0, "\xe9", {}},                // a character beyond ASCII
    };
    for (const Case& c : cases) {
        // The filler 0xAA (170) is in none of the expected lists, so a byte that is counted but
        // not written fails the comparison.
        uint8_t out[2] = {0xAA, 0xAA};
        const int count = pc_key_bytes(c.keysym, c.modifiers, c.text,
                                       static_cast<int>(std::string(c.text).size()), out);
        // This has to be an ASSERT: the loop below indexes c.bytes up to count, and a count that
        // is too large would read past its end.
        ASSERT_EQ(count, static_cast<int>(c.bytes.size())) << std::hex << c.keysym;
        for (int i = 0; i < count; ++i) EXPECT_EQ(out[i], c.bytes[i]) << std::hex << c.keysym;
    }
}

// A push returns nonzero when the whole key went in and 0 when it was refused; a pop returns one
// byte, or -1 when the queue is empty.
TEST(PickerKeys, QueueKeepsOrderAndDropsWholeKeys) {
    KeyQueue q;
    key_queue_clear(&q);
    EXPECT_EQ(key_queue_pop(&q), -1);
    const uint8_t pgdn[2] = {0, 81};
    // Each round moves KEY_QUEUE_SIZE + 1 bytes through the queue, so the next one starts one slot
    // further on and a two-byte key then straddles the end of the ring.
    for (int round = 0; round < 3; ++round) {  // wraps around the ring
        int pushed = 0;
        while (key_queue_push(&q, pgdn, 2)) ++pushed;
        EXPECT_EQ(pushed, KEY_QUEUE_SIZE / 2);
        const uint8_t enter = 13;
        // Even a single byte is refused here, which holds only while KEY_QUEUE_SIZE is even and
        // every slot is usable.
        EXPECT_EQ(key_queue_push(&q, &enter, 1), 0);
        for (int i = 0; i < pushed; ++i) {
            EXPECT_EQ(key_queue_pop(&q), 0);
            EXPECT_EQ(key_queue_pop(&q), 81);
        }
        EXPECT_EQ(key_queue_pop(&q), -1);
        key_queue_push(&q, &enter, 1);
        EXPECT_EQ(key_queue_pop(&q), 13);
    }
    // A key whose second byte would not fit is not split.
    const uint8_t one = 'a';
    for (int i = 0; i < KEY_QUEUE_SIZE - 1; ++i) key_queue_push(&q, &one, 1);
    EXPECT_EQ(key_queue_push(&q, pgdn, 2), 0);
    // The unchanged count shows that the leading 0 was not stored alone; a reader would otherwise
    // take the next key's byte for its scan code.
    EXPECT_EQ(q.count, KEY_QUEUE_SIZE - 1);
}

// The shape as drawn from the cursor bitmaps: '.' transparent, '#' black,
// 'o' white.
std::vector<std::string> picture(const PointerShape* shape) {
    uint8_t source[32], mask[32];
    pointer_bitmaps(shape, source, mask);
    std::vector<std::string> rows;
    for (int row = 0; row < 16; ++row) {
        std::string line;
        for (int column = 0; column < 16; ++column) {
            // Two bytes a row, with the leftmost pixel in the lowest bit: row 3, column 9 is byte
            // 7, bit value 2. The masks in PointerShape run the other way, with 0x8000 as the
            // leftmost pixel.
            const int byte = row * 2 + column / 8, bit = 1 << (column % 8);
            // The mask decides first; the source bit picks white or black only where the mask is
            // set.
            line += !(mask[byte] & bit) ? '.' : (source[byte] & bit) ? 'o' : '#';
        }
        rows.push_back(line);
    }
    return rows;
}

TEST(PickerShapes, CursorBitmapsDrawTheMasks) {
    const std::vector<std::string> cross = {
        "........#.......", ".......#o#......", ".......#o#......", ".......#o#......",
        ".......#o#......", "........#.......", "..####.....####.", ".#oooo#...#oooo#",
        "..####.....####.", "........#.......", ".......#o#......", ".......#o#......",
        ".......#o#......", ".......#o#......", "........#.......", "................"};
    EXPECT_EQ(picture(&CROSS_HAIR_POINTER), cross);
    const std::vector<std::string> target = {
        "................", "....#########...", "....#ooooooo#...", ".....#ooooo#....",
        ".##...#ooo#...##", ".#o#...#o#...#o#", ".#oo#...#...#oo#", ".#ooo#.....#ooo#",
        ".#oooo#...#oooo#", ".#ooo#.....#ooo#", ".#oo#...#...#oo#", ".#o#...#o#...#o#",
        ".##...#ooo#...##", ".....#ooooo#....", "....#ooooooo#...", "....#########..."};
    EXPECT_EQ(picture(&TARGET_POINTER), target);
    // The hot spots sit in the gaps at the middle.
    for (const PointerShape* s : {&CROSS_HAIR_POINTER, &TARGET_POINTER})
        EXPECT_EQ(pointer_pixel(s, s->hot_row, s->hot_column), PIXEL_TRANSPARENT);
    EXPECT_EQ(CROSS_HAIR_POINTER.hot_column, 8);
    EXPECT_EQ(CROSS_HAIR_POINTER.hot_row, 7);
    EXPECT_EQ(TARGET_POINTER.hot_row, 8);

    // A pixel set in both masks inverts the screen under it, which a two-colour X cursor cannot
    // do, so the bitmaps must draw it white.
    PointerShape inverted{};
    inverted.screen_mask[0] = 0x8000;
    inverted.pointer_mask[0] = 0x8000;
    EXPECT_EQ(pointer_pixel(&inverted, 0, 0), PIXEL_INVERTED);
    EXPECT_EQ(picture(&inverted)[0][0], 'o');
}

}  // namespace
