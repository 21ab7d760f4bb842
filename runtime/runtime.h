// The host-module runtime: the module's side of the host interface and the
// services every module of the host uses.  Everything here is module-wide
// state plus free functions on it; results are small integers.
//
// The PC itself (video memory, cursor, console input, clock, speaker) is
// reached only through runtime/platform/platform.h.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>

// ---------------------------------------------------------------------------
// Host block (host_block.cpp)
// ---------------------------------------------------------------------------

constexpr int HOST_BLOCK_SLOTS = 69;

// The host's table of 69 little-endian 32-bit slots; slot k at byte 4 * k.
struct HostBlock {
    uint32_t slot[HOST_BLOCK_SLOTS];
};
static_assert(sizeof(HostBlock) == 276);

enum HostSlot : int {
    SLOT_EDIT_FIELD = 0,
    SLOT_LINE_LENGTH = 1,
    SLOT_LINE_COUNT = 2,
    SLOT_CURSOR_ROW = 3,
    SLOT_TOP_LINE = 4,
    SLOT_FIELD_ROWS = 5,
    SLOT_WINDOW_ROWS = 6,
    SLOT_CURSOR_COLUMN = 7,
    SLOT_LEFT_COLUMN = 8,
    SLOT_FIELD_COLUMNS = 9,
    SLOT_WINDOW_COLUMNS = 10,
    SLOT_HEADER_NAME = 11,
    SLOT_HOST_POINTER_12 = 12,
    SLOT_HOST_POINTER_13 = 13,
    SLOT_TUTOR_MODE = 14,
    SLOT_TUTOR_FILE_NAME = 15,
    SLOT_TUTOR_DELAY = 16,
    SLOT_TUTOR_KEY_DISPLAY = 17,
    SLOT_TUTOR_AUX_STATE = 18,
    SLOT_TUTOR_FILE_POSITION = 19,
    SLOT_COMPANION_LINE_OF = 20,
    SLOT_HOST_VALUE_21 = 21,
    SLOT_HOST_VALUE_22 = 22,
    SLOT_SPARE_LINE_COUNT = 23,
    SLOT_HOST_VALUE_24 = 24,
    SLOT_SYSTEM_PARAMETERS = 25,
    SLOT_HOST_POINTER_26 = 26,
    SLOT_KEY_NAMES = 27,
    SLOT_CODE_NAMES = 28,
    SLOT_HOST_POINTER_29 = 29,
    SLOT_HOST_POINTER_30 = 30,
    SLOT_HOST_SPECLIST = 31,
    SLOT_HOST_SPECMAX = 32,
    SLOT_HOST_POINTER_33 = 33,
    SLOT_HOST_VALUE_34 = 34,
    SLOT_HOST_VALUE_35 = 35,
    SLOT_HOST_VALUE_36 = 36,
    SLOT_HOST_VALUE_37 = 37,
    SLOT_HOST_SLOT_38 = 38,
    SLOT_HOST_POINTER_39 = 39,
    SLOT_COLOUR_ATTRIBUTES = 40,
    SLOT_RETURN_COMMAND = 41,
    SLOT_HOST_POINTER_42 = 42,
    SLOT_MESSAGE_COLOUR = 43,
    SLOT_SCROLL_TOP_ROW = 44,
    SLOT_PAUSE_ON_SPACE = 45,
    SLOT_HEADER_HIGHLIGHT = 46,
    SLOT_HOST_VALUE_47 = 47,
    SLOT_HOST_VALUE_48 = 48,
    SLOT_HOST_POINTER_49 = 49,
    SLOT_HOST_POINTER_50 = 50,
    SLOT_HOST_POINTER_51 = 51,
    SLOT_SPEED_FACTOR = 52,
    SLOT_HOST_POINTER_53 = 53,
    SLOT_HOST_POINTER_54 = 54,
    SLOT_HOST_SLOT_55 = 55,
    SLOT_DISPLAY_OFF = 56,
    SLOT_ALARM_GIVEN = 57,
    SLOT_SYSTEM_TITLE = 58,
    SLOT_CURSOR_SHAPES = 59,
    SLOT_HOST_VALUE_60 = 60,
    SLOT_HOST_POINTER_61 = 61,
    SLOT_TUTOR_WAIT_UNIT = 62,
    SLOT_LOOP_CALIBRATION = 63,
    SLOT_HOST_VALUE_64 = 64,
    SLOT_HOST_CHAR_65 = 65,
    SLOT_SOUND_ON = 66,
    SLOT_HOST_VALUE_67 = 67,
    SLOT_HOST_VALUE_68 = 68,
};

