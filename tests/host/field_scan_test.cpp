// The field file's fast path: scan_field_file with write_field_lines or
// copy_field_lines gives the field that the plainest reading of the file
// gives (cut at line feeds, each UTF-8 character looked up on its own),
// also where non-ASCII bytes and line feeds fall on either side of a
// 16-byte step; the one-pass scan_write_field_file gives the same field
// when its guessed width holds and when a longer line, bytes that are not
// UTF-8 or its limit leave the field to write_field_lines.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "host/setup/field_file.h"
#include "runtime/platform/cp437.h"
#include "runtime/platform/shared/host_memory.h"

namespace {

std::string write_temp(const std::string& bytes) {
    char name[] = "/tmp/quamo_scan_XXXXXX";
    int fd = mkstemp(name);
    if (fd >= 0) close(fd);
    std::ofstream(name, std::ios::binary) << bytes;
    return name;
}

// The edit field as quamo lays it out: through a descriptor, padded, with
// blank lines after the file's.
std::string written_field(const FieldFile& f, int line_length, uint64_t lines) {
    char name[] = "/tmp/quamo_scan_field_XXXXXX";
    int fd = mkstemp(name);
    std::string error;
    EXPECT_EQ(write_field_lines(f, fd, 7, line_length, lines, error), 1) << error;
    std::string out(size_t(line_length) * lines, '?');
    EXPECT_EQ(pread(fd, out.data(), out.size(), 7), ssize_t(out.size()));
    close(fd);
    std::remove(name);
    return out;
}

// The lines of `bytes` by the plainest means: cut at each line feed, less
// a CR before it; as UTF-8 (after a byte-order mark) when the whole file is
// valid UTF-8 and code page 437 is not asked for, each character its
// code-page-437 byte; else the bytes as they stand.
struct Reference {
    std::vector<std::string> lines;
    bool utf8 = true;
    int32_t longest = 0;
};

Reference reference_lines(const std::string& bytes, int encoding = FIELD_ENCODING_AUTO) {
    Reference r;
    r.utf8 = encoding != FIELD_ENCODING_CP437;
    for (size_t at = 0; at < bytes.size() && r.utf8;) r.utf8 = decode_utf8(bytes, &at) >= 0;
    size_t at = r.utf8 && bytes.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
    while (at < bytes.size()) {
        size_t lf = bytes.find('\n', at);
        if (lf == std::string::npos) lf = bytes.size();
        size_t end = lf > at && bytes[lf - 1] == '\r' ? lf - 1 : lf;
        std::string raw = bytes.substr(at, end - at), line;
        if (!r.utf8) line = raw;
        for (size_t i = 0; r.utf8 && i < raw.size();) line += char(unicode_to_cp437(char32_t(decode_utf8(raw, &i))));
        if (int32_t(line.size()) > r.longest) r.longest = int32_t(line.size());
        r.lines.push_back(line);
        at = lf + 1;
    }
    return r;
}

// Those lines as an edit field: each cut or padded to `line_length`, then
// blank lines up to `lines`.
std::string reference_field(const Reference& r, int line_length, uint64_t lines) {
    std::string out;
    for (std::string line : r.lines) {
        line.resize(size_t(line_length), ' ');
        out += line;
    }
    out.resize(size_t(line_length) * lines, ' ');
    return out;
}

// The field by copy_field_lines.
std::string copied_field(const FieldFile& f, int line_length, uint64_t lines) {
    std::string out(size_t(line_length) * lines, ' ');
    copy_field_lines(f, out.data(), line_length);
    return out;
}

TEST(FieldScan, SameFieldAsThePlainestReading) {
    const std::string a16(16, 'a'), a15(15, 'a'), a17(17, 'a');
    const std::string ae = "\xC3\xA4", box = "\xE2\x95\x90";
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"short lines", "#1\n/Martini\n=A1 B2\n"},
        {"line feed at a 16-byte step", a16 + "\n" + a15 + "\n" + a17 + "\n"},
        {"no final line feed, long", std::string(40, 'x')},
        {"letters before and after a 16-byte step", a15 + ae + a15 + box + "z\n" + a16 + ae + "\n"},
        {"letter right before the line feed", a15 + ae + "\n" + ae + "\n"},
        {"letter and line feed in one step", ae + "\n" + a16 + "\nx" + ae + "\n" + a16 + "\n"},
        {"CR LF after letters", a17 + box + "\r\n" + "b\r\n\r\n"},
        {"byte-order mark", "\xEF\xBB\xBF" + a16 + ae + "\n"},
        {"invalid UTF-8 late: code page 437 bytes", a16 + "\n" + a17 + "\x84\x94\n\xEF\xBB\n"},
        {"NUL and controls are data", std::string("a\0b\x1B[2J", 7) + a16 + "\n"},
        {"a sequence cut by the line feed", a16 + "\xC3\n\xA4" + "\n"},
    };
    for (const auto& c : cases) {
        std::string path = write_temp(c.bytes);
        FieldFile fast;
        std::string error;
        ASSERT_EQ(scan_field_file(path, fast, error), 1) << c.what << ": " << error;
        Reference r = reference_lines(c.bytes);
        EXPECT_EQ(fast.lines, r.lines.size()) << c.what;
        EXPECT_EQ(fast.longest, r.longest) << c.what;
        EXPECT_EQ(fast.utf8, r.utf8) << c.what;
        for (int line_length : {r.longest + 3, 5}) {  // padded, and cut at the line's end
            uint64_t lines = r.lines.size() + 2;
            std::string expected = reference_field(r, line_length, lines);
            EXPECT_EQ(written_field(fast, line_length, lines), expected) << c.what << ", " << line_length;
            EXPECT_EQ(copied_field(fast, line_length, lines), expected) << c.what << ", " << line_length;
        }
        std::remove(path.c_str());
    }
}

