// Key decoding for the terminal backend (see key_decoder.h).
#include "runtime/platform/terminal/key_decoder.h"

#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <langinfo.h>

#include <curses.h>
#include <term.h>

#include "runtime/platform/cp437.h"
#include "runtime/platform/pc_keys.h"

namespace {

void push_byte(KeyDecoder* d, int byte) {
    if (d->count >= KEY_QUEUE_SIZE) return;
    d->queue[(d->head + d->count) % KEY_QUEUE_SIZE] = static_cast<uint8_t>(byte);
    ++d->count;
}

// Queues one PC key value: a byte, or 0 and the scan code (both or none).
void emit(KeyDecoder* d, int pc) {
    if (pc < 0) return;
    if (pc & PC_EXTENDED) {
        if (d->count + 2 > KEY_QUEUE_SIZE) return;
        push_byte(d, 0);
        push_byte(d, pc & 0xFF);
    } else {
        push_byte(d, pc & 0xFF);
    }
}

// A plain character typed on its own.
void emit_char(KeyDecoder* d, char32_t ch) {
    if (ch == 0) {
        emit(d, pc_extended(3));  // Ctrl-@: the PC gives 0 then 3, never a lone 0
    } else if (ch == 127) {
        emit(d, 8);       // the Backspace key of most terminals
    } else if (ch < 128) {
        emit(d, static_cast<int>(ch));
    } else {
        int b = unicode_to_cp437(ch);
        if (b > 0) emit(d, b);  // characters code page 437 lacks are dropped
    }
}

void set_state(KeyDecoder* d, int state, int64_t now_ms) {
    d->state = state;
    d->since_ms = now_ms;
    d->sequence_length = 0;
    d->csi_number = 0;
}

void plain_char(KeyDecoder* d, char32_t ch, int64_t now_ms) {
    if (ch == 27) set_state(d, DECODE_ESC, now_ms);
    else if (!d->pasting) emit_char(d, ch);
    else if (ch >= 0x20 && ch != 0x7F && !(ch >= 0x80 && ch < 0xA0)) emit_char(d, ch);  // controls dropped
}

void end_paste(KeyDecoder* d) {
    d->pasting = false;
    d->paste_closed = false;
}

// Input arrives: it breaks the quiet, and a paste whose end never came is
// over after a pause.
void notice_paste(KeyDecoder* d, int64_t now_ms) {
    d->quiet_ms = -1;  // input breaks any quiet
    if (!d->pasting) return;
    if (now_ms - d->paste_ms > PASTE_IDLE_MS) end_paste(d);
    else d->paste_ms = now_ms;
}

// The end of a control sequence: ESC [200~ and ESC [201~ open and close a
// bracketed paste; every other one is swallowed.
void end_control_sequence(KeyDecoder* d, char32_t final_byte, int64_t now_ms) {
    if (final_byte == '~' && d->csi_number == 200) {
        d->pasting = true;
        d->paste_closed = false;
        d->paste_ms = now_ms;
    } else if (final_byte == '~' && d->csi_number == 201 && d->pasting) {
        d->paste_closed = true;  // over once the terminal is quiet
    }
    set_state(d, DECODE_PLAIN, now_ms);
}

}  // namespace

void key_map_clear(KeyMap* map) { std::memset(map->pc, 0, sizeof map->pc); }

void key_map_set(KeyMap* map, int code, int pc) {
    if (code >= 0 && code < KEY_MAP_SIZE) map->pc[code] = pc + 1;
}

int key_map_get(const KeyMap* map, int code) {
    if (code < 0 || code >= KEY_MAP_SIZE) return -1;
    return map->pc[code] - 1;
}

int key_bind_terminal(KeyMap* map) {
    static int next_code = 0x2000;
    auto free_code = [] {
        for (;;) {
            char* used = keybound(next_code, 0);
            if (used == nullptr) return next_code++;
            std::free(used);
            ++next_code;
        }
    };
    // Binds one sequence to a PC value; 1 when the key now has a code.
    auto bind = [&](const char* sequence, int pc) {
        if (sequence == nullptr || sequence == reinterpret_cast<char*>(-1) || sequence[0] == 0) return 0;
        int code = key_defined(sequence);
        if (code < 0) return 0;  // a prefix of, or prefixed by, another key
        if (code == 0) {
            code = free_code();
            if (define_key(sequence, code) != OK) return 0;
        }
        if (key_map_get(map, code) < 0) key_map_set(map, code, pc);
        return 1;
    };
    key_map_set(map, KEY_BACKSPACE, 8);
    key_map_set(map, KEY_ENTER, 13);
    key_map_set(map, KEY_BTAB, pc_extended(PC_SCAN_SHIFT_TAB));
    int bound = 0;
    int count = 0;
    const PcKey* keys = pc_keys(&count);
    for (int i = 0; i < count; ++i) {
        const PcKey& k = keys[i];
        int any = 0;
        // A single-byte sequence (kbs, a control character) is left to the
        // character path, which already turns it into the right byte.
        if (k.capability != nullptr) {
            const char* s = tigetstr(const_cast<char*>(k.capability));
            if (s != nullptr && s != reinterpret_cast<char*>(-1) && std::strlen(s) > 1) any += bind(s, k.pc);
        }
        for (const char* f : k.fallback) any += bind(f, k.pc);
        bound += any;
    }
    return bound;
}

