// The last screen of a run, written to files: the characters as UTF-8 (a
// line a row, trailing blanks removed), the attribute bytes as hex (a line
// a row, 80 two-digit numbers separated by single blanks), and the video
// memory's bytes as they stand (written by output_files.h).
#pragma once

#include <cstdint>
#include <string>

std::string screen_text_dump(const uint8_t* video, int rows);
std::string screen_attribute_dump(const uint8_t* video, int rows);
// The video memory as the PC holds it: `rows` rows of 80 cells, each a
// code-page-437 character byte and its attribute byte (160 bytes a row).
std::string screen_video_dump(const uint8_t* video, int rows);
