// The PC keyboard's named keys (see pc_keys.h).
#include "runtime/platform/pc_keys.h"

#include <cctype>
#include <deque>
#include <unordered_map>
#include <vector>

namespace {

// The keys hold bare pointers, and the generated texts they point to live in the deque, which does
// not move its elements as it grows. In a vector, growth could move short strings and leave
// earlier names dangling. A copied Table would still point into the original's strings.
struct Table {
    std::vector<PcKey> keys;
    std::unordered_map<std::string, int> by_name;  // lower-case name to value, the first of each name
    std::deque<std::string> text;  // storage for generated names and sequences
    const char* keep(std::string s) {
        text.push_back(std::move(s));
        return text.back().c_str();
    }
};

// The xterm form of function key n (1 to 12) with modifier m (1: none,
// 2 Shift, 3 Alt, 5 Ctrl).
std::string xterm_function(int n, int m) {
    // Indexed by n - 1; the four zeros are not reached, as F1 to F4 return before the lookup. The
    // numbers skip 16 and 22, so they can't be computed from n: F5 gives 15, F6 gives 17, and
    // Shift-F6 becomes ESC [17;2~.
    static const int tilde[12] = {0, 0, 0, 0, 15, 17, 18, 19, 20, 21, 23, 24};
    if (n <= 4) {
        char final_byte = static_cast<char>('P' + n - 1);
        if (m == 1) return std::string("\033O") + final_byte;
        return "\033[1;" + std::to_string(m) + final_byte;
    }
    if (m == 1) return "\033[" + std::to_string(tilde[n - 1]) + "~";
    return "\033[" + std::to_string(tilde[n - 1]) + ";" + std::to_string(m) + "~";
}

// The old form of F1..F4 with a modifier (\EO2P), which some terminals send.
std::string short_function(int n, int m) {
    // The empty string means there is no such form; build_table stores it as a null fallback.
    if (n > 4 || m == 1) return std::string();
    return "\033O" + std::to_string(m) + static_cast<char>('P' + n - 1);
}

std::string lower_case(std::string s) {
    // The cast keeps a byte above 127 from reaching tolower as a negative value, which is
    // undefined there.
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

Table build_table() {
    Table t;
    auto add = [&](const char* name, int pc, const char* cap, const char* f0 = nullptr,
                   const char* f1 = nullptr, const char* f2 = nullptr) {
        // Only the pointers are stored, so a text made at run time must go through keep first;
        // literals need no such care.
        t.keys.push_back({name, pc, cap, {f0, f1, f2}});
    };
    add("Esc", 27, nullptr);
    add("Enter", 13, "kent", "\033OM");
    add("Tab", 9, nullptr);
    add("BS", 8, "kbs");
    add("S-Tab", pc_extended(PC_SCAN_SHIFT_TAB), "kcbt", "\033[Z");
    add("Home", pc_extended(PC_SCAN_HOME), "khome", "\033[H", "\033OH", "\033[1~");
    add("End", pc_extended(PC_SCAN_END), "kend", "\033[F", "\033OF", "\033[4~");
    add("PgUp", pc_extended(PC_SCAN_PAGE_UP), "kpp", "\033[5~");
    add("PgDn", pc_extended(PC_SCAN_PAGE_DOWN), "knp", "\033[6~");
    add("Ins", pc_extended(PC_SCAN_INSERT), "kich1", "\033[2~");
    add("Del", pc_extended(PC_SCAN_DELETE), "kdch1", "\033[3~");
    add("Up", pc_extended(PC_SCAN_UP), "kcuu1", "\033[A", "\033OA");
    add("Down", pc_extended(PC_SCAN_DOWN), "kcud1", "\033[B", "\033OB");
    add("Right", pc_extended(PC_SCAN_RIGHT), "kcuf1", "\033[C", "\033OC");
    add("Left", pc_extended(PC_SCAN_LEFT), "kcub1", "\033[D", "\033OD");
    add("A-Up", pc_extended(PC_SCAN_ALT_UP), "kUP3", "\033[1;3A");
    add("A-Down", pc_extended(PC_SCAN_ALT_DOWN), "kDN3", "\033[1;3B");
    add("A-Right", pc_extended(PC_SCAN_ALT_RIGHT), "kRIT3", "\033[1;3C");
    add("A-Left", pc_extended(PC_SCAN_ALT_LEFT), "kLFT3", "\033[1;3D");
    add("C-End", pc_extended(PC_SCAN_CTRL_END), "kEND5", "\033[1;5F", "\033[4;5~");
    // Function keys: F1..F12 are kf1..kf12, Shift kf13..kf24, Ctrl
    // kf25..kf36, Alt kf49..kf60 in the xterm-style entries.
    struct Modifier { const char* prefix; int xterm; int cap_base; PcModifier row; };
    const Modifier modifiers[4] = {{"", 1, 0, PC_PLAIN}, {"S-", 2, 12, PC_SHIFT},
                                   {"C-", 5, 24, PC_CTRL}, {"A-", 3, 48, PC_ALT}};
    for (const Modifier& m : modifiers) {
        for (int n = 1; n <= 12; ++n) {
            const char* name = t.keep(std::string(m.prefix) + "F" + std::to_string(n));
            const char* cap = t.keep("kf" + std::to_string(m.cap_base + n));
            const char* f0 = t.keep(xterm_function(n, m.xterm));
            std::string alt = short_function(n, m.xterm);
            // Alt-F4, for example, has modifier 3 and n = 4: capability kf52 (48 + 4), scan code
            // 107 from the Alt row, and the sequences ESC [1;3S and ESC O3S.
            add(name, pc_extended(pc_function_scan[m.row][n - 1]), cap, f0, alt.empty() ? nullptr : t.keep(alt));
        }
    }
    // Ctrl with a letter: the control characters 1 to 26.  Last, so that
    // Tab, BS and Enter keep their own names.
    for (char c = 'A'; c <= 'Z'; ++c) add(t.keep(std::string("C-") + c), c - 'A' + 1, nullptr);
    // emplace leaves an entry that is already there, so the first of two equal names wins. Names
    // are lowered here and again in pc_key_by_name, which makes the lookup ignore case.
    for (const PcKey& k : t.keys) t.by_name.emplace(lower_case(k.name), k.pc);
    return t;
}

const Table& table() {
    // Built on the first call and shared from then on, so the pointers handed out by pc_keys stay
    // valid until the statics are destroyed at exit.
    static const Table t = build_table();
    return t;
}

}  // namespace

const PcKey* pc_keys(int* count) {
    *count = static_cast<int>(table().keys.size());
    return table().keys.data();
}

int pc_key_by_name(const std::string& name) {
    auto found = table().by_name.find(lower_case(name));
    return found == table().by_name.end() ? -1 : found->second;
}

std::string pc_key_name(int pc) {
    // The table's order decides between names of one value: 9 gives Tab, since C-I comes later,
    // and likewise 8 gives BS and 13 gives Enter. Adding a key above another with the same value
    // renames it.
    for (const PcKey& k : table().keys)
        if (k.pc == pc) return k.name;
    return {};
}

std::string pc_key_display_name(int pc) {
    std::string name = pc_key_name(pc);
    // A modified name has at least three characters with a hyphen second, as in C-A. F1, PgUp and
    // the empty name of an unknown value come back unchanged.
    if (name.size() < 3 || name[1] != '-') return name;
    switch (name[0]) {
    case 'S': return "Shift-" + name.substr(2);
    case 'C': return "Ctrl-" + name.substr(2);
    case 'A': return "Alt-" + name.substr(2);
    default: return name;
    }
}

int pc_key_bytes(int pc, uint8_t bytes[2]) {
    if (pc < 0) return 0;
    if (pc & PC_EXTENDED) {
        bytes[0] = 0;
        // The mask drops the PC_EXTENDED bit: F1 is 0x13B and goes out as 0, then 59.
        bytes[1] = static_cast<uint8_t>(pc & 0xFF);
        return 2;
    }
    bytes[0] = static_cast<uint8_t>(pc);
    return 1;
}

int alt_char_pc(int ch) {
    // Scan codes of the letter keys, a to z, as the PC keyboard numbers them.
    static const uint8_t letters[26] = {30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,
                                        49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44};
    // Both cases of a letter share one code, since the scan code belongs to the key and not to the
    // character.
    if (ch >= 'a' && ch <= 'z') return pc_extended(letters[ch - 'a']);
    if (ch >= 'A' && ch <= 'Z') return pc_extended(letters[ch - 'A']);
    // The digits run in keyboard order, 1 to 9 giving 120 to 128; 0 follows 9 there and so has its
    // own case with 129.
    if (ch >= '1' && ch <= '9') return pc_extended(120 + ch - '1');
    switch (ch) {
    case '0': return pc_extended(129);
    case '-': return pc_extended(130);
    case '=': return pc_extended(131);
    case '[': return pc_extended(26);
    case ']': return pc_extended(27);
    case ';': return pc_extended(39);
    case '\'': return pc_extended(40);
    case '`': return pc_extended(41);
    case '\\': return pc_extended(43);
    case ',': return pc_extended(51);
    case '.': return pc_extended(52);
    case '/': return pc_extended(53);
    case 8: case 127: return pc_extended(14);   // Alt-Backspace
    case 9: return pc_extended(165);            // Alt-Tab
    case 13: return pc_extended(28);            // Alt-Enter
    default: return -1;
    }
}

int alt_key_pc(int pc) {
    // Enter, Tab and Backspace are plain bytes and get their Alt codes there; Esc has none and
    // gives -1. A pc of -1 has the extended bit set, so it passes this test, matches no scan code
    // below and comes out as -1 again.
    if (!(pc & PC_EXTENDED)) return alt_char_pc(pc);
    int scan = pc & 0xFF;
    // Only the unmodified row is searched, and the same column of the Alt row is the answer: F1
    // goes from 59 to 104, F11 from 133 to 139. A key that already carries a modifier, such as
    // Shift-F1 or Alt-Up, finds no match and ends in -1.
    for (int i = 0; i < 12; ++i)
        if (pc_function_scan[PC_PLAIN][i] == scan) return pc_extended(pc_function_scan[PC_ALT][i]);
    switch (scan) {
    case PC_SCAN_UP: return pc_extended(PC_SCAN_ALT_UP);
    case PC_SCAN_DOWN: return pc_extended(PC_SCAN_ALT_DOWN);
    case PC_SCAN_LEFT: return pc_extended(PC_SCAN_ALT_LEFT);
    case PC_SCAN_RIGHT: return pc_extended(PC_SCAN_ALT_RIGHT);
    case PC_SCAN_HOME: return pc_extended(151);       // Alt-Home
    case PC_SCAN_END: return pc_extended(159);        // Alt-End
    case PC_SCAN_PAGE_UP: return pc_extended(153);    // Alt-PgUp
    case PC_SCAN_PAGE_DOWN: return pc_extended(161);  // Alt-PgDn
    case PC_SCAN_INSERT: return pc_extended(162);     // Alt-Ins
    case PC_SCAN_DELETE: return pc_extended(163);     // Alt-Del
    default: return -1;
    }
}
