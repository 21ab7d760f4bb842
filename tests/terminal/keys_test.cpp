// The key decoder: terminal input (characters, recognised keys, escape
// sequences, with their times) to the bytes the PC keyboard gives; and the
// binding of terminfo sequences, checked through a curses screen reading
// from a pipe.
#include <gtest/gtest.h>

#include <clocale>

#include <cstdio>
#include <string>
#include <vector>

#include <curses.h>
#include <term.h>
#include <unistd.h>

#include "runtime/platform/terminal/key_decoder.h"

namespace {

std::vector<int> drain(KeyDecoder* d) {
    std::vector<int> out;
    for (int b; (b = key_decoder_take(d)) >= 0;) out.push_back(b);
    return out;
}

// One step of input at a time in ms: a character, a key (PC value) as the
// curses reader recognised it, a poll that found no input waiting, or
// input dropped unread.
enum StepKind { CHAR, KEY, QUIET, DROPPED };
struct Step {
    StepKind kind;
    int value;
    int64_t at;
};
Step ch(int c, int64_t at = 0) { return {CHAR, c, at}; }
Step key(int pc, int64_t at = 0) { return {KEY, pc, at}; }
Step quiet(int64_t at) { return {QUIET, 0, at}; }
Step dropped(int64_t at) { return {DROPPED, 0, at}; }

struct DecodeCase {
    const char* what;
    std::vector<Step> input;
    int64_t settle_at;  // expire at this time before reading
    std::vector<int> expected;
};

// The keys a fresh decoder gives for the case's steps, read once it has
// settled at the case's time.
std::vector<int> decode(const DecodeCase& c) {
    KeyDecoder d;
    key_decoder_reset(&d);
    for (const Step& s : c.input) {
        switch (s.kind) {
        case CHAR: key_decoder_char(&d, static_cast<char32_t>(s.value), s.at); break;
        case KEY: key_decoder_key(&d, s.value, s.at); break;
        case QUIET: key_decoder_quiet(&d, s.at); break;
        case DROPPED: key_decoder_dropped(&d); break;
        }
    }
    key_decoder_expire(&d, c.settle_at);
    return drain(&d);
}

TEST(KeyDecoder, TurnsTerminalInputIntoPcBytes) {
    const int F1 = PC_EXTENDED | 59, UP = PC_EXTENDED | 72, SHIFT_TAB = PC_EXTENDED | 15;
    const std::vector<DecodeCase> cases = {
        {"ASCII letter", {ch('a')}, 0, {97}},
        {"Ctrl-A and Ctrl-Z", {ch(1), ch(26)}, 0, {1, 26}},
        {"Tab, Enter", {ch(9), ch(13)}, 0, {9, 13}},
        {"DEL from the Backspace key", {ch(127)}, 0, {8}},
        {"NUL is Ctrl-@, never a lone 0", {ch(0), ch('x')}, 0, {0, 3, 'x'}},
        {"a-umlaut", {ch(0xE4)}, 0, {132}},
        {"a-ring", {ch(0xE5)}, 0, {134}},
        {"A-umlaut", {ch(0xC4)}, 0, {142}},
        {"o-umlaut", {ch(0xF6)}, 0, {148}},
        {"e-acute", {ch(0xE9)}, 0, {130}},
        {"a character code page 437 lacks is dropped", {ch(0x20AC), ch('b')}, 0, {'b'}},
        {"a recognised key", {key(F1)}, 0, {0, 59}},
        {"an unknown key is dropped", {key(-1), ch('c')}, 0, {'c'}},
        {"lone Esc once the window closes", {ch(27, 0)}, 50, {27}},
        {"Esc still pending at 49 ms", {ch(27, 0)}, 49, {}},
        {"Esc + x at 49 ms is Alt-X", {ch(27, 0), ch('x', 49)}, 100, {0, 45}},
        {"Esc + x at 50 ms is Esc, then x", {ch(27, 0), ch('x', 50)}, 100, {27, 'x'}},
        {"Esc Esc is two Escs", {ch(27, 0), ch(27, 1)}, 100, {27, 27}},
        {"Esc + Up is Alt-Up", {ch(27, 0), key(UP, 1)}, 100, {0, 152}},
        {"Esc + F1 is Alt-F1", {ch(27, 0), key(F1, 1)}, 100, {0, 104}},
        {"Esc + Shift-Tab has no Alt form: the key", {ch(27, 0), key(SHIFT_TAB, 1)}, 100, {0, 15}},
        {"Alt-1 and Alt-0", {ch(27), ch('1'), ch(27), ch('0')}, 100, {0, 120, 0, 129}},
        {"Esc + a character with no Alt code is dropped", {ch(27), ch('!'), ch('d')}, 100, {'d'}},
        {"unknown CSI sequence swallowed to its final byte",
         {ch(27), ch('['), ch('9'), ch('9'), ch(';'), ch('9'), ch('~'), ch('a')}, 100, {'a'}},
        {"unknown SS3 sequence swallowed", {ch(27), ch('O'), ch('z'), ch('b')}, 100, {'b'}},
        {"Esc [ alone is Alt-[", {ch(27, 0), ch('[', 1)}, 200, {0, 26}},
        {"a stalled sequence is dropped", {ch(27, 0), ch('[', 1), ch('1', 2)}, 200, {}},
        {"a control byte breaks a sequence off and counts",
         {ch(27), ch('['), ch('1'), ch(13)}, 100, {13}},
        {"a recognised key breaks a sequence off", {ch(27), ch('['), key(F1)}, 100, {0, 59}},
    };
    for (const DecodeCase& c : cases) EXPECT_EQ(decode(c), c.expected) << c.what;
}

// The steps of a text, a character each, at one time.
std::vector<Step> text(const std::string& t, int64_t at = 0) {
    std::vector<Step> out;
    for (unsigned char c : t) out.push_back(ch(c, at));
    return out;
}
std::vector<Step> operator+(std::vector<Step> a, const std::vector<Step>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// A bracketed paste types its characters and nothing else: line ends,
// controls, an Esc and keys that the paste carries are dropped.
TEST(KeyDecoder, BracketedPasteOnlyTypes) {
    const int F1 = PC_EXTENDED | 59;
    const std::string start = "\033[200~", end = "\033[201~";
    const std::vector<DecodeCase> cases = {
        {"line ends dropped", text(start + "gin\r\nsour\n" + end) + std::vector<Step>{quiet(0)} +
         text("\r", PASTE_QUIET_MS), 1000, {'g', 'i', 'n', 's', 'o', 'u', 'r', 13}},
        {"Esc, Ctrl-C, Tab and an escape sequence in a paste are not keys",
         text(start + "a\033x\003\tb\033[2Jc" + end) + std::vector<Step>{quiet(10)} +
         text("\033", 10 + PASTE_QUIET_MS), 1000, {'a', 'x', 'b', 'c', 27}},
        {"a key inside a paste is dropped", text(start + "a") + std::vector<Step>{key(F1)} + text("b" + end),
         100, {'a', 'b'}},
        {"letters in a paste", text(start) + std::vector<Step>{ch(0xE4)} + text(end), 100, {132}},
        {"a paste whose end never comes ends after a pause", text(start + "a\r", 0) + text("\r", 5000), 5000,
         {'a', 13}},
        {"ESC [201~ without a paste is swallowed", text(end + "z"), 100, {'z'}},
    };
    for (const DecodeCase& c : cases) EXPECT_EQ(decode(c), c.expected) << c.what;
}

// Pasted text may hold the end marker: the marker only closes the paste,
// and what comes before the terminal has been seen quiet for PASTE_QUIET_MS
// is still pasted, typed when printable and dropped otherwise.
TEST(KeyDecoder, PasteEndsOnlyAfterAQuiet) {
    const int F1 = PC_EXTENDED | 59;
    const std::string start = "\033[200~", end = "\033[201~";
    const int64_t Q = PASTE_QUIET_MS;
    const std::vector<DecodeCase> cases = {
        {"an end marker in the pasted text: the Enter after it is pasted", text(start + "x" + end + "\r" + end),
         1000, {'x'}},
        {"and what follows it only types", text(start + "x" + end + "\rgin\033[A\t" + end) +
         std::vector<Step>{key(F1)}, 1000, {'x', 'g', 'i', 'n'}},
        {"a key after a quiet acts", text(start + "gin" + end) + std::vector<Step>{quiet(0)} + text("\r", Q),
         1000, {'g', 'i', 'n', 13}},
        {"a key just before the quiet's end is pasted; the next quiet ends the paste",
         text(start + "gin" + end) + std::vector<Step>{quiet(0)} + text("\r", Q - 1) +
         std::vector<Step>{quiet(Q - 1)} + text("\r", 2 * Q - 1), 1000, {'g', 'i', 'n', 13}},
        {"the quiet runs from when it was seen, not from the last input",
         text(start + "a" + end) + std::vector<Step>{quiet(500)} + text("\r", 600), 1000, {'a'}},
        {"a quiet before the end marker does not count",
         text(start + "a") + std::vector<Step>{quiet(0)} + text(end + "\r", 300), 1000, {'a'}},
        {"input dropped unread closes a paste whose end went with it",
         text(start + "gin") + std::vector<Step>{dropped(0), quiet(10)} + text("\r", 10 + Q), 1000,
         {'g', 'i', 'n', 13}},
        {"a new paste after a closed one is a paste", text(start + "a" + end + start + "b\r" + end) +
         std::vector<Step>{quiet(0)} + text("\r", Q), 1000, {'a', 'b', 13}},
    };
    for (const DecodeCase& c : cases) EXPECT_EQ(decode(c), c.expected) << c.what;
}

// A closed paste asks to be woken at once (to look whether input is
// waiting), then at the end of the quiet it saw.
TEST(KeyDecoder, ClosedPasteDeadline) {
    KeyDecoder d;
    key_decoder_reset(&d);
    for (char c : std::string("\033[200~a\033[201~")) key_decoder_char(&d, c, 1000);
    EXPECT_EQ(key_decoder_deadline(&d), 1000);
    key_decoder_quiet(&d, 1300);
    key_decoder_quiet(&d, 1400);  // the quiet began at the first poll that saw it
    EXPECT_EQ(key_decoder_deadline(&d), 1300 + PASTE_QUIET_MS);
    key_decoder_expire(&d, 1300 + PASTE_QUIET_MS);
    EXPECT_EQ(key_decoder_deadline(&d), -1);
    key_decoder_char(&d, 13, 1600);
    EXPECT_EQ(drain(&d), std::vector<int>({'a', 13}));
}

// A terminal read as bytes: UTF-8 put together, other bytes Latin-1.
TEST(KeyDecoder, BytesAreUtf8OrLatin1) {
    const struct {
        const char* what;
        std::string bytes;
        std::vector<int> expected;
    } cases[] = {
        {"UTF-8 letters", "\xC3\xA4\xC3\xA5\xC3\x84", {132, 134, 142}},
        {"box drawing, three bytes", "\xE2\x95\x90", {205}},
        {"Latin-1 a-umlaut before ASCII", "\xE4" "b", {132, 'b'}},
        {"a cut sequence: its byte as Latin-1, then the rest", "\xC3x\xE9", {'x', 130}},
        {"an invalid sequence as Latin-1 bytes", "\xE2\x28\xA1", {131, '(', 173}},
        {"ASCII and controls as they are", "a\001\r", {'a', 1, 13}},
    };
    for (const auto& c : cases) {
        KeyDecoder d;
        key_decoder_reset(&d);
        d.bytes_input = true;
        for (unsigned char b : c.bytes) key_decoder_byte(&d, b, 0);
        key_decoder_byte(&d, ' ', 0);  // ends a sequence still held
        std::vector<int> got = drain(&d);
        ASSERT_FALSE(got.empty()) << c.what;
        got.pop_back();
        EXPECT_EQ(got, c.expected) << c.what;
    }
}

TEST(KeyDecoder, DeadlineIsTheEndOfTheEscWindow) {
    KeyDecoder d;
    key_decoder_reset(&d);
    EXPECT_EQ(key_decoder_deadline(&d), -1);
    key_decoder_char(&d, 27, 1000);
    EXPECT_EQ(key_decoder_deadline(&d), 1000 + ESC_WINDOW_MS);
    key_decoder_expire(&d, 1049);
    EXPECT_EQ(key_decoder_ready(&d), 0);
    key_decoder_expire(&d, 1050);
    EXPECT_EQ(drain(&d), std::vector<int>({27}));
    EXPECT_EQ(key_decoder_deadline(&d), -1);
}

TEST(KeyDecoder, FullQueueNeverSplitsAnExtendedKey) {
    KeyDecoder d;
    key_decoder_reset(&d);
    for (int i = 0; i < KEY_QUEUE_SIZE - 1; ++i) key_decoder_char(&d, 'a', 0);
    key_decoder_key(&d, PC_EXTENDED | 59, 0);  // needs two bytes, one is free
    EXPECT_EQ(key_decoder_ready(&d), KEY_QUEUE_SIZE - 1);
    for (int i = 0; i < KEY_QUEUE_SIZE - 1; ++i) EXPECT_EQ(key_decoder_take(&d), 'a');
    EXPECT_EQ(key_decoder_take(&d), -1);
}

TEST(NamedKeys, NamesGiveThePcKeyboardsBytes) {
    const std::pair<const char*, int> cases[] = {
        {"Esc", 27}, {"Enter", 13}, {"Tab", 9}, {"BS", 8}, {"S-Tab", PC_EXTENDED | 15},
        {"F1", PC_EXTENDED | 59}, {"F10", PC_EXTENDED | 68}, {"F11", PC_EXTENDED | 133},
        {"F12", PC_EXTENDED | 134}, {"S-F1", PC_EXTENDED | 84}, {"S-F10", PC_EXTENDED | 93},
        {"S-F11", PC_EXTENDED | 135}, {"S-F12", PC_EXTENDED | 136}, {"C-F1", PC_EXTENDED | 94},
        {"C-F10", PC_EXTENDED | 103}, {"C-F11", PC_EXTENDED | 137}, {"C-F12", PC_EXTENDED | 138},
        {"A-F1", PC_EXTENDED | 104}, {"A-F10", PC_EXTENDED | 113}, {"A-F11", PC_EXTENDED | 139},
        {"A-F12", PC_EXTENDED | 140}, {"Home", PC_EXTENDED | 71}, {"End", PC_EXTENDED | 79},
        {"PgUp", PC_EXTENDED | 73}, {"PgDn", PC_EXTENDED | 81}, {"Up", PC_EXTENDED | 72},
        {"Down", PC_EXTENDED | 80}, {"Left", PC_EXTENDED | 75}, {"Right", PC_EXTENDED | 77},
        {"Ins", PC_EXTENDED | 82}, {"Del", PC_EXTENDED | 83}, {"C-End", PC_EXTENDED | 117},
        {"A-Up", PC_EXTENDED | 152}, {"A-Down", PC_EXTENDED | 160}, {"A-Left", PC_EXTENDED | 155},
        {"A-Right", PC_EXTENDED | 157}, {"C-A", 1}, {"C-Z", 26}, {"c-a", 1}, {"pgdn", PC_EXTENDED | 81},
        {"F13", -1}, {"F01", -1}, {"C-", -1}, {"", -1},
    };
    for (const auto& [name, pc] : cases) EXPECT_EQ(pc_key_by_name(name), pc) << name;
}

// A curses screen of a given terminal type that reads from a pipe.
class BoundTerminal {
public:
    explicit BoundTerminal(const char* type) {
        if (pipe(fds_) != 0) return;
        in_ = fdopen(fds_[0], "r");
        out_ = std::fopen("/dev/null", "w");
        std::setlocale(LC_CTYPE, "C.UTF-8");
        screen_ = newterm(type, out_, in_);
        if (screen_ == nullptr) return;
        key_input_mode();
        map_ = new KeyMap;
        key_map_clear(map_);
        key_bind_terminal(map_);
    }
    ~BoundTerminal() {
        if (screen_ != nullptr) {
            endwin();
            delscreen(screen_);
        }
        delete map_;
        if (in_) std::fclose(in_);
        if (out_) std::fclose(out_);
        close(fds_[1]);
    }
    bool ok() const { return screen_ != nullptr; }
    // The PC bytes that a sequence sent by the terminal decodes to.
    std::vector<int> decode(const std::string& bytes) {
        KeyDecoder d;
        key_decoder_reset(&d);
        if (write(fds_[1], bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) return {};
        key_read_available(&d, map_, 0);
        key_decoder_expire(&d, 1000);
        return drain(&d);
    }

private:
    int fds_[2] = {-1, -1};
    FILE* in_ = nullptr;
    FILE* out_ = nullptr;
    SCREEN* screen_ = nullptr;
    KeyMap* map_ = nullptr;
};

std::vector<int> pc_bytes(int pc) {
    if (pc & PC_EXTENDED) return {0, pc & 0xFF};
    return {pc};
}

// Every named key reaches its PC bytes both by the sequence the terminal
// type's own entry gives it and by the xterm-style sequences (which some
// entries lack, and which tmux and xterm send for modified keys).
TEST(KeyBinding, TerminfoAndXtermSequencesReachEveryNamedKey) {
    for (const char* type : {"xterm-256color", "screen", "tmux-256color", "linux"}) {
        BoundTerminal t(type);
        ASSERT_TRUE(t.ok()) << type;
        int count = 0;
        const PcKey* keys = pc_keys(&count);
        ASSERT_GT(count, 60);
        for (int i = 0; i < count; ++i) {
            const PcKey& k = keys[i];
            if (k.capability != nullptr) {
                const char* s = tigetstr(const_cast<char*>(k.capability));
                if (s != nullptr && s != reinterpret_cast<char*>(-1) && s[0] != 0) {
                    EXPECT_EQ(t.decode(s), pc_bytes(k.pc)) << type << " " << k.name << " by " << k.capability;
                }
            }
            // The linux console sends its own F1..F5; its entry's strings are
            // checked above, and xterm's forms are not what it sends.
            if (std::string(type) == "linux") continue;
            for (const char* f : k.fallback) {
                if (f != nullptr) {
                    EXPECT_EQ(t.decode(f), pc_bytes(k.pc)) << type << " " << k.name;
                }
            }
        }
        // Plain keys and Alt + letter through the whole chain.
        EXPECT_EQ(t.decode("\x7f"), std::vector<int>({8})) << type;
        EXPECT_EQ(t.decode("\r"), std::vector<int>({13})) << type;
        EXPECT_EQ(t.decode("\xc3\xa4"), std::vector<int>({132})) << type;
        EXPECT_EQ(t.decode("\033x"), std::vector<int>({0, 45})) << type;
        EXPECT_EQ(t.decode("\033[99;99~q"), std::vector<int>({'q'})) << type;
    }
}

}  // namespace
