// One run of quamo set up from its options (see run_setup.h).
#include "host/setup/run_setup.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "host/host_files.h"
#include "host/install_paths.h"
#include "host/local/terminal_check.h"
#include "host/messages.h"
#include "host/setup/calibration.h"
#include "host/setup/colours.h"
#include "host/setup/encoding.h"
#include "host/setup/field_file.h"
#include "host/setup/host_screen.h"
#include "runtime/platform/cp437.h"
#include "runtime/platform/platform.h"

namespace {

constexpr int HEADLESS_WINDOW_ROWS = 23;
constexpr uint32_t KEY_RECORD_CAPACITY = 1u << 22;  // keys a recording holds (32 MiB of host memory)
// A key script far larger than any typed session (or an endless device) is
// refused instead of read until memory runs out.
constexpr size_t MAX_KEY_SCRIPT = size_t(64) << 20;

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

// The edit field.  Its lines go into the shared memory's descriptor, at
// the field's place, as the file is scanned, at the width of --columns or
// the usual 100 columns; lay_out_host writes them only when a line is
// longer.  The field's width and lines go into the settings.
int read_field(const QuamoOptions& o, FieldFile& field, HostSettings& s) {
    std::string error;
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
    s.field_columns = columns;
    s.line_count = file_lines > o.lines ? file_lines : o.lines;
    int last_line = s.line_count > 0 ? s.line_count : 1;
    if (o.current_line > last_line)
        return own_error("--line " + std::to_string(o.current_line) + ": " + o.field_path + " has " +
                         std::to_string(s.line_count) + " lines");
    s.current_line = o.current_line;
    s.header_name = header_name_of(o.field_path);
    return 0;
}

// The tutor file: the field file is only read, so no tutor file may be
// the field file.  A recording is made in place (the module opens it for
// update, so it must exist): created when missing, never emptied.
int read_tutor(const QuamoOptions& o, HostSettings& s) {
    if (!o.tutor_play.empty() || !o.tutor_record.empty()) {
        bool record = o.tutor_play.empty();
        const std::string& path = record ? o.tutor_record : o.tutor_play;
        s.tutor_mode = record ? 1 : 2;
        s.tutor_file_name = path;
        if (!record) {
            s.tutor_delay = 5;
            s.tutor_key_display = 1;
        }
        std::string error;
        struct stat tutor_status, field_status;
        int fd = record ? open_regular_output(path, true, tutor_status, error)
                        : open_regular_input(path, tutor_status, error);
        if (fd < 0) return own_error(error);
        close(fd);
        if (stat(o.field_path.c_str(), &field_status) == 0 && same_file(tutor_status, field_status))
            return own_error(path + ": is the field file " + o.field_path + ", which is only read");
    }
    if (o.tutor_delay >= 0) s.tutor_delay = o.tutor_delay;
    if (o.tutor_display >= 0) s.tutor_key_display = o.tutor_display;
    return 0;
}

// What differs between the runs: a headless run's key script; the edit
// window's rows (a terminal run fills its terminal, the others have the
// usual 23 unless told).
int read_run_kind(const QuamoOptions& o, QuamoRun& run) {
    HostSettings& s = run.settings;
    std::string error;
    if (o.headless) {
        std::string script = o.keys, source = "--keys";
        if (!o.keys_path.empty()) {
            if (!read_regular_file(o.keys_path, MAX_KEY_SCRIPT, "for a key script", script, error))
                return own_error(error);
            source = o.keys_path;
        }
        if (!parse_key_script(script, source, run.events, error)) return own_error(error);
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
    return 0;
}

// The shared memory, the host laid out in it with the field's lines, the
// module's report, the key events, and the host's screen before the start.
int lay_out(const QuamoOptions& o, FieldFile& field, QuamoRun& run) {
    const HostSettings& s = run.settings;
    std::string error;
    const bool recording = !o.record_keys_path.empty();
    uint64_t event_bytes = uint64_t(run.events.size()) * sizeof(HostKeyEvent) + 16 + sizeof(HostReport) + 16;
    if (recording) event_bytes += uint64_t(KEY_RECORD_CAPACITY) * sizeof(HostKeyRecord) + 16;
    uint64_t size = host_layout_size(s, event_bytes);
    if (size > HOST_MEMORY_MAX_SIZE) return own_error(o.field_path + ": the edit field is too large for the host memory");
    HostMemoryHeader* memory = host_memory_create(size);
    if (memory == nullptr) return own_error(std::string("cannot create the host memory: ") + std::strerror(errno));
    HostLayout& layout = run.layout;
    if (!lay_out_host(s, field, layout, error)) return own_error(error);
    run.memory = memory;
    run.drinks_in_field = field.number_lines;
    run.encoding_notes = field_encoding_notes(field, o.encoding);
    field = FieldFile{};  // the lines are in the edit field now
    run.report = host_report_create();
    if (run.report == nullptr) return own_error("the host memory is too small for the module's report");
    if (recording && !host_report_start_recording(run.report, KEY_RECORD_CAPACITY))
        return own_error("the host memory is too small for the recording of the keys");

    memory->block_address = layout.block_address;
    memory->run_mode = o.headless ? HOST_RUN_HEADLESS : HOST_RUN_TERMINAL;
    memory->video_address = host_memory_address(layout.video);
    memory->screen_rows = layout.screen_rows;
    memory->cursor_start = 6;
    memory->cursor_end = 7;
    memory->clock_simulated = o.clock_given ? 1 : 0;
    memory->clock_start_seconds = o.clock_seconds;
    if (!run.events.empty()) {
        auto* shared = static_cast<HostKeyEvent*>(host_memory_alloc(run.events.size() * sizeof(HostKeyEvent)));
        if (shared == nullptr) return own_error("the host memory is too small for the key script");
        for (size_t i = 0; i < run.events.size(); ++i) {
            shared[i].byte = run.events[i].byte;
            shared[i].idle_ms = run.events[i].idle_ms;
        }
        memory->key_events_address = host_memory_address(shared);
        memory->key_event_count = static_cast<int32_t>(run.events.size());
    }
    int64_t now = o.clock_seconds;
    if (!o.clock_given) {
        int milliseconds;
        platform_local_clock(&now, &milliseconds);
    }
    int cursor_row = 0, cursor_column = 0;
    draw_host_screen(s, layout, now, &cursor_row, &cursor_column);
    memory->cursor_row = cursor_row;
    memory->cursor_column = cursor_column;
    return 0;
}

}  // namespace

int run_set_up(const QuamoOptions& o, QuamoRun& run) {
    // The busy loop is timed beside the field scan and the other checks.
    start_loop_calibration();

    // The outputs are written at the end: one that cannot be written, or
    // that is any input of the run, is refused now, before the run.
    std::string error;
    if (!o.record_keys_path.empty() && (o.headless || !o.serve.empty()))
        return own_error("--record-keys records a run in the terminal (a headless run's keys are its script)");
    run.module = module_program_path(o.module_path);
    if (!run_files_check(run.files, o, run.module, error)) return own_error(error);

    FieldFile field;
    HostSettings& s = run.settings;
    s.window_rows = o.window_rows;
    if (int status = read_field(o, field, s)) return status;
    for (const std::string& p : o.parameters) s.system_parameters += p + "\n";
    default_colour_table(s.colours);
    if (!o.colours_path.empty() && !load_colour_file(o.colours_path, s.colours, error)) return own_error(error);
    if (int status = read_tutor(o, s)) return status;
    if (int status = read_run_kind(o, run)) return status;
    if (access(run.module.c_str(), X_OK) != 0)
        return own_error("cannot run the module " + run.module + ": " + std::strerror(errno));

    s.loop_calibration = loop_calibration_result();
    s.speed_factor = HOST_SPEED_FACTOR;
    return lay_out(o, field, run);
}
