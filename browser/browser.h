// The drinks browser: catalogue, selection and matching, text search, the
// browser and help screens, the command loop, the module's entry and the
// export file.  Module-wide state plus free functions on it.
#pragma once

#include <cstdint>

#include "runtime/runtime.h"

// ---------------------------------------------------------------------------
// Drink catalogue (catalogue.cpp)
// ---------------------------------------------------------------------------

struct CategoryItem {
    const char* label;
    int32_t selected;      // heading: number of selected items of the group
    int32_t label_length;
    int32_t row_end;       // heading: rows the group takes in the group area
};

// Element 0 is the heading, elements 1 to count the items.
using CategoryGroup = CategoryItem*;

constexpr int GROUP_COUNT = 5;          // A to E
constexpr int SELECTABLE_GROUPS = 4;    // A to D
extern CategoryGroup category_groups[GROUP_COUNT];
extern const int group_item_counts[GROUP_COUNT];  // 4, 7, 4, 21, 4
extern const char group_letters[];                // "ABCDE"
extern int32_t max_label_length;

constexpr uint8_t FLAG_CATEGORIES = 1;
constexpr uint8_t FLAG_NAME = 2;
constexpr uint8_t FLAG_BOOZE_DECORATION = 4;
constexpr uint8_t FLAG_NUMBER = 8;

struct DrinkRecord {
    int32_t id;
    int32_t line;
    int32_t category[GROUP_COUNT];
    uint8_t flags;
};

constexpr int MAX_DRINKS = 300;
extern DrinkRecord* drinks;
extern int32_t drink_count;   // N
extern int32_t match_count;   // M
// Changes whenever the catalogue is loaded or forgotten, so that what was
// derived from the drinks table (the last recount's flags) is known stale.
extern uint32_t catalogue_version;

extern char line_buffer[LINE_BUFFER_SIZE];
extern char name_buffer[LINE_BUFFER_SIZE];

// A fault of one drink, as check_drink finds it: the message the browser
// shows for it, where it lies and what was read there.
constexpr int FAULT_DRINK_NUMBER = 1;  // the k-th number line does not carry k
constexpr int FAULT_NAME_LINE = 2;     // no "/" line after the number line
constexpr int FAULT_GROUP_LINE = 3;    // no "=" line, or fewer than five codes on it
constexpr int FAULT_GROUP_LETTER = 4;  // a code without its group's letter
constexpr int FAULT_GROUP_NUMBER = 5;  // a code's number outside its group's items
constexpr int FAULT_EMPTY_DRINK = 6;   // no "+" or "-" line after the group line

struct CatalogueFault {
    int kind;
    int32_t line;    // edit-field line
    int32_t column;  // column of that line, the control column being 1
    int32_t id;      // the drink number read
    int32_t group;   // letter and number faults: the group (0 to 4); group line: the codes found
    char word[24];   // letter and number faults: the code as written (cut)
    char message[256];  // the browser's message, formatted (a name line is at most 80 characters)
};

int compute_label_lengths();
int load_catalogue();
// Checks the k-th drink, whose number line is `line`, in the order the
// loader does, filling `d` as the loader would.  Writes at most `room`
// faults and returns how many it wrote (0: the drink is sound).  After a
// fault it goes on with the drink's other lines where they can still be
// told apart, so that one call finds every fault of the drink.
int check_drink(int k, int line, DrinkRecord& d, CatalogueFault* faults, int room);
// The number of "#" lines of the edit field, counted up to `limit`.
int count_number_lines(int limit);
// Reads edit-field line n into buffer, a line beyond line_count as a blank
// line; then keeps its first min(field_columns, 80) characters and removes
// trailing blanks.  Returns the kept length.
int read_kept_line(char* buffer, int n);

// ---------------------------------------------------------------------------
// Selection and matching (selection.cpp)
// ---------------------------------------------------------------------------

extern int32_t cursor_group;
extern int32_t cursor_item;
extern int32_t row_in_group;
extern int32_t browser_row;
extern int32_t browser_column;
extern int32_t last_move;
extern int32_t focus;
extern int32_t browse_step;
extern int32_t current_drink;

void toggle_focus();
void cursor_right();
void cursor_left();
void cursor_home();
void cursor_end();
void group_down();
void group_up();
void toggle_item();
void select_current_drink(bool replace);
void clear_group();
void clear_all_groups();
int categories_match(int d);
void recount();

// ---------------------------------------------------------------------------
// Text search (search.cpp)
// ---------------------------------------------------------------------------

constexpr int MAX_SEARCH_LENGTH = 32;
extern char search_text[MAX_SEARCH_LENGTH + 1];
extern int32_t search_length;
extern int32_t search_scope;
extern int32_t number_mode;
extern const char* const scope_names[6];

int reset_find_field();
int draw_scope();
void type_search_char(int ch);
void delete_search_char();
void next_scope();
int find_text(char* text);
int name_matches(int d);
int booze_decoration_matches(int d);
int number_matches(int d);
// The drinks' names, boozes and decorations as the search reads them,
// case-folded once when the catalogue loads (load_catalogue builds them;
// a drink without them is searched in the edit field).
void build_search_texts();
void forget_search_texts();

// ---------------------------------------------------------------------------
// Browser screen layout (screen_layout.cpp)
// ---------------------------------------------------------------------------

// The first row of the lower panel (the drink or the help): row 15 on a
// screen of 25 rows or more; on a shorter one the frame's middle bar takes
// the empty row under the group area, and the panel starts on row 14, so
// that a 24-row screen still shows nine booze and decoration lines.
int panel_top_row();

int draw_title();
int draw_frame(int colour);
int draw_groups();
void draw_drink_panel();

// ---------------------------------------------------------------------------
// Command loop and key bindings (command_loop.cpp)
// ---------------------------------------------------------------------------

KeyCode run_browser();
int read_browser_key();
void clear_search();

// ---------------------------------------------------------------------------
// Module entry and run settings (module_entry.cpp)
// ---------------------------------------------------------------------------

extern bool client_mode;
extern int32_t wait_time;

int run_module(int argc, char** argv);

// ---------------------------------------------------------------------------
// Drink export file (export.cpp)
// ---------------------------------------------------------------------------

void export_drinks();

// ---------------------------------------------------------------------------
// Help screen (help.cpp)
// ---------------------------------------------------------------------------

extern const char* const help_lines[10];
extern int32_t blink_count;
extern ColourCode blink_colour;

void show_help();
int blink_press_any_key();

// ---------------------------------------------------------------------------
// Fresh state
// ---------------------------------------------------------------------------

// Puts all browser state back to program start (selections, search,
// catalogue, run settings, blink state); tests call it with runtime_reset.
void browser_reset();
void catalogue_reset();     // catalogue.cpp: selections, row ends, drinks
void selection_reset();     // selection.cpp
void search_reset();        // search.cpp
void command_loop_reset();  // command_loop.cpp
void module_entry_reset();  // module_entry.cpp: run settings
void help_reset();          // help.cpp: blink state
