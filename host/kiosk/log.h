// The web kiosk's log: a line on standard error for each thing a visit or
// the server met.
#pragma once

#include <string>

// Writes "quamo: TEXT".  Whatever a client sent in it (an Origin, say) is
// shown as data, never as terminal controls.
void kiosk_log(const std::string& text);
