// The module's entry: checks the host block argument, starts the module's
// side of the host interface, reads the specifications and the catalogue,
// derives the run settings and runs the browser until the user leaves.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "browser/browser.h"
#include "runtime/platform/platform.h"

bool client_mode = false;
int32_t wait_time = 120;

namespace {

constexpr int32_t DEFAULT_WAIT_TIME = 120;

// The tutor file is closed at every end of the module: a normal return
// through the program's exit as well as the space-bar stop.  tutor_close
// does nothing when no tutor file is open.
bool close_registered = false;

void close_tutor_at_exit() { tutor_close(); }

void write_stdout_text(const char* text) { platform_write_stdout(text, std::strlen(text)); }

// The value of a specification, or nullptr when there is none of that name.
const char* spec_value(const char* name) {
    int i = find_spec(name);
    if (i < 0) return nullptr;
    return spec_values[i] != nullptr ? spec_values[i] : "";
}

// The argument as it may be shown in a message: printable ASCII only, cut
// to 40 characters.
void printable_copy(const char* text, char* out, int size) {
    int n = 0;
    for (; *text != 0 && n < size - 1 && n < 40; ++text)
        out[n++] = (*text >= 32 && *text < 127) ? *text : '?';
    out[n] = 0;
}

}  // namespace

int run_module(int argc, char** argv) {
    if (argc < 2) {
        write_stdout_text("Use this program as a QUAMO 98 module only!\n");
        return 0;
    }
    if (!host_block_reachable(argv[1])) {
        char shown[48];
        printable_copy(argv[1], shown, sizeof shown);
        std::fprintf(stderr,
                     "_ZANTOIN: %s is not the address of a host block; "
                     "this program is started by the host\n",
                     shown);
        return -1;
    }
    module_start(argv[1]);
    // The tutor file is opened only for playback or recording: opening
    // switches the space-bar stop off, and otherwise the host's setting
    // stands.
    if (tutor_mode == 1 || tutor_mode == 2) tutor_open();
    if (!close_registered) {
        std::atexit(close_tutor_at_exit);
        close_registered = true;
    }

    int count = load_specs(top_line + cursor_row - 1);
    if (count < 0) return -1;
    specs_to_upper(count);
    compute_label_lengths();
    if (load_catalogue() < 0) return -1;

    // A specification EXPORT (any value) writes the catalogue to DRINKS.OUT
    // before anything else is shown.
    if (find_spec("EXPORT") >= 0) export_drinks();

    client_mode = false;
    const char* user = spec_value("USER");
    if (user != nullptr && std::strcmp(user, "CLIENT") == 0) client_mode = true;

    wait_time = DEFAULT_WAIT_TIME;
    const char* limit = spec_value("WAITTIME");
    if (limit != nullptr) {
        int32_t seconds = decimal_value(limit);
        if (seconds > 0) wait_time = seconds;
    }

    // HTML (any value): a check-only run, the catalogue has been validated.
    if (find_spec("HTML") < 0) {
        while (run_browser() != KEY_EXIT) {
        }
    }
    return 1;
}

void module_entry_reset() {
    client_mode = false;
    wait_time = DEFAULT_WAIT_TIME;
}
