// The kiosk page's key messages: named keys, characters and Alt give the
// PC keyboard's bytes; keys the PC has not are dropped; anything else is
// not a key.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/kiosk/key_message.h"

namespace {

std::vector<int> parsed(const std::string& m, int* result) {
    uint8_t bytes[2] = {0xEE, 0xEE};
    *result = parse_kiosk_message(m.data(), m.size(), bytes);
    std::vector<int> out;
    for (int i = 0; i < *result; ++i) out.push_back(bytes[i]);
    return out;
}

TEST(KioskMessage, KeysGiveThePcBytes) {
    struct Row {
        const char* message;
        std::vector<int> bytes;
    };
    const Row rows[] = {
        {"k:Esc", {27}}, {"k:Enter", {13}}, {"k:Tab", {9}}, {"k:S-Tab", {0, 15}}, {"k:BS", {8}},
        {"k:PgDn", {0, 81}}, {"k:pgup", {0, 73}}, {"k:F1", {0, 59}}, {"k:S-F1", {0, 84}},
        {"k:C-F10", {0, 103}}, {"k:A-F4", {0, 107}}, {"k:F12", {0, 134}}, {"k:A-F12", {0, 140}},
        {"k:Del", {0, 83}}, {"k:C-End", {0, 117}}, {"k:A-Left", {0, 155}}, {"k:C-W", {23}},
        {"c:g", {'g'}}, {"c: ", {32}}, {"c:#", {'#'}}, {"c:\xC3\xA4", {132}}, {"c:\xC3\x96", {153}},
        {"a:x", {0, 45}}, {"a:Q", {0, 16}}, {"a:1", {0, 120}},
        // Alt with a named key, as a terminal's Esc before the key gives it.
        {"k:A-Home", {0, 151}}, {"k:A-PgDn", {0, 161}}, {"k:A-Del", {0, 163}}, {"k:A-Enter", {0, 28}},
        {"k:A-BS", {0, 14}}, {"k:A-Up", {0, 152}},
    };
    for (const Row& r : rows) {
        int result = 0;
        EXPECT_EQ(parsed(r.message, &result), r.bytes) << r.message;
    }
}

TEST(KioskMessage, KeysThePcHasNotAreDroppedAndTheRestIsNoKey) {
    struct Row {
        std::string message;
        int result;
    };
    const Row rows[] = {
        // Keys, but none the PC keyboard gives: dropped.
        {"c:\xE2\x82\xAC", KIOSK_NO_PC_KEY},   // the euro sign is not in code page 437
        {"c:\xE2\x98\xBA", KIOSK_NO_PC_KEY},   // the smiley is byte 1, a control key typed
        {"a:~", KIOSK_NO_PC_KEY},
        {"k:A-Esc", KIOSK_NO_PC_KEY},          // Alt-Esc has no PC code
        {"k:A-C-W", KIOSK_NO_PC_KEY},          // nor Alt with a control character
        // Not keys.
        {"", KIOSK_NOT_A_KEY}, {"k:", KIOSK_NOT_A_KEY}, {"k:Nope", KIOSK_NOT_A_KEY},
        {"k:F13", KIOSK_NOT_A_KEY}, {"k:A-Nope", KIOSK_NOT_A_KEY}, {"k:<Esc>", KIOSK_NOT_A_KEY}, {"k:Esc\n", KIOSK_NOT_A_KEY},
        {"c:ab", KIOSK_NOT_A_KEY}, {"c:\x1b", KIOSK_NOT_A_KEY}, {"c:\x7f", KIOSK_NOT_A_KEY},
        {"c:\xC2\x9B", KIOSK_NOT_A_KEY},       // CSI, a C1 control
        {"c:\xC3", KIOSK_NOT_A_KEY},           // cut UTF-8
        {std::string("c:\0", 3), KIOSK_NOT_A_KEY},
        {"x:g", KIOSK_NOT_A_KEY}, {"kEsc", KIOSK_NOT_A_KEY},
        {"c:" + std::string(20, 'a'), KIOSK_NOT_A_KEY},
    };
    for (const Row& r : rows) {
        int result = 0;
        parsed(r.message, &result);
        EXPECT_EQ(result, r.result) << r.message;
    }
}

}  // namespace
