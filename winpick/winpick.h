// winpick: the mouse position picker.  It shows a mouse pointer on the
// graphics screen, keeps the pointer's coordinates on display in the
// top-left corner, and when a mouse button is pressed writes the button and
// the position (height counted from the bottom) to its output file.
//
// The logic here (arguments, the loop, the refresh rule, the keys, the
// output record) runs on a PickerPlatform: the mouse driver, the video
// configuration, graphics text and the console.  The X11 backend is
// winpick/x11_mouse.h; the tests supply a fake one.
#pragma once

#include <cstddef>
#include <cstdint>

// ---------------------------------------------------------------------------
// Pointer shapes (shapes.cpp)
// ---------------------------------------------------------------------------

// A graphics pointer: 16 rows of a screen mask and a pointer mask, bit 15
// the leftmost pixel; the pixel becomes (screen AND screen mask) XOR pointer
// mask.  The hot spot is the pixel that the position names.
struct PointerShape {
    uint16_t screen_mask[16];
    uint16_t pointer_mask[16];
    int hot_column;
    int hot_row;
};

extern const PointerShape CROSS_HAIR_POINTER;
extern const PointerShape TARGET_POINTER;

// What one pointer pixel looks like.
enum PointerPixel : int {
    PIXEL_TRANSPARENT = 0,  // screen mask 1, pointer mask 0
    PIXEL_BLACK = 1,        // screen mask 0, pointer mask 0
    PIXEL_WHITE = 2,        // screen mask 0, pointer mask 1
    PIXEL_INVERTED = 3,     // screen mask 1, pointer mask 1
};

int pointer_pixel(const PointerShape* shape, int row, int column);

// The shape as the two 16x16 bitmaps of a two-colour cursor, 2 bytes a row,
// the leftmost pixel in bit 0 of the first byte: `source` 1 = white, 0 =
// black; `mask` 1 = the pixel is drawn.  Inverted pixels are drawn white.
void pointer_bitmaps(const PointerShape* shape, uint8_t source[32], uint8_t mask[32]);

// ---------------------------------------------------------------------------
// Platform services (the mouse driver, video, console)
// ---------------------------------------------------------------------------

struct PickerPlatform {
    // Mouse driver.  reset: 0 when no driver is there; it hides the pointer.
    // show/hide keep a hide level as the driver does (shown at level 0).
    int (*mouse_reset)();
    void (*mouse_show)();
    void (*mouse_hide)();
    // Position and buttons: bit 0 left, bit 1 right (others may be set).
    int (*mouse_read)(int* x, int* y);
    void (*mouse_set_position)(int x, int y);
    void (*mouse_set_horizontal_range)(int minimum, int maximum);
    void (*mouse_set_vertical_range)(int minimum, int maximum);
    void (*mouse_set_shape)(const PointerShape* shape);
    // Video configuration: pixel width and height, 0 and 0 in a text mode.
    void (*video_configuration)(int* width, int* height);
    void (*set_display_pages)(int active_page, int visual_page);
    // Text cursor of the console (rows and columns from 0), used before the
    // text-mode message.
    void (*set_text_cursor)(int row, int column);
    // Graphics text at a text position (rows and columns from 1).
    void (*write_graphics_text)(int row, int column, const char* text);
    // Keyboard: the key-waiting test and the unechoed read of one byte
    // (it waits for a key when none is there).
    int (*key_waiting)();
    int (*read_key)();
    // Standard input and output.
    int (*read_stdin_char)();
    void (*write_stdout)(const char* text);
    // Called once a loop pass: gives up the processor for up to about a
    // millisecond, less when input arrives.
    void (*pass_wait)();
};

// ---------------------------------------------------------------------------
// Arguments and state (picker.cpp)
// ---------------------------------------------------------------------------

constexpr int OUTPUT_NAME_SIZE = 120;  // at most 119 characters and the end

struct PickerState {
    int16_t x, y;                 // last reading, driver coordinates (y down)
    int16_t shown_x, shown_y;     // position shown last
    int16_t shown_length;         // characters of the coordinate text shown last
    int16_t pass_count;           // passes since the last refresh
    int16_t display_interval;
    int16_t start_x, start_height;
    int16_t screen_width, screen_height;
    int16_t buttons;              // 1 left, 2 right, 3 both, 0 none
    const PointerShape* pointer_shape;
    int mouse_ready;
    char output_name[OUTPUT_NAME_SIZE];
    int output_name_too_long;     // argument 1 did not fit: no file is opened
};

// Reads a decimal number as the command line gives it: leading blanks, one
// sign, digits up to the first non-digit; no digits give 0.  Values beyond
// the 16-bit range are held at its ends.
int16_t parse_number(const char* text);

// Fills the state from the command line (argv[0] is the program).
void parse_arguments(PickerState* state, int argc, const char* const* argv);

// ---------------------------------------------------------------------------
// The loop (picker.cpp)
// ---------------------------------------------------------------------------

// Results of the steps: go on, or end (through the exit step).
constexpr int PICK_CONTINUE = 0;
constexpr int PICK_END = 1;

// The refresh rule of the coordinate display: counts the pass and says
// whether this pass redraws (1) or not (0).  On a redraw the shown position
// and the pass count are updated.
int refresh_due(PickerState* state);

// Formats "x=%3d y=%3d" for the position (x, height from the bottom).
int format_coordinates(char* out, size_t size, int x, int height);

// Formats the output record "%d %d  %d" (no line end).
int format_record(char* out, size_t size, int buttons, int x, int height);

// Writes the record to the output file.  1 when written; -1 when the file
// cannot be opened or written (a partial regular file is removed).
int write_record(const PickerState* state);

// Start steps 2 to 6; PICK_END when the program ends at once.
int picker_start(PickerState* state, const PickerPlatform* platform);
// One loop pass; PICK_END when the loop is over.
int picker_pass(PickerState* state, const PickerPlatform* platform);
// The exit step: hides and resets the mouse when it was set up.
void picker_exit(PickerState* state, const PickerPlatform* platform);

// The whole program on a platform; the exit status (always 0).
int run_picker(int argc, const char* const* argv, const PickerPlatform* platform);

// ---------------------------------------------------------------------------
// Keys (keys.cpp)
// ---------------------------------------------------------------------------

// Bytes of keys read but not yet taken by the loop, oldest first.
constexpr int KEY_QUEUE_SIZE = 64;

struct KeyQueue {
    uint8_t bytes[KEY_QUEUE_SIZE];
    int head, count;
};

void key_queue_clear(KeyQueue* queue);
// Adds the bytes of one key; a key that does not fit is dropped whole.
int key_queue_push(KeyQueue* queue, const uint8_t* bytes, int count);
// The oldest byte, or -1 when the queue is empty.
int key_queue_pop(KeyQueue* queue);

// Modifier bits as X reports them in a key event's state.
constexpr unsigned KEY_MOD_SHIFT = 1u << 0;
constexpr unsigned KEY_MOD_CONTROL = 1u << 2;
constexpr unsigned KEY_MOD_ALT = 1u << 3;

// The bytes a PC keyboard gives for a key: one byte for a character, 0 and
// the scan code for an extended key; none for modifier keys alone.
// `keysym` is the X key symbol, `text` the key's text as X looks it up (it
// carries the control characters, Ctrl-O as 15).  Returns the count (0 to 2).
int pc_key_bytes(unsigned keysym, unsigned modifiers, const char* text,
                 int text_length, uint8_t out[2]);