TEST(FieldScan, NoteAtTheLineEndIsKept) {
    // U+266A is byte 13, the byte of CR: only a CR of the file itself ends a
    // line, the letter stays.
    std::string path = write_temp("a\xE2\x99\xAA\nb\xE2\x99\xAA\r\n");
    FieldFile f;
    std::string error;
    ASSERT_EQ(scan_field_file(path, f, error), 1) << error;
    EXPECT_EQ(copied_field(f, 3, 2), std::string("a\x0D b\x0D ", 6));
    EXPECT_EQ(f.longest, 2);
    std::remove(path.c_str());
}

TEST(FieldScan, ErrorsNameTheLine) {
    // The euro sign past a 16-byte step: line 2, column 20.
    std::string path = write_temp("ok\n" + std::string(17, 'b') + "\xC3\xA4\xC3\xA4\xE2\x82\xAC\n");
    FieldFile fast;
    std::string fast_error;
    EXPECT_EQ(scan_field_file(path, fast, fast_error), 0);
    EXPECT_EQ(fast_error.rfind(path + ":2:20:", 0), 0u) << fast_error;
    std::remove(path.c_str());

    // Too long for --columns: the first such line, letters counted once.
    path = write_temp("#short\n#" + std::string(10, 'x') + "\xC3\xA4\n#" + std::string(30, 'y') + "\n");
    ASSERT_EQ(scan_field_file(path, fast, fast_error), 1);
    EXPECT_EQ(check_field_columns(fast, 30, fast_error), 1);
    EXPECT_EQ(check_field_columns(fast, 11, fast_error), 0);
    EXPECT_EQ(fast_error.rfind(path + ":3:", 0), 0u) << fast_error;
    EXPECT_EQ(check_field_columns(fast, 10, fast_error), 0);
    EXPECT_EQ(fast_error.rfind(path + ":2:", 0), 0u) << fast_error;
    std::remove(path.c_str());

    EXPECT_EQ(scan_field_file("/nonexistent/field.txt", fast, fast_error), 0);
    EXPECT_EQ(fast_error.rfind("/nonexistent/field.txt: cannot open", 0), 0u) << fast_error;
}

