// The edit-field file: one edit-field line per line, the control column
// first; UTF-8 converted to code page 437, or code-page-437 bytes as they
// stand.  The file is only read.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/setup/encoding.h"

// The file's bytes as they stand: a read-only mapping of the file, or a
// copy when it cannot be mapped (a pipe, a special file).
// How the file's bytes are read.
constexpr int FIELD_ENCODING_AUTO = 0;   // UTF-8, or code page 437 when not one multi-byte sequence is
constexpr int FIELD_ENCODING_UTF8 = 1;   // UTF-8; any other byte is an error
constexpr int FIELD_ENCODING_CP437 = 2;  // code page 437 bytes as they stand

struct FieldBytes {
    const char* data = nullptr;
    size_t size = 0;
    size_t mapped = 0;  // bytes of the mapping to unmap; 0 for a copy
    std::string copy;
    FieldBytes() = default;
    FieldBytes(const FieldBytes&) = delete;
    FieldBytes& operator=(const FieldBytes&) = delete;
    ~FieldBytes();
};

// A scanned field file: its bytes, checked, and what the scan learnt of
// them.  The lines are converted only when they are written into the edit
// field (by the scan itself, or by copy_field_lines / write_field_lines).
struct FieldFile {
    std::string path;
    std::shared_ptr<const FieldBytes> bytes;
    bool utf8 = true;          // the file was read as UTF-8
    // What a conversion from code page 1252 or ISO 8859-1 replaced by '?',
    // and, when the automatic choice took the file for code page 437
    // because of a byte that is not UTF-8, that byte's line (0: no such
    // choice was made).
    EncodingLosses losses;
    size_t guessed_cp437_line = 0;
    int32_t longest = 0;       // characters of the longest line (control column included)
    size_t lines = 0;          // number of lines
    size_t number_lines = 0;   // lines with '#' in the control column: the drinks
    // Each line's look for the module's specification scans (HostLineLook
    // bits of host_memory.h), found in the scan's sweep over the bytes.
    std::vector<uint8_t> looks;
    // The line length at which scan_write_field_file wrote every line of
    // the file into the place it was given; 0 when it did not.
    int written_length = 0;
};

// Reads and checks the file: its lines, the longest one and the drinks.
// Returns 1, or 0 with `error` naming the file and, where it applies, the
// line and column.  Read as `encoding`: automatically, a file is UTF-8 when
// it holds a valid multi-byte sequence (or a byte-order mark), and then a
// byte that is not UTF-8 is an error; without one it is code page 437.
int scan_field_file(const std::string& path, FieldFile& field, std::string& error,
                    int encoding = FIELD_ENCODING_AUTO);

// scan_field_file, and in the same pass over the bytes the lines written
// as write_field_lines writes them (without the blank lines after them)
// into `fd` from byte `offset` on, `line_length` bytes a line: the edit
// field's place, handed out before the file is read.  The width is a guess
// when --columns is not given, so a line longer than that, a write that
// would pass byte `limit` or fail, stops the writing and leaves
// written_length at 0 (the scan goes on).  Bytes that are not UTF-8 start
// the writing over as code page 437.  Results and errors are those of
// scan_field_file.
int scan_write_field_file(const std::string& path, FieldFile& field, int fd, uint64_t offset, int line_length,
                          uint64_t limit, std::string& error, int encoding = FIELD_ENCODING_AUTO);

// scan_write_field_file sweeps a file of at least `min_bytes` bytes with up
// to `threads` threads (at most one a processor), each over its own run of
// lines; 4 threads from 8 MiB unless set.  Tests lower both to sweep small
// files in parts.
void set_field_scan_threads(int threads, size_t min_bytes);

// Checks that every line fits `columns` text columns; 0 with `error` naming
// the first line that does not.
int check_field_columns(const FieldFile& field, int columns, std::string& error);

// Copies the lines into an edit field of `line_length` bytes a line (already
// blank-filled by the caller up to at least the file's lines).
void copy_field_lines(const FieldFile& field, char* edit_field, int line_length);

// Writes a whole edit field of `field_lines` lines of `line_length` bytes
// into the file `fd` from byte `offset` on: the file's lines, each padded
// with blanks, then blank lines.  Built a slice at a time in a small buffer,
// so the edit field's pages are written once and never zeroed first.  The
// file's lines are skipped when scan_write_field_file has already written
// them there at this width (written_length): only the blank lines follow.
// Returns 1, or 0 with `error`.
int write_field_lines(const FieldFile& field, int fd, uint64_t offset, int line_length,
                      uint64_t field_lines, std::string& error);
