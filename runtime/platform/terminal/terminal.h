// The terminal backend: shows video memory in a real terminal through
// ncursesw (code page 437 glyphs, PC colours, the hardware cursor) and reads
// the real keyboard, decoded through terminfo into the bytes the PC gives
// (a byte, or 0 followed by the scan code).  The screen is presented at
// every wait; only what changed is sent.  The terminal is restored at a
// normal end and on SIGINT, SIGTERM and SIGHUP.
#pragma once

#include <cstdint>
#include <cstdio>

#include "runtime/platform/platform.h"

// Takes over the terminal on standard input/output and returns the backend
// that shows `video` (VIDEO_COLUMNS * rows cells); nullptr when no terminal
// can be used (the reason is on standard error).  Called once.
const PlatformBackend* terminal_backend_start(uint8_t* video, int rows);

// The same backend on the given streams and terminal type, for tests and
// benchmarks: no signal handling, standard output left alone, not stopped
// at exit.  nullptr when the terminal type is unknown.
const PlatformBackend* terminal_backend_start_on(FILE* out, FILE* in, const char* terminal_type,
                                                 uint8_t* video, int rows);

// Shows what changed in video memory now (the waits do this on their own).
void terminal_backend_present();

// Gives the terminal back (leaves the screen, restores the settings).
// Safe to call more than once; runs at exit on its own.
void terminal_backend_stop();
