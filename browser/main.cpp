// _ZANTOIN: the drinks browser as a module of the host.  The host (or the
// substitute host quamo) starts it with the decimal address of its host block.
#include "browser/browser.h"
#include "runtime/platform/platform.h"

int main(int argc, char** argv) {
    platform_module_init();
    int status = run_module(argc, argv);
    platform_exit(status);
}
