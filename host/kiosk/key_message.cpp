// The kiosk page's key messages (see key_message.h).
#include "host/kiosk/key_message.h"

#include <string>

#include "runtime/platform/cp437.h"
#include "runtime/platform/pc_keys.h"

namespace {

// The one UTF-8 character that `text` must hold; -1 when it holds anything else.
int32_t single_character(const std::string& text) {
    size_t at = 0;
    int32_t code = decode_utf8(text, &at);
    return code >= 0 && at == text.size() ? code : -1;
}

// The bytes of a PC key value, or KIOSK_NO_PC_KEY when there is none.
int key_bytes(int pc, uint8_t bytes[2]) {
    int count = pc_key_bytes(pc, bytes);
    return count > 0 ? count : KIOSK_NO_PC_KEY;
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
        int key = pc_key_by_name(rest);
        if (key < 0 && rest.size() > 2 && (rest[0] == 'A' || rest[0] == 'a') && rest[1] == '-') {
            // Alt with any other named key (Alt-Home, Alt-Enter ...): the code
            // a terminal's Esc before that key gives.
            int base = pc_key_by_name(rest.substr(2));
            if (base < 0) return KIOSK_NOT_A_KEY;
            return key_bytes(alt_key_pc(base), bytes);
        }
        if (key < 0) return KIOSK_NOT_A_KEY;
        return key_bytes(key, bytes);
    }
    case 'c': {
        int32_t code = single_character(rest);
        if (code < 0x20 || code == 0x7F || (code >= 0x80 && code <= 0x9F)) return KIOSK_NOT_A_KEY;
        int b = unicode_to_cp437(static_cast<char32_t>(code));
        // Bytes 1 to 31 and 127 are glyphs too in code page 437, but typed
        // they would be control keys: the keyboard gives none of them.
        if (b < 0x20 || b == 0x7F) return KIOSK_NO_PC_KEY;
        return key_bytes(b, bytes);
    }
    case 'a': {
        int32_t code = single_character(rest);
        if (code < 0x20 || code >= 0x7F) return code < 0 || code < 0x20 ? KIOSK_NOT_A_KEY : KIOSK_NO_PC_KEY;
        return key_bytes(alt_char_pc(code), bytes);
    }
    default:
        return KIOSK_NOT_A_KEY;
    }
}
