// The export of the catalogue into DRINKS.OUT: the file byte for byte, and
// the failures at open and while writing.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "browser/browser.h"
#include "tests/support/test_host.h"

namespace fs = std::filesystem;

namespace {

// Runs each test in a fresh directory of its own.
class Export : public testing::Test {
protected:
    // export_drinks writes DRINKS.OUT into the current directory, so each test moves into one of
    // its own. The process id and test name keep parallel runs apart, and remove_all clears what
    // an earlier run with the same id may have left.
    void SetUp() override {
        dir_ = fs::temp_directory_path() /
               ("zt_export_" + std::to_string(getpid()) + "_" +
                testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        before_ = fs::current_path();
        fs::current_path(dir_);
    }
    // Goes back first: removing the directory while still in it would leave the process without a
    // valid current directory for the next SetUp to save.
    void TearDown() override {
        fs::current_path(before_);
        fs::remove_all(dir_);
    }
    fs::path dir_;
    fs::path before_;
};

void load(const std::vector<std::string>& lines, int field_columns = 100) {
    TestHostOptions o;
    o.lines = lines;
    o.field_columns = field_columns;
    test_host_start(o);
    compute_label_lengths();
    ASSERT_EQ(load_catalogue(), 1);
}

// Binary mode keeps the bytes as they are for the exact comparisons. A file that cannot be opened
// gives an empty string.
std::string file_text(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

bool screen_shows(const std::string& text) {
    for (int row = 1; row <= platform_video_rows(); ++row)
        if (screen_row(row).find(text) != std::string::npos) return true;
    return false;
}

// The arguments are the item labels behind the codes, not the numbers: A2 B1 C2 D2 E3 is passed as
// short drink, dry, cold, martini, stir. The headings are padded to 8 characters, the length of
// "Dryness:" and "Prepare:".
std::string groups_block(const char* size, const char* dryness, const char* warmth,
                         const char* group, const char* prepare) {
    return std::string(" [Groups]\n") +
           " [GroupName1]Size:   [/GroupName1] [Group1]" + size + "[/Group1]\n" +
           " [GroupName2]Dryness:[/GroupName2] [Group2]" + dryness + "[/Group2]\n" +
           " [GroupName3]Warmth: [/GroupName3] [Group3]" + warmth + "[/Group3]\n" +
           " [GroupName4]Group:  [/GroupName4] [Group4]" + group + "[/Group4]\n" +
           " [GroupName5]Prepare:[/GroupName5] [Group5]" + prepare + "[/Group5]\n" +
           " [/Groups]\n";
}

}  // namespace

// Drink 1 ends at the comment, so the + line behind it must not appear. Drink 2 has no booze and
// drink 3 no decoration, yet both lists keep their opening and closing tags. The percent signs
// must come out unchanged, which would fail if a text were used as a printf format.
TEST_F(Export, WritesEveryDrinkExactly) {
    load({
        "* three drinks",
        "#1", "/Dry Martini   ", "=A2 B1 C2 D2 E3", "+gin", "+dry vermouth", "-olive",
        "* a + or - line after another line is not part of the drink",
        "+not a booze of drink 1",
        // Only decorations; the name holds a percent sign and a format.
        "#2", "/100% Agave %s Sour", "=A1 B7 C4 D21 E4", "-salt rim", "-lime \x84\x94 wedge",
        // The last drink runs to the end of the field.
        "#3", "/Tom Collins", "=A4,B2, C2 D6 E1", "+gin", "+soda",
    });
    export_drinks();
    const std::string expected =
        " / Zanto In drinks - code file for PRINT\n"
        "[DrinkID(1)][Drink]\n"
        " [DrinkName]Dry Martini[/DrinkName]\n"
        " [Boozes]\n"
        " [Booze]gin[/Booze]\n"
        " [Booze]dry vermouth[/Booze]\n"
        " [/Boozes]\n"
        " [Decorations]\n"
        " [Decoration]olive[/Decoration]\n"
        " [/Decorations]\n" +
        groups_block("short drink", "dry", "cold", "martini", "stir") +
        " [/Drink]\n"
        " / --- \n"
        "[DrinkID(2)][Drink]\n"
        " [DrinkName]100% Agave %s Sour[/DrinkName]\n"
        " [Boozes]\n"
        " [/Boozes]\n"
        " [Decorations]\n"
        " [Decoration]salt rim[/Decoration]\n"
        " [Decoration]lime \x84\x94 wedge[/Decoration]\n"
        " [/Decorations]\n" +
        groups_block("shot", "spicy", "hot", "non-alcoholic", "blend") +
        " [/Drink]\n"
        " / --- \n"
        "[DrinkID(3)][Drink]\n"
        " [DrinkName]Tom Collins[/DrinkName]\n"
        " [Boozes]\n"
        " [Booze]gin[/Booze]\n"
        " [Booze]soda[/Booze]\n"
        " [/Boozes]\n"
        " [Decorations]\n"
        " [/Decorations]\n" +
        groups_block("long drink", "sour", "cold", "collins", "build") +
        " [/Drink]\n"
        " / --- \n";
    EXPECT_EQ(file_text("DRINKS.OUT"), expected);
    EXPECT_EQ(current_drink, -1);  // the browser's state is not touched
}

// The field is 120 columns wide, so the cut comes from the 80-column limit and not from the field.
// The control character takes one column, which leaves 79 letters of the 95 and of the 90.
TEST_F(Export, TextsAreCutAtEightyColumnsLikeTheCatalogue) {
    std::string long_name(95, 'n');
    load({"#1", "/" + long_name, "=A2 B1 C2 D2 E3", "+" + std::string(90, 'b')}, 120);
    export_drinks();
    std::string text = file_text("DRINKS.OUT");
    EXPECT_NE(text.find(" [DrinkName]" + std::string(79, 'n') + "[/DrinkName]\n"), std::string::npos);
    EXPECT_NE(text.find(" [Booze]" + std::string(79, 'b') + "[/Booze]\n"), std::string::npos);
}

TEST_F(Export, OpenFailureShowsTheMessageAndChangesNothing) {
    load({"#1", "/Dry Martini", "=A2 B1 C2 D2 E3", "+gin"});
    // A directory in the file's place cannot be opened for writing, even by root.
    fs::create_directory("DRINKS.OUT");
    // Queued before the export, because the failure message waits for a key.
    scripted_keys("k");
    export_drinks();
    EXPECT_TRUE(screen_shows("Could not open DRINKS.OUT for writing!"));
    EXPECT_TRUE(screen_shows("Press any key!"));
    EXPECT_EQ(scripted_keys_left(), 0);
    EXPECT_TRUE(fs::is_directory("DRINKS.OUT"));
    EXPECT_TRUE(fs::is_empty("DRINKS.OUT"));
}

TEST_F(Export, ReadOnlyFileIsLeftAsItWas) {
    // Refused by its permissions, also for root, who could write it anyway.
    load({"#1", "/Dry Martini", "=A2 B1 C2 D2 E3", "+gin"});
    { std::ofstream("DRINKS.OUT") << "old\n"; }
    // This call replaces the permissions, so the owner keeps only the right to read: writing is
    // ruled out, but file_text can still check the content.
    fs::permissions("DRINKS.OUT", fs::perms::owner_read);
    scripted_keys("k");
    export_drinks();
    EXPECT_TRUE(screen_shows("Could not open DRINKS.OUT for writing!"));
    EXPECT_EQ(file_text("DRINKS.OUT"), "old\n");
}

TEST_F(Export, SymbolicLinkIsNeverFollowed) {
    load({"#1", "/Dry Martini", "=A2 B1 C2 D2 E3", "+gin"});
    { std::ofstream("private.txt") << "private\n"; }
    // The first link leads to an existing file, which must keep its text. The second leads to a
    // name that does not exist, which an ordinary open for writing through the link would create.
    for (const char* target : {"private.txt", "planted.txt"}) {
        fs::create_symlink(target, "DRINKS.OUT");
        scripted_keys("k");
        export_drinks();
        EXPECT_TRUE(screen_shows("Could not open DRINKS.OUT for writing!")) << target;
        EXPECT_EQ(scripted_keys_left(), 0) << target;
        // is_symlink looks at the link itself, so this also fails if the export replaced the link
        // with a regular file.
        EXPECT_TRUE(fs::is_symlink("DRINKS.OUT")) << target;
        // Removes the link, not its target, and frees the name for the next round.
        fs::remove("DRINKS.OUT");
    }
    EXPECT_EQ(file_text("private.txt"), "private\n");
    EXPECT_FALSE(fs::exists("planted.txt"));
}

TEST_F(Export, ExportCutShortLeavesTheEarlierFile) {
    // Forty drinks give far more than the 2000 bytes allowed below: the group block of one drink
    // alone has over 200.
    std::vector<std::string> lines;
    for (int k = 1; k <= 40; ++k)
        for (const std::string& l : {"#" + std::to_string(k), std::string("/Dry Martini"),
                                     std::string("=A2 B1 C2 D2 E3"), std::string("+gin")})
            lines.push_back(l);
    load(lines);
    { std::ofstream("DRINKS.OUT") << "old\n"; }
    // A file-size limit cuts the export after 2000 bytes, as a full disk would.
    struct rlimit before;
    getrlimit(RLIMIT_FSIZE, &before);
    struct rlimit small = before;
    // Only the soft limit is lowered, since a process without privileges could not raise a lowered
    // hard limit again.
    small.rlim_cur = 2000;
    setrlimit(RLIMIT_FSIZE, &small);
    scripted_keys("k");
    export_drinks();
    // Restored before the checks, because the limit holds for the whole process and so for every
    // file the test program writes.
    setrlimit(RLIMIT_FSIZE, &before);
    EXPECT_TRUE(screen_shows("Could not write DRINKS.OUT completely!"));
    EXPECT_EQ(file_text("DRINKS.OUT"), "old\n");
    // Nothing of the cut export is left behind.
    int files = 0;
    // The one regular file is the old DRINKS.OUT; a leftover partial file under another name would
    // make two.
    for (const auto& entry : fs::directory_iterator(".")) files += entry.is_regular_file() ? 1 : 0;
    EXPECT_EQ(files, 1);
}
