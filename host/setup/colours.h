// The host's colour table: the attribute byte of each colour code 0..255.
#pragma once

#include <cstdint>
#include <string>

// The default table: every code the browser and the runtime use readable
// and distinct on a dark terminal; every other code light grey on black.
void default_colour_table(uint8_t table[256]);

// Loads a colour file: 256 two-digit hex numbers separated by white space,
// the entry of code 0 first.  Returns 1, or 0 with `error` naming the file
// and, where it applies, the line and column.
int load_colour_file(const std::string& path, uint8_t table[256], std::string& error);