void key_decoder_reset(KeyDecoder* d) {
    std::memset(d, 0, sizeof *d);
    d->quiet_ms = -1;
}

void key_decoder_quiet(KeyDecoder* d, int64_t now_ms) {
    if (d->quiet_ms < 0) d->quiet_ms = now_ms;
}

void key_decoder_dropped(KeyDecoder* d) {
    if (d->pasting) d->paste_closed = true;
}

void key_decoder_expire(KeyDecoder* d, int64_t now_ms) {
    if (d->pasting && d->paste_closed && d->quiet_ms >= 0 && now_ms - d->quiet_ms >= PASTE_QUIET_MS) end_paste(d);
    if (d->state == DECODE_PLAIN || now_ms - d->since_ms < ESC_WINDOW_MS) return;
    // Inside a paste an Esc is text, and dropped like every control.
    if (!d->pasting) {
        switch (d->state) {
        case DECODE_ESC: emit(d, 27); break;
        // An introducer with nothing after it was Alt with '[' or 'O'.
        case DECODE_CSI: if (d->sequence_length == 0) emit(d, alt_char_pc('[')); break;
        case DECODE_SS3: if (d->sequence_length == 0) emit(d, alt_char_pc('O')); break;
        }
    }
    set_state(d, DECODE_PLAIN, now_ms);
}

int64_t key_decoder_deadline(const KeyDecoder* d) {
    int64_t at = d->state == DECODE_PLAIN ? -1 : d->since_ms + ESC_WINDOW_MS;
    if (d->pasting && d->paste_closed) {
        // Until a quiet has been seen, at once: the caller looks whether
        // input is waiting, and tells key_decoder_quiet when none is.
        int64_t end = d->quiet_ms >= 0 ? d->quiet_ms + PASTE_QUIET_MS : d->paste_ms;
        if (at < 0 || end < at) at = end;
    }
    return at;
}

void key_decoder_char(KeyDecoder* d, char32_t ch, int64_t now_ms) {
    key_decoder_expire(d, now_ms);
    notice_paste(d, now_ms);
    switch (d->state) {
    case DECODE_PLAIN:
        plain_char(d, ch, now_ms);
        break;
    case DECODE_ESC:
        if (ch == 27) {
            emit(d, 27);  // Esc Esc: the first one stood alone
            set_state(d, DECODE_ESC, now_ms);
        } else if (ch == '[') {
            set_state(d, DECODE_CSI, now_ms);
        } else if (ch == 'O') {
            set_state(d, DECODE_SS3, now_ms);
        } else if (d->pasting) {
            set_state(d, DECODE_PLAIN, now_ms);  // a pasted Esc is dropped, what follows is text
            plain_char(d, ch, now_ms);
        } else {
            set_state(d, DECODE_PLAIN, now_ms);
            emit(d, alt_char_pc(static_cast<int>(ch)));  // Alt + key; none: dropped
        }
        break;
    case DECODE_CSI:
        // A control sequence: parameter and intermediate bytes, then one
        // final byte.  Only the paste brackets mean something; the rest is
        // swallowed.
        if (ch >= 0x20 && ch <= 0x3F) {
            d->since_ms = now_ms;
            ++d->sequence_length;
            if (ch >= '0' && ch <= '9' && d->csi_number >= 0 && d->csi_number < 100000)
                d->csi_number = d->csi_number * 10 + static_cast<int>(ch - '0');
            else
                d->csi_number = -1;
        } else if (ch >= 0x40 && ch <= 0x7E) {
            end_control_sequence(d, ch, now_ms);
        } else {
            set_state(d, DECODE_PLAIN, now_ms);  // broken off: the byte is a key
            plain_char(d, ch, now_ms);
        }
        break;
    case DECODE_SS3:
        if (ch >= 0x20 && ch <= 0x7E) {
            set_state(d, DECODE_PLAIN, now_ms);
        } else {
            set_state(d, DECODE_PLAIN, now_ms);
            plain_char(d, ch, now_ms);
        }
        break;
    }
}

