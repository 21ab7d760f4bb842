// The runtime's key reader: waits for a key while it keeps the header's
// clock moving, and turns control and extended keys into key codes.
#include "runtime/runtime.h"

int32_t special_key = 0;

namespace {

// How long one empty poll of the key reader stands for: the header is
// redrawn after a number of them, waited for at once.
constexpr int POLL_IDLE_MS = 10;

struct ScanEntry {
    int scan;
    KeyCode code;
};

// Standard PC extended scan codes; 901 and 902 reach it only by push-back.
constexpr ScanEntry SCAN_TABLE[] = {
    {15, KEY_BACKTAB},   {59, KEY_HELP},     {60, KEY_F2},        {61, KEY_F3},
    {62, KEY_F4},        {63, KEY_F5},       {64, KEY_F6},        {65, KEY_F7},
    {66, KEY_F8},        {67, KEY_INSERT},   {68, KEY_DELETE},    {71, KEY_HOME},
    {72, KEY_UP},        {73, KEY_PAGE_UP},  {75, KEY_LEFT},      {77, KEY_RIGHT},
    {79, KEY_END},       {80, KEY_DOWN},     {81, KEY_PAGE_DOWN}, {82, KEY_INSERT},
    {83, KEY_DELETE},    {106, KEY_ALT_F3},  {107, KEY_ALT_F4},   {108, KEY_ALT_F5},
    {109, KEY_ALT_F6},   {110, KEY_ALT_F7},  {112, KEY_ALT_F9},   {113, KEY_ALT_F10},
    {117, KEY_ERASE},    {901, KEY_EXIT},    {902, KEY_EXIT},
};

KeyCode scan_code_key(int scan) {
    for (const ScanEntry& e : SCAN_TABLE)
        if (e.scan == scan) return e.code;
    return KEY_SPACE;
}

}  // namespace

KeyCode read_key(const char* message) {
    while (key_waiting() == 0) {
        // The header is redrawn after limit + 1 empty polls: the platform
        // waits for all of them in one, and a key that arrives meanwhile
        // ends the wait at once.
        int64_t limit = static_cast<int64_t>(speed_factor * 0.1);
        int64_t polls = limit + 1 > 1 ? limit + 1 : 1;
        int64_t ms = polls * POLL_IDLE_MS;
        if (console_idle(ms < INT32_MAX ? static_cast<int>(ms) : INT32_MAX) != 0) break;
        set_cursor_shape(32, 32);
        show_header(message != nullptr ? message : "");
        if (cursor_shapes != nullptr) set_cursor_shape(cursor_shapes[0], cursor_shapes[1]);
    }

    special_key = 0;
    int key = console_read();
    switch (key) {
    case 0:
        special_key = 1;
        return scan_code_key(console_read());
    case 8:
        special_key = 1;
        return KEY_LEFT;
    case 9:
        special_key = 1;
        return KEY_TAB;
    case 13:
        special_key = 1;
        return KEY_ENTER;
    case 27:
        special_key = 1;
        return KEY_EXIT;
    default:
        return key;
    }
}

int fold_key_case(int code) {
    int c = code & 0xFF;
    switch (c) {
    case 132:
    case 142:
        return 142;
    case 134:
    case 143:
        return 143;
    case 148:
    case 153:
        return 153;
    default:
        if (c >= 'a' && c <= 'z') return c - 'a' + 'A';
        return c;
    }
}

void keyboard_reset() {
    special_key = 0;
    header_draw_count = 0;
}
