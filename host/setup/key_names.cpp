// The host's key_names and code_names tables (see key_names.h).
#include "host/setup/key_names.h"

#include "runtime/runtime.h"

std::string key_name_text(int code) {
    switch (code) {
    case KEY_F2: return "F2";
    case KEY_PAGE_UP: return "PgUp";
    case KEY_ERASE: return "Ctrl-End";
    case KEY_PAGE_DOWN: return "PgDn";
    case KEY_BACKSPACE: return "BS";
    case KEY_TAB: return "Tab";
    case KEY_HOME: return "Home";
    case KEY_ALT_F7: return "Alt-F7";
    case KEY_ENTER: return "Enter";
    case KEY_ALT_F9: return "Alt-F9";
    case KEY_INSERT: return "Ins";
    case KEY_ALT_F10: return "Alt-F10";
    case KEY_ALT_F6: return "Alt-F6";
    case KEY_RIGHT: return "Right";
    case KEY_LEFT: return "Left";
    case KEY_UP: return "Up";
    case KEY_DOWN: return "Down";
    case KEY_SPACE: return "Space";
    case KEY_DELETE: return "Del";
    case KEY_EXIT: return "Esc";
    case KEY_F11: return "F11";
    case KEY_F12: return "F12";
    case KEY_SHIFT_F11: return "Shift-F11";
    case KEY_SHIFT_F12: return "Shift-F12";
    case KEY_CTRL_F11: return "Ctrl-F11";
    case KEY_CTRL_F12: return "Ctrl-F12";
    case KEY_ALT_F11: return "Alt-F11";
    case KEY_ALT_F12: return "Alt-F12";
    case KEY_HELP: return "F1";
    case KEY_ALT_UP: return "Alt-Up";
    case KEY_ALT_LEFT: return "Alt-Left";
    case KEY_ALT_RIGHT: return "Alt-Right";
    case KEY_ALT_DOWN: return "Alt-Down";
    case KEY_F6: return "F6";
    case KEY_ALT_F3: return "Alt-F3";
    case KEY_F8: return "F8";
    case KEY_ALT_F5: return "Alt-F5";
    case KEY_F3: return "F3";
    case KEY_F5: return "F5";
    case KEY_F7: return "F7";
    case KEY_F4: return "F4";
    case KEY_ALT_F4: return "Alt-F4";
    case KEY_END: return "End";
    case KEY_ALT_F2: return "Alt-F2";
    case KEY_BACKTAB: return "Shift-Tab";
    default: break;
    }
    if (code == 0) return "NUL";
    if (code > 0 && code < 32) return std::string("Ctrl-") + static_cast<char>('A' + code - 1);
    return " ";
}

std::string code_name_text(int index) { return "CODE" + std::to_string(index); }
