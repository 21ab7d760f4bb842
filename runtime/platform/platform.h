// The platform layer: the runtime's only way to the PC.  It offers video
// memory (80 cells a row, two bytes a cell), the hardware cursor, scrolling,
// console input, the clock and the speaker.  A backend (the terminal, the
// headless key script, the web kiosk's module, or the scripted backend of
// the tests) supplies them; nothing above this header knows which one is in
// use.
//
// Rows and columns here are counted from 0, as the video BIOS counts them.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr int VIDEO_COLUMNS = 80;
constexpr int VIDEO_MAX_ROWS = 60;

// The hardware cursor (page 0): its place and its shape's scan lines.
struct PlatformCursor {
    int32_t row, column;
    int32_t start, end;
};

// A backend is made of groups, so that one run can take a group from
// another backend (the headless run takes the scripted input, the web run
// the machine's clock) and bring its own for the rest.
//
// The display: video memory of VIDEO_COLUMNS * rows cells (character byte
// then attribute), the cursor, and the step that shows them.  A null video
// means no screen.
struct PlatformDisplay {
    uint8_t* video;
    int rows;
    PlatformCursor* cursor;
    // Shows what was drawn into video memory (and the cursor) since the
    // screen was last shown; nothing when nothing changed, so it is cheap
    // to call often.  On the PC a write into video memory shows at once;
    // a backend whose display lags behind catches up here.  The runtime
    // calls it at the start of every wait, also of the calibrated busy
    // loops that never reach the backend; read_byte, wait_key and sleep_ms
    // show the screen themselves before they block.  May be left unset by
    // a backend whose video memory is the display.
    void (*present)();
};

// Console input and the waits: the non-blocking key test, the blocking
// read of one byte (0 to 255), a wait of up to ms for a key that blocks in
// the platform (the screen is presented first; it returns key_waiting()),
// and giving up the processor for about ms milliseconds (screen presented).
struct PlatformInput {
    int (*key_waiting)();
    int (*read_byte)();
    int (*wait_key)(int ms);
    void (*sleep_ms)(int ms);
};

// The clock: local time as seconds since 1970-01-01 00:00:00 (counted as if
// the local time zone were UTC, so gmtime_r breaks it down) and the
// milliseconds within that second.
struct PlatformClock {
    void (*now)(int64_t* seconds, int* milliseconds);
};

// The speaker: sound at the timer divisor (1,190,000 / frequency), off.
struct PlatformSpeaker {
    void (*tone_on)(unsigned divisor);
    void (*tone_off)();
};

// The module's process: its standard output (notes, the bell) and its end
// with a status (never returns).
struct PlatformProcess {
    void (*write_stdout)(const char* text, size_t length);
    void (*exit)(int status);
};

struct PlatformBackend {
    PlatformDisplay display;
    PlatformInput input;
    PlatformClock clock;
    PlatformSpeaker speaker;
    PlatformProcess process;
};

// Groups that several backends share: the machine's local clock, a
// speaker that stays silent, and notes written onto the screen as the PC
// console shows them (platform_console_put) with an end through exit().
extern const PlatformClock PLATFORM_LOCAL_CLOCK;
extern const PlatformSpeaker PLATFORM_NO_SPEAKER;
extern const PlatformProcess PLATFORM_NOTES_ON_SCREEN;

// The backend in use; set once at start (or by a test).
void platform_use(const PlatformBackend* backend);
const PlatformBackend* platform_backend();

uint8_t* platform_video();
int platform_video_rows();
void platform_set_cursor(int row, int column);
void platform_get_cursor(int* row, int* column);
void platform_set_cursor_shape(int start_line, int end_line);
void platform_scroll(int up, int lines, int top, int left, int bottom, int right,
                     uint8_t attribute);
int platform_key_waiting();
int platform_read_byte();
int platform_wait_key(int ms);
void platform_sleep_ms(int ms);
void platform_clock(int64_t* seconds, int* milliseconds);
void platform_tone_on(unsigned divisor);
void platform_tone_off();
void platform_write_stdout(const char* text, size_t length);
[[noreturn]] void platform_exit(int status);
void platform_present();
// Tells the host how the export of the catalogue to DRINKS.OUT went, so
// that it can say so after the run; nothing without a host that listens.
constexpr int EXPORT_RESULT_WRITTEN = 1;     // written whole
constexpr int EXPORT_RESULT_NOT_OPENED = 2;  // the file could not be opened for writing
constexpr int EXPORT_RESULT_CUT = 3;         // a write failed: not written completely
constexpr int EXPORT_RESULT_STOPPED = 4;     // an end signal stopped it; the earlier file stands
constexpr int EXPORT_RESULT_STARTED = 5;     // begun: what the host finds when the module ended during it
void platform_report_export(int result);

// A backend whose time passes only where a key script says so (the headless
// run) calls platform_time_passed when script time has passed since the
// last key, just before it hands the module the next one; the runtime
// registers there the redraw of the header's clock, so that the header
// shows the time at which the key came, as a terminal run shows it.
void platform_on_time_passed(void (*redraw)());
void platform_time_passed();

// The machine's clocks, for the backends: local time in the form of the
// clock operation above, and a steady count of milliseconds (it never goes
// back, whatever is done to the date) for measuring waits.
void platform_local_clock(int64_t* seconds, int* milliseconds);
int64_t platform_steady_ms();

// Teletype output of the PC console into video memory, shared by the
// backends: each byte at the cursor (keeping the cell's attribute), CR to
// column 0, LF to the next row (a line feed in text mode also returns to
// column 0), BEL sounds the bell, the bottom row scrolling the whole screen.
void platform_console_put(const char* text, size_t length);

// Scrolls a rectangle of a video memory of `rows` rows (0-based, inclusive;
// up = 1 up, 0 down; lines 0 or more than its height blanks it all), the
// incoming lines blank in `attribute`: platform_scroll on the display's
// video memory.
void platform_scroll_cells(uint8_t* video, int rows, int up, int lines, int top, int left,
                           int bottom, int right, uint8_t attribute);

// Attaches the host's memory and chooses the backend for a module started
// by the substitute host; a program started by hand gets the plain backend
// (standard output, no screen).  Called once by the module's main.
void platform_module_init();
