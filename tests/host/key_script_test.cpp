// Key scripts: every named key gives exactly the PC keyboard's bytes; the
// escapes and idle times; the errors.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/local/key_script.h"

namespace {

std::vector<int> bytes_of(const std::string& script) {
    std::vector<ScriptEvent> events;
    std::string error;
    EXPECT_EQ(parse_key_script(script, "--keys", events, error), 1) << script << ": " << error;
    std::vector<int> out;
    for (const ScriptEvent& e : events) out.push_back(e.byte < 0 ? -int(e.idle_ms) - 1 : e.byte);
    return out;
}

TEST(KeyScript, NamedKeysGiveThePcBytes) {
    struct Row {
        const char* script;
        std::vector<int> bytes;
    };
    const Row rows[] = {
        {"<Esc>", {27}}, {"<Enter>", {13}}, {"<Tab>", {9}}, {"<S-Tab>", {0, 15}}, {"<BS>", {8}},
        {"<F1>", {0, 59}}, {"<F2>", {0, 60}}, {"<F9>", {0, 67}}, {"<F10>", {0, 68}},
        {"<F11>", {0, 133}}, {"<F12>", {0, 134}},
        {"<S-F1>", {0, 84}}, {"<S-F10>", {0, 93}}, {"<S-F11>", {0, 135}}, {"<S-F12>", {0, 136}},
        {"<C-F1>", {0, 94}}, {"<C-F10>", {0, 103}}, {"<C-F11>", {0, 137}}, {"<C-F12>", {0, 138}},
        {"<A-F1>", {0, 104}}, {"<A-F4>", {0, 107}}, {"<A-F10>", {0, 113}}, {"<A-F11>", {0, 139}},
        {"<A-F12>", {0, 140}},
        {"<Home>", {0, 71}}, {"<End>", {0, 79}}, {"<PgUp>", {0, 73}}, {"<PgDn>", {0, 81}},
        {"<Up>", {0, 72}}, {"<Down>", {0, 80}}, {"<Left>", {0, 75}}, {"<Right>", {0, 77}},
        {"<Ins>", {0, 82}}, {"<Del>", {0, 83}}, {"<C-End>", {0, 117}},
        {"<A-Up>", {0, 152}}, {"<A-Down>", {0, 160}}, {"<A-Left>", {0, 155}}, {"<A-Right>", {0, 157}},
        {"<C-A>", {1}}, {"<C-E>", {5}}, {"<C-Z>", {26}}, {"<esc><c-b>", {27, 2}},
        // Characters, escapes and raw bytes.
        {"a Z", {97, 32, 90}}, {"<lt>", {60}}, {"<lt>Esc>", {60, 'E', 's', 'c', '>'}}, {">", {62}},
        {"<0>", {0}}, {"<255>", {255}}, {"<13>", {13}},
        {"\xC3\xA4\xC3\xA5\xC3\x84\xC3\xB6\xC3\xA9", {132, 134, 142, 148, 130}},
        {"\xE2\x95\x90", {205}},
        // Line ends are layout, not keys.
        {"a\nb\r\nc", {'a', 'b', 'c'}},
        // Idle times (shown here as -ms-1).
        {"<idle:2>", {-2001}}, {"x<idle:0.25>y", {'x', -251, 'y'}}, {"<idle:0>", {}},
    };
    for (const Row& r : rows) EXPECT_EQ(bytes_of(r.script), r.bytes) << r.script;
}

TEST(KeyScript, ErrorsNameThePlace) {
    struct Row {
        const char* script;
        const char* place;
    };
    const Row rows[] = {
        {"ab<Foo>", "--keys:1:3:"}, {"<256>", "--keys:1:1:"}, {"<1x>", "--keys:1:1:"},
        {"x\n<idle:x>", "--keys:2:1:"}, {"<idle:-1>", "--keys:1:1:"}, {"<Esc", "--keys:1:1:"},
        {"<Esc\n>", "--keys:1:1:"}, {"<>", "--keys:1:1:"}, {"ok\xE2\x82\xAC", "--keys:1:3:"},
        {"<F13>", "--keys:1:1:"}, {"<C-F0>", "--keys:1:1:"},
    };
    for (const Row& r : rows) {
        std::vector<ScriptEvent> events;
        std::string error;
        EXPECT_EQ(parse_key_script(r.script, "--keys", events, error), 0) << r.script;
        EXPECT_EQ(error.rfind(r.place, 0), 0u) << r.script << " -> " << error;
    }
}

}  // namespace

