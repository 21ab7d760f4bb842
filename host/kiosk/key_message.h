// The messages a kiosk page sends: one key each, as short text.
//
//   "k:NAME"  a named key, spelt as in key scripts (Esc, Enter, Tab, S-Tab,
//             BS, PgDn, F1, S-F1, C-F1, A-F1, C-A ... C-Z, A-Up, C-End ...),
//             or A- and any of them for Alt with it (A-Home, A-Enter ...)
//   "c:X"     a typed character X (one UTF-8 character, not a control)
//   "a:X"     Alt with the character X (Alt-letters, Alt-digits ...)
//
// Anything else is not a key.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr size_t KIOSK_MESSAGE_MAX = 16;

enum KioskMessageResult : int {
    KIOSK_NOT_A_KEY = -1,  // malformed: the connection is closed
    KIOSK_NO_PC_KEY = 0,   // a key, but one the PC keyboard cannot give (dropped)
};

// The console bytes of the key in `message` (one byte, or 0 and a scan
// code): their count (1 or 2), KIOSK_NO_PC_KEY or KIOSK_NOT_A_KEY.
int parse_kiosk_message(const char* message, size_t size, uint8_t bytes[2]);
