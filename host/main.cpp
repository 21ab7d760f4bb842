// quamo: the substitute host.  It reads an edit field from a text file, lays
// out the host block and everything it addresses in memory that the module
// shares, shows the host's screen, starts the module with the block's
// address and waits for it; then it reports how the module ended.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "browser/browser.h"
#include "host/catalogue_check.h"
#include "host/setup/calibration.h"
#include "host/child.h"
#include "host/setup/colours.h"
#include "host/setup/field_file.h"
#include "host/host_files.h"
#include "host/setup/host_layout.h"
#include "host/setup/host_screen.h"
#include "host/install_paths.h"
#include "host/local/key_script.h"
#include "host/options.h"
#include "host/output_files.h"
#include "host/printable_text.h"
#include "host/renumber.h"
#include "host/local/screen_dump.h"
#include "host/local/terminal_check.h"
#include "host/kiosk/server.h"
#include "runtime/platform/cp437.h"
#include "runtime/platform/shared/host_memory.h"
#include "runtime/platform/shared/host_report.h"
#include "runtime/platform/platform.h"
#include "zt_version.h"

#if __has_include("host/local/terminal_guard.h")
#include "host/local/terminal_guard.h"
#define QUAMO_HAS_TERMINAL_GUARD 1
#else
#define QUAMO_HAS_TERMINAL_GUARD 0
#endif

namespace {

constexpr int EXIT_CRASHED = 2;
constexpr int EXIT_KEYS_RAN_OUT = 3;
constexpr int EXIT_OWN_ERROR = 4;
constexpr int HEADLESS_WINDOW_ROWS = 23;
constexpr uint32_t KEY_RECORD_CAPACITY = 1u << 22;  // keys a recording holds (32 MiB of host memory)
// A key script far larger than any typed session (or an endless device) is
// refused instead of read until memory runs out.
constexpr size_t MAX_KEY_SCRIPT = size_t(64) << 20;

int own_error(const std::string& message) {
    std::fprintf(stderr, "quamo: %s\n", printable_message(message).c_str());
    return EXIT_OWN_ERROR;
}

// A note of quamo's on standard error that is no error.
void note_on_error(const std::string& message) {
    std::fprintf(stderr, "quamo: %s\n", printable_message(message).c_str());
}

// The same for a message about the terminal itself: when standard error is
// that terminal, the lines are broken at blanks to its width, so that the
// terminal's own wrapping cannot cut a word in two.
int own_error_in_terminal(const std::string& message, int columns) {
    std::string text = "quamo: " + printable_message(message);
    if (isatty(2)) text = broken_at_blanks(text, columns);
    std::fprintf(stderr, "%s\n", text.c_str());
    return EXIT_OWN_ERROR;
}

// Writes a text of quamo's own to standard output: 0, or the status of an
// error of its own when it cannot be written (a full disk, a closed pipe).
int print_text(const char* text) {
    if (std::fputs(text, stdout) < 0 || std::fflush(stdout) != 0)
        return own_error(std::string("cannot write to standard output: ") + std::strerror(errno));
    return 0;
}


// The file's base name in code page 437, for the header line.
std::string header_name_of(const std::string& path) {
    size_t slash = path.rfind('/');
    std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    std::string out;
    size_t at = 0;
    while (at < base.size()) {
        int32_t code = decode_utf8(base, &at);
        if (code < 0) {
            ++at;
            out += '?';
            continue;
        }
        int b = unicode_to_cp437(static_cast<char32_t>(code));
        out += (b < 32 || b == 127) ? '?' : static_cast<char>(b);
    }
    return out;
}

// A text of the module's, in code page 437, as UTF-8 glyphs.
std::string cp437_text(const std::string& bytes) {
    std::string text;
    for (char c : bytes) append_utf8(text, cp437_to_unicode(static_cast<uint8_t>(c)));
    return text;
}

// The keys a recording holds, as the script events that replay them.
std::vector<ScriptEvent> recorded_keys(const HostReport& report) {
    const auto* keys = static_cast<const HostKeyRecord*>(
        host_memory_pointer(report.keys_address, uint64_t(report.keys_capacity) * sizeof(HostKeyRecord)));
    if (keys == nullptr) return {};
    uint32_t count = report.keys_count < report.keys_capacity ? report.keys_count : report.keys_capacity;
    return recorded_key_events(keys, count);
}

int64_t local_seconds_now() {
    time_t now = std::time(nullptr);
    struct tm local;
    localtime_r(&now, &local);
    return static_cast<int64_t>(now) + local.tm_gmtoff;
}

std::string describe_signal(int signal_number) {
    const char* name = strsignal(signal_number);
    return "signal " + std::to_string(signal_number) + (name ? std::string(", ") + name : std::string());
}

bool is_crash_signal(int s) {
    return s == SIGSEGV || s == SIGBUS || s == SIGILL || s == SIGFPE || s == SIGABRT || s == SIGTRAP ||
           s == SIGSYS;
}

}  // namespace

