// Key scripts of headless runs: a character stands for itself (UTF-8 is
// converted to code page 437), <Name> is a named key giving exactly the
// bytes the PC keyboard gives, <lt> is '<', <N> (0..255) a raw console
// byte, <idle:S> S seconds without a key.  Line ends are ignored.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "runtime/platform/shared/host_report.h"

struct ScriptEvent {
    int byte;         // 0..255, or -1 for an idle time
    int64_t idle_ms;  // byte -1: milliseconds
};

// Parses the script.  Returns 1, or 0 with `error` naming `source` and the
// place (line and column) of the fault.
int parse_key_script(const std::string& script, const std::string& source,
                     std::vector<ScriptEvent>& events, std::string& error);

// The script of a run's events, as parse_key_script reads it back: named
// keys by their names, '<' as <lt>, printable ASCII as itself, any other
// byte as <N>, idle times as <idle:S>; a line end after each Enter and each
// idle time, and before a line would pass 72 characters.
std::string key_script_text(const std::vector<ScriptEvent>& events);

// The events that replay a run's recorded keys.  A pause of a second or
// more before a key is an idle time; shorter pauses are carried forward
// and join an idle time once they add up to a second, and the rest goes
// before the last key.  So a replay's clock stays within a second of the
// run's and stands where the run's stood at its last key.  An extended
// key's two bytes are never parted.
std::vector<ScriptEvent> recorded_key_events(const HostKeyRecord* keys, uint32_t count);
