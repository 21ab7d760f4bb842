// The browser's command loop: one pass of the browser screen, its own key
// reader (with the client-mode idle limit) and the key bindings of the Find
// field and the group area.
#include <cstdio>
#include <cstring>

#include "browser/browser.h"
#include "runtime/platform/platform.h"

namespace {

// The browser's meaning of an extended key (0 followed by the scan code).
// Keys not named here give their scan code itself.
int scan_code_key(int scan) {
    switch (scan) {
    case 15: return KEY_BACKTAB;
    case 59: return KEY_HELP;
    case 60: return KEY_F2;
    case 61: return KEY_F3;
    case 62: return KEY_F4;
    case 63: return KEY_F5;
    case 64: return KEY_F6;
    case 65: return KEY_F7;
    case 66: return KEY_F8;
    case 67: return KEY_INSERT;   // F9
    case 68: return KEY_DELETE;   // F10
    case 71: return KEY_HOME;
    case 72: return KEY_UP;
    case 73: return KEY_PAGE_UP;
    case 75: return KEY_LEFT;
    case 77: return KEY_RIGHT;
    case 79: return KEY_END;
    case 80: return KEY_DOWN;
    case 81: return KEY_PAGE_DOWN;
    case 82: return KEY_INSERT;
    case 83: return KEY_DELETE;
    case 105: return KEY_ALT_F2;
    case 106: return KEY_ALT_F3;
    case 107: return KEY_ALT_F4;
    case 108: return KEY_ALT_F5;
    case 109: return KEY_ALT_F6;
    case 110: return KEY_ALT_F7;
    case 112: return KEY_ALT_F9;
    case 113: return KEY_ERASE;   // Alt-F10
    case 117: return KEY_ERASE;   // Ctrl-End
    default: return scan;         // F11.., Alt-arrows and every other key
    }
}

// The clock in whole seconds, to the nearest second, and the milliseconds
// until that count moves on (it turns at every half second of the clock).
int64_t whole_seconds(int* ms_to_next = nullptr) {
    int64_t seconds = 0;
    int milliseconds = 0;
    platform_clock(&seconds, &milliseconds);
    if (ms_to_next != nullptr) *ms_to_next = milliseconds < 500 ? 500 - milliseconds : 1500 - milliseconds;
    return seconds + (milliseconds >= 500 ? 1 : 0);
}

void write_note(const char* text) { platform_write_stdout(text, std::strlen(text)); }

// Ends the pass with a note on the cleared screen; the key that dismisses
// the note is dropped.
KeyCode end_pass_with_note(const char* note, KeyCode result) {
    clear_screen(32);
    show_header("");
    write_note(note);
    take_key();  // whole: no scan code turns up as a typed character
    return result;
}

// Keys that do nothing in the Find field.
bool find_field_ignores(int k) {
    switch (k) {
    case 1: case 12: case 14: case 18: case 26: case 28: case 30:
    case 152: case 155: case 157: case 160:
    case 176: case 177: case 179: case 180: case 181: case 182:
    case 186: case 187: case 220:
        return true;
    default:
        return k >= 133 && k <= 140;
    }
}

// Keys that do nothing in the group area.
bool group_area_ignores(int k) {
    switch (k) {
    case 1: case 8: case 9: case 12: case 14: case 18: case 26:
    case 152: case 155: case 157: case 160:
    case 187: case 220:
        return true;
    default:
        return (k >= 133 && k <= 140) || (k >= 176 && k <= 182);
    }
}

// After the help screen the recount is to bring back the drink that was
// shown: its first step goes one drink in the browse direction, so start
// one drink behind it.  browse_step keeps its value.
void return_to_shown_drink() {
    if (current_drink == -1) return;
    current_drink += (browse_step == 2) ? 1 : -1;
}

// Tab: the next scope of the text search.  While number mode lasts the
// scope stays "Drink number"; a "Drink number" left over after number mode
// ended starts the cycle again with the first scope.
bool tab_scope() {
    if (number_mode) return false;
    if (search_scope >= 5) {
        search_scope = 0;
        draw_scope();
    } else {
        next_scope();
    }
    return true;
}

// Result of dispatching one key: go on with the pass, or end it.
struct Outcome {
    bool end;
    KeyCode key;
    bool redraw;
};

constexpr Outcome go_on(bool redraw) { return Outcome{false, 0, redraw}; }
constexpr Outcome end_with(KeyCode k) { return Outcome{true, k, false}; }

// A change of the selection or the search: the next recount starts afresh.
Outcome fresh_recount() {
    browse_step = 1;
    current_drink = -1;
    return go_on(true);
}

Outcome find_field_key(int raw, int k) {
    switch (k) {
    case KEY_PAGE_UP:
        browse_step = 2;
        return go_on(true);
    case KEY_PAGE_DOWN:
        browse_step = 1;
        return go_on(true);
    case KEY_BACKSPACE:
    case KEY_LEFT:
        delete_search_char();
        return fresh_recount();
    case KEY_TAB:
        if (!tab_scope()) return go_on(false);
        current_drink = -1;
        return go_on(true);
    case KEY_ERASE:
    case KEY_ALT_F10:
    case KEY_DELETE:
        clear_search();
        return fresh_recount();
    case KEY_HOME:
        clear_all_groups();
        number_mode = 0;
        reset_find_field();
        return fresh_recount();
    case KEY_DOWN:
        if (number_mode) {
            clear_all_groups();
            number_mode = 0;
            reset_find_field();
        }
        toggle_focus();
        return go_on(false);
    case KEY_HELP:
        show_help();
        return_to_shown_drink();
        return go_on(true);
    default:
        break;
    }
    if (find_field_ignores(k)) return go_on(false);
    if (search_length >= MAX_SEARCH_LENGTH) return go_on(false);  // the field is full
    type_search_char(raw & 0xFF);
    return fresh_recount();
}

Outcome group_area_key(int k) {
    switch (k) {
    case KEY_PAGE_UP:
        browse_step = 2;
        return go_on(true);
    case KEY_PAGE_DOWN:
        browse_step = 1;
        return go_on(true);
    case KEY_ERASE:
    case KEY_ALT_F10:
    case KEY_DELETE:
        clear_group();
        return fresh_recount();
    case KEY_HOME:
        if (cursor_item == 1) toggle_focus();
        else cursor_home();
        return go_on(false);
    case KEY_RIGHT:
        cursor_right();
        return go_on(false);
    case KEY_LEFT:
        cursor_left();
        return go_on(false);
    case KEY_UP:
        if (cursor_group == 0) toggle_focus();
        else group_up();
        return go_on(false);
    case KEY_DOWN:
        group_down();
        return go_on(false);
    case KEY_SPACE:
        toggle_item();
        return fresh_recount();
    case KEY_HELP:
        show_help();
        return_to_shown_drink();
        return go_on(true);
    case KEY_END:
        cursor_end();
        return go_on(false);
    default:
        break;
    }
    if (group_area_ignores(k)) return go_on(false);
    // An unbound key.
    if (client_mode) return go_on(false);
    char note[80];
    std::snprintf(note, sizeof note, "\n\n\n *** n\x84pp\x84int\x84 %u ei ole ohjelmoitu! *** \n",
                  static_cast<unsigned>(k));
    return end_with(end_pass_with_note(note, k));
}

// The common keys, then the table of the current focus.  `from_prefix` is
// set for the key after F8, which is not a prefix again.
Outcome dispatch(int raw, int k, bool from_prefix) {
    if (k == KEY_F8 && !from_prefix) {
        int raw2 = read_browser_key();
        int k2 = fold_key_case(raw2 & 0xFF);
        if (k2 != KEY_EXIT) return dispatch(raw2, k2, true);
        int raw3 = read_browser_key();
        int k3 = fold_key_case(raw3 & 0xFF);
        if (k3 == KEY_EXIT) std::memcpy(return_command, "ZANTOIN@", sizeof "ZANTOIN@");
        return end_with(k3);
    }
    if (k == KEY_EXIT) return end_with(KEY_EXIT);
    if (k == KEY_ENTER) {
        if (client_mode || current_drink == -1) return go_on(false);
        return end_with(end_pass_with_note("\n\n\n *** BONGAUS! *** \n", KEY_ENTER));
    }
    if (k == KEY_F4 || k == KEY_ALT_F4) {
        select_current_drink(k == KEY_ALT_F4);
        return fresh_recount();
    }
    if (raw == '#' && browser_column == 13) {
        clear_all_groups();
        number_mode = 1;
        reset_find_field();  // shows "Drink number"; cursor at (3, 13)
        focus = 0;
        browser_row = 3;
        browser_column = 13;
    }
    return focus == 0 ? find_field_key(raw, k) : group_area_key(k);
}

}  // namespace

