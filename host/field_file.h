// The edit-field file: one edit-field line per line, the control column
// first; UTF-8 converted to code page 437, or code-page-437 bytes as they
// stand when the file is not valid UTF-8.  The file is only read.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct FieldFile {
    std::string path;
    std::string text;                  // the lines' code-page-437 bytes
    std::vector<size_t> line_start;    // offset of each line in text
    std::vector<int32_t> line_size;    // characters of each line (control column included)
    bool utf8 = true;                  // the file was read as UTF-8
    int32_t longest = 0;               // characters of the longest line
};

// Reads and converts the file.  Returns 1, or 0 with `error` naming the
// file and, where it applies, the line and column.
int read_field_file(const std::string& path, FieldFile& field, std::string& error);

// Checks that every line fits `columns` text columns; 0 with `error` naming
// the first line that does not.
int check_field_columns(const FieldFile& field, int columns, std::string& error);

// Copies the lines into an edit field of `line_length` bytes a line (already
// blank-filled by the caller up to at least the file's lines).
void copy_field_lines(const FieldFile& field, char* edit_field, int line_length);