// Number of entries of the host's key_names table (one per key code 0..255).
constexpr int KEY_NAME_COUNT = 256;
// code_names: 40 names of 9 bytes each.
constexpr int CODE_NAME_COUNT = 40;
constexpr int CODE_NAME_SIZE = 9;

// The one conversion of a slot's 32-bit value into an address.
inline void* host_address(uint32_t address) {
    return reinterpret_cast<void*>(static_cast<uintptr_t>(address));
}

// The range of memory that the host lends the module.  Set by the platform
// when it attaches the host's memory (or by a test to its own arena); the
// block check below refuses addresses outside it.  Both 0: nothing is reachable.
extern uintptr_t host_memory_begin;
extern uintptr_t host_memory_end;

// Module copies of the value slots, and the addresses of the pointer slots.
extern char* edit_field;            // slot 0
extern int32_t line_length;         // slot 1
extern int32_t line_count;          // slot 2
extern int32_t cursor_row;          // slot 3
extern int32_t top_line;            // slot 4
extern int32_t field_rows;          // slot 5
extern int32_t window_rows;         // slot 6
extern int32_t cursor_column;       // slot 7
extern int32_t left_column;         // slot 8
extern int32_t field_columns;       // slot 9
extern int32_t window_columns;      // slot 10
extern char* header_name;           // slot 11
extern void* host_pointer_12;
extern void* host_pointer_13;
extern int32_t tutor_mode;          // slot 14
extern char* tutor_file_name;       // slot 15
extern int32_t tutor_delay;         // slot 16
extern int32_t tutor_key_display;   // slot 17
extern int32_t tutor_aux_state;     // slot 18
extern int32_t tutor_file_position; // slot 19
extern int32_t* companion_line_of;  // slot 20
extern int32_t host_value_21;
extern int32_t host_value_22;
extern int32_t spare_line_count;    // slot 23
extern int32_t host_value_24;
extern char* system_parameters;     // slot 25
extern void* host_pointer_26;
extern uint32_t* key_names;         // slot 27: 32-bit text addresses, by key code
extern char* code_names;            // slot 28: 40 names of 9 bytes
extern void* host_pointer_29;
extern void* host_pointer_30;
extern int32_t host_speclist;       // slot 31
extern int32_t host_specmax;        // slot 32
extern void* host_pointer_33;
extern int32_t host_value_34;
extern int32_t host_value_35;
extern int32_t host_value_36;
extern int32_t host_value_37;
extern void* host_pointer_39;
extern uint8_t* colour_attributes;  // slot 40: 256 attribute bytes
extern char* return_command;        // slot 41
extern void* host_pointer_42;
extern int32_t message_colour;      // slot 43
extern int32_t scroll_top_row;      // slot 44
extern int32_t pause_on_space;      // slot 45
extern int32_t header_highlight;    // slot 46
extern int32_t host_value_47;
extern int32_t host_value_48;
extern void* host_pointer_49;
extern void* host_pointer_50;
extern void* host_pointer_51;
extern int32_t speed_factor;        // slot 52
extern void* host_pointer_53;
extern void* host_pointer_54;
extern int32_t display_off;         // slot 56
extern int32_t alarm_given;         // slot 57
extern char* system_title;          // slot 58
extern int16_t* cursor_shapes;      // slot 59: pairs of start and end lines
extern int32_t host_value_60;
extern void* host_pointer_61;
extern int32_t tutor_wait_unit;     // slot 62
extern int32_t loop_calibration;    // slot 63
extern int32_t host_value_64;
extern char host_char_65;           // slot 65
extern int32_t sound_on;            // slot 66
extern int32_t host_value_67;
extern int32_t host_value_68;

// Decimal conversion of the runtime library: leading white space, one
// optional sign, digits up to the first non-digit; no digits give 0.
int32_t decimal_value(const char* text);

int copy_host_block(const char* argument);
int write_back_host_block(const char* argument);
// 1 when the argument is a number naming a block that lies in host memory
// and whose pointer slots the module reads all point into host memory.
int host_block_reachable(const char* argument);

// ---------------------------------------------------------------------------
// Edit-field lines (edit_field.cpp)
// ---------------------------------------------------------------------------

constexpr int LINE_BUFFER_SIZE = 1000;
extern char message_buffer[LINE_BUFFER_SIZE];

int read_line(char* buffer, int n);
int write_line(const char* text, int n, int column);
int last_used_line();
int find_line(const char* reference, int first, int report);
int report_line_not_found(const char* reference);
int split_words(char* text, char** words, int max);

// ---------------------------------------------------------------------------
// Specifications (specifications.cpp)
// ---------------------------------------------------------------------------

