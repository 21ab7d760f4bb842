// Fuzz target: key scripts of headless runs.  Any script either parses into
// console bytes 0 to 255 and positive idle times, or fails with a message
// that names the source and a place in it; a valid script keeps one event
// per plain ASCII character, and the script written from its events reads
// back as the same events.
#include <cstdint>
#include <string>
#include <vector>

#include "host/local/key_script.h"
#include "tests/fuzz/fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string script(reinterpret_cast<const char*>(data), size);
    std::vector<ScriptEvent> events;
    std::string error;
    int ok = parse_key_script(script, "fuzz", events, error);
    if (!ok) {
        FUZZ_CHECK(error.rfind("fuzz:", 0) == 0);
        return 0;
    }
    FUZZ_CHECK(ok == 1);
    for (const ScriptEvent& e : events) {
        if (e.byte == -1) FUZZ_CHECK(e.idle_ms > 0);
        else FUZZ_CHECK(e.byte >= 0 && e.byte <= 255 && e.idle_ms == 0);
    }
    // Written as a script (as a recording is) and read again: the same events.
    std::vector<ScriptEvent> again;
    FUZZ_CHECK(parse_key_script(key_script_text(events), "written", again, error) == 1);
    FUZZ_CHECK(again.size() == events.size());
    for (size_t i = 0; i < events.size() && i < again.size(); ++i)
        FUZZ_CHECK(again[i].byte == events[i].byte && again[i].idle_ms == events[i].idle_ms);
    // A script of plain ASCII characters without '<' and line ends is its
    // bytes, one event each.
    if (script.find_first_of("<\r\n") == std::string::npos) {
        bool ascii = true;
        for (unsigned char c : script) ascii = ascii && c < 0x80;
        if (ascii) {
            FUZZ_CHECK(events.size() == script.size());
            for (size_t i = 0; i < script.size(); ++i)
                FUZZ_CHECK(events[i].byte == static_cast<unsigned char>(script[i]));
        }
    }
    return 0;
}