int main(int argc, char** argv) {
    // Beyond a file-size limit (the shared memory counts as a file, so do the
    // screen dumps) a write fails with an error that is reported, instead of
    // ending quamo without a word.
    signal(SIGXFSZ, SIG_IGN);
    QuamoOptions o;
    std::string error;
    int parsed = parse_options(argc, argv, o, error);
    if (parsed == OPTIONS_HELP) return print_text(quamo_usage());
    if (parsed == OPTIONS_VERSION) return print_text("quamo " ZT_VERSION "\n");
    if (parsed == OPTIONS_ERROR) return own_error(error);
    if (!o.serve.empty() && !check_serve_options(o, error)) return own_error(error);
    if (o.check) return check_catalogue(o);
    if (o.renumber) return renumber_field_file(o);
    // The busy loop is timed beside the field scan and the other checks.
    start_loop_calibration();

    // The outputs are written at the end: one that cannot be written, or
    // that is any input of the run, is refused now, before the run.
    struct stat field_status {};
    bool field_known = stat(o.field_path.c_str(), &field_status) == 0;
    if (!o.record_keys_path.empty() && (o.headless || !o.serve.empty()))
        return own_error("--record-keys records a run in the terminal (a headless run's keys are its script)");
    std::string module = module_program_path(o.module_path);
    RunFiles files;
    if (!run_files_check(files, o, module, error)) return own_error(error);

    // The edit field.  Its lines go into the shared memory's descriptor, at
    // the field's place, as the file is scanned, at the width of --columns
    // or the usual 100 columns; lay_out_host writes them only when a line is
    // longer.
    FieldFile field;
    int guessed_columns = o.columns > 0 ? o.columns : 100;
    if (!scan_write_field_file(o.field_path, field, host_memory_open(), host_layout_field_offset(),
                               guessed_columns + 1, HOST_MEMORY_MAX_SIZE, error, o.encoding))
        return own_error(error);
    int file_lines = static_cast<int>(field.lines);
    int columns = o.columns;
    if (columns == 0) {
        columns = field.longest - 1 > 100 ? field.longest - 1 : 100;
        if (columns > 998) {
            check_field_columns(field, 998, error);
            return own_error(error + " (a line holds at most 998)");
        }
    } else if (!check_field_columns(field, columns, error)) {
        return own_error(error);
    }

    HostSettings s;
    s.field_columns = columns;
    s.line_count = file_lines > o.lines ? file_lines : o.lines;
    s.window_rows = o.window_rows;
    int last_line = s.line_count > 0 ? s.line_count : 1;
    if (o.current_line > last_line)
        return own_error("--line " + std::to_string(o.current_line) + ": " + o.field_path + " has " +
                         std::to_string(s.line_count) + " lines");
    s.current_line = o.current_line;
    for (const std::string& p : o.parameters) s.system_parameters += p + "\n";
    s.header_name = header_name_of(o.field_path);
    default_colour_table(s.colours);
    if (!o.colours_path.empty() && !load_colour_file(o.colours_path, s.colours, error)) return own_error(error);

    // The field file is only read: no tutor file may be the field file.
    if (!o.tutor_play.empty() || !o.tutor_record.empty()) {
        bool record = o.tutor_play.empty();
        const std::string& path = record ? o.tutor_record : o.tutor_play;
        s.tutor_mode = record ? 1 : 2;
        s.tutor_file_name = path;
        if (!record) {
            s.tutor_delay = 5;
            s.tutor_key_display = 1;
        }
        // A recording is made in place (the module opens it for update, so
        // it must exist): created when missing, never emptied.
        struct stat tutor_status;
        int fd = record ? open_regular_output(path, true, tutor_status, error)
                        : open_regular_input(path, tutor_status, error);
        if (fd < 0) return own_error(error);
        close(fd);
        if (field_known && same_file(tutor_status, field_status))
            return own_error(path + ": is the field file " + o.field_path + ", which is only read");
    }
    if (o.tutor_delay >= 0) s.tutor_delay = o.tutor_delay;
    if (o.tutor_display >= 0) s.tutor_key_display = o.tutor_display;

    std::vector<ScriptEvent> events;
    if (o.headless) {
        std::string script = o.keys, source = "--keys";
        if (!o.keys_path.empty()) {
            if (!read_regular_file(o.keys_path, MAX_KEY_SCRIPT, "for a key script", script, error))
                return own_error(error);
            source = o.keys_path;
        }
        if (!parse_key_script(script, source, events, error)) return own_error(error);
        if (s.window_rows == 0) s.window_rows = HEADLESS_WINDOW_ROWS;
    } else if (!o.serve.empty()) {
        if (s.window_rows == 0) s.window_rows = HEADLESS_WINDOW_ROWS;
    } else {
        if (!isatty(0) || !isatty(1))
            return own_error("standard input and output must be a terminal (or give --keys for a headless run)");
        if (!check_terminal_type(std::getenv("TERM"), error)) return own_error(error);
        int rows = 0, columns = 0;
        if (s.window_rows == 0) {
            // The edit window fills the terminal: its rows less the header
            // line and the bottom message row.
            if (!terminal_size(1, &rows, &columns)) {
                s.window_rows = HEADLESS_WINDOW_ROWS;
            } else {
                s.window_rows = window_rows_for_terminal(rows, columns, VIDEO_MAX_ROWS - 2, error);
                if (s.window_rows == 0) return own_error_in_terminal(error, columns);
            }
        }
    }

    if (access(module.c_str(), X_OK) != 0)
        return own_error("cannot run the module " + module + ": " + std::strerror(errno));

    s.loop_calibration = loop_calibration_result();
    s.speed_factor = HOST_SPEED_FACTOR;

    // The shared memory and the host in it.
    const bool recording = !o.record_keys_path.empty();
    uint64_t event_bytes = uint64_t(events.size()) * sizeof(HostKeyEvent) + 16 + sizeof(HostReport) + 16;
    if (recording) event_bytes += uint64_t(KEY_RECORD_CAPACITY) * sizeof(HostKeyRecord) + 16;
    uint64_t size = host_layout_size(s, event_bytes);
    if (size > HOST_MEMORY_MAX_SIZE) return own_error(o.field_path + ": the edit field is too large for the host memory");
    HostMemoryHeader* memory = host_memory_create(size);
    if (memory == nullptr) return own_error(std::string("cannot create the host memory: ") + std::strerror(errno));
    HostLayout layout;
    if (!lay_out_host(s, field, layout, error)) return own_error(error);
    const size_t drinks_in_field = field.number_lines;
    const std::vector<std::string> encoding_notes = field_encoding_notes(field, o.encoding);
    field = FieldFile{};  // the lines are in the edit field now
    HostReport* report = host_report_create();
    if (report == nullptr) return own_error("the host memory is too small for the module's report");
    if (recording && !host_report_start_recording(report, KEY_RECORD_CAPACITY))
        return own_error("the host memory is too small for the recording of the keys");

    memory->block_address = layout.block_address;
    memory->run_mode = o.headless ? HOST_RUN_HEADLESS : HOST_RUN_TERMINAL;
    memory->video_address = host_memory_address(layout.video);
    memory->screen_rows = layout.screen_rows;
    memory->cursor_start = 6;
    memory->cursor_end = 7;
    memory->clock_simulated = o.clock_given ? 1 : 0;
    memory->clock_start_seconds = o.clock_seconds;
    if (!events.empty()) {
        auto* shared = static_cast<HostKeyEvent*>(host_memory_alloc(events.size() * sizeof(HostKeyEvent)));
        if (shared == nullptr) return own_error("the host memory is too small for the key script");
        for (size_t i = 0; i < events.size(); ++i) {
            shared[i].byte = events[i].byte;
            shared[i].idle_ms = events[i].idle_ms;
        }
        memory->key_events_address = host_memory_address(shared);
        memory->key_event_count = static_cast<int32_t>(events.size());
    }
    int cursor_row = 0, cursor_column = 0;
    draw_host_screen(s, layout, o.clock_given ? o.clock_seconds : local_seconds_now(), &cursor_row, &cursor_column);
    memory->cursor_row = cursor_row;
    memory->cursor_column = cursor_column;
    if (!o.serve.empty()) {
        for (const std::string& note : encoding_notes) note_on_error(note);
        return serve_kiosk(o, module);
    }

#if QUAMO_HAS_TERMINAL_GUARD
    if (!o.headless) terminal_guard_save();
#endif
    std::fflush(stdout);
    report->keys_start_ms = host_report_clock_ms();
    ChildResult child = run_module_program(module, layout.block_address, host_memory_fd);

    int status;
    if (child.end == CHILD_NOT_STARTED) {
        status = own_error(child.error);
    } else if (child.end == CHILD_SIGNALLED) {
#if QUAMO_HAS_TERMINAL_GUARD
        if (!o.headless) terminal_guard_restore();
#endif
        std::fprintf(stderr, "quamo: the module %s (%s)\n", is_crash_signal(child.signal) ? "crashed" : "was killed",
                     describe_signal(child.signal).c_str());
        status = EXIT_CRASHED;
    } else if (memory->keys_ran_out) {
        std::fputs("quamo: the key script ran out; the module was ended at its next wait\n", stderr);
        status = EXIT_KEYS_RAN_OUT;
    } else if (report->broken) {
        std::fputs("quamo: the module was interrupted (Ctrl-C)\n", stderr);
        status = BREAK_EXIT_STATUS;
    } else if (child.status > 128 && child.status < 128 + 65 && child.status != 255) {
        // The module ends on SIGINT, SIGTERM and SIGHUP itself, after it has
        // restored the terminal and flushed its files, with 128 + the signal.
        std::fprintf(stderr, "quamo: the module was killed (%s)\n", describe_signal(child.status - 128).c_str());
        status = EXIT_CRASHED;
    } else {
        status = child.status;
        // The module's last error message was on the screen, which is gone
        // now: it is shown again here, naming the field file and the line.
        if (status == 255 && report->error_message[0] != 0) {
            std::string place = o.field_path + ":";
            if (report->error_line > 0) place += std::to_string(report->error_line) + ":";
            std::fprintf(stderr, "%s %s\n", printable_message(place).c_str(),
                         printable_message(cp437_text(std::string(
                             report->error_message, strnlen(report->error_message, HOST_REPORT_MESSAGE_SIZE))))
                             .c_str());
        }
    }

    // The browser reads the first MAX_DRINKS drinks and passes over the
    // rest without a word: say so.
    if (child.end != CHILD_NOT_STARTED && drinks_in_field > static_cast<size_t>(MAX_DRINKS))
        std::fprintf(stderr, "quamo: %s holds %zu drinks; the browser reads the first %d\n",
                     printable_message(o.field_path).c_str(), drinks_in_field, MAX_DRINKS);

    // How the field file's bytes were read, when that needs saying, and
    // what became of an export the settings asked for.
    if (child.end != CHILD_NOT_STARTED) {
        for (const std::string& note : encoding_notes) note_on_error(note);
        std::string exported = export_note(report->export_result);
        if (!exported.empty()) note_on_error(exported);
    }

    // The keys of a recording run, however it ended.
    if (recording) {
        if (!run_files_write(files, o.record_keys_path, key_script_text(recorded_keys(*report)), error))
            status = own_error(error);
        else if (report->keys_lost > 0)
            status = own_error(o.record_keys_path + ": " + std::to_string(report->keys_lost) +
                               " keys after the first " + std::to_string(report->keys_count) + " were not recorded");
    }

    // The last screen, however the run ended.  A dump that cannot be
    // written is an error of quamo's own.
    if (!o.screen_path.empty() &&
        !run_files_write(files, o.screen_path, screen_text_dump(layout.video, layout.screen_rows), error))
        status = own_error(error);
    if (!o.attributes_path.empty() &&
        !run_files_write(files, o.attributes_path, screen_attribute_dump(layout.video, layout.screen_rows), error))
        status = own_error(error);
    if (!o.video_path.empty() &&
        !run_files_write(files, o.video_path, screen_video_dump(layout.video, layout.screen_rows), error))
        status = own_error(error);

    // The command text the module left for the host, as UTF-8 glyphs (no
    // byte of it reaches the terminal as a control).
    if (layout.return_command[0] != 0)
        std::printf("return command: %s\n",
                    cp437_text(std::string(layout.return_command, strnlen(layout.return_command, RETURN_COMMAND_SIZE)))
                        .c_str());
    return status;
}
