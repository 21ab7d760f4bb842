// quamo's own words: errors and notes on standard error, one line each,
// "quamo: " and the text in its printable form (no byte of a file name or
// of a file's text reaches the terminal as a control); texts of its own on
// standard output.
#pragma once

#include <string>

// quamo's exit statuses beside the module's own.
constexpr int EXIT_CRASHED = 2;       // the module crashed or was killed
constexpr int EXIT_KEYS_RAN_OUT = 3;  // a headless run's key script ran out
constexpr int EXIT_OWN_ERROR = 4;     // an error of quamo's own

// Prints the error; returns EXIT_OWN_ERROR.
int own_error(const std::string& message);

// A note that is not an error (how a file was read, what an export did).
void note_on_error(const std::string& message);

// Writes a text of quamo's own to standard output: 0, or the status of an
// error of its own when it cannot be written (a full disk, a closed pipe).
int print_text(const char* text);
