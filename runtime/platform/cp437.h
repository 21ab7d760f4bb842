// Code page 437: the PC's character set, as glyphs.  Every byte 0 to 255
// has a printable glyph (bytes 1 to 31 and 127 included), so video memory
// can be shown without a single byte reaching a terminal as a control.
#pragma once

#include <cstdint>
#include <string>

// The glyph of a byte as a Unicode code point (byte 0 shows as a blank).
char32_t cp437_to_unicode(uint8_t byte);
// The byte for a code point: ASCII 0 to 127 stand for themselves, the
// glyphs of the table give their byte; -1 when code page 437 has none.
int unicode_to_cp437(char32_t code_point);
// Appends the UTF-8 form of a code point.
void append_utf8(std::string& out, char32_t code_point);
// Decodes one UTF-8 sequence at text[*at] (advancing *at); -1 when the
// bytes there are not valid UTF-8.
int32_t decode_utf8(const std::string& text, size_t* at);