int read_browser_key() {
    if (client_mode) {
        int64_t start = whole_seconds();
        while (!key_waiting()) {
            // The limit can only be reached when the whole seconds move on:
            // the wait lasts until then, and a key ends it at once.
            int to_next = 0;
            if (whole_seconds(&to_next) - start > wait_time) return KEY_EXIT;
            console_idle(to_next);
        }
    }
    int ch = console_read();
    if (ch == 0) return scan_code_key(console_read());
    if (ch == 27) return KEY_EXIT;
    return ch;
}

void clear_search() {
    if (browser_column == 13) clear_all_groups();
    number_mode = 0;
    reset_find_field();
}

KeyCode run_browser() {
    clear_screen(32);
    draw_frame(51);
    clear_all_groups();
    draw_groups();
    reset_find_field();

    browser_row = 3;
    browser_column = 13;
    focus = 0;
    bool redraw = true;
    last_move = 1;
    browse_step = 1;
    current_drink = -1;
    number_mode = 0;

    for (;;) {
        set_cursor(browser_row, browser_column);
        show_header("");
        draw_title();
        if (redraw) {
            recount();
            draw_drink_panel();
            redraw = false;
        }
        int raw = read_browser_key();
        int k = fold_key_case(raw & 0xFF);
        Outcome o = dispatch(raw, k, false);
        if (o.end) return o.key;
        if (o.redraw) redraw = true;
    }
}

// Every pass sets up its own state (cursor, focus, browse direction), so
// nothing of this file outlives a pass.
void command_loop_reset() {}
