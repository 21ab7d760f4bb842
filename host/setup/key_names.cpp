// The host's key_names and code_names tables (see key_names.h).
#include "host/setup/key_names.h"

#include "runtime/platform/pc_keys.h"
#include "runtime/runtime.h"

namespace {

// The module's key codes that have a name, and the PC key that each one
// is named after (the code F9 also gives is named after Ins, as the screen
// shows it).
struct CodeKey {
    KeyCode code;
    int pc;
};

constexpr int F(PcModifier m, int n) { return pc_extended(pc_function_scan[m][n - 1]); }

constexpr CodeKey CODE_KEYS[] = {
    {KEY_HELP, F(PC_PLAIN, 1)},   {KEY_F2, F(PC_PLAIN, 2)},     {KEY_F3, F(PC_PLAIN, 3)},
    {KEY_F4, F(PC_PLAIN, 4)},     {KEY_F5, F(PC_PLAIN, 5)},     {KEY_F6, F(PC_PLAIN, 6)},
    {KEY_F7, F(PC_PLAIN, 7)},     {KEY_F8, F(PC_PLAIN, 8)},     {KEY_F11, F(PC_PLAIN, 11)},
    {KEY_F12, F(PC_PLAIN, 12)},   {KEY_SHIFT_F11, F(PC_SHIFT, 11)}, {KEY_SHIFT_F12, F(PC_SHIFT, 12)},
    {KEY_CTRL_F11, F(PC_CTRL, 11)}, {KEY_CTRL_F12, F(PC_CTRL, 12)},
    {KEY_ALT_F2, F(PC_ALT, 2)},   {KEY_ALT_F3, F(PC_ALT, 3)},   {KEY_ALT_F4, F(PC_ALT, 4)},
    {KEY_ALT_F5, F(PC_ALT, 5)},   {KEY_ALT_F6, F(PC_ALT, 6)},   {KEY_ALT_F7, F(PC_ALT, 7)},
    {KEY_ALT_F9, F(PC_ALT, 9)},   {KEY_ALT_F10, F(PC_ALT, 10)}, {KEY_ALT_F11, F(PC_ALT, 11)},
    {KEY_ALT_F12, F(PC_ALT, 12)},
    {KEY_PAGE_UP, pc_extended(PC_SCAN_PAGE_UP)}, {KEY_PAGE_DOWN, pc_extended(PC_SCAN_PAGE_DOWN)},
    {KEY_HOME, pc_extended(PC_SCAN_HOME)},       {KEY_END, pc_extended(PC_SCAN_END)},
    {KEY_INSERT, pc_extended(PC_SCAN_INSERT)},   {KEY_DELETE, pc_extended(PC_SCAN_DELETE)},
    {KEY_UP, pc_extended(PC_SCAN_UP)},           {KEY_DOWN, pc_extended(PC_SCAN_DOWN)},
    {KEY_LEFT, pc_extended(PC_SCAN_LEFT)},       {KEY_RIGHT, pc_extended(PC_SCAN_RIGHT)},
    {KEY_ALT_UP, pc_extended(PC_SCAN_ALT_UP)},   {KEY_ALT_DOWN, pc_extended(PC_SCAN_ALT_DOWN)},
    {KEY_ALT_LEFT, pc_extended(PC_SCAN_ALT_LEFT)}, {KEY_ALT_RIGHT, pc_extended(PC_SCAN_ALT_RIGHT)},
    {KEY_ERASE, pc_extended(PC_SCAN_CTRL_END)},  {KEY_BACKTAB, pc_extended(PC_SCAN_SHIFT_TAB)},
    {KEY_BACKSPACE, 8}, {KEY_TAB, 9}, {KEY_ENTER, 13}, {KEY_EXIT, 27},
};

}  // namespace

std::string key_name_text(int code) {
    for (const CodeKey& k : CODE_KEYS)
        if (k.code == code) return pc_key_display_name(k.pc);
    if (code == KEY_SPACE) return "Space";
    if (code == 0) return "NUL";
    // The other control characters by the letter Ctrl gives them with.
    if (code > 0 && code < 32) return std::string("Ctrl-") + static_cast<char>('A' + code - 1);
    return " ";
}

std::string code_name_text(int index) { return "CODE" + std::to_string(index); }
