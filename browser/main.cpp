// _ZANTOIN: the drinks browser as a module of the host.  The host (or the
// substitute host quamo) starts it with the decimal address of its host block.
#include <cstdio>
#include <cstring>

#include "browser/browser.h"
#include "runtime/platform/platform.h"
#include "zt_version.h"

int main(int argc, char** argv) {
    // --version is the one word a user may give the program by hand; every
    // other argument is the host's.
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        bool written = std::fputs("_ZANTOIN " ZT_VERSION "\n", stdout) >= 0 && std::fflush(stdout) == 0;
        return written ? 0 : 4;
    }
    platform_module_init();
    int status = run_module(argc, argv);
    platform_exit(status);
}
