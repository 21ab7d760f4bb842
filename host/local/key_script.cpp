// Key scripts (see key_script.h).
#include "host/local/key_script.h"

#include <cctype>
#include <cstdio>

#include "runtime/platform/cp437.h"
#include "runtime/platform/pc_keys.h"

namespace {

// The text in lower case, for the script's words that any case may spell.
std::string lowered(std::string s) {
    // tolower is defined only for unsigned char values and EOF, so a char above 127 must not reach
    // it as a negative number.
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// A decimal number of digits only, at most `max`; -1 when it is not one.
long plain_number(const std::string& s, long max) {
    // Nine digits fit even a 32-bit long, so the sum below cannot overflow. Leading zeros count
    // towards the nine.
    if (s.empty() || s.size() > 9) return -1;
    long v = 0;
    for (char c : s) {
        if (!std::isdigit(static_cast<unsigned char>(c))) return -1;
        v = v * 10 + (c - '0');
    }
    return v <= max ? v : -1;
}

// "S" or "S.fff" seconds as milliseconds; -1 when malformed.
int64_t idle_milliseconds(const std::string& s) {
    // Without a dot, find gives npos and substr takes the whole text. Digits are needed on both
    // sides of a dot: "1." and ".5" are malformed.
    size_t dot = s.find('.');
    std::string whole = s.substr(0, dot);
    long seconds = plain_number(whole, 100000000);
    if (seconds < 0) return -1;
    int64_t ms = int64_t(seconds) * 1000;
    if (dot != std::string::npos) {
        std::string fraction = s.substr(dot + 1);
        if (fraction.empty() || fraction.size() > 3 || plain_number(fraction, 999) < 0) return -1;
        while (fraction.size() < 3) fraction += '0';
        // The fraction was padded to three digits, so it counts milliseconds: "1.5" becomes "500"
        // and gives 1500, "1.05" becomes "050" and gives 1050.
        ms += plain_number(fraction, 999);
    }
    return ms;
}

}  // namespace

// Reads the script in one pass, with `at` as the byte position and line and column kept only for
// messages. On a fault, `events` still holds what was read before it.
int parse_key_script(const std::string& script, const std::string& source,
                     std::vector<ScriptEvent>& events, std::string& error) {
    events.clear();
    int line = 1, column = 1;
    size_t at = 0;
    // Captures by reference, so the message names the position at the time of the call: the start
    // of the faulty key or character.
    auto fail = [&](const std::string& what) {
        error = source + ":" + std::to_string(line) + ":" + std::to_string(column) + ": " + what;
        return 0;
    };
    while (at < script.size()) {
        unsigned char c = static_cast<unsigned char>(script[at]);
        if (c == '\n') {
            ++line;
            column = 1;
            ++at;
            continue;
        }
        if (c == '\r') {
            ++at;
            continue;
        }
        if (c == '<') {
            // A name ends at the first '>' on its line; the search stops
            // there, so a long one-line script is read once, not once per key.
            size_t close = script.find_first_of(">\n", at + 1);
            if (close == std::string::npos || script[close] != '>')
                return fail("'<' without its '>' (write <lt> for the character '<')");
            std::string inside = script.substr(at + 1, close - at - 1);
            // The order of the cases matters: anything starting with a digit is taken as a byte
            // number and is never looked up as a key name.
            if (lowered(inside) == "lt") {
                events.push_back({'<', 0});
            } else if (!inside.empty() && std::isdigit(static_cast<unsigned char>(inside[0]))) {
                long b = plain_number(inside, 255);
                if (b < 0) return fail("<" + inside + "> is not a console byte from 0 to 255");
                events.push_back({static_cast<int>(b), 0});
            } else if (inside.size() > 5 && lowered(inside.substr(0, 5)) == "idle:") {
                int64_t ms = idle_milliseconds(inside.substr(5));
                if (ms < 0) return fail("<" + inside + "> is not <idle:SECONDS>");
                // <idle:0> is accepted but leaves no event.
                if (ms > 0) events.push_back({-1, ms});
            } else {
                // A named key may give two bytes, the 0 prefix and its code; they become two
                // neighbouring events, which key_script_text joins again.
                uint8_t bytes[2];
                int count = pc_key_bytes(pc_key_by_name(inside), bytes);
                if (count == 0) return fail("unknown key <" + inside + ">");
                for (int i = 0; i < count; ++i) events.push_back({bytes[i], 0});
            }
            // Counts the brackets too: <Esc> moves the column on by 5.
            column += static_cast<int>(close - at + 1);
            at = close + 1;
            continue;
        }
        size_t start = at;
        int byte = c;
        if (c >= 0x80) {
            // Moves `at` past the whole character, which still counts as one column; `start` is
            // kept for stepping over a single byte when decoding fails.
            int32_t code = decode_utf8(script, &at);
            if (code < 0) {
                at = start + 1;  // not UTF-8: the byte as it stands
            } else {
                byte = unicode_to_cp437(static_cast<char32_t>(code));
                if (byte < 0) {
                    std::string glyph;
                    append_utf8(glyph, static_cast<char32_t>(code));
                    return fail("the character '" + glyph + "' has no code page 437 byte");
                }
            }
        } else {
            ++at;
        }
        events.push_back({byte, 0});
        ++column;
    }
    return 1;
}

namespace {

// A single byte as the script writes it: by its key's name (<Esc>, <Tab>,
// <C-A>), as itself, or as <N>.
std::string single_byte_text(int byte) {
    // Key names come first, so a control byte with a name is not written as a number. '<' itself
    // would open a name when read back, hence <lt>; byte 200 without a name becomes <200>.
    std::string name = pc_key_name(byte);
    if (!name.empty()) return "<" + name + ">";
    if (byte == '<') return "<lt>";
    if (byte >= 32 && byte < 127) return std::string(1, static_cast<char>(byte));
    return "<" + std::to_string(byte) + ">";
}

// The inverse of idle_milliseconds: 1050 gives ".050", trimmed to ".05", so <idle:1.05>. The
// trimming stops at a digit other than 0, which exists because the remainder is not 0.
std::string idle_text(int64_t ms) {
    std::string text = "<idle:" + std::to_string(ms / 1000);
    if (ms % 1000 != 0) {
        char fraction[8];
        std::snprintf(fraction, sizeof fraction, ".%03d", static_cast<int>(ms % 1000));
        std::string f = fraction;
        while (f.back() == '0') f.pop_back();
        text += f;
    }
    return text + ">";
}

}  // namespace

// Collects tokens in `line` and moves it to `out` when it is full or an event ends it. A token is
// never split, so a line end cannot fall inside a name.
std::string key_script_text(const std::vector<ScriptEvent>& events) {
    constexpr size_t LINE_WIDTH = 72;
    std::string out, line;
    auto end_line = [&] {
        if (line.empty()) return;
        out += line;
        out += '\n';
        line.clear();
    };
    for (size_t i = 0; i < events.size(); ++i) {
        const ScriptEvent& e = events[i];
        std::string token;
        bool ends_line = false;
        if (e.byte < 0) {
            token = idle_text(e.idle_ms);
            ends_line = true;
        } else if (e.byte == 0 && i + 1 < events.size() && events[i + 1].byte >= 0) {
            // A 0 followed by another byte is an extended key and is written as one token; the
            // extra ++i skips its second byte. A 0 at the end or before an idle time falls through
            // to the single-byte case.
            std::string name = pc_key_name(pc_extended(events[i + 1].byte));
            token = name.empty() ? "<0><" + std::to_string(events[i + 1].byte) + ">" : "<" + name + ">";
            ++i;
        } else {
            token = single_byte_text(e.byte & 0xFF);
            ends_line = e.byte == 13;
        }
        // With 70 characters in the line, a token of 5 would make 75, so the line ends first.
        if (line.size() + token.size() > LINE_WIDTH) end_line();
        line += token;
        if (ends_line) end_line();
    }
    end_line();
    return out;
}

// `carried` holds the time not yet written as an idle event. Keys at 400 and 700 ms never reach
// 1000, so the 700 left over goes in front of the second key; keys at 400, 900 and 1500 ms give
// one idle time of 1500 before the third.
std::vector<ScriptEvent> recorded_key_events(const HostKeyRecord* keys, uint32_t count) {
    std::vector<ScriptEvent> events;
    int64_t last = 0, carried = 0;
    size_t last_key_start = 0;  // where the last key's events begin
    bool after_prefix = false;  // the byte before was an extended key's 0
    for (uint32_t i = 0; i < count; ++i) {
        int64_t pause = int64_t(keys[i].at_ms) - last;
        // A key stamped earlier than the one before it counts as no pause.
        if (pause < 0) pause = 0;
        last = keys[i].at_ms;
        carried += pause;
        // A pause before an extended key's second byte is carried on, since an idle event here
        // would part the two bytes.
        if (!after_prefix) {
            if (carried >= 1000) {
                events.push_back({-1, carried});
                carried = 0;
            }
            last_key_start = events.size();
        }
        int byte = keys[i].byte & 0xFF;
        events.push_back({byte, 0});
        // A 0 that is itself a second byte does not begin another pair.
        after_prefix = !after_prefix && byte == 0;
    }
    // The rest joins an idle time already standing before the last key, or is inserted there as a
    // new one. With no keys it is 0, so an empty list is never indexed.
    if (carried > 0) {
        if (last_key_start > 0 && events[last_key_start - 1].byte == -1)
            events[last_key_start - 1].idle_ms += carried;
        else
            events.insert(events.begin() + static_cast<std::ptrdiff_t>(last_key_start), {-1, carried});
    }
    return events;
}
