// The scripted backend: keys from a list of bytes and idle times, video
// memory in plain memory, a clock that is set and moves only when the
// module waits (or the real clock), a speaker and a standard output that
// record what they were asked to do.  The tests run the runtime on it, and
// the headless run of the substitute host feeds it from a key script.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "runtime/platform/platform.h"

// Thrown (by default) when the module would wait for a key and the script
// has none left, and when the module ends through platform_exit.
struct ScriptExhausted : std::runtime_error {
    ScriptExhausted() : std::runtime_error("key script exhausted") {}
};
struct ModuleExited : std::runtime_error {
    int status;
    explicit ModuleExited(int s) : std::runtime_error("module exited"), status(s) {}
};

struct ToneRecord {
    unsigned divisor;
    int64_t on_at_ns;   // steady clock, for measuring how long it sounded
    int64_t off_at_ns;  // 0 while it still sounds
};

// Makes the scripted backend the one in use with a fresh state: `rows` rows
// of video memory (all blank, attribute 07h), cursor at (0, 0), no keys,
// the simulated clock at 1999-03-03 09:05:07.000, nothing recorded.  With
// `video` given, that memory is used instead of the backend's own.
void scripted_reset(int rows = 25, uint8_t* video = nullptr);
// The scripted backend's record, for a backend made of some of its groups.
const PlatformBackend& scripted_platform();

// Appends keys: every byte of `bytes` is one console byte.
void scripted_keys(const std::string& bytes);
void scripted_key(int byte);
// Appends an idle time: the next key arrives only after `ms` milliseconds
// have passed (the module's waits use up that time).
void scripted_idle(int64_t ms);
int scripted_keys_left();  // bytes still queued

// The simulated clock: seconds as platform_clock reports them.
void scripted_set_clock(int64_t seconds, int milliseconds = 0);
void scripted_set_local_time(int year, int month, int day, int hour, int minute, int second,
                             int milliseconds = 0);
void scripted_advance_ms(int64_t ms);
int64_t scripted_now_ms();
// true: platform_clock reads the machine's real clock, and idle times and
// sleeps really pass.
void scripted_use_real_clock(bool real);

// What was recorded.
const std::vector<ToneRecord>& scripted_tones();
std::string& scripted_stdout();
int scripted_read_calls();      // reads of a byte that reached the key list
int scripted_key_tests();       // key-waiting tests that reached the key list
int scripted_wait_calls();      // waits for a key (wait_key)
int scripted_present_calls();   // calls of the present operation
int64_t scripted_slept_ms();    // time given up by sleep_ms and wait_key
int scripted_cursor_start();    // the cursor shape last set
int scripted_cursor_end();

// What happens when the script runs out, and at platform_exit.  The
// defaults throw ScriptExhausted and ModuleExited.
void scripted_on_exhausted(void (*handler)());
void scripted_on_exit(void (*handler)(int status));

// Reads the video memory back: the characters of row `row` (from 0) and
// the attribute byte of one cell.
std::string scripted_row_text(int row);
uint8_t scripted_attribute(int row, int column);
