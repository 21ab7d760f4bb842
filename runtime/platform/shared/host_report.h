// What the module tells the host beside its exit status, in a record of its
// own in the shared host memory: the last error message it showed and the
// edit-field line that message concerns (quamo prints it on standard error
// after the module has ended with -1, when the screen that showed it is
// gone), whether the module ended because Ctrl-C broke it, how an export
// to DRINKS.OUT went, and in a
// recording run the keys it read, each with its time.
#pragma once

#include <cstdint>

constexpr int HOST_REPORT_MESSAGE_SIZE = 1000;

// One key byte the module read, and when: milliseconds of the monotonic
// clock since the recording began.
struct HostKeyRecord {
    int32_t byte;
    uint32_t at_ms;
};

struct HostReport {
    int32_t error_line;  // edit-field line of the message, 0 when it concerns none
    int32_t broken;      // 1: the module ended on Ctrl-C
    char error_message[HOST_REPORT_MESSAGE_SIZE];  // code page 437, NUL-ended; empty: none
    // The recording: keys_capacity records at keys_address (0: no
    // recording), keys_count of them used; keys_lost counts the keys that
    // did not fit.  keys_start_ms: the monotonic clock when it began.
    uint32_t keys_address;
    uint32_t keys_capacity;
    uint32_t keys_count;
    uint32_t keys_lost;
    int64_t keys_start_ms;
    int32_t export_result;  // EXPORT_RESULT_* of platform.h: how the export went; 0: none
};


// The monotonic clock in milliseconds (the same in quamo and the module).
int64_t host_report_clock_ms();

// In quamo: a zeroed record in the host memory, its address in the header.
// Null when the memory is full.
HostReport* host_report_create();
// The record of the attached host memory, or null (no host memory, or none
// laid out).
HostReport* host_report();
// In the module: records `text` (cut to fit) and `line` as the last error;
// nothing without a record.
void host_report_error(const char* text, int32_t line);
// In the module: records how the export went (EXPORT_RESULT_* of platform.h).
void host_report_export(int32_t result);
// In the module: records that Ctrl-C ended it.
void host_report_break();
// In quamo: room for `capacity` key records, the recording starting now.
// False when the memory is full.
bool host_report_start_recording(HostReport* report, uint32_t capacity);
// In the module: records one key byte read, when a recording runs.
void host_report_key(int byte);
