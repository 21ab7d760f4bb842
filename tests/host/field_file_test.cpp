// The edit-field file reader: line splitting, code page 437 conversion and
// the errors it names.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "host/setup/field_file.h"

namespace {

// The string's own length decides how much is written, so NUL bytes in the test data reach the
// file. The caller removes the file after the scan.
std::string write_temp(const std::string& bytes) {
    char name[] = "/tmp/quamo_field_XXXXXX";
    int fd = mkstemp(name);
    if (fd >= 0) close(fd);
    std::ofstream(name, std::ios::binary) << bytes;
    return name;
}

// The lines as they land in an edit field as wide as the longest line,
// without the blanks that pad them.
std::vector<std::string> lines_of(const FieldFile& f) {
    // One column more than the longest line keeps the width above zero for an empty file and
    // leaves a blank after the longest line.
    size_t width = size_t(f.longest) + 1;
    std::string field(width * f.lines, ' ');
    // The buffer starts out blank, so whatever the copy does not fill reads as padding.
    copy_field_lines(f, field.data(), int(width));
    std::vector<std::string> out;
    for (size_t i = 0; i < f.lines; ++i) {
        std::string line = field.substr(i * width, width);
        // For a line of blanks find_last_not_of gives npos, and npos + 1 wraps to 0, so the whole
        // line is erased and comes out empty. Blanks that end a line in the file itself are
        // dropped as well, so no case here may depend on them.
        line.erase(line.find_last_not_of(' ') + 1);
        out.push_back(line);
    }
    return out;
}

// One file and what the scan must make of it. The utf8 member is the expected verdict of the scan,
// not a request; the request is encoding, which stays on automatic where a case names none.
struct FieldCase {
    const char* what;
    std::string bytes;
    std::vector<std::string> lines;  // code page 437 bytes
    bool utf8;
    int encoding = FIELD_ENCODING_AUTO;
};

TEST(FieldFile, SplitsAndConverts) {
    // A final line feed ends the last line and does not begin another, so the third case has four
    // lines, not five. Converted letters shrink to one byte each: C3 A4 becomes 84. The last case
    // passes explicit lengths, 10 and 9, because its text holds a NUL at which a plain literal
    // would stop.
    const FieldCase cases[] = {
        {"plain lines", "#1 Martini\n/ABC\n", {"#1 Martini", "/ABC"}, true},
        {"no final line feed", "a\nb", {"a", "b"}, true},
        {"empty lines stay lines", "a\n\n\nb\n", {"a", "", "", "b"}, true},
        {"CR LF line ends", "a\r\nbc\r\n", {"a", "bc"}, true},
        {"empty file", "", {}, true},
        {"UTF-8 letters", "\xC3\xA4\xC3\xA5\xC3\x84\xC3\xB6\xC3\xA9\n", {"\x84\x86\x8E\x94\x82"}, true},
        {"box drawing", "\xE2\x94\x80\xE2\x95\x90\n", {"\xC4\xCD"}, true},
        {"byte-order mark skipped", "\xEF\xBB\xBFx\n", {"x"}, true},
        {"not UTF-8: code page 437 as it stands", "\x84 ok\n\x94\r\n", {"\x84 ok", "\x94"}, false},
        {"a glyph that becomes byte 13 at a line's end is kept", "a\xE2\x99\xAA\nb\xE2\x99\xAA\r\n", {"a\r", "b\r"}, true},
        {"code page 437 by hand, though it looks like UTF-8 at first", "\xD3\xA2 \x84\n", {"\xD3\xA2 \x84"}, false,
         FIELD_ENCODING_CP437},
        {"code page 437 by hand keeps a byte-order mark's bytes", "\xEF\xBB\xBFx\n", {"\xEF\xBB\xBFx"}, false,
         FIELD_ENCODING_CP437},
        {"UTF-8 by hand", "\xC3\xA4\n", {"\x84"}, true, FIELD_ENCODING_UTF8},
        {"control bytes are data", std::string("a\x01\x1B[2J\x7F\0z\n", 10), {std::string("a\x01\x1B[2J\x7F\0z", 9)}, true},
    };
    for (const FieldCase& c : cases) {
        std::string path = write_temp(c.bytes);
        FieldFile f;
        std::string error;
        // A failed scan has to end the test here, since lines_of sizes its buffer from the counts
        // in f.
        ASSERT_EQ(scan_field_file(path, f, error, c.encoding), 1) << c.what << ": " << error;
        EXPECT_EQ(lines_of(f), c.lines) << c.what;
        EXPECT_EQ(f.utf8, c.utf8) << c.what;
        std::remove(path.c_str());
    }
}

TEST(FieldFile, LongestLineAndColumnCheck) {
    // The four lines are 6, 121, 4 and 131 characters long, control column included.
    std::string path = write_temp("#short\n" + std::string(1, '#') + std::string(120, 'x') + "\n#mid\n" +
                                  "#" + std::string(130, 'y') + "\n");
    FieldFile f;
    std::string error;
    ASSERT_EQ(scan_field_file(path, f, error), 1);
    EXPECT_EQ(f.longest, 131);
    EXPECT_EQ(check_field_columns(f, 130, error), 1);
    // The first line that does not fit is named, with the file.
    ASSERT_EQ(check_field_columns(f, 100, error), 0);
    EXPECT_EQ(error.rfind(path + ":2:", 0), 0u) << error;

    std::vector<char> field(4 * 131, ' ');
    copy_field_lines(f, field.data(), 131);
    EXPECT_EQ(std::string(field.data(), 7), "#short ");
    // Index 3 * 131 + 130 is 523, the last byte of the buffer: the longest line fills its row to
    // the end without a terminator.
    EXPECT_EQ(field[3 * 131 + 130], 'y');
    std::remove(path.c_str());
}

TEST(FieldFile, ErrorsNameFileLineAndColumn) {
    // The euro sign has no code page 437 byte: line 2, column 4.
    std::string path = write_temp("ok\nab\xC3\xA4\xE2\x82\xAC\n");
    FieldFile f;
    std::string error;
    EXPECT_EQ(scan_field_file(path, f, error), 0);
    // The column counts characters, not bytes: two ASCII letters and one two-byte letter come
    // before the euro sign, whose first byte is the fifth of its line.
    EXPECT_EQ(error.rfind(path + ":2:4:", 0), 0u) << error;
    EXPECT_NE(error.find("U+20AC"), std::string::npos) << error;
    std::remove(path.c_str());

    // A byte that is not UTF-8 in a file that holds UTF-8 (anywhere, before
    // or after it), or any such byte when UTF-8 is asked for: the first one
    // is named with its line and column (in characters).
    const struct {
        const char* what;
        std::string bytes;
        int encoding;
        const char* place;
    } not_utf8[] = {
        {"a Latin-1 byte in a comment after UTF-8", "/K\xC3\xA4hvi\n* caf\xE9 noir\n", FIELD_ENCODING_AUTO,
         ":2:6: not UTF-8 (byte 0xE9)"},
        {"UTF-8 only after the bad byte", "* caf\xE9\n/\xC3\xA4\n", FIELD_ENCODING_AUTO, ":1:6: not UTF-8 (byte 0xE9)"},
        {"a byte-order mark counts as UTF-8", "\xEF\xBB\xBF\x84\n", FIELD_ENCODING_AUTO, ":1:1: not UTF-8 (byte 0x84)"},
        {"code page 437 that looks like UTF-8 at first", "\xD3\xA2 \x84\n", FIELD_ENCODING_AUTO,
         ":1:3: not UTF-8 (byte 0x84)"},
        {"no UTF-8 at all, but UTF-8 asked for", "ab\x84\n", FIELD_ENCODING_UTF8, ":1:3: not UTF-8 (byte 0x84)"},
        {"a cut sequence at the file's end", "\xC3\xA4\xC3", FIELD_ENCODING_AUTO, ":1:2: not UTF-8 (byte 0xC3)"},
    };
    for (const auto& c : not_utf8) {
        path = write_temp(c.bytes);
        // f and error still hold the results of the scan before, so the prefix check also shows
        // that each failure writes a message of its own.
        EXPECT_EQ(scan_field_file(path, f, error, c.encoding), 0) << c.what;
        EXPECT_EQ(error.rfind(path + c.place, 0), 0u) << c.what << ": " << error;
        EXPECT_NE(error.find("--encoding cp437"), std::string::npos) << c.what << ": " << error;
        std::remove(path.c_str());
    }

    EXPECT_EQ(scan_field_file("/nonexistent/field.txt", f, error), 0);
    EXPECT_EQ(error.rfind("/nonexistent/field.txt:", 0), 0u) << error;
    // A directory exists and can be opened for reading on Linux, unlike the missing file above,
    // yet it has to fail with its path in front too.
    EXPECT_EQ(scan_field_file("/tmp", f, error), 0);
    EXPECT_EQ(error.rfind("/tmp:", 0), 0u) << error;
}

}  // namespace
