// The specification scans look at lines in place, sixteen characters at a
// time: marks and '=' that straddle a step, stand at a line's very end, or
// follow a NUL (where a read line ends) must count exactly as in a copied
// line.  Each case runs with the pre-count (line 1 marked) and without.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/runtime.h"
#include "tests/support/test_host.h"

namespace {

const std::string MARKER = "*..........";
constexpr int COLUMNS = 40;  // line_length 41: two steps and a tail of 9

// `line` padded with blanks to the whole line, so it ends at the field's
// last column.
std::string at_end(const std::string& text) { return std::string(41 - text.size(), ' ') + text; }

struct SweepCase {
    const char* what;
    std::vector<std::string> lines;  // line 1 is prefixed; the current line is the last
    std::string expected;
};

TEST(SpecificationSweep, MarksAndEqualsWhereverTheyStand) {
    const std::string nul(1, '\0');
    const SweepCase cases[] = {
        {"marker across the first step", {std::string(10, ' ') + MARKER, " B=2", " C=3"}, "C:3|B:2"},
        {"marker ending in the last column", {" A=1", at_end(MARKER), " C=3"}, "C:3"},
        // The next line's control column would complete it.
        {"marker cut by the line's end is none", {" A=1", at_end(MARKER.substr(0, 10)), ".C=3"}, "C:3|A:1"},
        {"marker after a NUL is none", {" A=1", " x" + nul + MARKER, " C=3"}, "C:3|A:1"},
        {"'=' after a NUL is none", {" A=1", std::string(20, 'x') + nul + "B=2", " C=3"}, "C:3|A:1"},
        {"'=' in the last step", {" A=1", at_end("B=2"), " C=3"}, "C:3|A:1|B:2"},
        {"'=' in the control column is none", {" A=1", "=B", " C=3"}, "C:3|A:1"},
        {"global mark across a step", {std::string(10, ' ') + "W=g *GLOBAL*", " " + MARKER, " C=3"},
         "C:3|W:g"},
        {"global mark after a NUL is none", {" W=g" + nul + "*GLOBAL*", " " + MARKER, " C=3"}, "C:3"},
        {"stars that are no mark", {" **.*..*G*GLOBAL A=1", " C=3"}, "C:3|A:1"},
    };
    for (const SweepCase& c : cases) {
        for (char first : {' ', '#'}) {
            TestHostOptions o;
            o.field_columns = COLUMNS;
            o.lines = c.lines;
            o.lines[0][0] = first == '#' ? '#' : o.lines[0][0];
            o.current_line = int(o.lines.size());
            test_host_start(o);
            int n = load_specs(o.current_line);
            EXPECT_EQ(stored_specs(), c.expected) << c.what << (first == '#' ? ", pre-counted" : "");
            EXPECT_EQ(n, spec_count) << c.what;
        }
    }
}

}  // namespace
