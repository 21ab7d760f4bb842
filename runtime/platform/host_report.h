// What the module tells the host beside its exit status, in a record of its
// own in the shared host memory: the last error message it showed and the
// edit-field line that message concerns (quamo prints it on standard error
// after the module has ended with -1, when the screen that showed it is
// gone), and whether the module ended because Ctrl-C broke it.
#pragma once

#include <cstdint>

constexpr int HOST_REPORT_MESSAGE_SIZE = 1000;

struct HostReport {
    int32_t error_line;  // edit-field line of the message, 0 when it concerns none
    int32_t broken;      // 1: the module ended on Ctrl-C
    char error_message[HOST_REPORT_MESSAGE_SIZE];  // code page 437, NUL-ended; empty: none
};

// In quamo: a zeroed record in the host memory, its address in the header.
// Null when the memory is full.
HostReport* host_report_create();
// The record of the attached host memory, or null (no host memory, or none
// laid out).
HostReport* host_report();
// In the module: records `text` (cut to fit) and `line` as the last error;
// nothing without a record.
void host_report_error(const char* text, int32_t line);
// In the module: records that Ctrl-C ended it.
void host_report_break();
