// Fuzz target: line references.  Any reference text and first line, on any
// field, resolves to 0 or to a line of the field (the keywords without an
// offset excepted, which give their line as it stands), shows a message only
// when one is due, and reads no byte past the field.
//
// Input layout: two bytes of `first` (1 to 4096), a flags byte (bit 0: report),
// the current line, two bytes of field columns (1 to 200), the reference's
// length, the reference, then the field's lines separated by line feeds.
#include <cstdint>
#include <cstring>

#include "tests/fuzz/fuzz_input.h"
#include "tests/support/test_host.h"

namespace {

bool keyword(const std::string& reference, const char* word) {
    if (reference.size() < 3) return false;
    for (int i = 0; i < 3; ++i) {
        char c = reference[i];
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
        if (c != word[i]) return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_unfence();
    FuzzInput in(data, size);
    int first = 1 + in.u16() % 4096;  // callers pass a line number
    int report = in.byte() & 1;
    int current = in.byte();
    TestHostOptions o;
    o.field_columns = 1 + in.u16() % 200;
    size_t length = in.byte();
    std::string reference;
    while (reference.size() < length && in.at < in.size) reference += char(in.byte());
    reference = reference.c_str();  // the reference is a C text: it ends at a NUL
    o.lines = split_lines(in.rest());
    if (o.lines.size() > 3000) return -1;
    int count = int(o.lines.size());
    o.current_line = count > 0 ? 1 + current % count : 1;
    test_host_start(o);
    TestHost& h = test_host();
    fuzz_fence(h.field + size_t(count) * h.line_length, (size_t(o.spare_line_count) + 1) * h.line_length);

    scripted_keys("k");
    int n = 0;
    try {
        n = find_line(reference.c_str(), first, report);
    } catch (const ScriptExhausted&) {
        fuzz_fail("find_line waited for more than one key");
    }
    fuzz_unfence();

    bool numeric = reference.find_first_not_of("0123456789") == std::string::npos && reference[0] != '0';
    bool plain_keyword = (keyword(reference, "END") || keyword(reference, "CUR")) && reference.size() < 5;
    if (plain_keyword) {
        int expected = keyword(reference, "END") ? last_used_line() : top_line + cursor_row - 1;
        FUZZ_CHECK(n == expected);
        FUZZ_CHECK(scripted_keys_left() == 1);
        return 0;
    }
    bool label = !numeric && !keyword(reference, "END") && !keyword(reference, "CUR");
    bool short_label = label && reference.size() < 3;
    if (n != 0) {
        FUZZ_CHECK(n >= 1 && n <= line_count);
        // A label without an offset is not range-tested: its search may
        // start before `first`, and the line it names carries the label.
        if (short_label) FUZZ_CHECK(h.field[size_t(n - 1) * h.line_length] == reference[0]);
        else FUZZ_CHECK(n >= first);
        FUZZ_CHECK(scripted_keys_left() == 1);
    } else {
        // A failed numeric reference is always shown, any other only when asked.
        FUZZ_CHECK(scripted_keys_left() == ((numeric || report) ? 0 : 1));
    }
    return 0;
}
