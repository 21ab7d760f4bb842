// What a terminal whose locale is not UTF-8 shows for a code-page-437 byte:
// the line-drawing and a few other glyphs from the terminal's own
// line-drawing set (its alternate character set), the rest as ASCII
// stand-ins (an accented letter as its plain letter), so that no byte the
// locale cannot show is sent.
#pragma once

#include <cstdint>

struct GlyphFallback {
    char ch;        // an ASCII character, or the line-drawing set's letter
    bool line_set;  // true: `ch` names a glyph of the line-drawing set (ACS)
};

GlyphFallback glyph_fallback(uint8_t byte);
