// The Host a request to the kiosk may name: this machine's address as the
// visitor reached it, a loopback name over loopback, or a name given with
// --allow-host; a rebound name of another site is refused.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/kiosk/host_check.h"

namespace {

TEST(KioskHostCheck, TheHostMustNameThisMachineAsReached) {
    // Written in the form kiosk_allowed_host_name returns, lower case without port or brackets;
    // the row "Kiosk.BAR" therefore needs the check to ignore case in the Host.
    const std::vector<std::string> allowed = {"kiosk.bar", "10.0.0.9"};
    struct Row {
        const char* what;
        const char* host;
        const char* local;  // the connection's own address
        int trusted;
    };
    const Row rows[] = {
        {"the address reached, with its port", "192.168.1.5:8080", "192.168.1.5", 1},
        {"the address reached, without a port", "192.168.1.5", "192.168.1.5", 1},
        {"another address than the one reached", "192.168.1.6:8080", "192.168.1.5", 0},
        {"a rebound name on a network address", "evil.example:8080", "192.168.1.5", 0},
        {"a rebound name reached over loopback", "evil.example:8080", "127.0.0.1", 0},
        {"localhost over loopback", "localhost:8080", "127.0.0.1", 1},
        {"LOCALHOST in capitals over loopback", "LOCALHOST:8080", "127.0.0.1", 1},
        {"localhost over the network", "localhost:8080", "192.168.1.5", 0},
        {"another loopback literal over loopback", "127.0.0.2:8080", "127.0.0.1", 1},
        {"a loopback literal over the network", "127.0.0.1:8080", "192.168.1.5", 0},
        {"a name given with --allow-host", "kiosk.bar:8080", "192.168.1.5", 1},
        {"an allowed name in capitals", "Kiosk.BAR", "192.168.1.5", 1},
        {"an allowed name over loopback (behind a proxy)", "kiosk.bar:80", "127.0.0.1", 1},
        {"a name that only ends like an allowed one", "evil.kiosk.bar:8080", "192.168.1.5", 0},
        {"an allowed name with a final dot", "kiosk.bar.:8080", "192.168.1.5", 0},
        {"an allowed address literal", "10.0.0.9:8080", "192.168.1.5", 1},
        {"IPv6 reached", "[fe80::1]:8080", "fe80::1", 1},
        {"IPv6 reached, written otherwise", "[FE80:0::1]:8080", "fe80::1", 1},
        {"IPv6 loopback over loopback", "[::1]:8080", "::1", 1},
        {"IPv4 reached on a dual-stack socket", "192.168.1.5:8080", "::ffff:192.168.1.5", 1},
        {"IPv6 without brackets", "::1", "::1", 0},
        {"an empty Host", "", "192.168.1.5", 0},
        {"a port alone", ":8080", "127.0.0.1", 0},
        {"an unclosed bracket", "[::1:8080", "::1", 0},
        {"a shortened IPv4 literal", "127.1:8080", "127.0.0.1", 0},
        {"an IPv4 literal with a final dot", "192.168.1.5.:8080", "192.168.1.5", 0},
    };
    for (const Row& r : rows) EXPECT_EQ(kiosk_host_trusted(r.host, r.local, allowed), r.trusted) << r.what;
}

// An accepted text comes back in one normal form, lower case, brackets dropped and IPv6 shortened:
// "FE80:0::1" becomes "fe80::1".
TEST(KioskHostCheck, AllowedNamesAreHostNamesOrAddresses) {
    struct Row {
        const char* text;
        const char* name;  // nullptr: refused
    };
    // A port is refused here, though a Host header may carry one. In "ki\x1bsk" the escape ends
    // before 's', which is no hex digit, leaving a control byte inside the name.
    const Row rows[] = {
        {"kiosk.bar", "kiosk.bar"},   {"Kiosk.Bar", "kiosk.bar"}, {"bar-1", "bar-1"},
        {"192.168.1.5", "192.168.1.5"}, {"[::1]", "::1"},         {"FE80:0::1", "fe80::1"},
        {"", nullptr},                {"kiosk.bar.", nullptr},    {"-bar", nullptr},
        {"bar-", nullptr},            {"a..b", nullptr},          {"kiosk.bar:8080", nullptr},
        {"http://kiosk.bar", nullptr}, {"ki\x1bsk", nullptr},     {"under_score", nullptr},
    };
    for (const Row& r : rows) {
        // Fresh strings for each row, so a message left by an earlier row cannot satisfy the check
        // on error.
        std::string name, error;
        int ok = kiosk_allowed_host_name(r.text, name, error);
        // Null has to be sorted out first, as comparing a std::string with a null pointer is
        // undefined.
        if (r.name == nullptr) {
            EXPECT_EQ(ok, 0) << r.text;
            // Only the option's name is required, leaving the rest of the message free to change.
            EXPECT_NE(error.find("--allow-host"), std::string::npos) << r.text;
        } else {
            EXPECT_EQ(ok, 1) << r.text << ": " << error;
            EXPECT_EQ(name, r.name) << r.text;
        }
    }
    std::string name, error;
    // DNS allows 63 characters in a label. The whole names are 68 and 67 long, far below the limit
    // for a full name, so the label alone decides.
    EXPECT_EQ(kiosk_allowed_host_name(std::string(64, 'a') + ".bar", name, error), 0) << "a label of 64";
    EXPECT_EQ(kiosk_allowed_host_name(std::string(63, 'a') + ".bar", name, error), 1) << "a label of 63";
}

}  // namespace
