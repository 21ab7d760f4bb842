// Code page 437 for a terminal without UTF-8 (see glyph_fallback.h).
#include "runtime/platform/terminal/glyph_fallback.h"

namespace {

// Bytes 0 to 31 and 127 to 255, a glyph each.  A letter in capitals from
// the line-drawing set's letters stands for that glyph (the set's letters
// are the VT100's: l k m j corners, t u v w tees, q x lines, n cross,
// ` diamond, a checker board, f degree, g plus-minus, ~ bullet, , + . -
// arrows, 0 block, y z less/greater or equal, { pi, } pound); everything
// else is the ASCII stand-in itself.
struct Entry {
    char ch;
    bool line_set;
};

constexpr Entry A(char c) { return {c, false}; }
constexpr Entry L(char c) { return {c, true}; }

constexpr Entry low[32] = {
    A(' '), A('o'), A('o'), A('v'), L('`'), A('*'), A('*'), L('~'),  // blank, faces, heart, diamond, club, spade, bullet
    A('o'), A('o'), A('o'), A('o'), A('*'), A('*'), A('*'), A('*'),  // circles, male, female, notes, sun
    L('+'), L(','), A('|'), A('!'), A('P'), A('S'), A('_'), A('|'),  // pointers, arrows, pilcrow, section, bar
    L('-'), L('.'), L('+'), L(','), A('L'), A('-'), L('-'), L('.'),  // arrows, right angle, triangles
};

constexpr Entry high[129] = {
    // 127: house
    A('^'),
    // 128-143: C-cedilla, u-umlaut, e-acute ... A-ring
    A('C'), A('u'), A('e'), A('a'), A('a'), A('a'), A('a'), A('c'),
    A('e'), A('e'), A('e'), A('i'), A('i'), A('i'), A('A'), A('A'),
    // 144-159: E-acute ... f-hook
    A('E'), A('a'), A('A'), A('o'), A('o'), A('o'), A('u'), A('u'),
    A('y'), A('O'), A('U'), A('c'), L('}'), A('Y'), A('P'), A('f'),
    // 160-175: a-acute ... right guillemet
    A('a'), A('i'), A('o'), A('u'), A('n'), A('N'), A('a'), A('o'),
    A('?'), A('-'), A('-'), A('?'), A('?'), A('!'), A('<'), A('>'),
    // 176-191: shades, then box drawing
    L('a'), L('a'), L('a'), L('x'), L('u'), L('u'), L('u'), L('k'),
    L('k'), L('u'), L('x'), L('k'), L('j'), L('j'), L('j'), L('k'),
    // 192-207
    L('m'), L('v'), L('w'), L('t'), L('q'), L('n'), L('t'), L('t'),
    L('m'), L('l'), L('v'), L('w'), L('t'), L('q'), L('n'), L('v'),
    // 208-223: box drawing, then blocks
    L('v'), L('w'), L('w'), L('m'), L('m'), L('l'), L('l'), L('n'),
    L('n'), L('j'), L('l'), L('0'), L('0'), L('0'), L('0'), L('0'),
    // 224-239: alpha ... intersection
    A('a'), A('B'), A('G'), L('{'), A('S'), A('s'), A('u'), A('t'),
    A('F'), A('O'), A('O'), A('d'), A('8'), A('f'), A('e'), A('n'),
    // 240-255: identical to ... no-break space
    A('='), L('g'), L('z'), L('y'), A('('), A(')'), A('/'), A('~'),
    L('f'), L('~'), L('~'), A('v'), A('n'), A('2'), A('#'), A(' '),
};

}  // namespace

GlyphFallback glyph_fallback(uint8_t byte) {
    if (byte >= 32 && byte < 127) return {static_cast<char>(byte), false};
    const Entry& e = byte < 32 ? low[byte] : high[byte - 127];
    return {e.ch, e.line_set};
}
