// The PC keyboard's keys: one table of every named key, with the name the
// key scripts and the kiosk's messages spell it by, its PC key value, and
// the sequences a terminal sends for it.  The terminal's key binding, the
// key scripts, the kiosk's key messages and the host's display names all
// read this table, and all of them hold a key as its PC key value.
#pragma once

#include <cstdint>
#include <string>

// A PC key value: a plain byte (0 to 255), or PC_EXTENDED | scan code for a
// key that arrives as 0 then the scan code.
constexpr int PC_EXTENDED = 0x100;

// The scan codes of the extended keys the code names.
constexpr int PC_SCAN_SHIFT_TAB = 15;
constexpr int PC_SCAN_HOME = 71;
constexpr int PC_SCAN_UP = 72;
constexpr int PC_SCAN_PAGE_UP = 73;
constexpr int PC_SCAN_LEFT = 75;
constexpr int PC_SCAN_RIGHT = 77;
constexpr int PC_SCAN_END = 79;
constexpr int PC_SCAN_DOWN = 80;
constexpr int PC_SCAN_PAGE_DOWN = 81;
constexpr int PC_SCAN_INSERT = 82;
constexpr int PC_SCAN_DELETE = 83;
constexpr int PC_SCAN_CTRL_END = 117;
constexpr int PC_SCAN_ALT_UP = 152;
constexpr int PC_SCAN_ALT_LEFT = 155;
constexpr int PC_SCAN_ALT_RIGHT = 157;
constexpr int PC_SCAN_ALT_DOWN = 160;

// The function keys F1 to F12, alone and with Shift, Ctrl and Alt.
enum PcModifier { PC_PLAIN = 0, PC_SHIFT = 1, PC_CTRL = 2, PC_ALT = 3 };
inline constexpr int pc_function_scan[4][12] = {
    {59, 60, 61, 62, 63, 64, 65, 66, 67, 68, 133, 134},
    {84, 85, 86, 87, 88, 89, 90, 91, 92, 93, 135, 136},
    {94, 95, 96, 97, 98, 99, 100, 101, 102, 103, 137, 138},
    {104, 105, 106, 107, 108, 109, 110, 111, 112, 113, 139, 140},
};

constexpr int pc_extended(int scan) { return PC_EXTENDED | scan; }

// A named key.  Where two names give one value (Tab and C-I), the first in
// the table is the key's name.
struct PcKey {
    const char* name;         // "Esc", "S-Tab", "F1", "A-Up", "C-End", "C-A" ...
    int pc;                   // its PC key value
    const char* capability;   // the terminfo capability of its sequence; nullptr: none
    const char* fallback[3];  // xterm-style sequences bound where the entry lacks them
};

// The table: every named key.
const PcKey* pc_keys(int* count);
// The PC key value of a name, in any case ("PgDn", "pgdn", "S-F1", "C-w");
// -1 when no key has that name.
int pc_key_by_name(const std::string& name);
// The name of a PC key value ("S-Tab" for 0 then 15); empty when it has none.
std::string pc_key_name(int pc);
// The name as the screen shows it, the modifiers spelt out ("Shift-Tab",
// "Ctrl-End", "Alt-F7"); empty when the value has no name.
std::string pc_key_display_name(int pc);
// The bytes of a PC key value: 1 (the byte) or 2 (0 and the scan code);
// 0 for a negative value (no key).
int pc_key_bytes(int pc, uint8_t bytes[2]);
// The PC value of Alt with a plain character (Alt-A is 0 then 30, Alt-1 is
// 0 then 120, the PC's own scan codes); -1 for characters the PC keyboard
// gives no Alt code.
int alt_char_pc(int ch);
// The PC value of Alt with a key (Alt-F1, Alt-Up, Alt-Enter ...); -1 when none.
int alt_key_pc(int pc);
