// A small program for trying the terminal backend by hand and from the
// tmux tests: it shows all 256 glyphs, all 256 attribute bytes and the PC
// bytes of every key it reads.
//
//   term_probe [--log FILE] [--rows N] [--note TEXT] [--raw TEXT] [--tone]
//              [--pending FILE]
//
// --log appends "ready PID", then each key's PC bytes to FILE, one key a
// line ("0 59", "27"); --pending writes a line into FILE without flushing
// it (it must be there however the probe ends, short of a kill);
// --note writes TEXT as a standard-output note through the console;
// --raw writes TEXT straight to standard output (it must not reach the
// terminal while the screen is in use); --tone sounds one tone at start.
// Three Q in a row end the probe with status 0.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <unistd.h>

#include "runtime/platform/platform.h"
#include "runtime/platform/terminal/terminal.h"

namespace {

std::vector<uint8_t> video;

void put(int row, int column, const std::string& text, uint8_t attribute) {
    for (size_t i = 0; i < text.size() && column + static_cast<int>(i) < VIDEO_COLUMNS; ++i) {
        size_t at = (static_cast<size_t>(row) * VIDEO_COLUMNS + column + i) * 2;
        video[at] = static_cast<uint8_t>(text[i]);
        video[at + 1] = attribute;
    }
}

}  // namespace

int main(int argc, char** argv) {
    const char* log_path = nullptr;
    const char* note = nullptr;
    const char* raw = nullptr;
    const char* pending = nullptr;
    bool tone = false;
    int rows = 25;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--log") && i + 1 < argc) log_path = argv[++i];
        else if (!std::strcmp(argv[i], "--rows") && i + 1 < argc) rows = std::atoi(argv[++i]);
        else if (!std::strcmp(argv[i], "--note") && i + 1 < argc) note = argv[++i];
        else if (!std::strcmp(argv[i], "--raw") && i + 1 < argc) raw = argv[++i];
        else if (!std::strcmp(argv[i], "--pending") && i + 1 < argc) pending = argv[++i];
        else if (!std::strcmp(argv[i], "--tone")) tone = true;
        else {
            std::fprintf(stderr, "usage: term_probe [--log FILE] [--rows N] [--note TEXT] [--raw TEXT] [--tone] [--pending FILE]\n");
            return 4;
        }
    }
    if (rows < 3 || rows > VIDEO_MAX_ROWS) rows = 25;
    video.assign(static_cast<size_t>(rows) * VIDEO_COLUMNS * 2, 0);
    for (size_t i = 0; i < video.size(); i += 2) {
        video[i] = ' ';
        video[i + 1] = 0x07;
    }
    const PlatformBackend* backend = terminal_backend_start(video.data(), rows);
    if (backend == nullptr) return 255;
    platform_use(backend);

    put(0, 0, "term_probe: glyphs, attributes, keys; QQQ ends", 0x1F);
    // Rows 2..17: the glyph of every byte at columns 4..19 (byte = 16 * row
    // + column), and every attribute byte on an 'X' at columns 24..39.
    for (int r = 0; r < 16; ++r) {
        for (int c = 0; c < 16; ++c) {
            std::string glyph(1, static_cast<char>(r * 16 + c));
            put(2 + r, 4 + c, glyph, 0x07);
            put(2 + r, 24 + c, "X", static_cast<uint8_t>(r * 16 + c));
        }
    }
    platform_set_cursor(rows - 1, 0);
    if (note != nullptr) {
        std::string text = std::string(note) + "\n";
        platform_write_stdout(text.data(), text.size());
    }
    if (raw != nullptr) {
        std::fputs(raw, stdout);
        std::fflush(stdout);
    }
    if (tone) {
        platform_tone_on(1190000 / 800);
        platform_sleep_ms(50);
        platform_tone_off();
    }

    if (pending != nullptr) {
        FILE* held = std::fopen(pending, "w");
        if (held != nullptr) std::fputs("pending line\n", held);  // flushed only at exit
    }
    FILE* log = log_path ? std::fopen(log_path, "a") : nullptr;
    if (log != nullptr) {
        std::fprintf(log, "ready %d\n", static_cast<int>(getpid()));
        std::fflush(log);
    }
    int q_run = 0;
    for (;;) {
        int b = platform_read_byte();
        char line[32];
        if (b == 0) std::snprintf(line, sizeof line, "0 %d", platform_read_byte());
        else std::snprintf(line, sizeof line, "%d", b);
        put(20, 0, "key:                ", 0x0E);
        put(20, 5, line, 0x0E);
        platform_set_cursor(20, 5 + static_cast<int>(std::strlen(line)));
        if (log != nullptr) {
            std::fprintf(log, "%s\n", line);
            std::fflush(log);
        }
        q_run = b == 'Q' ? q_run + 1 : 0;
        if (q_run == 3) platform_exit(0);
    }
}
