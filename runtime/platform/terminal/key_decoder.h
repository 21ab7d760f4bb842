// Key decoding for the terminal backend: the keys a terminal sends become
// the bytes the PC keyboard gives (a byte, or 0 followed by the scan code).
//
// Two layers.  The binding layer finds, for every named key, the sequence
// the terminfo entry gives it (`kf13`, `kUP3`, `kEND5` ...) and teaches the
// curses reader the standard xterm-style sequences the entry lacks, so the
// reader hands over one key code per key.  The decoder then turns key codes
// and characters into PC bytes; it also tells a lone Esc from Esc + key
// (Alt) and swallows escape sequences that no binding knows.  The decoder
// takes the time as an argument, so it can be tested without a terminal.
#pragma once

#include <cstdint>

#include "runtime/platform/pc_keys.h"

// How long after an Esc a following key still makes it Alt + key, and how
// long an unfinished escape sequence may pause before it is given up.
constexpr int64_t ESC_WINDOW_MS = 50;

// Curses key codes to PC key values.  Filled by key_bind_terminal (or by a
// test); a code not in the map is an unknown key and is swallowed.
constexpr int KEY_MAP_SIZE = 0x10000;
struct KeyMap {
    int32_t pc[KEY_MAP_SIZE];  // 0: not mapped, else PC key value + 1
};
void key_map_clear(KeyMap* map);
void key_map_set(KeyMap* map, int code, int pc);
int key_map_get(const KeyMap* map, int code);  // -1 when not mapped

// Binds every key of the PC key table on the current curses screen (keypad
// mode must be on): terminfo's sequence where the entry has one, else (and as well) the
// xterm-style fallbacks, each given a free key code.  Returns the number of
// sequences that reach a named key.
int key_bind_terminal(KeyMap* map);

// The decoder.
constexpr int KEY_QUEUE_SIZE = 256;
struct KeyDecoder {
    int state;              // DECODE_PLAIN, DECODE_ESC, DECODE_CSI, DECODE_SS3
    int64_t since_ms;       // when the current state began (or last moved on)
    int sequence_length;    // bytes of an escape sequence after its introducer
    int csi_number;         // the control sequence's number so far; -1: not a plain number
    // Inside a bracketed paste (between ESC [200~ and ESC [201~): the
    // characters are typed, line ends and other control characters are
    // dropped, and so are keys, so a paste never acts as Enter, Esc or a
    // command.  A paste whose end does not come ends after PASTE_IDLE_MS
    // without input.  Pasted text may hold the end marker itself, so the
    // marker only closes the paste: input goes on counting as pasted until
    // the terminal has been seen quiet for PASTE_QUIET_MS (a pause no burst
    // of pasted input makes, and shorter than a person's next key takes).
    bool pasting;
    bool paste_closed;      // the end marker came (or the rest of the paste was dropped)
    int64_t paste_ms;       // when the paste last brought something
    int64_t quiet_ms;       // since when no input is waiting; -1: input since
    // Input as bytes (a terminal whose locale is not UTF-8): UTF-8 is
    // put together here; a byte that starts no valid sequence is Latin-1.
    bool bytes_input;
    uint8_t pending[4];
    int pending_count;
    uint8_t queue[KEY_QUEUE_SIZE];
    int head, count;        // PC bytes ready to be read
};
constexpr int64_t PASTE_IDLE_MS = 1000;
constexpr int64_t PASTE_QUIET_MS = 200;
// The sequences that switch the terminal's bracketed paste on and off.
constexpr const char* BRACKETED_PASTE_ON = "\033[?2004h";
constexpr const char* BRACKETED_PASTE_OFF = "\033[?2004l";
enum { DECODE_PLAIN = 0, DECODE_ESC = 1, DECODE_CSI = 2, DECODE_SS3 = 3 };

void key_decoder_reset(KeyDecoder* d);
// A character from the terminal (a Unicode code point).
void key_decoder_char(KeyDecoder* d, char32_t ch, int64_t now_ms);
// A byte from a terminal read as bytes (bytes_input): UTF-8 sequences
// become their characters, other bytes above 127 Latin-1 characters.
void key_decoder_byte(KeyDecoder* d, int byte, int64_t now_ms);
// A key the curses reader recognised, as its PC key value (-1: a key the
// map does not know, which is dropped).
void key_decoder_key(KeyDecoder* d, int pc, int64_t now_ms);
// Lets time pass: a pending Esc whose window has closed becomes a lone Esc,
// a stalled escape sequence is dropped, a closed paste after its quiet ends.
void key_decoder_expire(KeyDecoder* d, int64_t now_ms);
// Tells the decoder that no input was waiting at `now_ms` (a poll found
// none): the quiet that ends a closed paste runs from the first such time.
void key_decoder_quiet(KeyDecoder* d, int64_t now_ms);
// Tells the decoder that input was dropped unread (more than the queue
// could take): a paste's end marker may have gone with it, so a paste in
// progress is closed and ends at the next quiet.
void key_decoder_dropped(KeyDecoder* d);
// When key_decoder_expire next has something to do; -1 when never.
int64_t key_decoder_deadline(const KeyDecoder* d);
// The PC bytes ready: how many, and the next one (-1 when none).
int key_decoder_ready(const KeyDecoder* d);
int key_decoder_take(KeyDecoder* d);

// Takes the user's character type (LC_CTYPE from the environment) for the
// curses screen; true when it is UTF-8.  In another locale the terminal is
// sent only what that locale can show (the screen uses the terminal's
// line-drawing set and ASCII stand-ins) and its input is read as bytes.
// Call before the curses screen is made.
bool key_choose_locale();
// Puts the current curses screen into the input mode the decoder expects:
// raw bytes (no signals, no flow control), no CR translation, no echo,
// keypad sequences recognised, a short escape delay, reads never block.
constexpr int CURSES_ESCAPE_DELAY_MS = 20;
void key_input_mode();

// Reads what the curses reader has (never blocking on an empty input, and
// at most KEY_READ_LIMIT characters, so that a long paste still lets the
// module run between reads) and feeds it to the decoder: characters through
// key_decoder_char (bytes through key_decoder_byte when the decoder takes
// bytes), keys through the map.  Returns KEY_READ_RESIZED when the terminal
// was resized, KEY_READ_LOST when a read failed with EIO (the terminal was
// taken away) and KEY_READ_FULL when it stopped because the decoder's queue
// is full: what is still waiting is more than the module can take (a long
// paste), and the caller drops it; KEY_READ_NOTHING when the reader gave
// nothing at all.
constexpr int KEY_READ_LIMIT = 4096;
enum { KEY_READ_RESIZED = 1, KEY_READ_LOST = 2, KEY_READ_FULL = 4, KEY_READ_NOTHING = 8 };
int key_read_available(KeyDecoder* d, const KeyMap* map, int64_t now_ms);
