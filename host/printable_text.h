// Text from files, scripts and the network as it may be shown on standard
// error without acting on the terminal.
#pragma once

#include <string>

// The message with control characters (C0, DEL, the C1 controls) and bytes
// that are not UTF-8 shown as \xNN.
std::string printable_message(const std::string& message);
