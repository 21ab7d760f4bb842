// The display names of the module's key codes: named after the PC key each
// code stands for, the modifiers spelt out; control characters by their
// letter; a character that shows as itself is a blank.
#include <gtest/gtest.h>

#include "host/setup/key_names.h"
#include "runtime/runtime.h"

namespace {

TEST(KeyNames, CodesAreNamedAfterTheirKeys) {
    const std::pair<int, const char*> rows[] = {
        {KEY_HELP, "F1"}, {KEY_F2, "F2"}, {KEY_F12, "F12"}, {KEY_SHIFT_F11, "Shift-F11"},
        {KEY_CTRL_F12, "Ctrl-F12"}, {KEY_ALT_F7, "Alt-F7"}, {KEY_ALT_F10, "Alt-F10"},
        {KEY_BACKTAB, "Shift-Tab"}, {KEY_ERASE, "Ctrl-End"}, {KEY_ALT_UP, "Alt-Up"},
        {KEY_PAGE_DOWN, "PgDn"}, {KEY_INSERT, "Ins"}, {KEY_DELETE, "Del"}, {KEY_EXIT, "Esc"},
        {KEY_ENTER, "Enter"}, {KEY_TAB, "Tab"}, {KEY_BACKSPACE, "BS"}, {KEY_SPACE, "Space"},
        {0, "NUL"}, {3, "Ctrl-C"}, {27, "Ctrl-["}, {'a', " "}, {255, " "},
    };
    for (const auto& [code, name] : rows) EXPECT_EQ(key_name_text(code), name) << code;
}

}  // namespace
