// The two graphics pointers of the picker and their conversion into the
// bitmaps of a two-colour cursor.
#include "winpick/winpick.h"

// A cross of white lines edged in black; the hot spot is the gap in its middle.
const PointerShape CROSS_HAIR_POINTER = {
    {0xFF7F, 0xFE3F, 0xFE3F, 0xFE3F, 0xFE3F, 0xFF7F, 0xC3E1, 0x81C0,
     0xC3E1, 0xFF7F, 0xFE3F, 0xFE3F, 0xFE3F, 0xFE3F, 0xFF7F, 0xFFFF},
    {0x0000, 0x0080, 0x0080, 0x0080, 0x0080, 0x0000, 0x0000, 0x3C1E,
     0x0000, 0x0000, 0x0080, 0x0080, 0x0080, 0x0080, 0x0000, 0x0000},
    8, 7};

// Four white triangles edged in black, pointing at the hot spot.
const PointerShape TARGET_POINTER = {
    {0xFFFF, 0xF007, 0xF007, 0xF80F, 0x9C1C, 0x8E38, 0x8770, 0x83E0,
     0x81C0, 0x83E0, 0x8770, 0x8E38, 0x9C1C, 0xF80F, 0xF007, 0xF007},
    {0x0000, 0x0000, 0x07F0, 0x03E0, 0x01C0, 0x2082, 0x3006, 0x380E,
     0x3C1E, 0x380E, 0x3006, 0x2082, 0x01C0, 0x03E0, 0x07F0, 0x0000},
    8, 8};

int pointer_pixel(const PointerShape* shape, int row, int column) {
    const unsigned bit = 15u - static_cast<unsigned>(column);
    const int screen = (shape->screen_mask[row] >> bit) & 1;
    const int pointer = (shape->pointer_mask[row] >> bit) & 1;
    if (screen) return pointer ? PIXEL_INVERTED : PIXEL_TRANSPARENT;
    return pointer ? PIXEL_WHITE : PIXEL_BLACK;
}

void pointer_bitmaps(const PointerShape* shape, uint8_t source[32], uint8_t mask[32]) {
    for (int i = 0; i < 32; ++i) source[i] = mask[i] = 0;
    for (int row = 0; row < 16; ++row) {
        for (int column = 0; column < 16; ++column) {
            const int pixel = pointer_pixel(shape, row, column);
            const int byte = row * 2 + column / 8;
            const uint8_t bit = static_cast<uint8_t>(1u << (column % 8));
            if (pixel != PIXEL_TRANSPARENT) mask[byte] |= bit;
            if (pixel == PIXEL_WHITE || pixel == PIXEL_INVERTED) source[byte] |= bit;
        }
    }
}
