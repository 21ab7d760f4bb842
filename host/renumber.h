// quamo --renumber: the drinks numbered 1, 2, 3 ... in file order, in the
// field file itself, with every other byte left as it was.
#pragma once

#include <string>
#include <vector>

#include "host/options.h"

// One number line's change: its line (from 1) and its text before and
// after, line end included.
struct NumberChange {
    size_t line;
    std::string before;
    std::string after;
};

// The file's text with each number line's number (after the "#" and any
// blanks: an optional sign and digits) replaced by the line's place among
// the number lines; `changes` gets the lines that differ.
std::string renumbered_text(const std::string& text, std::vector<NumberChange>& changes);

// The changes as a unified diff of `text` against itself renumbered, with
// three lines of context, both sides named `name`.
std::string renumber_diff(const std::string& text, const std::vector<NumberChange>& changes, const std::string& name);

// Runs --renumber (and --dry-run) on the field file of `options`; returns
// quamo's exit status: 0 done, 4 an error of quamo's own (the file is then
// left as it was).
int renumber_field_file(const QuamoOptions& options);
