// The host's key_names and code_names tables.
#pragma once

#include <string>

// The display name of key code 0..255: a readable name for a special key
// ("F1", "PgDn", "Esc", "Enter" ...), a single blank for a character that
// shows as itself.
std::string key_name_text(int code);
// Entry 0..39 of code_names (at most 8 characters).
std::string code_name_text(int index);
