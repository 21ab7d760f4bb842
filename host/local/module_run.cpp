// quamo's terminal and headless run (see module_run.h).
#include "host/local/module_run.h"

#include <signal.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "browser/browser.h"
#include "host/child.h"
#include "host/local/screen_dump.h"
#include "host/messages.h"
#include "host/printable_text.h"
#include "runtime/platform/cp437.h"
#include "runtime/runtime.h"

#if __has_include("host/local/terminal_guard.h")
#include "host/local/terminal_guard.h"
#define QUAMO_HAS_TERMINAL_GUARD 1
#else
#define QUAMO_HAS_TERMINAL_GUARD 0
#endif

namespace {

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

std::string describe_signal(int signal_number) {
    const char* name = strsignal(signal_number);
    return "signal " + std::to_string(signal_number) + (name ? std::string(", ") + name : std::string());
}

bool is_crash_signal(int s) {
    return s == SIGSEGV || s == SIGBUS || s == SIGILL || s == SIGFPE || s == SIGABRT || s == SIGTRAP ||
           s == SIGSYS;
}

}  // namespace

int run_module_here(const QuamoOptions& o, QuamoRun& run) {
    const HostLayout& layout = run.layout;
    HostMemoryHeader* memory = run.memory;
    HostReport* report = run.report;
    const RunFiles& files = run.files;
    const bool recording = !o.record_keys_path.empty();
    const std::string& module = run.module;
    const size_t drinks_in_field = run.drinks_in_field;
    std::string error;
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
        for (const std::string& note : run.encoding_notes) note_on_error(note);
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