TEST(FieldScan, OnePassGivesTheSameField) {
    const std::string a16(16, 'a'), ae = "\xC3\xA4", euro = "\xE2\x82\xAC";
    const uint64_t no_limit = ~uint64_t(0);
    const struct {
        const char* what;
        std::string bytes;
        int guess;       // line length the scan writes at
        uint64_t limit;  // bytes of the descriptor the scan may write up to
        bool kept;       // the scan's lines are used as they stand
        int encoding = FIELD_ENCODING_AUTO;
    } cases[] = {
        {"all lines fit", "#1\n/Martini\r\n=A1 " + ae + "\n", 12, no_limit, true},
        {"the longest line just fits", "#1\n" + a16 + "\n", 17, no_limit, true},
        {"a longer line late", "#1\n/Martini\n" + a16 + ae + "\nend\n", 9, no_limit, false},
        {"bytes that are not UTF-8 after lines", "ax\n" + a16 + "\x84\n" + "\x94\n", 20, no_limit, true},
        {"UTF-8 read as code page 437 by hand", euro + "\nok\n\xFF\n", 8, no_limit, true, FIELD_ENCODING_CP437},
        {"the limit cuts the writing", "#1\n#2\n#3\n#4\n", 4, 7 + 4 * 2, false},
        {"empty file", "", 5, no_limit, true},
    };
    for (const auto& c : cases) {
        std::string path = write_temp(c.bytes);
        FieldFile fast;
        std::string error;
        Reference r = reference_lines(c.bytes, c.encoding);
        char name[] = "/tmp/quamo_scan_field_XXXXXX";
        int fd = mkstemp(name);
        ASSERT_EQ(scan_write_field_file(path, fast, fd, 7, c.guess, c.limit, error, c.encoding), 1)
            << c.what << ": " << error;
        EXPECT_EQ(fast.lines, r.lines.size()) << c.what;
        EXPECT_EQ(fast.longest, r.longest) << c.what;
        EXPECT_EQ(fast.utf8, r.utf8) << c.what;
        EXPECT_EQ(fast.written_length, c.kept ? c.guess : 0) << c.what;
        // The width quamo chooses: the guess, or the longest line.
        int line_length = r.longest > c.guess ? r.longest : c.guess;
        uint64_t lines = r.lines.size() + 2;
        ASSERT_EQ(write_field_lines(fast, fd, 7, line_length, lines, error), 1) << c.what << ": " << error;
        std::string out(size_t(line_length) * lines, '?');
        EXPECT_EQ(pread(fd, out.data(), out.size(), 7), ssize_t(out.size())) << c.what;
        EXPECT_EQ(out, reference_field(r, line_length, lines)) << c.what;
        close(fd);
        std::remove(name);
        std::remove(path.c_str());
    }

    // A character without a code page 437 byte in a UTF-8 file: the error
    // of the two-pass scan, and nothing kept.
    std::string path = write_temp("ok\n" + a16 + "b" + ae + euro + "\n");
    FieldFile two, one;
    std::string two_error, one_error;
    EXPECT_EQ(scan_field_file(path, two, two_error), 0);
    char name[] = "/tmp/quamo_scan_field_XXXXXX";
    int fd = mkstemp(name);
    EXPECT_EQ(scan_write_field_file(path, one, fd, 0, 40, no_limit, one_error), 0);
    EXPECT_EQ(one_error, two_error);
    EXPECT_EQ(one_error.rfind(path + ":2:19:", 0), 0u) << one_error;
    EXPECT_EQ(one.written_length, 0);
    close(fd);
    std::remove(path.c_str());

    // A descriptor that cannot be written: the scan still succeeds, and
    // nothing counts as written.
    path = write_temp("#1\n/Martini\n");
    fd = open(name, O_RDONLY);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(scan_write_field_file(path, one, fd, 0, 40, no_limit, one_error), 1) << one_error;
    EXPECT_EQ(one.lines, 2u);
    EXPECT_EQ(one.written_length, 0);
    close(fd);
    std::remove(name);
    std::remove(path.c_str());
}

}  // namespace

namespace {

// Each line's look for the module's specification scans, found in the
// scan's sweep: a '=' after the control column, the area marker or the
// global mark anywhere, all only before the line's first NUL, and also
// where they fall across a 16-byte step or end at the file's end.
TEST(FieldScan, LooksOfTheLines) {
    const std::string a15(15, 'a'), a16(16, 'a');
    const struct {
        std::string line;
        uint8_t look;
    } lines[] = {
        {"a=b", HOST_LINE_EQUALS},
        {"=x", 0},  // the control column is no part of the text
        {"==", HOST_LINE_EQUALS},
        {"x*..........y", HOST_LINE_AREA_MARKER},
        {"*.........", 0},  // a dot short
        {"*GLOBAL*", HOST_LINE_GLOBAL_MARK},
        {"*GLOBAL", 0},
        {"**GLOBAL* a=1 *..........", HOST_LINE_GLOBAL_MARK | HOST_LINE_EQUALS | HOST_LINE_AREA_MARKER},
        {std::string("ab\0=c *GLOBAL*", 14), 0},  // after a NUL nothing counts
        {std::string("a=b\0", 4), HOST_LINE_EQUALS},
        {a15 + "=", HOST_LINE_EQUALS},
        {a16 + "=", HOST_LINE_EQUALS},
        {a15 + "*GLOBAL*", HOST_LINE_GLOBAL_MARK},
        {a16 + a15 + std::string("\0", 1) + "=", 0},
        {"\xC3\xA4=1", HOST_LINE_EQUALS},
        {"*GLOBAL*\r", HOST_LINE_GLOBAL_MARK},
        {"* comment, no mark", 0},
        {"*..........", HOST_LINE_AREA_MARKER},  // the last line, without a line feed
    };
    for (int encoding : {FIELD_ENCODING_AUTO, FIELD_ENCODING_CP437}) {
        std::string bytes;
        for (const auto& l : lines) bytes += l.line + "\n";
        bytes.pop_back();
        std::string path = write_temp(bytes);
        FieldFile f;
        std::string error;
        ASSERT_EQ(scan_field_file(path, f, error, encoding), 1) << error;
        ASSERT_EQ(f.looks.size(), std::size(lines));
        for (size_t i = 0; i < std::size(lines); ++i) EXPECT_EQ(f.looks[i], lines[i].look) << encoding << ": " << i;
        std::remove(path.c_str());
    }
}

}  // namespace

