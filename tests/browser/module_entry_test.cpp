// The module's entry: the argument checks, the run settings from the
// specifications, the check-only run and the exit statuses.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "browser/browser.h"
#include "tests/support/test_host.h"

namespace {

// Each test runs the module's entry inside the test process against a scripted host, then checks
// the return value and the traces left behind: captured output, the number of key reads, screen
// rows and the browser's global variables. The tests that need a loaded field go through
// run_entry, which sets up the host before it queues keys and calls the entry. The argument tests
// call run_module themselves, because they pass no argument or a bad one.
const std::vector<std::string> drink_lines = {
    "#1", "/Dry Martini", "=A2 B1 C2 D2 E3", "+gin", "+dry vermouth", "-olive",
    "#2", "/Gibson", "=A2 B1 C2 D2 E3", "+gin", "-cocktail onion",
};

// Sets up a host whose field holds `specs` on line 1 followed by `drinks`,
// queues `keys` and runs the module's entry on it.
int run_entry(const std::string& specs, const std::vector<std::string>& drinks,
              const std::string& keys) {
    TestHostOptions o;
    o.lines.push_back("*" + specs);
    o.lines.insert(o.lines.end(), drinks.begin(), drinks.end());
    TestHost& h = test_host_setup(o);
    scripted_keys(keys);
    std::string program = "_ZANTOIN";
    char* argv[] = {program.data(), h.address_text.data(), nullptr};
    return run_module(2, argv);
}

bool screen_shows(const std::string& text) {
    // Rows count from 1 to the last row inclusive. A text is found only if it lies within one row.
    for (int row = 1; row <= platform_video_rows(); ++row)
        if (screen_row(row).find(text) != std::string::npos) return true;
    return false;
}

}  // namespace

TEST(ModuleEntry, WithoutArgumentPrintsTheLineAndReturnsZero) {
    test_host_setup(TestHostOptions{});
    std::string program = "_ZANTOIN";
    char* argv[] = {program.data(), nullptr};
    EXPECT_EQ(run_module(1, argv), 0);
    EXPECT_EQ(scripted_stdout(), "Use this program as a QUAMO 98 module only!\n");
    EXPECT_EQ(scripted_read_calls(), 0);
}

TEST(ModuleEntry, ArgumentThatIsNoHostBlockIsRefused) {
    // Two plain numbers, the second the largest 32-bit unsigned value, and one text that is no
    // number. Each gets a fresh host and a writable copy for argv.
    for (std::string argument : {"12345", "text", "4294967295"}) {
        test_host_setup(TestHostOptions{});
        std::string program = "_ZANTOIN";
        char* argv[] = {program.data(), argument.data(), nullptr};
        testing::internal::CaptureStderr();
        EXPECT_EQ(run_module(2, argv), -1) << argument;
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_NE(err.find("is not the address of a host block"), std::string::npos) << err;
        EXPECT_EQ(scripted_read_calls(), 0);
    }
}

TEST(ModuleEntry, RunSettingsFromSpecifications) {
    struct Case {
        std::string specs;
        bool client;
        int wait;
    };
    // The USER value must match as a whole, in either case, so CLIENTS does not count. A wait time
    // is taken from its leading number, so 45x gives 45, while 0, -5 and abc leave 120. The order
    // matters too: the 30 of the second case must not carry over into the third, which expects
    // 120.
    const std::vector<Case> cases = {
        {"", false, 120},
        {"USER=CLIENT WAITTIME=30", true, 30},
        {"USER=client", true, 120},
        {"user=Client", true, 120},
        {"USER=GUEST", false, 120},
        {"USER=CLIENTS", false, 120},
        {"WAITTIME=0", false, 120},
        {"WAITTIME=-5", false, 120},
        {"WAITTIME=abc", false, 120},
        {"WAITTIME=45x", false, 45},
        {"WAITTIME=+7", false, 7},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(run_entry(c.specs, drink_lines, "\x1b"), 1) << c.specs;
        EXPECT_EQ(client_mode, c.client) << c.specs;
        EXPECT_EQ(wait_time, c.wait) << c.specs;
    }
}

TEST(ModuleEntry, PassesRunUntilEsc) {
    // Enter on a drink ends the first pass, x dismisses the note, and the
    // second pass ends with Esc.
    EXPECT_EQ(run_entry("", drink_lines, "\rx\x1b"), 1);
    EXPECT_EQ(scripted_stdout(), "\n\n\n *** BONGAUS! *** \n");
    EXPECT_EQ(scripted_keys_left(), 0);
}

TEST(ModuleEntry, CheckOnlyRunShowsNothing) {
    EXPECT_EQ(run_entry("HTML=yes", drink_lines, ""), 1);
    EXPECT_EQ(scripted_read_calls(), 0);
    // The catalogue was still read, although nothing was drawn and no key was asked for.
    EXPECT_EQ(drink_count, 2);
    EXPECT_EQ(screen_row(2), std::string(80, ' '));  // no frame was drawn
}

TEST(ModuleEntry, CatalogueErrorsEndWithMinusOne) {
    struct Case {
        std::string specs;
        std::vector<std::string> drinks;
        std::string message;
    };
    // The first case jumps from drink 1 to 3 and asks for a check-only run, which must still show
    // its error and wait for a key. The second has no drink at all.
    const std::vector<Case> cases = {
        {"HTML=1", {"#1", "/A", "=A2 B1 C2 D2 E3", "+gin", "#3", "/B", "=A2 B1 C2 D2 E3", "+gin"},
         "Invalid drink number (3)!"},
        {"", {"* no drinks here"}, "Not enough alcohol!"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(run_entry(c.specs, c.drinks, "k"), -1) << c.message;
        EXPECT_TRUE(screen_shows(c.message)) << c.message;
        EXPECT_EQ(scripted_keys_left(), 0) << "the message waits for a key";
    }
}

TEST(ModuleEntry, ExportSpecificationWritesTheFileBeforeTheCheckOnlyEnd) {
    std::filesystem::path dir = std::filesystem::temp_directory_path() / "zt_entry_export";
    // A file left by an earlier, aborted run would otherwise satisfy the existence check.
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    std::filesystem::path before = std::filesystem::current_path();
    // The export lands in the current directory, which belongs to the whole process, so it is put
    // back right after the run, before the checks and the removal.
    std::filesystem::current_path(dir);
    EXPECT_EQ(run_entry("EXPORT=1 HTML=1", drink_lines, ""), 1);
    std::filesystem::current_path(before);
    EXPECT_TRUE(std::filesystem::exists(dir / "DRINKS.OUT"));
    EXPECT_GT(std::filesystem::file_size(dir / "DRINKS.OUT"), 100u);
    std::filesystem::remove_all(dir);
}
