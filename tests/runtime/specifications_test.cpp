// Specifications: parsing, area order, global area, capacities, reports and
// lookups, run on the test host's edit field.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/runtime.h"
#include "tests/support/test_host.h"

namespace {

const std::string MARKER = "*..........";
constexpr int COLUMNS = 60;

// The newline after each row keeps a search text from matching across the end of one row and the
// start of the next.
std::string whole_screen() {
    std::string s;
    for (int r = 1; r <= 25; ++r) s += screen_row(r) + "\n";
    return s;
}

bool on_screen(const std::string& text) { return whole_screen().find(text) != std::string::npos; }

// `current` counts from 1. field_rows stays at the host's default here, so a test that depends on
// it sets it on the returned options before test_host_start.
TestHostOptions field_of(std::vector<std::string> lines, int current, std::string parameters = "") {
    TestHostOptions o;
    o.lines = std::move(lines);
    o.current_line = current;
    o.field_columns = COLUMNS;
    o.system_parameters = std::move(parameters);
    return o;
}

// 30 lines: line k holds "Lk=k", lines 10 and 30 are marker lines; `global`
// (when not 0) is a line that also carries "*GLOBAL*".
std::vector<std::string> thirty_lines(int global) {
    std::vector<std::string> lines;
    for (int k = 1; k <= 30; ++k) {
        std::string line = " L" + std::to_string(k) + "=" + std::to_string(k);
        // The marker replaces the specification before the global mark is appended below, so
        // thirty_lines(10) gives a marker line that carries the mark too.
        if (k == 10 || k == 30) line = " " + MARKER;
        if (k == global) line += " *GLOBAL*";
        lines.push_back(line);
    }
    return lines;
}

// Builds the text in the form stored_specs() returns, so {20, 11} becomes "L20:20|L11:11". The
// order of the numbers is the expected order of storage.
std::string lines_spec(std::vector<int> numbers) {
    std::string s;
    for (int k : numbers) {
        if (!s.empty()) s += '|';
        s += "L" + std::to_string(k) + ":" + std::to_string(k);
    }
    return s;
}

// Both ends are included, and the result is empty when from is greater than to.
std::vector<int> range(int from, int to) {
    std::vector<int> v;
    for (int k = from; k <= to; ++k) v.push_back(k);
    return v;
}

std::vector<int> join(std::vector<int> a, const std::vector<int>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

struct LoadCase {
    const char* title;
    std::vector<std::string> lines;  // control column first
    int current;
    std::string expected;            // stored_specs() after load_specs
};

// GoogleTest finds this overload by argument-dependent lookup and prints the title instead of the
// bytes of the struct.
void PrintTo(const LoadCase& c, std::ostream* os) { *os << c.title; }

class LoadOrder : public ::testing::TestWithParam<LoadCase> {};

TEST_P(LoadOrder, StoresTheSpecificationsOfTheAreaInOrder) {
    const LoadCase& c = GetParam();
    test_host_start(field_of(c.lines, c.current));
    EXPECT_EQ(load_specs(c.current), spec_count);
    EXPECT_EQ(stored_specs(), c.expected);
}

// '=' in the line's last column.
const std::string LAST_COLUMN_EQUALS = " X=1" + std::string(COLUMNS - 4, ' ') + "=";

INSTANTIATE_TEST_SUITE_P(
    Cases, LoadOrder,
    ::testing::Values(
        LoadCase{"two_words", {" A=1 B=2"}, 1, "A:1|B:2"},
        LoadCase{"comma_in_value", {" A=1,2"}, 1, "A:1,2"},
        LoadCase{"equals_in_value", {" A=b=c"}, 1, "A:b=c|A=b:c"},
        LoadCase{"double_equals", {" A==B"}, 1, ""},
        LoadCase{"equals_after_control_column", {" =x"}, 1, ":x"},
        LoadCase{"control_column_not_in_name", {"N=v"}, 1, ":v"},
        LoadCase{"equals_after_blank", {" a =y"}, 1, ":y"},
        LoadCase{"empty_value", {" A= B"}, 1, "A:"},
        LoadCase{"equals_in_last_column", {LAST_COLUMN_EQUALS}, 1, "X:1"},
        LoadCase{"continuation", {" A=x&", "   yz"}, 1, "A:xyz"},
        LoadCase{"continuation_twice", {" A=x&", "   yz&", " w q=1"}, 1, "A:xyzw|q:1"},
        LoadCase{"continuation_line_parsed_too", {" A=x&", " y=z"}, 1, "A:xy=z|y:z"},
        LoadCase{"continuation_on_last_line", {" B=1", " A=x&"}, 2, "A:x&|B:1"},
        LoadCase{"current_first_then_area", {" C=3", " B=2", " A=1"}, 2, "B:2|C:3|A:1"},
        LoadCase{"current_line_marker_ends_area", {" A=1", " B=2 " + MARKER, " C=3"}, 2,
                 "B:2|A:1"},
        LoadCase{"marker_in_control_column", {" A=1", MARKER + " M=1", " B=2", " C=3"}, 3,
                 "B:2|C:3"},
        LoadCase{"no_global_without_mark", thirty_lines(0), 20,
                 lines_spec(join({20}, join(range(11, 19), range(21, 29))))},
        LoadCase{"global_mark_in_top_area", thirty_lines(5), 20,
                 lines_spec(join({20}, join(join(range(11, 19), range(21, 29)), range(1, 9))))},
        LoadCase{"global_mark_on_marker_line", thirty_lines(10), 20,
                 lines_spec(join({20}, join(join(range(11, 19), range(21, 29)), range(1, 9))))},
        LoadCase{"global_mark_in_own_area_only", thirty_lines(12), 20,
                 lines_spec(join({20}, join(range(11, 19), range(21, 29))))},
        LoadCase{"no_marker_above_no_global_area", thirty_lines(5), 3,
                 lines_spec(join({3}, join(range(1, 2), range(4, 9))))}),
    [](const auto& info) { return std::string(info.param.title); });

TEST(Specifications, CurrentLineWinsOverAreaAndAreaOverGlobal) {
    test_host_start(field_of({" W=g X=g Y=g *GLOBAL*", " " + MARKER, " X=a Y=a", " Y=c"}, 4));
    // Duplicates are kept: Y=c, then X=a and Y=a, then the three global entries. find_spec takes
    // the first match, so the order of storage decides which value wins.
    ASSERT_EQ(load_specs(4), 6);
    EXPECT_STREQ(spec_values[find_spec("W")], "g");
    EXPECT_STREQ(spec_values[find_spec("X")], "a");
    EXPECT_STREQ(spec_values[find_spec("Y")], "c");
}

TEST(Specifications, FindSpecFollowsOneStarReference) {
    test_host_start(field_of({" N=*X *X=10 M=*Y P=*Q *Q=*R *R=1 user=1"}, 1));
    // The indexes are N 0, *X 1, M 2, P 3, *Q 4, *R 5 and user 6. A value that names a stored star
    // entry leads to that entry's index, one step and no further. Names are compared with regard
    // to case, so "USER" does not find "user".
    ASSERT_EQ(load_specs(1), 7);
    EXPECT_EQ(find_spec("N"), 1);   // *X
    EXPECT_EQ(find_spec("M"), 2);   // no *Y: its own index
    EXPECT_EQ(find_spec("P"), 4);   // *Q, not followed on to *R
    EXPECT_EQ(find_spec("USER"), -1);
    EXPECT_EQ(find_spec("user"), 6);
    EXPECT_EQ(find_spec("Z"), -1);
}

TEST(Specifications, UpperCaseFoldsNamesAndValuesButNotCompanions) {
    // The literal is split before "b" because a hex escape takes in every hex digit that follows,
    // and \x84b would be one escape.
    TestHostOptions o = field_of({" user=client X\x84=\x84" "b\x94\x81\x86", "      abcdef"}, 1);
    o.companions = {{1, 2}};
    test_host_start(o);
    ASSERT_EQ(load_specs(1), 2);
    EXPECT_STREQ(spec_companions[0], "abcdef");
    // The conversion works in place on the stored names and values, which is why the lookup for
    // "USER" succeeds from here on.
    specs_to_upper(spec_count);
    EXPECT_STREQ(spec_values[find_spec("USER")], "CLIENT");
    EXPECT_STREQ(spec_names[1], "X\x8E");
    // Bytes above 127 are folded as well: 84 becomes 8E, 94 becomes 99, 81 becomes 9A and 86
    // becomes 8F.
    EXPECT_STREQ(spec_values[1], "\x8E" "B\x99\x9A\x8F");
    EXPECT_STREQ(spec_companions[0], "abcdef");
}

TEST(Specifications, DefaultCapacitiesAndUseReport) {
    test_host_start(field_of({" SPXXXX=1 A=22"}, 1));
    // The report ends with a prompt that takes one key. The count of zero keys left at the end
    // shows that it did wait.
    scripted_keys("k");
    ASSERT_EQ(load_specs(1), 2);
    // A capacity is the parameter plus 3 for specmax and plus 4 for speclist, so the defaults here
    // stand for 10000 and 1000000.
    EXPECT_EQ(specmax, 10003);
    EXPECT_EQ(speclist, 1000004);
    EXPECT_TRUE(on_screen("Spec allocated: specmax=10003 speclist=1000004"));
    // SPXXXX\0 1\0 A\0 22\0: 14 bytes.
    EXPECT_TRUE(on_screen("        In use:         2          14"));
    EXPECT_TRUE(on_screen("Press any key!"));
    EXPECT_EQ(scripted_keys_left(), 0);
}

TEST(Specifications, LowerCaseReportNameShowsNothing) {
    test_host_start(field_of({" spxxxx=1"}, 1));
    scripted_keys("k");
    ASSERT_EQ(load_specs(1), 1);
    EXPECT_FALSE(on_screen("Spec allocated"));
    // The unread key proves that no prompt appeared, since a prompt would have taken it.
    EXPECT_EQ(scripted_keys_left(), 1);
}

TEST(Specifications, CapacitiesFromSystemParameters) {
    // The first entry whose name ends in "specmax" is the one found.
    test_host_start(field_of({" A=1"}, 1, "oldspecmax=7\nspecmax=20\nspeclist=50\n"));
    ASSERT_EQ(load_specs(1), 1);
    // 7 + 3, taken from "oldspecmax=7" because it comes before the exact name in the text.
    EXPECT_EQ(specmax, 10);
    EXPECT_EQ(speclist, 54);
}

TEST(Specifications, PrecountWhenLineOneIsMarked) {
    TestHostOptions o = field_of({"#A=1 BB=22",  // 2 entries, 4 + 6 bytes
                                  " C=x&",       // 1 entry, 5 bytes + "yz"
                                  "  yz",
                                  " D=5",        // 4 bytes, doubled: companion line 5
                                  "   Q",
                                  " E==F",       // counted as E= with F: 5 bytes
                                  " G=&",        // 4 bytes + "h=1"
                                  " h=1",        // taken by G: not searched
                                  " Z=1"},       // beyond field_rows: not counted
                                 1);
    o.field_rows = 8;
    o.companions = {{4, 5}};
    test_host_start(o);
    int n = load_specs(1);
    // The count: 6 entries, 37 bytes.  The margin for the lines taken by a
    // continuation, which the parse searches all the same: h's entry and 4
    // bytes, the first words "yz" and "h=1" once more.
    EXPECT_EQ(specmax, 6 + 1 + 3);
    // The 5 is "yz" and "h=1", 2 + 3 bytes, and the last 4 is the fixed addition that speclist
    // also gets when it comes from a parameter.
    EXPECT_EQ(speclist, 37 + 4 + 5 + 4);
    // The count and the parse differ on purpose here: "E==F" was counted but yields no entry,
    // while h is stored although its line was taken by G.
    EXPECT_EQ(stored_specs(), "A:1|BB:22|C:xyz|D:5|G:h=1|h:1|Z:1");
    EXPECT_EQ(n, 7);
    EXPECT_STREQ(spec_companions[3], "Q");
}

// Values that each carry the rest of a long continuation along: the
// capacity stays linear in the field, so a chain in which every line
// continues into the next fails at once, while runs of lone '&' (which
// leave a value as it is) load whole.
TEST(Specifications, LongContinuationChainsGetLinearCapacity) {
    constexpr int LINES = 2000;
    struct Row {
        const char* what;
        std::vector<std::string> body;  // repeated up to LINES lines
        std::string tail;
        bool fits;
        std::string first_value, last_value;
    } rows[] = {
        {"every value takes the rest of the chain", {" a=&&"}, "", false, "", ""},
        {"runs of lone '&' to the end of the field", {" & a=&"}, "", true, "&", "&"},
        {"runs of lone '&' into a last word", {" & a=&"}, " end", true, "end", "end"},
        {"lone '&' lines between specifications", {" x a=&", " &", " &"}, " end", true, "x", "end"},
    };
    for (const Row& r : rows) {
        // The '#' in the first line switches the count on. It also makes the body start at element
        // 1 modulo its size, so the three-line pattern begins with a lone '&' line.
        std::vector<std::string> lines = {"#marked"};
        while (int(lines.size()) < LINES) lines.push_back(r.body[lines.size() % r.body.size()]);
        if (!r.tail.empty()) lines.push_back(r.tail);
        int64_t field_bytes = 0;
        for (const std::string& l : lines) field_bytes += int64_t(l.size());
        TestHostOptions o = field_of(lines, 1);
        o.field_rows = int(lines.size());
        test_host_start(o);
        scripted_keys("k");
        int result = load_specs(1);
        // In the first row a value gains 3 bytes per following line, so the values together would
        // need about 3 * 2000 * 2000 / 2 = 6 million bytes. The field has 10002 bytes, which
        // limits the capacity to 80016 and makes the load fail.
        EXPECT_LE(speclist, 8 * field_bytes) << r.what;
        EXPECT_LE(specmax, int(lines.size()) + 3) << r.what;
        if (r.fits) {
            EXPECT_GT(result, 0) << r.what;
            // The last value is read at spec_count - 1, so an empty result has to stop the test
            // here.
            ASSERT_GT(spec_count, 0) << r.what;
            EXPECT_EQ(std::string(spec_values[0]), r.first_value) << r.what;
            EXPECT_EQ(std::string(spec_values[spec_count - 1]), r.last_value) << r.what;
        } else {
            EXPECT_LT(result, 0) << r.what;
            EXPECT_TRUE(on_screen("Too many specifications!")) << r.what;
        }
    }
}

struct CapacityCase {
    const char* title;
    std::string parameters;
    std::vector<std::string> lines;
    bool fits;
    int count;  // specifications stored, also after a failure
};

void PrintTo(const CapacityCase& c, std::ostream* os) { *os << c.title; }

class Capacity : public ::testing::TestWithParam<CapacityCase> {};

// On failure load_specs returns a negative number, but spec_count still tells how many entries
// were stored before it. The scripted key is used up only when the message prompts for it.
TEST_P(Capacity, RefusesWhatDoesNotFitAndSaysSo) {
    const CapacityCase& c = GetParam();
    test_host_start(field_of(c.lines, 1, c.parameters));
    scripted_keys("k");
    int result = load_specs(1);
    EXPECT_EQ(spec_count, c.count);
    if (c.fits) {
        EXPECT_EQ(result, c.count);
        EXPECT_FALSE(on_screen("Too many specifications!"));
        EXPECT_EQ(scripted_keys_left(), 1);
    } else {
        EXPECT_LT(result, 0);
        EXPECT_TRUE(on_screen("Too many specifications!"));
        EXPECT_TRUE(on_screen("Press any key!"));
        EXPECT_EQ(scripted_keys_left(), 0);
    }
}

// With the fixed additions, speclist=3 gives 7 bytes and speclist=2 gives 6. "A=1&" takes 5 and
// needs two more free, so 7 is enough and 6 is not. The entry is already counted when its
// continuation fails, hence the count of 1. An entry whose own text does not fit is not counted.
INSTANTIATE_TEST_SUITE_P(
    Cases, Capacity,
    ::testing::Values(
        // specmax 0 gives room for 3 entries.
        CapacityCase{"entries_full", "specmax=0\n", {" A=1 B=2 C=3"}, true, 3},
        CapacityCase{"entries_over", "specmax=0\n", {" A=1 B=2 C=3 D=4"}, false, 3},
        // A\0 1\0 takes 4 bytes and one must stay free: 5 bytes fit.
        CapacityCase{"text_fits_with_one_free", "speclist=1\n", {" A=1"}, true, 1},
        CapacityCase{"text_without_free_byte", "speclist=0\n", {" A=1"}, false, 0},
        // A\0 1&\0 then "12\0": the continuation needs two bytes free after it.
        CapacityCase{"continuation_fits", "speclist=3\n", {" A=1&", "  2"}, true, 1},
        CapacityCase{"continuation_over", "speclist=2\n", {" A=1&", "  2"}, false, 1}),
    [](const auto& info) { return std::string(info.param.title); });

TEST(Specifications, CapacityFailureComesAfterTheUseReport) {
    test_host_start(field_of({" SPXXXX=1 B=2 C=3 D=4"}, 1, "specmax=0\n"));
    // One key answers the prompt of the report and one the prompt of the failure.
    scripted_keys("kk");
    EXPECT_LT(load_specs(1), 0);
    std::string screen = whole_screen();
    size_t report = screen.find("Spec allocated: specmax=3 speclist=1000004");
    // SPXXXX=1 takes 7 + 2 bytes, B=2 and C=3 take 4 each: 17. D is missing because specmax=0
    // leaves room for three entries.
    size_t use = screen.find("In use:         3          17");
    size_t failure = screen.find("Too many specifications!");
    ASSERT_NE(report, std::string::npos);
    ASSERT_NE(use, std::string::npos);
    ASSERT_NE(failure, std::string::npos);
    // whole_screen() runs from the top row down, so the smaller offset means that the report
    // stands above the failure message and was not cleared by it.
    EXPECT_LT(use, failure);
    EXPECT_EQ(scripted_keys_left(), 0);
}

TEST(Specifications, MemoryFailure) {
    // -10 + 3 is still negative, so there is no valid size to allocate and the load stops before
    // any line is stored.
    test_host_start(field_of({" A=1"}, 1, "specmax=-10\n"));
    scripted_keys("kk");
    EXPECT_EQ(load_specs(1), -1);
    EXPECT_TRUE(on_screen("Not enough memory for specifications!"));
    EXPECT_FALSE(on_screen("Too many specifications!"));
    // Just one prompt appeared, so the memory failure is not followed by a second message.
    EXPECT_EQ(scripted_keys_left(), 1);
}

TEST(Specifications, FindSystemParameter) {
    const std::string long_value(1200, 'v');
    // The name may be the tail of a longer one, the last entry needs no newline, and an empty
    // value counts as found. The name of 15 letters is not found although the text holds it, and a
    // value of 1200 characters is cut to 999.
    struct Row {
        std::string text;
        const char* name;
        int found;
        std::string value;
    } rows[] = {
        {"alarm=12:30\nspecmax=5\n", "specmax", 1, "5"},
        {"xspecmax=7\nspecmax=5\n", "specmax", 1, "7"},
        {"speclist=77", "speclist", 1, "77"},
        {"alarm=\n", "alarm", 1, ""},
        {"alarm=1\n", "specmax", 0, "unchanged"},
        {"abcdefghijklmno=1\n", "abcdefghijklmno", 0, "unchanged"},
        {"big=" + long_value + "\n", "big", 1, long_value.substr(0, 999)},
    };
    for (const Row& r : rows) {
        TestHostOptions o = field_of({" "}, 1, r.text);
        test_host_start(o);
        // The start value shows that a failed search leaves the caller's buffer as it was.
        char value[LINE_BUFFER_SIZE] = "unchanged";
        EXPECT_EQ(find_system_parameter(r.name, value), r.found) << r.text.substr(0, 30);
        EXPECT_EQ(std::string(value), r.value) << r.text.substr(0, 30);
    }
}

}  // namespace
