// The host's guard of its terminal: the settings are saved before the module
// starts, and put back when the module crashed or was killed and could not
// give the terminal back itself.
#pragma once

// Saves the terminal settings of standard input (when it is a terminal) and
// looks up the terminfo strings that undo a full-screen program.
void terminal_guard_save();
// Puts the saved settings back, leaves the alternate screen, keypad mode
// and bracketed paste, resets the colours and shows the cursor.  Nothing without a save.
void terminal_guard_restore();