extern char* spec_text;
extern char** spec_names;
extern char** spec_values;
extern char** spec_companions;
extern int32_t spec_count;
extern int32_t specmax;
extern int32_t speclist;

int load_specs(int current_line);
int specs_to_upper(int count);
int find_spec(const char* name);
int find_system_parameter(const char* name, char* value);
int fold_text_case(char* text);

// ---------------------------------------------------------------------------
// Messages and prompts (messages.cpp)
// ---------------------------------------------------------------------------

int write_message(const char* text);
int put_text(const char* text, int new_row);
int show_error(const char* format, ...) __attribute__((format(printf, 1, 2)));
// The ending of every error report: writes `text`, then "\nPress any key!",
// and takes one whole key (take_key), which it returns.
int show_and_wait(const char* text);

// The edit-field line that the next error report concerns, 0 for none.  The
// caller sets it just before show_error, which hands the line with the
// formatted message to the host and sets it back to 0.
extern int32_t error_line;
// Hands an error message and the line it concerns (0: none) to the host,
// which shows them again after the module has ended.
void report_error(const char* text, int32_t line);

// ---------------------------------------------------------------------------
// Screen cells, colours and cursor (screen.cpp)
// ---------------------------------------------------------------------------

using ColourCode = uint8_t;

extern uint8_t* screen_buffer;  // 80 cells a row, character then attribute

struct CursorPosition {
    int32_t row;
    int32_t column;
};
extern CursorPosition saved_cursor;

int write_cells(const char* text, int length, int colour, int row, int column);
int set_cursor(int row, int column);
int get_cursor(int* row, int* column);
int move_cursor(int row_delta, int column_delta);
int store_cursor(int mode);
int set_cursor_shape(int start_line, int end_line);
int scroll_window(int lines, int top_row, int left_column, int bottom_row, int right_column,
                  int attribute);
int scroll_rows(int top_row, int bottom_row, int lines, int function);
int clear_screen(int colour);
int clear_to_line_end(int colour);

// ---------------------------------------------------------------------------
// Header line and clock (header.cpp)
// ---------------------------------------------------------------------------

int show_header(const char* message);
void date_time_text(char* buffer);
// Redraws only the date and time of a header already shown, for the clock
// of a key that a key script made wait (see platform_on_time_passed).
void redraw_header_clock();
// Calls of show_header since the last reset (seen by tests and benchmarks).
extern int32_t header_draw_count;

// ---------------------------------------------------------------------------
// Keyboard input and key codes (keyboard.cpp)
// ---------------------------------------------------------------------------

using KeyCode = int32_t;

constexpr KeyCode KEY_F2 = 1;
constexpr KeyCode KEY_PAGE_UP = 2;
constexpr KeyCode KEY_ERASE = 5;
constexpr KeyCode KEY_PAGE_DOWN = 6;
constexpr KeyCode KEY_BACKSPACE = 8;
constexpr KeyCode KEY_TAB = 9;
constexpr KeyCode KEY_HOME = 11;
constexpr KeyCode KEY_ALT_F7 = 12;
constexpr KeyCode KEY_ENTER = 13;
constexpr KeyCode KEY_ALT_F9 = 14;
constexpr KeyCode KEY_INSERT = 18;
constexpr KeyCode KEY_ALT_F10 = 23;
constexpr KeyCode KEY_ALT_F6 = 26;
constexpr KeyCode KEY_RIGHT = 28;
constexpr KeyCode KEY_LEFT = 29;
constexpr KeyCode KEY_UP = 30;
constexpr KeyCode KEY_DOWN = 31;
constexpr KeyCode KEY_SPACE = 32;
constexpr KeyCode KEY_DELETE = 127;
constexpr KeyCode KEY_EXIT = 128;
constexpr KeyCode KEY_F11 = 133;
constexpr KeyCode KEY_F12 = 134;
constexpr KeyCode KEY_SHIFT_F11 = 135;
constexpr KeyCode KEY_SHIFT_F12 = 136;
constexpr KeyCode KEY_CTRL_F11 = 137;
constexpr KeyCode KEY_CTRL_F12 = 138;
constexpr KeyCode KEY_ALT_F11 = 139;
constexpr KeyCode KEY_ALT_F12 = 140;
constexpr KeyCode KEY_HELP = 144;
constexpr KeyCode KEY_ALT_UP = 152;
constexpr KeyCode KEY_ALT_LEFT = 155;
constexpr KeyCode KEY_ALT_RIGHT = 157;
constexpr KeyCode KEY_ALT_DOWN = 160;
constexpr KeyCode KEY_F6 = 176;
constexpr KeyCode KEY_ALT_F3 = 177;
constexpr KeyCode KEY_F8 = 178;
constexpr KeyCode KEY_ALT_F5 = 179;
constexpr KeyCode KEY_F3 = 180;
constexpr KeyCode KEY_F5 = 181;
constexpr KeyCode KEY_F7 = 182;
constexpr KeyCode KEY_F4 = 183;
constexpr KeyCode KEY_ALT_F4 = 185;
constexpr KeyCode KEY_END = 186;
constexpr KeyCode KEY_ALT_F2 = 187;
constexpr KeyCode KEY_BACKTAB = 220;