// A recorded run written as a script reads back as the same events: every
// byte alone, every extended key, pauses, and text with '<' in it.
TEST(KeyScript, WrittenScriptReadsBackTheSameEvents) {
    std::vector<ScriptEvent> events;
    for (int b = 1; b < 256; ++b) events.push_back({b, 0});
    for (int scan = 0; scan < 256; ++scan) {
        events.push_back({0, 0});
        events.push_back({scan, 0});
    }
    for (int64_t ms : {1000, 1500, 2250, 61001}) {
        events.push_back({-1, ms});
        events.push_back({'<', 0});
    }
    events.push_back({0, 0});  // an extended key cut off by the end of the run
    std::string text = key_script_text(events);
    std::vector<ScriptEvent> back;
    std::string error;
    ASSERT_EQ(parse_key_script(text, "recorded", back, error), 1) << error;
    ASSERT_EQ(back.size(), events.size());
    for (size_t i = 0; i < events.size(); ++i) {
        EXPECT_EQ(back[i].byte, events[i].byte) << i;
        EXPECT_EQ(back[i].idle_ms, events[i].idle_ms) << i;
    }
    // Named keys by their names, lines of at most 72 characters.
    EXPECT_EQ(key_script_text({{'a', 0}, {0, 0}, {59, 0}, {0, 0}, {117, 0}, {3, 0}, {13, 0}, {-1, 1500}, {27, 0}}),
              "a<F1><C-End><C-C><Enter>\n<idle:1.5>\n<Esc>\n");
    for (size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        EXPECT_LE(end - start, 72u);
}

// A recording replays with the run's clock: a pause of a second or more is
// an idle time, short pauses join one once they add up to a second, and the
// rest comes before the last key, so the replay's clock stands where the
// run's stood at its last key.  An extended key's bytes stay together.
TEST(KeyScript, RecordedKeysKeepTheRunsClock) {
    struct Case {
        const char* label;
        std::vector<HostKeyRecord> keys;
        std::vector<ScriptEvent> expected;
    };
    const Case cases[] = {
        {"long pauses", {{'a', 1500}, {'b', 1600}, {27, 3000}}, {{-1, 1500}, {'a', 0}, {'b', 0}, {-1, 1500}, {27, 0}}},
        {"typing that never pauses a second",
         {{'a', 600}, {'b', 1200}, {'c', 1800}, {'d', 2400}, {27, 2500}},
         {{'a', 0}, {-1, 1200}, {'b', 0}, {'c', 0}, {-1, 1200}, {'d', 0}, {-1, 100}, {27, 0}}},
        {"an extended key is not parted",
         {{'a', 900}, {0, 1950}, {81, 1951}, {0, 2500}, {72, 2501}},
         {{'a', 0}, {-1, 1950}, {0, 0}, {81, 0}, {-1, 551}, {0, 0}, {72, 0}}},
        {"nothing to carry", {{'a', 0}, {'b', 0}}, {{'a', 0}, {'b', 0}}},
    };
    for (const Case& c : cases) {
        std::vector<ScriptEvent> got = recorded_key_events(c.keys.data(), static_cast<uint32_t>(c.keys.size()));
        int64_t idle = 0;
        for (const ScriptEvent& e : got) idle += e.byte < 0 ? e.idle_ms : 0;
        EXPECT_EQ(idle, c.keys.back().at_ms) << c.label << ": the replay's clock at the last key";
        ASSERT_EQ(got.size(), c.expected.size()) << c.label << ": " << key_script_text(got);
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].byte, c.expected[i].byte) << c.label << " " << i;
            EXPECT_EQ(got[i].idle_ms, c.expected[i].idle_ms) << c.label << " " << i;
        }
    }
}
