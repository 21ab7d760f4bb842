// winpick [file [x height [interval]]]: point with the mouse on the X
// screen; a button press writes the button and the position to the file.
#include "winpick/winpick.h"
#include "winpick/x11_mouse.h"

int main(int argc, char** argv) {
    x11_open();
    const int status = run_picker(argc, argv, x11_platform());
    x11_close();
    return status;
}
