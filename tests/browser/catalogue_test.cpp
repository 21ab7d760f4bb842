// The drink catalogue: the fixed groups' label lengths, the index built from
// the edit field, and every load error with its exact message.
#include <gtest/gtest.h>

#include "tests/browser/drink_fixture.h"

namespace {

// Entry 0 of a group is its heading and the items follow from 1, which is why the inner loop
// includes group_item_counts[g] itself. The longest label has 9 + 1 + 9 = 19 characters.
TEST(Catalogue, LabelLengthsAndLongestLabel) {
    test_host_start({});
    compute_label_lengths();
    EXPECT_EQ(max_label_length, 19);  // "champagne cocktails"
    for (int g = 0; g < GROUP_COUNT; ++g) {
        EXPECT_EQ(category_groups[g][0].row_end, 1);
        for (int j = 0; j <= group_item_counts[g]; ++j)
            EXPECT_EQ(category_groups[g][j].label_length,
                      static_cast<int>(std::string(category_groups[g][j].label).size()));
    }
    EXPECT_STREQ(category_groups[3][18].label, "champagne cocktails");
    EXPECT_STREQ(category_groups[4][0].label, "Prepare:");
    EXPECT_STREQ(category_groups[4][4].label, "blend");
}

// Blank lines and * lines may lie between drinks. The group words may be parted by blanks, commas
// or both, and words after the fifth are ignored, as is text after the drink's number. B7 and D21
// are the highest numbers their groups accept: the error table below refuses B8 and D22.
TEST(Catalogue, LoadsDrinksBetweenCommentsWithMixedSeparators) {
    TestHostOptions o;
    o.lines = {
        "*a comment line before the first drink",
        "#1",
        "/Dry Martini",
        "=A2 B1 C2 D2 E3",
        "+gin",
        "+dry vermouth",
        "-olive",
        "",
        "# 2",
        "/Virgin Mary",
        "=A2,B1, C2 D2 E3 extra words",
        "-celery",              // a decoration right after the group line
        "*",
        "#3 with a comment after the number",
        "/Biggest",
        "=A1 B7 C4 D21 E4",
        "+rum",
    };
    int loaded = 0;
    start_catalogue(o, &loaded);
    ASSERT_EQ(loaded, 1);
    ASSERT_EQ(drink_count, 3);
    EXPECT_EQ(match_count, 3);

    struct Expected {
        int id, line;
        int category[GROUP_COUNT];
    } expected[] = {
        {1, 2, {2, 1, 2, 2, 3}},
        {2, 9, {2, 1, 2, 2, 3}},
        {3, 14, {1, 7, 4, 21, 4}},
    };
    for (int k = 0; k < 3; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(drinks[k].id, expected[k].id);
        EXPECT_EQ(drinks[k].line, expected[k].line);
        for (int g = 0; g < GROUP_COUNT; ++g) EXPECT_EQ(drinks[k].category[g], expected[k].category[g]);
        // Equality, not a bit test: no other flag may be set after loading.
        EXPECT_EQ(drinks[k].flags, FLAG_CATEGORIES);
    }
}

// Reaching the limit of 300 is a success, so the load still returns 1. The ids run from 1 without
// a gap because a gap is itself a load error.
TEST(Catalogue, StopsAfterThreeHundredDrinks) {
    std::vector<DrinkLines> list;
    for (int k = 1; k <= 301; ++k) list.push_back({k, "Drink", "A1 B1 C1 D1 E1", {"+gin"}});
    // The 301st drink is broken: it must not even be looked at.
    list.back().groups = "broken";
    TestHostOptions o;
    o.lines = drink_lines(list);
    int loaded = 0;
    start_catalogue(o, &loaded);
    EXPECT_EQ(loaded, 1);
    EXPECT_EQ(drink_count, 300);
    EXPECT_EQ(match_count, 300);
    EXPECT_EQ(drinks[299].id, 300);
}

// One field that must fail to load. message is compared with a whole screen row, less its trailing
// blanks, so it must hold the complete text.
struct LoadError {
    const char* what;
    std::vector<std::string> lines;
    int line_count;  // -1: all lines
    std::string message;
};

class CatalogueError : public testing::TestWithParam<LoadError> {};

// Start and load are separate calls here, unlike in start_catalogue, so that the key can be queued
// between them. A key left over would mean that the message did not wait for it.
TEST_P(CatalogueError, ShowsItsMessageAndFails) {
    const LoadError& c = GetParam();
    TestHostOptions o;
    o.lines = c.lines;
    o.line_count = c.line_count;
    test_host_start(o);
    compute_label_lengths();
    scripted_keys("x");  // the key that dismisses the message
    EXPECT_EQ(load_catalogue(), -1);
    EXPECT_EQ(scripted_keys_left(), 0);
    EXPECT_TRUE(screen_has_line(c.message)) << "expected: " << c.message;
    EXPECT_TRUE(screen_has_line("Press any key!"));
    EXPECT_EQ(drink_count, 0);  // no partial catalogue stays behind
}

// A valid first drink, so that an error in the lines appended to it must be reported with id=2.
const std::vector<std::string> good1 = {"#1", "/Mojito", "=A3 B2 C2 D12 E1", "+rum"};

std::vector<std::string> with_second(std::vector<std::string> second) {
    std::vector<std::string> lines = good1;
    lines.insert(lines.end(), second.begin(), second.end());
    return lines;
}

// The texts differ in small ways that matter. "Invalid group line" has an exclamation mark after
// the name when the line is absent or has too few words, and none when a word has the wrong
// letter. "Invalid group number" means that the letter was right but its number is absent or out
// of range, as with A0, A5 or D22. The blanks after "/Mojito   " do not reach the message.
INSTANTIATE_TEST_SUITE_P(
    Messages, CatalogueError,
    testing::Values(
        LoadError{"no number line", {"/Mojito", "=A1 B1 C1 D1 E1", "+rum"}, -1, "Not enough alcohol!"},
        LoadError{"empty field", {}, 0, "Not enough alcohol!"},
        LoadError{"numbers 1 2 4",
                  drink_lines({{1, "A", "A1 B1 C1 D1 E1", {"+x"}},
                               {2, "B", "A1 B1 C1 D1 E1", {"+x"}},
                               {4, "C", "A1 B1 C1 D1 E1", {"+x"}}}),
                  -1, "Invalid drink number (4)!"},
        LoadError{"comment for a name", with_second({"#2", "*Bloody Mary", "=A1 B1 C1 D1 E1", "+vodka"}),
                  -1, "Invalid name line (*Bloody Mary)! (id=2)"},
        LoadError{"blank name line", with_second({"#2", "", "=A1 B1 C1 D1 E1", "+vodka"}), -1,
                  "Invalid name line ()! (id=2)"},
        LoadError{"four codes", {"#1", "/Mojito   ", "=A2 B1 C2 D2", "+rum"}, -1,
                  "Invalid group line (/Mojito)! (id=1)"},
        LoadError{"no group line", {"#1", "/Mojito", "+rum", "+rum"}, -1,
                  "Invalid group line (/Mojito)! (id=1)"},
        LoadError{"groups out of order", {"#1", "/Mojito", "=A2 C1 B2 D2 E3", "+rum"}, -1,
                  "Invalid group line (/Mojito) (id=1)"},
        LoadError{"lower-case letter", {"#1", "/Mojito", "=a2 B1 C2 D2 E3", "+rum"}, -1,
                  "Invalid group line (/Mojito) (id=1)"},
        LoadError{"size 5", {"#1", "/Mojito", "=A5 B1 C1 D1 E1", "+rum"}, -1,
                  "Invalid group number (/Mojito)! (id=1)"},
        LoadError{"size 0", {"#1", "/Mojito", "=A0 B1 C1 D1 E1", "+rum"}, -1,
                  "Invalid group number (/Mojito)! (id=1)"},
        LoadError{"bare letter", {"#1", "/Mojito", "=A B1 C1 D1 E1", "+rum"}, -1,
                  "Invalid group number (/Mojito)! (id=1)"},
        LoadError{"group 22", {"#1", "/Mojito", "=A1 B1 C1 D22 E1", "+rum"}, -1,
                  "Invalid group number (/Mojito)! (id=1)"},
        // The number of word B is tested before the letter of word C.
        LoadError{"number before next letter", {"#1", "/Mojito", "=A1 B8 X1 D1 E1", "+rum"}, -1,
                  "Invalid group number (/Mojito)! (id=1)"},
        LoadError{"comment after group line", {"#1", "/Mojito", "=A1 B1 C1 D1 E1", "*rum"}, -1,
                  "Empty drink (/Mojito)! (id=1)"},
        // The field ends before the drink's booze line: the line that lies
        // beyond line_count (in the spare lines) is not read.
        LoadError{"cut off by the field's end", {"#1", "/Mojito", "=A1 B1 C1 D1 E1", "+rum"}, 3,
                  "Empty drink (/Mojito)! (id=1)"},
        LoadError{"group line beyond the end", {"#1", "/Mojito", "=A1 B1 C1 D1 E1", "+rum"}, 2,
                  "Invalid group line (/Mojito)! (id=1)"}),
    [](const testing::TestParamInfo<LoadError>& param_info) {
        // GoogleTest allows only letters, digits and underscores in these names and wants them
        // unique, so "numbers 1 2 4" becomes numbers_1_2_4. Two values of what must still differ
        // after the replacement.
        std::string n = param_info.param.what;
        for (char& ch : n)
            if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
        return n;
    });

// Three group codes are too few, which makes the load fail and show the kept name line. That line
// has 91 characters but the field only 30 columns, so the slash and 29 letters remain.
TEST(Catalogue, KeptNameLineIsCutToTheFieldWidth) {
    std::string long_name(90, 'n');
    TestHostOptions o;
    o.lines = {"#1", "/" + long_name, "=A1 B1 C1", "+rum"};
    o.field_columns = 30;
    test_host_start(o);
    compute_label_lengths();
    scripted_keys("x");
    EXPECT_EQ(load_catalogue(), -1);
    EXPECT_TRUE(screen_has_line("Invalid group line (/" + std::string(29, 'n') + ")! (id=1)"));
}

// Lines count from 1, and the result is the length without trailing blanks. line_count is 3
// although four lines are given, so the fourth must read as blank and not as its text.
TEST(Catalogue, ReadKeptLine) {
    TestHostOptions o;
    o.lines = {"/" + std::string(90, 'x') + "yy", "+gin and tonic    ", "", "+beyond the field"};
    o.line_count = 3;
    test_host_start(o);
    char buffer[LINE_BUFFER_SIZE];
    EXPECT_EQ(read_kept_line(buffer, 1), 80);  // at most 80 characters, control column included
    // The line has 1 + 90 + 2 = 93 characters; the slash uses one of the 80 places, which leaves
    // 79 letters and drops the yy.
    EXPECT_EQ(std::string(buffer), "/" + std::string(79, 'x'));
    EXPECT_EQ(read_kept_line(buffer, 2), 14);
    EXPECT_STREQ(buffer, "+gin and tonic");
    EXPECT_EQ(read_kept_line(buffer, 3), 0);
    EXPECT_EQ(read_kept_line(buffer, 4), 0);  // beyond line_count: a blank line
    EXPECT_STREQ(buffer, "");
}

}  // namespace