namespace {

// A large file is swept by several threads, each over its own run of
// lines: the same result, error, looks and written field as one sweep,
// wherever the runs' borders fall (here files of a few bytes are cut into
// runs of a few lines).
TEST(FieldScan, SweptInPartsGivesTheSameScan) {
    const std::string ae = "\xC3\xA4", euro = "\xE2\x82\xAC", a20(20, 'a');
    std::string many_lines;
    for (int i = 0; i < 2000; ++i) many_lines += "x=y " + std::to_string(i) + "\n";
    const struct {
        const char* what;
        std::string bytes;
        int encoding = FIELD_ENCODING_AUTO;
        uint64_t limit = ~uint64_t(0);
    } cases[] = {
        {"ASCII with looks", "#1\n/Martini\n=A1 B2\n*.area\n* ----\nx=y\n#2\n" + std::string(1, '\0') + "=*\n"},
        {"UTF-8, CRLF, no final line feed", "#1\r\n/" + ae + "\r\n" + a20 + ae + "\n\n\n=" + ae + "x"},
        {"a byte-order mark", "\xEF\xBB\xBF#1\n" + ae + "\nb\nc\nd\ne\n"},
        {"not UTF-8 late in a UTF-8 file", ae + "\n#1\nb\nc\nd\ne\x84\nf\n"},
        {"not UTF-8 after UTF-8 in the same line", "a\nb\nc\nd" + ae + "\x84\ne\n"},
        {"code page 437 by guess", "#1\nb\nc\x84\nd\ne\x94\nf\n"},
        {"a UTF-8 sequence after the byte", "a\nb\x84\nc\nd\ne" + ae + "\nf\n"},
        {"no code page 437 byte, then not UTF-8", "a\n" + euro + "\nc\nd\n\xFF\nf\n"},
        {"no code page 437 byte late", "a\nb\nc\nd" + ae + "\ne" + euro + "\nf" + euro + "\n"},
        {"strict UTF-8", "a\nb\nc\nd\xFF\ne\n", FIELD_ENCODING_UTF8},
        {"code page 437 as asked", euro + "\nb\nc\x84\nd\n", FIELD_ENCODING_CP437},
        {"a line longer than the guess", "a\nb\nc\n" + a20 + a20 + "\nd\n"},
        {"the limit cuts the writing", "#1\n#2\n#3\n#4\n#5\n#6\n", FIELD_ENCODING_AUTO, 7 + 4 * 30},
        {"one line", "only one line without a line feed"},
        {"runs of thousands of lines", std::string(3000, '\n') + "#1\n" + many_lines + ae + "\n"},
    };
    for (const auto& c : cases) {
        std::string path = write_temp(c.bytes);
        struct Scan {
            int result;
            std::string error, field;
            FieldFile f;
        } scans[2];
        for (int parts = 0; parts < 2; ++parts) {
            Scan& s = scans[parts];
            set_field_scan_threads(parts ? 4 : 1, 1);
            char name[] = "/tmp/quamo_scan_field_XXXXXX";
            int fd = mkstemp(name);
            s.result = scan_write_field_file(path, s.f, fd, 7, 30, c.limit, s.error, c.encoding);
            if (s.f.written_length) {  // the lines as written, else what write_field_lines writes over
                s.field.resize(size_t(30) * s.f.lines, '?');
                EXPECT_EQ(pread(fd, s.field.data(), s.field.size(), 7), ssize_t(s.field.size())) << c.what;
            }
            close(fd);
            std::remove(name);
        }
        set_field_scan_threads(4, size_t(8) << 20);
        const Scan &one = scans[0], &parts = scans[1];
        EXPECT_EQ(parts.result, one.result) << c.what;
        EXPECT_EQ(parts.error, one.error) << c.what;
        if (one.result == 1) {
            EXPECT_EQ(parts.f.lines, one.f.lines) << c.what;
            EXPECT_EQ(parts.f.number_lines, one.f.number_lines) << c.what;
            EXPECT_EQ(parts.f.longest, one.f.longest) << c.what;
            EXPECT_EQ(parts.f.utf8, one.f.utf8) << c.what;
            EXPECT_EQ(parts.f.guessed_cp437_line, one.f.guessed_cp437_line) << c.what;
            EXPECT_EQ(parts.f.looks, one.f.looks) << c.what;
            EXPECT_EQ(parts.f.written_length, one.f.written_length) << c.what;
            EXPECT_EQ(parts.field, one.field) << c.what;
        }
        std::remove(path.c_str());
    }
}

}  // namespace
