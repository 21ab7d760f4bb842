// The kiosk's table of HTTP connections: a newcomer pushes out the
// connection that has waited longest for its request, of its own address
// when that address is at its limit, else of any; connections busy with a
// request are never pushed out, and when only such are left the newcomer
// is refused.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/kiosk/connection_limits.h"

namespace {

// A step of a case: a newcomer from an address (`+`), with what is
// expected ("" taken in, "#N" taken in pushing out the Nth connection
// taken in, "refused"); or the Nth connection has read its request (`r`),
// waits for the next (`w`), or leaves (`-`).
struct Step {
    char what;
    std::string address_or_connection;
    std::string expected;
};

struct Case {
    const char* name;
    size_t max_total, max_per_address;
    std::vector<Step> steps;
};

void run(const Case& c) {
    ConnectionTable table;
    table.max_total = c.max_total;
    table.max_per_address = c.max_per_address;
    std::vector<uint64_t> taken_in;  // the ids, in the order taken in
    auto id_of = [&](const std::string& n) { return taken_in.at(std::stoul(n.substr(1)) - 1); };
    for (size_t i = 0; i < c.steps.size(); ++i) {
        const Step& s = c.steps[i];
        std::string where = std::string(c.name) + ", step " + std::to_string(i + 1);
        if (s.what == 'r') connection_request_read(table, id_of(s.address_or_connection));
        if (s.what == 'w') connection_waiting(table, id_of(s.address_or_connection));
        if (s.what == '-') connection_leave(table, id_of(s.address_or_connection));
        if (s.what != '+') continue;
        uint64_t pushed_out = 99;
        uint64_t id = connection_admit(table, s.address_or_connection, &pushed_out);
        std::string got = "refused";
        if (id != CONNECTION_REFUSED) {
            taken_in.push_back(id);
            got = "";
            for (size_t n = 0; n < taken_in.size(); ++n)
                if (pushed_out != 0 && taken_in[n] == pushed_out) got = "#" + std::to_string(n + 1);
        }
        EXPECT_EQ(got, s.expected) << where;
        EXPECT_LE(table.slots.size(), c.max_total) << where;
        EXPECT_LE(connection_count(table, s.address_or_connection), c.max_per_address) << where;
    }
}

TEST(KioskConnectionLimits, NewcomersPushOutTheLongestWaiting) {
    const Case cases[] = {
        {"below both limits everyone is taken in", 4, 2, {{'+', "A", ""}, {'+', "B", ""}, {'+', "A", ""}}},
        {"an address at its limit pushes out its own longest waiting",
         4, 2, {{'+', "A", ""}, {'+', "A", ""}, {'+', "A", "#1"}, {'+', "A", "#2"}}},
        {"... and never another address's, even an older one",
         4, 2, {{'+', "B", ""}, {'+', "A", ""}, {'+', "A", ""}, {'+', "A", "#2"}}},
        {"a connection with its request is passed over",
         4, 2, {{'+', "A", ""}, {'+', "A", ""}, {'r', "#1", ""}, {'+', "A", "#2"}}},
        {"an address whose connections all have their requests is refused",
         4, 2, {{'+', "A", ""}, {'+', "A", ""}, {'r', "#1", ""}, {'r', "#2", ""}, {'+', "A", "refused"},
                {'+', "B", ""}}},
        {"a full table pushes out the longest waiting of any address",
         3, 2, {{'+', "A", ""}, {'+', "B", ""}, {'+', "C", ""}, {'+', "D", "#1"}, {'+', "E", "#2"}}},
        {"a connection kept alive waits from its last answer on",
         3, 3, {{'+', "A", ""}, {'+', "B", ""}, {'+', "C", ""}, {'r', "#1", ""}, {'w', "#1", ""},
                {'+', "D", "#2"}, {'+', "D", "#3"}, {'+', "D", "#1"}}},
        {"a full table of connections with their requests refuses",
         2, 2, {{'+', "A", ""}, {'+', "B", ""}, {'r', "#1", ""}, {'r', "#2", ""}, {'+', "C", "refused"}}},
        {"a connection that left frees its place",
         2, 2, {{'+', "A", ""}, {'+', "A", ""}, {'-', "#1", ""}, {'+', "A", ""}, {'+', "B", "#2"}}},
    };
    for (const Case& c : cases) run(c);
}

TEST(KioskConnectionLimits, AddressesAreCountedByMachine) {
    struct Row {
        const char* address;
        const char* key;
    };
    const Row rows[] = {
        {"127.0.0.1", "127.0.0.1"},
        {"::ffff:10.0.0.7", "10.0.0.7"},                 // IPv4 on a dual-stack socket
        {"2001:db8:1:2:aaaa::1", "2001:db8:1:2::/64"},   // any address of one /64 is one machine
        {"2001:db8:1:2:bbbb:cccc:dddd:9", "2001:db8:1:2::/64"},
        {"2001:db8:1:3::1", "2001:db8:1:3::/64"},
        {"::1", "::/64"},
        {"?", "?"},
    };
    for (const Row& r : rows) EXPECT_EQ(connection_address_key(r.address), r.key) << r.address;
}

}  // namespace
