// Keys as a PC keyboard gives them: one byte for a character, or 0 and the
// scan code for an extended key (arrows, PgUp/PgDn, F keys, Shift-Tab, Alt
// with a letter).  The loop takes the bytes one a pass from a small queue.
#include "winpick/winpick.h"

void key_queue_clear(KeyQueue* queue) {
    queue->head = 0;
    queue->count = 0;
}

int key_queue_push(KeyQueue* queue, const uint8_t* bytes, int count) {
    if (count <= 0 || queue->count + count > KEY_QUEUE_SIZE) return 0;
    for (int i = 0; i < count; ++i) {
        queue->bytes[(queue->head + queue->count) % KEY_QUEUE_SIZE] = bytes[i];
        ++queue->count;
    }
    return count;
}

int key_queue_pop(KeyQueue* queue) {
    if (queue->count == 0) return -1;
    const int byte = queue->bytes[queue->head];
    queue->head = (queue->head + 1) % KEY_QUEUE_SIZE;
    --queue->count;
    return byte;
}

namespace {

// X key symbols of the keys that a PC keyboard gives as two bytes.
constexpr unsigned SYM_TAB = 0xFF09, SYM_LEFT_TAB = 0xFE20;
constexpr unsigned SYM_F1 = 0xFFBE, SYM_F11 = 0xFFC8, SYM_F12 = 0xFFC9;

// Scan codes plain, with Shift, with Ctrl, with Alt.
struct ExtendedKey {
    unsigned keysym;
    unsigned keypad_keysym;
    uint8_t code[4];
};

constexpr ExtendedKey EXTENDED_KEYS[] = {
    {0xFF50, 0xFF95, {71, 71, 119, 151}},   // Home
    {0xFF52, 0xFF97, {72, 72, 141, 152}},   // Up
    {0xFF55, 0xFF9A, {73, 73, 132, 153}},   // PgUp
    {0xFF51, 0xFF96, {75, 75, 115, 155}},   // Left
    {0xFF53, 0xFF98, {77, 77, 116, 157}},   // Right
    {0xFF57, 0xFF9C, {79, 79, 117, 159}},   // End
    {0xFF54, 0xFF99, {80, 80, 145, 160}},   // Down
    {0xFF56, 0xFF9B, {81, 81, 118, 161}},   // PgDn
    {0xFF63, 0xFF9E, {82, 82, 146, 162}},   // Ins
    {0xFFFF, 0xFF9F, {83, 83, 147, 163}},   // Del
};

// Scan codes of the letters a to z, for Alt with a letter.
constexpr uint8_t LETTER_SCAN[26] = {30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,
                                     49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44};

int modifier_index(unsigned modifiers) {
    if (modifiers & KEY_MOD_ALT) return 3;
    if (modifiers & KEY_MOD_CONTROL) return 2;
    if (modifiers & KEY_MOD_SHIFT) return 1;
    return 0;
}

int extended(uint8_t code, uint8_t out[2]) {
    out[0] = 0;
    out[1] = code;
    return 2;
}

}  // namespace

int pc_key_bytes(unsigned keysym, unsigned modifiers, const char* text,
                 int text_length, uint8_t out[2]) {
    const int mod = modifier_index(modifiers);
    for (const ExtendedKey& key : EXTENDED_KEYS) {
        if (keysym == key.keysym || keysym == key.keypad_keysym) return extended(key.code[mod], out);
    }
    if (keysym >= SYM_F1 && keysym < SYM_F1 + 10) {
        static constexpr uint8_t base[4] = {59, 84, 94, 104};
        return extended(static_cast<uint8_t>(base[mod] + (keysym - SYM_F1)), out);
    }
    if (keysym == SYM_F11 || keysym == SYM_F12) {
        return extended(static_cast<uint8_t>(133 + 2 * mod + (keysym - SYM_F11)), out);
    }
    if (keysym == SYM_LEFT_TAB || (keysym == SYM_TAB && mod == 1)) return extended(15, out);
    if (keysym == SYM_TAB && mod == 2) return extended(148, out);
    if (keysym == SYM_TAB && mod == 3) return extended(165, out);
    if (mod == 3) {
        const unsigned lower = keysym | 0x20u;
        if (lower >= 'a' && lower <= 'z') return extended(LETTER_SCAN[lower - 'a'], out);
        if (keysym >= '1' && keysym <= '9') return extended(static_cast<uint8_t>(120 + keysym - '1'), out);
        if (keysym == '0') return extended(129, out);
    }
    // A character: the text X looked up (control characters included).
    // Characters beyond ASCII and keys without text give nothing.
    if (text_length == 1 && static_cast<unsigned char>(text[0]) < 0x80) {
        out[0] = static_cast<uint8_t>(text[0]);
        return 1;
    }
    return 0;
}
