// winpick [file [x height [interval]]]: point with the mouse on the X
// screen; a button press writes the button and the position to the file.
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "winpick/winpick.h"
#include "winpick/x11_mouse.h"
#include "zt_version.h"

namespace {

const char USAGE[] =
    "Usage: winpick [FILE [X HEIGHT [INTERVAL]]]\n"
    "Shows a cross-hair mouse pointer on the X display (DISPLAY) and keeps its\n"
    "position on display at the top left, the height counted from the bottom of\n"
    "the screen. The first left or right button press (both together give 3)\n"
    "writes \"BUTTON X  HEIGHT\", without a line end, to FILE and ends.\n"
    "\n"
    "  FILE        the output file (default windows.txt)\n"
    "  X HEIGHT    start position of the pointer (default 10 10; both or neither)\n"
    "  INTERVAL    loop passes between refreshes of the position (default 10)\n"
    "  --help      show this text\n"
    "  --version   show the version\n"
    "\n"
    "Keys: w the target pointer, q the cross-hair, Enter or Ctrl-O end without\n"
    "a file. The exit status is always 0: tell the outcomes apart by the file.\n";

// Writes a text to standard output; 4 with a message when it cannot be
// written (a full disk, a closed pipe), else 0.
int print_text(const char* text) {
    if (std::fputs(text, stdout) < 0 || std::fflush(stdout) != 0) {
        std::fprintf(stderr, "winpick: cannot write to standard output: %s\n", std::strerror(errno));
        return 4;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // Only these two words as the first argument are options; every other
    // first argument is the output file's name.
    if (argc >= 2 && std::strcmp(argv[1], "--help") == 0) return print_text(USAGE);
    if (argc >= 2 && std::strcmp(argv[1], "--version") == 0) return print_text("winpick " ZT_VERSION "\n");
    x11_open();
    const int status = run_picker(argc, argv, x11_platform());
    x11_close();
    return status;
}