extern int32_t special_key;

KeyCode read_key(const char* message);
int fold_key_case(int code);

// ---------------------------------------------------------------------------
// Console key primitives (console.cpp)
// ---------------------------------------------------------------------------

extern int32_t push_back_slot;  // 0 = empty

// A whole extended key as take_key gives it: EXTENDED_KEY plus its scan code.
constexpr int EXTENDED_KEY = 0x10000;

int key_waiting();          // the key-waiting test; never takes the key
// One key without echo, waiting for it.  Ctrl-C typed as a character (not
// the scan code after an extended key's 0) breaks the program as the DOS
// console read does: the host is told, and the module ends with
// BREAK_EXIT_STATUS through the normal exit (terminal restored, files closed).
int console_read();
constexpr int BREAK_EXIT_STATUS = 130;
// Hands a key back to the next read: the key, or -1 when the slot is full.
// A whole extended key (EXTENDED_KEY + scan code) comes out of the next two
// reads as 0 and the scan code, as if typed.
int push_back_key(int key);
// Takes one whole key: a byte, or after a 0 the scan code too, given as
// EXTENDED_KEY + scan code.  Every key that is taken and dropped is taken
// this way, so no scan code is left behind to be read as a typed character.
int take_key();
// Waits up to ms milliseconds for a key without burning the processor (the
// platform blocks); returns key_waiting().  Poll loops call it between tests.
int console_idle(int ms);

// ---------------------------------------------------------------------------
// Module start (module_start.cpp)
// ---------------------------------------------------------------------------

constexpr int MAX_COMMAND_WORDS = 100;
extern char blank_text[LINE_BUFFER_SIZE];
extern char command_line_text[LINE_BUFFER_SIZE];
extern char* command_words[MAX_COMMAND_WORDS];
extern int32_t command_word_count;

int module_start(const char* argument);

// Ends the module with the given exit status through the program's normal
// exit (open files are flushed and closed, the terminal is restored).
[[noreturn]] void module_exit(int status);

// ---------------------------------------------------------------------------
// Tutor playback and recording (tutor.cpp)
// ---------------------------------------------------------------------------

extern FILE* tutor_stream;
extern int32_t tutor_command_pending;
extern int32_t tutor_refresh_count;

KeyCode next_key(const char* message);
int tutor_open();
int tutor_close();
KeyCode tutor_step();
int tutor_command();
int tutor_parameter(char* buffer);
int tutor_confirm_key(KeyCode key);
int tutor_record_key(KeyCode key);
int key_display_name(KeyCode key, char* buffer);
int code_name(int index, char* buffer);
int header_tick();

// ---------------------------------------------------------------------------
// Waits, beeps and the alarm (waits.cpp)
// ---------------------------------------------------------------------------

using WaitCallback = int (*)();

int wait_ms(int ms, WaitCallback callback, int poll_keys);
void tone(double frequency, int duration);
void beep();
void low_beep();
int alarm_check(const char* clock_text);
// A callback for wait_ms that does nothing.
int no_callback();
// The empty busy loop of the calibrated waits and of tone: runs exactly
// `iterations` iterations (none when 0 or below); an optimiser cannot
// remove it.  The host calibrates loop_calibration with it.
void busy_loop(int64_t iterations);
// Iterations run by busy_loop since the last reset (seen by tests).
extern int64_t busy_loop_iterations;

// ---------------------------------------------------------------------------
// Prompt line editor (prompt.cpp)
// ---------------------------------------------------------------------------

char* input_field(const char* prompt, char* text, int width);

// ---------------------------------------------------------------------------
// Fresh state
// ---------------------------------------------------------------------------

// Puts every module-wide variable of the runtime back to its state at
// program start (tests run many modules in one process).  Each file of the
// runtime provides its own part; runtime_reset calls them all.
void runtime_reset();
void host_block_reset();
void edit_field_reset();
void specifications_reset();
void screen_reset();
void keyboard_reset();
void console_reset();
void messages_reset();
void module_start_reset();
void tutor_reset();
void waits_reset();
