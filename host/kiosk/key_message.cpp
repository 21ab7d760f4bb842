// The kiosk page's key messages (see key_message.h).
#include "host/kiosk/key_message.h"

#include <string>
#include <vector>

#include "host/local/key_script.h"
#include "runtime/platform/cp437.h"
#include "runtime/platform/terminal/key_decoder.h"

namespace {

// The one UTF-8 character that `text` must hold; -1 when it holds anything else.
int32_t single_character(const std::string& text) {
    size_t at = 0;
    int32_t code = decode_utf8(text, &at);
    return code >= 0 && at == text.size() ? code : -1;
}

int pc_bytes(int pc, uint8_t bytes[2]) {
    if (pc < 0) return KIOSK_NO_PC_KEY;
    if (pc & PC_EXTENDED) {
        bytes[0] = 0;
        bytes[1] = static_cast<uint8_t>(pc & 0xFF);
        return 2;
    }
    bytes[0] = static_cast<uint8_t>(pc);
    return 1;
}

}  // namespace

int parse_kiosk_message(const char* message, size_t size, uint8_t bytes[2]) {
    if (size < 3 || size > KIOSK_MESSAGE_MAX || message[1] != ':') return KIOSK_NOT_A_KEY;
    std::string rest(message + 2, size - 2);
    switch (message[0]) {
    case 'k': {
        for (char c : rest)  // names are letters, digits and '-'
            if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-'))
                return KIOSK_NOT_A_KEY;
        std::vector<int> named = named_key_bytes(rest);
        if (named.empty() && rest.size() > 2 && (rest[0] == 'A' || rest[0] == 'a') && rest[1] == '-') {
            // Alt with any other named key (Alt-Home, Alt-Enter ...): the code
            // a terminal's Esc before that key gives.
            std::vector<int> key = named_key_bytes(rest.substr(2));
            if (key.empty() || key.size() > 2) return KIOSK_NOT_A_KEY;
            return pc_bytes(alt_key_pc(key.size() == 2 ? PC_EXTENDED | key[1] : key[0]), bytes);
        }
        if (named.empty() || named.size() > 2) return KIOSK_NOT_A_KEY;
        for (size_t i = 0; i < named.size(); ++i) bytes[i] = static_cast<uint8_t>(named[i]);
        return static_cast<int>(named.size());
    }
    case 'c': {
        int32_t code = single_character(rest);
        if (code < 0x20 || code == 0x7F || (code >= 0x80 && code <= 0x9F)) return KIOSK_NOT_A_KEY;
        int b = unicode_to_cp437(static_cast<char32_t>(code));
        // Bytes 1 to 31 and 127 are glyphs too in code page 437, but typed
        // they would be control keys: the keyboard gives none of them.
        if (b < 0x20 || b == 0x7F) return KIOSK_NO_PC_KEY;
        return pc_bytes(b, bytes);
    }
    case 'a': {
        int32_t code = single_character(rest);
        if (code < 0x20 || code >= 0x7F) return code < 0 || code < 0x20 ? KIOSK_NOT_A_KEY : KIOSK_NO_PC_KEY;
        return pc_bytes(alt_char_pc(code), bytes);
    }
    default:
        return KIOSK_NOT_A_KEY;
    }
}
