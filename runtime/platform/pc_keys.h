// The PC keyboard's extended keys: the scan code that follows the 0 byte.
// One table for every part that turns keys into the PC's bytes (the
// terminal's key decoder, the host's key scripts).
#pragma once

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
