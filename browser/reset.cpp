// Fresh browser state for a new run (tests run many in one process).
#include "browser/browser.h"

void browser_reset() {
    catalogue_reset();
    selection_reset();
    search_reset();
    command_loop_reset();
    module_entry_reset();
    help_reset();
}
