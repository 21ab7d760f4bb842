// The last screen of a run, written to files: the characters as UTF-8 (a
// line a row, trailing blanks removed) and the attribute bytes as hex (a
// line a row, 80 two-digit numbers separated by single blanks).
#pragma once

#include <cstdint>
#include <string>

std::string screen_text_dump(const uint8_t* video, int rows);
std::string screen_attribute_dump(const uint8_t* video, int rows);
// Writes `text` to `path`; 0 with `error` when it cannot.
int write_text_file(const std::string& path, const std::string& text, std::string& error);
