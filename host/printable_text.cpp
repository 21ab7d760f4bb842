// Text as it may be shown on a terminal (see printable_text.h).
#include "host/printable_text.h"

#include <cstdint>
#include <cstdio>

#include "runtime/platform/cp437.h"

// Walks the message one UTF-8 sequence at a time, copying printable sequences unchanged and
// escaping the rest; a line feed is escaped too, so a caller adds its own line end after the call.
std::string printable_message(const std::string& message) {
    std::string out;
    size_t at = 0;
    while (at < message.size()) {
        size_t start = at;
        int32_t code = decode_utf8(message, &at);
        char hex[8];
        if (code < 0) {  // not UTF-8: the byte
            // However far the decoder moved, just one byte is escaped, so a character right after
            // it is still decoded.
            at = start + 1;
            std::snprintf(hex, sizeof hex, "\\x%02X", static_cast<unsigned char>(message[start]));
            out += hex;
        } else if (code < 0x20 || (code >= 0x7F && code <= 0x9F)) {
            std::snprintf(hex, sizeof hex, "\\x%02X", static_cast<unsigned>(code));
            out += hex;
        } else {
            out.append(message, start, at - start);
        }
    }
    return out;
}
