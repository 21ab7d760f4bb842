// The terminal backend (see terminal.h): video memory shown through
// ncursesw, keys read through terminfo and decoded into PC bytes.
#include "runtime/platform/terminal/terminal.h"

#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <string>
#include <vector>

#include <fcntl.h>
#include <linux/kd.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <curses.h>

#include "runtime/platform/cp437.h"
#include "runtime/platform/shared/screen_snapshot.h"
#include "runtime/platform/terminal/glyph_fallback.h"
#include "runtime/platform/terminal/key_decoder.h"

namespace {

// Bytes that follow an Esc within CURSES_ESCAPE_DELAY_MS are matched as one
// sequence by the curses reader; the decoder's own window (50 ms from the
// Esc's arrival) covers the rest, so a lone Esc arrives within 50 ms.

// Key tests without a wait in between after which a test blocks briefly, so
// that a caller polling in a loop does not hold the processor.
constexpr int BUSY_KEY_TESTS = 200;
constexpr int BUSY_KEY_TEST_PAUSE_MS = 2;

struct TerminalState {
    bool active = false;
    bool own_terminal = false;  // signals, standard output and atexit are ours
    SCREEN* screen = nullptr;
    FILE* out = nullptr;
    int in_fd = -1, out_fd = -1;
    uint8_t* video = nullptr;
    int rows = 0;
    // Video memory and cursor as they were last presented: a present draws
    // only the cells that differ, and returns at once when nothing does.
    ScreenSnapshot presented;
    bool redraw_all = true;
    bool too_small = false;
    int left_margin = 0;        // columns left of the screen in a wider terminal
    PlatformCursor cursor{0, 0, 6, 7};
    int shown_visibility = -1;
    // Curses attribute and colour pair for each PC attribute byte.
    attr_t cell_attr[256] = {};
    short cell_pair[256] = {};
    bool linux_console = false;
    bool utf8 = true;           // the locale is UTF-8: every glyph is sent as it is
    int busy_key_tests = 0;
    struct termios saved_termios {};
    bool have_termios = false;
    std::string emergency;      // terminfo strings that undo the screen
    int wake_pipe[2] = {-1, -1};
    int saved_stdout = -1;      // standard output while the screen is in use
    FILE* stdout_capture = nullptr;
    KeyDecoder decoder {};
};

TerminalState tstate;
KeyMap key_map;
PlatformBackend terminal_backend;
volatile sig_atomic_t pending_signal = 0;
volatile sig_atomic_t resize_pending = 0;
// Job control: a stop asked for (SIGTSTP) and a continue after any stop
// (SIGCONT), acted on at the next wait like the end signals.
volatile sig_atomic_t stop_pending = 0;
volatile sig_atomic_t resume_pending = 0;

// Async-signal-safe: terminal settings back, alternate screen and keypad
// mode left, cursor shown.  Used when a second signal cannot wait.
void emergency_restore() {
    if (tstate.have_termios) tcsetattr(tstate.in_fd, TCSANOW, &tstate.saved_termios);
    if (tstate.out_fd >= 0 && !tstate.emergency.empty()) {
        ssize_t ignored = write(tstate.out_fd, tstate.emergency.data(), tstate.emergency.size());
        (void)ignored;
    }
}

void wake() {
    if (tstate.wake_pipe[1] >= 0) {
        ssize_t ignored = write(tstate.wake_pipe[1], "!", 1);
        (void)ignored;
    }
}

void on_end_signal(int sig) {
    if (pending_signal != 0) {
        // The first one has not been acted on yet: the module is not
        // reaching the backend, so restore here and end at once.
        emergency_restore();
        _exit(128 + sig);
    }
    pending_signal = sig;
    wake();
}

void on_resize_signal(int) {
    resize_pending = 1;
    wake();
}

void on_stop_signal(int) {
    if (stop_pending != 0) {
        // The first one has not been acted on: give the terminal back here
        // and stop at once; the continue repaints.
        stop_pending = 0;
        emergency_restore();
        raise(SIGSTOP);
        return;
    }
    stop_pending = 1;
    wake();
}

void on_continue_signal(int) {
    resume_pending = 1;
    wake();
}

void present();

// SIGTSTP: the terminal is given back (the shell's settings, the main
// screen, the cursor) and the program stops as a stop signal would stop it.
void stop_for_job_control() {
    stop_pending = 0;
    if (!tstate.active) return;
    if (tstate.linux_console) ioctl(tstate.out_fd, KIOCSOUND, 0UL);
    endwin();
    std::fputs(BRACKETED_PASTE_OFF, tstate.out);
    if (tstate.have_termios) tcsetattr(tstate.in_fd, TCSANOW, &tstate.saved_termios);
    std::fflush(tstate.out);
    struct sigaction stop {}, ours {};
    stop.sa_handler = SIG_DFL;
    sigemptyset(&stop.sa_mask);
    sigaction(SIGTSTP, &stop, &ours);
    raise(SIGTSTP);  // returns once continued
    sigaction(SIGTSTP, &ours, nullptr);
    resume_pending = 1;
}

// After a stop of any kind (also SIGSTOP, which cannot be caught, while
// others may have changed the terminal's settings or drawn on it): the
// program's terminal modes are set again, the screen is entered again and
// everything on it is drawn anew.
void resume_after_stop() {
    resume_pending = 0;
    if (!tstate.active) return;
    if (!isendwin()) endwin();
    std::fputs(BRACKETED_PASTE_ON, tstate.out);
    std::fflush(tstate.out);
    tstate.redraw_all = true;
    tstate.shown_visibility = -1;
    clearok(curscr, TRUE);
    present();  // the refresh after endwin sets the modes and the screen again
}

// Acts on the signals that arrived.  An end signal ends the program: the
// terminal is restored and the atexit handlers run (open files are
// flushed), status 128 + signal.
void act_on_signal() {
    int sig = pending_signal;
    if (sig != 0) {
        terminal_backend_stop();
        std::exit(128 + sig);
    }
    if (stop_pending) stop_for_job_control();
    if (resume_pending) resume_after_stop();
}

void build_attributes() {
    static const short pc_colour[8] = {COLOR_BLACK, COLOR_BLUE, COLOR_GREEN, COLOR_CYAN,
                                       COLOR_RED, COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};
    bool colour = has_colors() && start_color() == OK;
    int mode = 0;  // 16: sixteen foregrounds; 8: eight and bold; 0: no colour
    if (colour && COLORS >= 16 && COLOR_PAIRS > 128) mode = 16;
    else if (colour && COLORS >= 8 && COLOR_PAIRS >= 64) mode = 8;
    for (int a = 0; a < 256; ++a) {
        int fg = a & 15, bg = (a >> 4) & 7;
        attr_t attr = (a & 0x80) ? A_BLINK : A_NORMAL;
        short pair = 0;
        if (mode == 16) {
            pair = static_cast<short>(1 + fg + 16 * bg);
            init_pair(pair, static_cast<short>(pc_colour[fg & 7] + ((fg & 8) ? 8 : 0)), pc_colour[bg]);
        } else if (mode == 8) {
            if (fg & 8) attr |= A_BOLD;
            int index = (fg & 7) + 8 * bg;
            if (COLOR_PAIRS > 64) {
                pair = static_cast<short>(1 + index);
            } else {
                // Pair 0 is fixed to the terminal's default colours: give it
                // light grey on black and move black on black to pair 7.
                pair = static_cast<short>(index == 7 ? 0 : index == 0 ? 7 : index);
            }
            if (pair != 0) init_pair(pair, pc_colour[fg & 7], pc_colour[bg]);
        } else {
            if (fg & 8) attr |= A_BOLD;
            if (bg != 0) attr |= A_REVERSE;
        }
        tstate.cell_attr[a] = attr;
        tstate.cell_pair[a] = pair;
    }
}

void handle_resize() {
    resize_pending = 0;
    struct winsize ws {};
    if (tstate.own_terminal && ioctl(tstate.out_fd, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0)
        resizeterm(ws.ws_row, ws.ws_col);
    tstate.redraw_all = true;
    clearok(curscr, TRUE);
}

void set_visibility(int visible) {
    if (tstate.shown_visibility == visible) return;
    curs_set(visible);
    tstate.shown_visibility = visible;
}

// Writes a text from the top left, a row at a time, each row broken at the
// last blank that fits (a word longer than a row is cut).
void show_wrapped(const char* text) {
    int width = COLS > 0 ? COLS : 1;
    int row = 0;
    const char* p = text;
    while (*p != 0 && row < LINES) {
        while (*p == ' ') ++p;
        int length = static_cast<int>(std::strlen(p));
        int take = length;
        if (length > width) {
            take = width;
            while (take > 0 && p[take] != ' ') --take;
            if (take == 0) take = width;
        }
        mvwaddnstr(stdscr, row++, 0, p, take);
        p += take;
    }
}

ScreenCursor cursor_shown() {
    return screen_cursor_shown(tstate.cursor.row, tstate.cursor.column, tstate.cursor.start, tstate.cursor.end,
                               tstate.rows);
}

bool changed_since_presented() {
    return tstate.redraw_all || resize_pending ||
           screen_snapshot_differs(tstate.presented, tstate.video, tstate.rows, cursor_shown());
}

// A glyph for a terminal whose locale is not UTF-8: line drawing from the
// terminal's line-drawing set (curses falls back to ASCII where the
// terminal has none), the glyph itself where the locale has a byte for it,
// else an ASCII stand-in.
void shown_in_locale(uint8_t byte, wchar_t glyph[2], attr_t* attr) {
    GlyphFallback g = glyph_fallback(byte);
    if (g.line_set) {
        chtype line = acs_map[static_cast<unsigned char>(g.ch)];
        glyph[0] = static_cast<wchar_t>(line & A_CHARTEXT);
        *attr |= line & A_ATTRIBUTES;
    } else if (glyph[0] < 0x80 || std::wctob(static_cast<wint_t>(glyph[0])) == EOF) {
        glyph[0] = static_cast<wchar_t>(g.ch);  // ASCII as it is, or the stand-in
    }
}

// Blanks in the background of PC attribute `attribute`, from terminal column
// `from` to `to` of terminal row `row`.
void draw_margin(int row, int from, int to, uint8_t attribute) {
    uint8_t background = attribute & 0x70;
    wchar_t blank[2] = {L' ', 0};
    cchar_t cc;
    setcchar(&cc, blank, tstate.cell_attr[background], tstate.cell_pair[background], nullptr);
    for (int c = from; c <= to; ++c) mvwadd_wch(stdscr, row, c, &cc);
}

// Shows the video memory: only the cells that changed since the last time,
// then the cursor.  A terminal too small for the screen gets a note instead.
// In a terminal wider than the screen the screen stands in the middle, each
// row's margins blank in the background of the row's first and last cell.
void present() {
    if (!tstate.active) return;
    if (resize_pending) handle_resize();
    ScreenCursor cursor = cursor_shown();
    bool small = LINES < tstate.rows || COLS < VIDEO_COLUMNS;
    if (small) {
        if (!tstate.too_small || tstate.redraw_all) {
            wattrset(stdscr, A_NORMAL);
            werase(stdscr);
            char note[300];
            std::snprintf(note, sizeof note,
                          "The terminal is too small: this screen needs %d columns and %d rows, "
                          "the terminal has %d columns and %d rows. Please enlarge it, or start "
                          "with --window-rows R for a screen of R + 2 rows.",
                          VIDEO_COLUMNS, tstate.rows, COLS, LINES);
            show_wrapped(note);
            tstate.too_small = true;
            tstate.redraw_all = false;
        }
        set_visibility(0);
        wrefresh(stdscr);
        screen_snapshot_take(tstate.presented, tstate.video, tstate.rows, cursor);
        return;
    }
    int left = (COLS - VIDEO_COLUMNS) / 2;
    if (tstate.too_small || left != tstate.left_margin) {
        tstate.too_small = false;
        tstate.left_margin = left;
        tstate.redraw_all = true;
        werase(stdscr);
    }
    const uint8_t* v = tstate.video;
    const uint8_t* before = tstate.presented.cells.data();
    if (tstate.presented.cells.size() != static_cast<size_t>(tstate.rows) * VIDEO_COLUMNS * 2) tstate.redraw_all = true;
    for (int r = 0; r < tstate.rows; ++r) {
        bool edge_changed = false;
        for (int c = 0; c < VIDEO_COLUMNS; ++c) {
            int i = r * VIDEO_COLUMNS + c;
            if (!tstate.redraw_all && before[i * 2] == v[i * 2] && before[i * 2 + 1] == v[i * 2 + 1]) continue;
            if (c == 0 || c == VIDEO_COLUMNS - 1) edge_changed = true;
            uint8_t attribute = v[i * 2 + 1];
            attr_t attr = tstate.cell_attr[attribute];
            wchar_t glyph[2] = {static_cast<wchar_t>(cp437_to_unicode(v[i * 2])), 0};
            if (!tstate.utf8) shown_in_locale(v[i * 2], glyph, &attr);
            cchar_t cc;
            setcchar(&cc, glyph, attr, tstate.cell_pair[attribute], nullptr);
            // The bottom-right cell reports an error (the cursor cannot move
            // past it) but is drawn all the same.
            mvwadd_wch(stdscr, r, left + c, &cc);
        }
        if (edge_changed && left > 0) {
            const uint8_t* row = v + r * VIDEO_COLUMNS * 2;
            draw_margin(r, 0, left - 1, row[1]);
            draw_margin(r, left + VIDEO_COLUMNS, COLS - 1, row[VIDEO_COLUMNS * 2 - 1]);
        }
    }
    tstate.redraw_all = false;
    screen_snapshot_take(tstate.presented, tstate.video, tstate.rows, cursor);
    if (!cursor.hidden()) wmove(stdscr, cursor.row, left + cursor.column);
    set_visibility(cursor.hidden() ? 0 : 1);
    wrefresh(stdscr);
}

// The backend's present operation, and the step before every blocking wait.
void present_if_changed() {
    if (tstate.active && changed_since_presented()) present();
}

int input_bytes_waiting() {
    int n = 0;
    return ioctl(tstate.in_fd, FIONREAD, &n) == 0 ? n : -1;
}

// Reads the keys waiting; false when the terminal is gone: a read failed
// with EIO (the terminal was taken away), or the reader took nothing of the
// bytes waiting (a read that fails otherwise).  Input beyond what the key
// queue holds (the rest of a long paste) is dropped at once, instead of
// byte by byte through the curses reader, so that a paste of any size takes
// a bounded time.
bool read_input() {
    int before = input_bytes_waiting();
    int seen = key_read_available(&tstate.decoder, &key_map, platform_steady_ms());
    if (seen & KEY_READ_FULL) {
        tcflush(tstate.in_fd, TCIFLUSH);
        key_decoder_dropped(&tstate.decoder);
    }
    if (seen & KEY_READ_RESIZED) {
        handle_resize();
        present();
    }
    if (seen & KEY_READ_LOST) return false;
    return !((seen & KEY_READ_NOTHING) && before > 0 && input_bytes_waiting() == before);
}

// Reads the keys that a poll of the terminal reported, and tells the
// decoder of a quiet when none are waiting; false when the terminal is
// gone.  Keys still waiting are read first; the terminal is gone on a
// hang-up or an error, on input that is ready while no byte is waiting (a
// read would return 0, the end of the input), and on a read that fails.
// Input that keeps coming is input, however much of it there is.
bool take_input(short revents) {
    bool hung_up = (revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
    if (!(revents & POLLIN)) key_decoder_quiet(&tstate.decoder, platform_steady_ms());
    if (revents & POLLIN) {
        if (input_bytes_waiting() == 0) return false;
        if (!read_input()) return false;
    }
    return !hung_up;
}

// Waits until `deadline` (steady ms; -1: no limit) or, with `for_key`, until
// a key is ready; reads keys meanwhile and redraws after a resize.
void wait_input(int64_t deadline, bool for_key) {
    for (;;) {
        act_on_signal();
        int64_t now = platform_steady_ms();
        key_decoder_expire(&tstate.decoder, now);
        if (for_key && key_decoder_ready(&tstate.decoder) > 0) return;
        if (deadline >= 0 && now >= deadline) return;
        int64_t until = deadline;
        int64_t pending = key_decoder_deadline(&tstate.decoder);
        if (pending >= 0 && (until < 0 || pending < until)) until = pending;
        int timeout = -1;
        if (until >= 0) timeout = static_cast<int>(until > now ? until - now : 0);
        struct pollfd fds[2] = {{tstate.in_fd, POLLIN, 0}, {tstate.wake_pipe[0], POLLIN, 0}};
        int n = poll(fds, tstate.wake_pipe[0] >= 0 ? 2 : 1, timeout);
        if (n < 0) continue;  // a signal: looked at above
        if (n > 0 && (fds[1].revents & POLLIN)) {
            char drain[64];
            while (read(tstate.wake_pipe[0], drain, sizeof drain) > 0) {}
        }
        if (resize_pending) {
            handle_resize();
            present();
        }
        if (!take_input(fds[0].revents)) {
            // The terminal is gone: end as on a hangup.
            if (tstate.own_terminal) pending_signal = SIGHUP;
            else return;
        }
    }
}

int t_key_waiting() {
    act_on_signal();
    if (key_decoder_ready(&tstate.decoder) > 0) return 1;
    struct pollfd fd = {tstate.in_fd, POLLIN, 0};
    if (poll(&fd, 1, 0) >= 0 && !take_input(fd.revents)) {
        if (tstate.own_terminal) pending_signal = SIGHUP;
        act_on_signal();
    }
    key_decoder_expire(&tstate.decoder, platform_steady_ms());
    if (key_decoder_ready(&tstate.decoder) > 0) return 1;
    if (++tstate.busy_key_tests > BUSY_KEY_TESTS) {
        // Polled in a loop: show the screen and give the processor away.
        present_if_changed();
        wait_input(platform_steady_ms() + BUSY_KEY_TEST_PAUSE_MS, true);
    }
    return key_decoder_ready(&tstate.decoder) > 0 ? 1 : 0;
}

int t_read_byte() {
    act_on_signal();
    tstate.busy_key_tests = 0;
    if (key_decoder_ready(&tstate.decoder) == 0) {
        present_if_changed();
        wait_input(-1, true);
    }
    return key_decoder_take(&tstate.decoder);
}

int t_wait_key(int ms) {
    act_on_signal();
    tstate.busy_key_tests = 0;
    if (key_decoder_ready(&tstate.decoder) > 0) return 1;
    present_if_changed();
    wait_input(platform_steady_ms() + (ms > 0 ? ms : 0), true);
    return key_decoder_ready(&tstate.decoder) > 0 ? 1 : 0;
}

void t_sleep_ms(int ms) {
    act_on_signal();
    tstate.busy_key_tests = 0;
    present_if_changed();
    wait_input(platform_steady_ms() + (ms > 0 ? ms : 0), false);
}

// The speaker: the console's tone generator on a Linux virtual console,
// else the terminal bell once per tone.
void t_tone_on(unsigned divisor) {
    if (!tstate.active) return;
    if (tstate.linux_console) {
        ioctl(tstate.out_fd, KIOCSOUND, static_cast<unsigned long>(divisor & 0xFFFF));
    } else {
        beep();
    }
}
void t_tone_off() {
    if (tstate.active && tstate.linux_console) ioctl(tstate.out_fd, KIOCSOUND, 0UL);
}

void t_exit(int status) {
    terminal_backend_stop();
    std::exit(status);
}

void append_capability(const char* name) {
    const char* s = tigetstr(const_cast<char*>(name));
    if (s != nullptr && s != reinterpret_cast<char*>(-1)) tstate.emergency += s;
}

const PlatformBackend* start(FILE* out, FILE* in, const char* terminal_type, uint8_t* video, int rows,
                             bool own_terminal) {
    if (tstate.active) return &terminal_backend;
    if (video == nullptr || rows < 1 || rows > VIDEO_MAX_ROWS) {
        std::fprintf(stderr, "terminal: no screen to show\n");
        return nullptr;
    }
    bool utf8 = key_choose_locale();
    tstate = TerminalState{};
    tstate.utf8 = utf8;
    tstate.own_terminal = own_terminal;
    tstate.in_fd = fileno(in);
    tstate.out_fd = fileno(out);
    tstate.have_termios = tcgetattr(tstate.in_fd, &tstate.saved_termios) == 0;
    set_escdelay(CURSES_ESCAPE_DELAY_MS);
    SCREEN* screen = newterm(terminal_type, out, in);
    if (screen == nullptr) {
        std::fprintf(stderr, "terminal: cannot use the terminal type \"%s\"\n",
                     terminal_type ? terminal_type : "(unset)");
        return nullptr;
    }
    const char* cup = tigetstr(const_cast<char*>("cup"));
    if (cup == nullptr || cup == reinterpret_cast<char*>(-1)) {
        // A terminal that cannot place the cursor would show a garbled screen.
        endwin();
        delscreen(screen);
        std::fprintf(stderr, "terminal: the terminal type \"%s\" cannot place the cursor\n",
                     terminal_type ? terminal_type : "(unset)");
        return nullptr;
    }
    tstate.screen = screen;
    tstate.out = out;
    tstate.video = video;
    tstate.rows = rows;
    key_input_mode();
    // No typeahead check while refreshing: it costs two polls of the input
    // per refresh and would hold back the screen while keys are pending.
    typeahead(-1);
    scrollok(stdscr, FALSE);
    leaveok(stdscr, FALSE);
    build_attributes();
    key_map_clear(&key_map);
    key_bind_terminal(&key_map);
    key_decoder_reset(&tstate.decoder);
    tstate.decoder.bytes_input = !utf8;
    // Bracketed paste: the terminal marks pasted text, which then types its
    // characters and never acts as keys (see the decoder).
    std::fputs(BRACKETED_PASTE_ON, out);
    std::fflush(out);
    tstate.emergency = BRACKETED_PASTE_OFF;
    for (const char* cap : {"rmkx", "sgr0", "cnorm", "rmcup"}) append_capability(cap);
    if (pipe2(tstate.wake_pipe, O_NONBLOCK | O_CLOEXEC) != 0) tstate.wake_pipe[0] = tstate.wake_pipe[1] = -1;
    if (own_terminal) {
        int mode = 0;
        tstate.linux_console = ioctl(tstate.out_fd, KDGETMODE, &mode) == 0 && ioctl(tstate.out_fd, KIOCSOUND, 0UL) == 0;
        struct sigaction sa {};
        sa.sa_handler = on_end_signal;
        sigemptyset(&sa.sa_mask);
        for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaction(sig, &sa, nullptr);
        sa.sa_handler = on_resize_signal;
        sigaction(SIGWINCH, &sa, nullptr);
        sa.sa_handler = on_stop_signal;
        sigaction(SIGTSTP, &sa, nullptr);
        sa.sa_handler = on_continue_signal;
        sigaction(SIGCONT, &sa, nullptr);
        // Whatever the module would write raw to standard output is held
        // while the screen is in use and shown after it.
        if (isatty(1)) {
            std::fflush(stdout);
            tstate.stdout_capture = std::tmpfile();
            tstate.saved_stdout = dup(1);
            if (tstate.stdout_capture != nullptr && tstate.saved_stdout >= 0) {
                dup2(fileno(tstate.stdout_capture), 1);
            }
        }
        static bool registered = false;
        if (!registered) std::atexit(terminal_backend_stop);
        registered = true;
    }
    tstate.active = true;
    terminal_backend = PlatformBackend{
        {video, rows, &tstate.cursor, present_if_changed},
        {t_key_waiting, t_read_byte, t_wait_key, t_sleep_ms},
        PLATFORM_LOCAL_CLOCK,
        {t_tone_on, t_tone_off},
        {platform_console_put, t_exit},  // notes on the screen
    };
    present();
    return &terminal_backend;
}

}  // namespace

const PlatformBackend* terminal_backend_start(uint8_t* video, int rows) {
    if (!isatty(0)) {
        std::fprintf(stderr, "terminal: standard input is not a terminal\n");
        return nullptr;
    }
    FILE* out = nullptr;
    if (isatty(1)) {
        int fd = dup(1);
        if (fd >= 0) out = fdopen(fd, "w");
    } else {
        int fd = open("/dev/tty", O_WRONLY | O_CLOEXEC);
        if (fd >= 0) out = fdopen(fd, "w");
    }
    if (out == nullptr) {
        std::fprintf(stderr, "terminal: cannot write to the terminal\n");
        return nullptr;
    }
    const PlatformBackend* b = start(out, stdin, std::getenv("TERM"), video, rows, true);
    if (b == nullptr) std::fclose(out);
    return b;
}

const PlatformBackend* terminal_backend_start_on(FILE* out, FILE* in, const char* terminal_type,
                                                 uint8_t* video, int rows) {
    return start(out, in, terminal_type, video, rows, false);
}

void terminal_backend_present() { present(); }

void terminal_backend_stop() {
    if (!tstate.active) return;
    t_tone_off();
    tstate.active = false;
    wattrset(stdscr, A_NORMAL);
    curs_set(1);
    keypad(stdscr, FALSE);
    endwin();
    std::fputs(BRACKETED_PASTE_OFF, tstate.out);
    if (tstate.have_termios) tcsetattr(tstate.in_fd, TCSANOW, &tstate.saved_termios);
    std::fflush(tstate.out);
    delscreen(tstate.screen);
    tstate.screen = nullptr;
    if (tstate.own_terminal) {
        struct sigaction sa {};
        sa.sa_handler = SIG_DFL;
        sigemptyset(&sa.sa_mask);
        for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGWINCH, SIGTSTP, SIGCONT}) sigaction(sig, &sa, nullptr);
        std::fclose(tstate.out);
        if (tstate.saved_stdout >= 0) {
            // Standard output back, and what was held shown now.
            std::fflush(stdout);
            dup2(tstate.saved_stdout, 1);
            close(tstate.saved_stdout);
            tstate.saved_stdout = -1;
            if (tstate.stdout_capture != nullptr) {
                std::rewind(tstate.stdout_capture);
                char buffer[4096];
                size_t n;
                while ((n = std::fread(buffer, 1, sizeof buffer, tstate.stdout_capture)) > 0) {
                    ssize_t ignored = write(1, buffer, n);
                    (void)ignored;
                }
                std::fclose(tstate.stdout_capture);
                tstate.stdout_capture = nullptr;
            }
        }
    }
    tstate.out = nullptr;
    for (int& fd : tstate.wake_pipe) {
        if (fd >= 0) close(fd);
        fd = -1;
    }
}