void key_decoder_key(KeyDecoder* d, int pc, int64_t now_ms) {
    key_decoder_expire(d, now_ms);
    notice_paste(d, now_ms);
    if (pc < 0 || d->pasting) {  // a key no binding knows (or pasted text): dropped with what led up to it
        set_state(d, DECODE_PLAIN, now_ms);
        return;
    }
    if (d->state == DECODE_ESC) {
        // Esc then a key within the window: the terminal's Alt + key.
        int alt = alt_key_pc(pc);
        set_state(d, DECODE_PLAIN, now_ms);
        emit(d, alt >= 0 ? alt : pc);
        return;
    }
    set_state(d, DECODE_PLAIN, now_ms);  // an unfinished sequence is dropped
    emit(d, pc);
}

void key_decoder_byte(KeyDecoder* d, int byte, int64_t now_ms) {
    byte &= 0xFF;
    // A byte that cannot go on the sequence begun: what was held is Latin-1.
    auto flush = [&] {
        for (int i = 0; i < d->pending_count; ++i) key_decoder_char(d, d->pending[i], now_ms);
        d->pending_count = 0;
    };
    if (d->pending_count > 0 && ((byte & 0xC0) != 0x80 || d->pending_count >= 4)) flush();
    if (d->pending_count == 0 && (byte < 0xC2 || byte > 0xF4)) {
        key_decoder_char(d, static_cast<char32_t>(byte), now_ms);
        return;
    }
    if (d->pending_count < 4) d->pending[d->pending_count++] = static_cast<uint8_t>(byte);
    int need = d->pending[0] >= 0xF0 ? 4 : d->pending[0] >= 0xE0 ? 3 : 2;
    if (d->pending_count < need) return;
    std::string sequence(reinterpret_cast<const char*>(d->pending), static_cast<size_t>(need));
    size_t at = 0;
    int32_t code = decode_utf8(sequence, &at);
    if (code < 0) {
        flush();
        return;
    }
    d->pending_count = 0;
    key_decoder_char(d, static_cast<char32_t>(code), now_ms);
}

int key_decoder_ready(const KeyDecoder* d) { return d->count; }

int key_decoder_take(KeyDecoder* d) {
    if (d->count == 0) return -1;
    int b = d->queue[d->head];
    d->head = (d->head + 1) % KEY_QUEUE_SIZE;
    --d->count;
    return b;
}

bool key_choose_locale() {
    std::setlocale(LC_CTYPE, "");
    const char* codeset = nl_langinfo(CODESET);
    return codeset != nullptr && std::strcmp(codeset, "UTF-8") == 0;
}

void key_input_mode() {
    raw();
    nonl();
    noecho();
    keypad(stdscr, TRUE);
    meta(stdscr, TRUE);
    nodelay(stdscr, TRUE);
    intrflush(stdscr, FALSE);
    set_escdelay(CURSES_ESCAPE_DELAY_MS);
}

int key_read_available(KeyDecoder* d, const KeyMap* map, int64_t now_ms) {
    int seen = 0;
    nodelay(stdscr, TRUE);
    int n = 0;
    for (; n < KEY_READ_LIMIT; ++n) {
        if (key_decoder_ready(d) >= KEY_QUEUE_SIZE - 1) {
            seen |= KEY_READ_FULL;
            break;
        }
        errno = 0;
        if (d->bytes_input) {
            // Read as bytes: curses' own decoding in such a locale would
            // stall on the UTF-8 a terminal may send all the same.
            int c = wgetch(stdscr);
            if (c == ERR) break;
            if (c == KEY_RESIZE) seen |= KEY_READ_RESIZED;
            else if (c >= KEY_MIN) key_decoder_key(d, key_map_get(map, c), now_ms);
            else key_decoder_byte(d, c, now_ms);
            continue;
        }
        wint_t wc = 0;
        int r = wget_wch(stdscr, &wc);
        if (r == ERR) break;
        if (r == KEY_CODE_YES) {
            if (wc == KEY_RESIZE) seen |= KEY_READ_RESIZED;
            else key_decoder_key(d, key_map_get(map, static_cast<int>(wc)), now_ms);
        } else {
            key_decoder_char(d, static_cast<char32_t>(wc), now_ms);
        }
    }
    // The reader gives up on a read that fails; EIO is a terminal taken away.
    if (errno == EIO) seen |= KEY_READ_LOST;
    if (n == 0 && !(seen & KEY_READ_FULL)) seen |= KEY_READ_NOTHING;
    return seen;
}
