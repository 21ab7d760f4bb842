// Single-byte code pages into code page 437 (see encoding.h).
#include "host/setup/encoding.h"

#include <cstdio>

#include "host/setup/field_file.h"
#include "runtime/platform/cp437.h"

namespace {

// Code page 1252 at 0x80-0x9F (0: the byte is not defined there); from
// 0xA0 on it is ISO 8859-1, which is Unicode's first 256 code points.
constexpr char16_t CP1252_HIGH[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 80-87
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,       // 88-8F
    0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90-97
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,  // 98-9F
};

// The Unicode character of a byte of 0x80 or more; 0 when it has none
// worth keeping (an undefined byte of code page 1252, or one of ISO
// 8859-1's C1 controls, which no editor writes as text).
char32_t unicode_of(uint8_t byte, int encoding) {
    if (byte >= 0xA0) return byte;
    // The table starts at 0x80, so byte 0x85 reads entry 5, U+2026; a byte below 0x80 would index
    // before the table.
    if (encoding == FIELD_ENCODING_CP1252) return CP1252_HIGH[byte - 0x80];
    return 0;
}

}  // namespace

// The match is exact, case included: "UTF-8" in capitals gives -1.
int encoding_by_name(const std::string& name) {
    if (name == "auto") return FIELD_ENCODING_AUTO;
    if (name == "utf-8" || name == "utf8") return FIELD_ENCODING_UTF8;
    if (name == "cp437") return FIELD_ENCODING_CP437;
    if (name == "cp1252" || name == "windows-1252") return FIELD_ENCODING_CP1252;
    if (name == "latin-1" || name == "latin1" || name == "iso-8859-1") return FIELD_ENCODING_LATIN1;
    return -1;
}

// scan_field converts the file when this is true and from then on scans the result as code page
// 437, so the UTF-8 check is not run on it.
bool encoding_is_converted(int encoding) {
    return encoding == FIELD_ENCODING_CP1252 || encoding == FIELD_ENCODING_LATIN1;
}

// Output and input have the same length, so line and column positions in the converted text are
// also those in the file.
std::string encoding_to_cp437(const char* data, size_t size, int encoding, EncodingLosses& losses) {
    losses = EncodingLosses{};
    // The 128 high bytes' code-page-437 bytes, looked up once.
    int table[128];
    for (int b = 0; b < 128; ++b) {
        char32_t code = unicode_of(static_cast<uint8_t>(0x80 + b), encoding);
        // -1 marks both a byte without a character and a character without a code page 437 byte;
        // the loop below turns either into '?'.
        table[b] = code == 0 ? -1 : unicode_to_cp437(code);
    }
    // Starts as a full copy, so ASCII bytes and line ends are already in place and just the high
    // bytes are overwritten.
    std::string out(data, size);
    size_t line = 1, line_start = 0;
    for (size_t i = 0; i < size; ++i) {
        uint8_t byte = static_cast<uint8_t>(data[i]);
        // Has to come before the ASCII skip below, since a line feed is itself ASCII and would
        // otherwise never be counted.
        if (byte == '\n') {
            ++line;
            line_start = i + 1;
        }
        if (byte < 0x80) continue;
        int mapped = table[byte - 0x80];
        if (mapped >= 0) {
            out[i] = static_cast<char>(mapped);
            continue;
        }
        out[i] = '?';
        // The count is tested before it is raised, so the place and character are recorded for the
        // first loss alone while later ones just add to the count.
        if (losses.replaced++ == 0) {
            losses.first_line = line;
            // Bytes serve as characters here: with a line starting at offset 100, a loss at offset
            // 104 is column 5.
            losses.first_column = i - line_start + 1;
            losses.first_code = unicode_of(byte, encoding);
            losses.first_byte = byte;
        }
    }
    return out;
}

std::string encoding_losses_note(const std::string& path, const EncodingLosses& losses) {
    if (losses.replaced == 0) return "";
    char what[64];
    // A zero code means the byte stands for no character, so the note gives the raw byte instead
    // of a glyph.
    if (losses.first_code != 0) {
        std::string glyph;
        append_utf8(glyph, losses.first_code);
        std::snprintf(what, sizeof what, "'%s' (U+%04X)", glyph.c_str(), static_cast<unsigned>(losses.first_code));
    } else {
        std::snprintf(what, sizeof what, "the byte 0x%02X", losses.first_byte);
    }
    std::string count = losses.replaced == 1 ? "1 character has" : std::to_string(losses.replaced) + " characters have";
    return path + ": " + count + " no code page 437 byte and became '?'; the first is " + what + " on line " +
           std::to_string(losses.first_line) + ", column " + std::to_string(losses.first_column);
}

// A scanned field yields at most one note: a converted file is scanned as code page 437, which
// skips the guess that sets guessed_cp437_line.
std::vector<std::string> field_encoding_notes(const FieldFile& field, int encoding) {
    std::vector<std::string> notes;
    if (field.losses.replaced > 0) notes.push_back(encoding_losses_note(field.path, field.losses));
    if (encoding == FIELD_ENCODING_AUTO && field.guessed_cp437_line > 0)
        notes.push_back(field.path + ": read as code page 437, since it is not UTF-8 (line " +
                        std::to_string(field.guessed_cp437_line) +
                        " holds a byte 0x80 or above that UTF-8 does not take); a file saved by a Windows "
                        "editor (\"ANSI\") wants --encoding cp1252, an ISO 8859-1 file --encoding latin-1, "
                        "and --encoding cp437 reads it as before without this note");
    return notes;
}
