// The picker's platform on an X server: the X screen is the graphics
// screen, the pointer and keyboard are grabbed on the root window as the
// mouse driver and keyboard, and the coordinate text is shown in a small
// window of its own at the top-left corner that stays on top.
#pragma once

#include "winpick/winpick.h"

// Opens the display named by DISPLAY; 1 when one is open.  Without a
// display the platform reports a text mode (no pixels).
int x11_open();
const PickerPlatform* x11_platform();
// Releases the grabs (the pointer gets its own cursor back) and closes the
// display; safe to call on every ending.
void x11_close();
