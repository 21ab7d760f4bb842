// Fuzz target: quamo's field-file reader on random bytes and on random
// UTF-8.  A file either reads into its lines (cut at each line feed, less
// one CR of a CR LF) or fails with a message naming the file (always when
// bytes that are not UTF-8 stand beside a valid multi-byte sequence); bytes
// that are not UTF-8 read as they stand, valid UTF-8 of code-page-437
// characters as those bytes; the longest line and the column check agree
// with the lines, and the lines copy into an edit field of exactly their
// width, padded, without overrunning it.
//
// Input layout: a mode byte; mode 0: the rest is the file as it stands;
// mode 1: the rest is taken three bytes a character and written as UTF-8
// (line feeds and CRs among them), so the reader sees valid UTF-8 often.
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "host/setup/field_file.h"
#include "runtime/platform/cp437.h"
#include "tests/fuzz/fuzz_input.h"

namespace {

MemoryFile file;

// Code points worth writing: ASCII (with the line ends), the code page's
// own characters, and some it lacks.
char32_t code_point(uint8_t a, uint8_t b, uint8_t c) {
    switch (a % 4) {
    case 0: return b % 2 ? char32_t(c & 0x7F) : char32_t(b & 1 ? '\r' : '\n');
    case 1: return cp437_to_unicode(c);
    case 2: return char32_t(0x80 + ((b << 8 | c) % 0x780));  // two-byte forms
    default: {
        char32_t u = char32_t(((a >> 2) << 16 | b << 8 | c) % 0x110000);
        if ((u >= 0xD800 && u <= 0xDFFF) || u == 0xFEFF) u = 0xFFFD;  // no byte-order mark
        return u;
    }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput in(data, size);
    int mode = in.byte() % 2;
    std::string bytes;
    bool all_cp437 = true;                // mode 1: every character has a code-page-437 byte
    std::vector<std::string> expected(1); // mode 1: the lines the reader should make of it
    bool raw_cr = false;                  // the last character was a CR as written
    if (mode == 0) {
        bytes = in.rest();
    } else {
        while (in.at + 3 <= in.size) {
            uint8_t a = in.byte(), b = in.byte(), c = in.byte();
            char32_t u = code_point(a, b, c);
            append_utf8(bytes, u);
            int cp = unicode_to_cp437(u);
            if (cp < 0) all_cp437 = false;
            if (u == '\n') {
                if (raw_cr) expected.back().pop_back();  // CR LF ends a line as LF does
                expected.emplace_back();
            } else if (cp >= 0) {
                expected.back() += char(cp);
            }
            raw_cr = u == '\r';
        }
        if (raw_cr) expected.back().pop_back();
        if (expected.back().empty() && !raw_cr) expected.pop_back();
    }
    // Whether the whole file is UTF-8, and whether a valid multi-byte
    // sequence starts anywhere in it.
    bool valid = true;
    for (size_t at = 0; at < bytes.size() && valid;) valid = decode_utf8(bytes, &at) >= 0;
    bool holds_utf8 = false;
    for (size_t i = 0; i < bytes.size() && !holds_utf8; ++i) {
        size_t at = i;
        holds_utf8 = decode_utf8(bytes, &at) >= 0x80;
    }
    file.set(bytes);
    FieldFile field;
    std::string error;
    int ok = scan_field_file(file.path, field, error);
    // Bytes that are not UTF-8 in a file that holds UTF-8 are refused.
    if (!valid && holds_utf8) {
        FUZZ_CHECK(ok == 0 && error.find(": not UTF-8 (byte 0x") != std::string::npos);
        return 0;
    }
    // Otherwise they are taken as code page 437, as they stand: each line
    // its bytes up to the line feed, less a CR before it.
    if (!valid) {
        FUZZ_CHECK(ok == 1 && !field.utf8);
        expected.clear();
        size_t at = 0;
        while (at < bytes.size()) {
            size_t lf = bytes.find('\n', at);
            if (lf == std::string::npos) lf = bytes.size();
            size_t length = lf - at;
            if (length > 0 && bytes[lf - 1] == '\r') --length;
            expected.push_back(bytes.substr(at, length));
            at = lf + 1;
        }
    }
    // Valid UTF-8 of random bytes: each line's characters as their bytes,
    // after a byte-order mark.
    if (valid && mode == 0) {
        expected.clear();
        size_t at = bytes.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
        while (at < bytes.size()) {
            size_t lf = bytes.find('\n', at);
            if (lf == std::string::npos) lf = bytes.size();
            size_t end = lf > at && bytes[lf - 1] == '\r' ? lf - 1 : lf;
            std::string raw = bytes.substr(at, end - at), line;
            for (size_t i = 0; i < raw.size();) {
                int cp = unicode_to_cp437(char32_t(decode_utf8(raw, &i)));
                if (cp < 0) all_cp437 = false;
                else line += char(cp);
            }
            expected.push_back(line);
            at = lf + 1;
        }
    }
    if (!ok) {
        FUZZ_CHECK(error.rfind(file.path, 0) == 0);
        FUZZ_CHECK(valid && !all_cp437);
        return 0;
    }
    if (valid) FUZZ_CHECK(field.utf8 && all_cp437);
    FUZZ_CHECK(field.lines == expected.size());
    size_t longest = 0;
    for (const std::string& line : expected) longest = line.size() > longest ? line.size() : longest;
    FUZZ_CHECK(size_t(field.longest) == longest);

    // The lines copied into an edit field of exactly their size: each holds
    // its line, padded with blanks, and nothing runs past the field.
    if (longest == 0 || longest > 999 || expected.size() >= 20000) return 0;
    FUZZ_CHECK(check_field_columns(field, int(longest) - 1, error) == 1);
    if (longest > 1) FUZZ_CHECK(check_field_columns(field, int(longest) - 2, error) == 0);
    size_t line_length = longest;
    size_t bytes_needed = line_length * expected.size();
    std::unique_ptr<char[]> edit(new char[bytes_needed + 1]);
    std::memset(edit.get(), ' ', bytes_needed);
    edit[bytes_needed] = '!';
    copy_field_lines(field, edit.get(), int(line_length));
    FUZZ_CHECK(edit[bytes_needed] == '!');
    for (size_t i = 0; i < expected.size(); ++i) {
        std::string padded = expected[i] + std::string(line_length - expected[i].size(), ' ');
        FUZZ_CHECK(std::memcmp(edit.get() + i * line_length, padded.data(), line_length) == 0);
    }
    return 0;
}
