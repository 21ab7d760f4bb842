// Fuzz target: the catalogue loader on arbitrary edit fields.  Whatever the
// lines hold (control columns, numbers, group codes, line lengths), the load
// ends with either a whole, consistent index or none, and reads no byte of
// the field beyond its last line.
//
// Input layout: two bytes of field columns (1 to 998), then the lines of the
// field separated by line feeds, each its control column first.
#include <cstdint>

#include "browser/browser.h"
#include "tests/fuzz/fuzz_input.h"
#include "tests/support/test_host.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_unfence();
    FuzzInput in(data, size);
    TestHostOptions o;
    o.field_columns = 1 + in.u16() % 998;
    o.lines = split_lines(in.rest());
    if (o.lines.size() > 4000) return -1;  // keeps each run short
    test_host_start(o);
    TestHost& h = test_host();

    // Nothing past the field proper may be read: its spare lines are fenced.
    size_t proper = o.lines.size() * size_t(h.line_length);
    fuzz_fence(h.field + proper, (size_t(o.spare_line_count) + 1) * size_t(h.line_length));

    // Every error message waits for one key.
    scripted_keys("kk");
    compute_label_lengths();
    int result = -1;
    try {
        result = load_catalogue();
    } catch (const ScriptExhausted&) {
        fuzz_fail("a failed load waited for more than one key");
    }
    if (result == 1) {
        FUZZ_CHECK(scripted_keys_left() == 2);
        FUZZ_CHECK(drinks != nullptr);
        FUZZ_CHECK(drink_count >= 1 && drink_count <= MAX_DRINKS);
        FUZZ_CHECK(match_count == drink_count);
        int previous = 0;
        for (int k = 0; k < drink_count; ++k) {
            const DrinkRecord& d = drinks[k];
            FUZZ_CHECK(d.id == k + 1);
            FUZZ_CHECK(d.line > previous && d.line <= line_count);
            FUZZ_CHECK(h.field[size_t(d.line - 1) * h.line_length] == '#');
            FUZZ_CHECK(d.flags == FLAG_CATEGORIES);
            for (int g = 0; g < GROUP_COUNT; ++g)
                FUZZ_CHECK(d.category[g] >= 1 && d.category[g] <= group_item_counts[g]);
            previous = d.line;
        }
    } else {
        FUZZ_CHECK(result == -1);
        FUZZ_CHECK(drinks == nullptr && drink_count == 0 && match_count == 0);
        FUZZ_CHECK(scripted_keys_left() == 1);
    }
    fuzz_unfence();
    return 0;
}
