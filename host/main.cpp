// quamo: the substitute host.  It reads an edit field from a text file, lays
// out the host block and everything it addresses in memory that the module
// shares, shows the host's screen, starts the module with the block's
// address and waits for it; then it reports how the module ended.
#include <signal.h>

#include <string>

#include "host/catalogue_check.h"
#include "host/kiosk/server.h"
#include "host/local/module_run.h"
#include "host/messages.h"
#include "host/options.h"
#include "host/renumber.h"
#include "host/setup/run_setup.h"
#include "zt_version.h"

int main(int argc, char** argv) {
    // Beyond a file-size limit (the shared memory counts as a file, so do the
    // screen dumps) a write fails with an error that is reported, instead of
    // ending quamo without a word.
    signal(SIGXFSZ, SIG_IGN);

    // Parse; the catalogue's check and renumbering only read or rewrite the
    // field file.
    QuamoOptions o;
    std::string error;
    int parsed = parse_options(argc, argv, o, error);
    if (parsed == OPTIONS_HELP) return print_text(quamo_usage());
    if (parsed == OPTIONS_VERSION) return print_text("quamo " ZT_VERSION "\n");
    if (parsed == OPTIONS_ERROR) return own_error(error);
    if (!o.serve.empty() && !check_serve_options(o, error)) return own_error(error);
    if (o.check) return check_catalogue(o);
    if (o.renumber) return renumber_field_file(o);

    // Set up: the field file in the edit field of the host laid out for
    // the module, every input read and every output checked.
    QuamoRun run;
    if (int status = run_set_up(o, run)) return status;

    // Dispatch: the kiosk serves a module to each visitor; else the module
    // runs here, in the terminal or headless.
    if (!o.serve.empty()) {
        for (const std::string& note : run.encoding_notes) note_on_error(note);
        return serve_kiosk(o, run.module);
    }
    return run_module_here(o, run);
}
