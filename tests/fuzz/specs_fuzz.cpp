// Fuzz target: the specification loader on arbitrary edit fields: areas and
// marker lines, "*GLOBAL*", '=' runs, '&' continuations (also on the last
// line), companion lines, and small capacities from the system parameters.
// The load either fails with a negative result or stores specifications that
// all lie inside the text block; nothing is read past the field.
//
// Input layout: a flags byte (bit 0: a "specmax" parameter, bit 1: a
// "speclist" parameter), the current line, the specmax and speclist values,
// two bytes of field columns (1 to 998), the number of companion pairs and
// the pairs (line, companion line), then the lines separated by line feeds.
#include <cstdint>
#include <cstring>

#include "tests/fuzz/fuzz_input.h"
#include "tests/support/test_host.h"

namespace {

// The text lies inside spec_text's block, ended there by its NUL.
bool inside_block(const char* text) {
    if (text < spec_text || text >= spec_text + speclist) return false;
    return std::memchr(text, 0, size_t(spec_text + speclist - text)) != nullptr;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_unfence();
    FuzzInput in(data, size);
    uint8_t flags = in.byte();
    int current = in.byte();
    int small_specmax = in.byte();
    int small_speclist = in.u16() % 4096;
    TestHostOptions o;
    o.field_columns = 1 + in.u16() % 998;
    int pairs = in.byte() % 8;
    std::vector<std::pair<int, int>> companions;
    for (int i = 0; i < pairs; ++i) {
        int line = in.byte();
        int companion = in.byte();
        companions.emplace_back(line, companion);
    }
    o.lines = split_lines(in.rest());
    if (o.lines.size() > 2000) return -1;
    int count = int(o.lines.size());
    o.current_line = count > 0 ? 1 + current % count : 1;
    o.companions = companions;
    if (flags & 1) o.system_parameters += "specmax=" + std::to_string(small_specmax) + "\n";
    if (flags & 2) o.system_parameters += "speclist=" + std::to_string(small_speclist) + "\n";
    test_host_start(o);
    TestHost& h = test_host();

    // The spare lines may be read only as companion lines.
    fuzz_fence(h.field + size_t(count) * h.line_length, (size_t(o.spare_line_count) + 1) * h.line_length);
    for (auto [line, companion] : companions)
        if (line >= 1 && line <= count && companion > count && companion <= count + o.spare_line_count)
            fuzz_unpoison(h.field + size_t(companion - 1) * h.line_length, size_t(h.line_length));

    // The use report, the memory failure and the capacity failure each wait for a key.
    scripted_keys("kkk");
    int result = 0;
    try {
        result = load_specs(o.current_line);
    } catch (const ScriptExhausted&) {
        fuzz_fail("the load waited for more keys than it has messages");
    }
    fuzz_unfence();
    if (result == -1) return 0;  // not enough memory for the capacities asked
    FUZZ_CHECK(spec_count >= 0 && spec_count <= specmax);
    for (int i = 0; i < spec_count; ++i) {
        FUZZ_CHECK(inside_block(spec_names[i]));
        FUZZ_CHECK(inside_block(spec_values[i]));
        FUZZ_CHECK(spec_companions[i] == nullptr || inside_block(spec_companions[i]));
        FUZZ_CHECK(std::strchr(spec_names[i], ' ') == nullptr);
        FUZZ_CHECK(std::strchr(spec_values[i], ' ') == nullptr);
    }
    if (result < 0) return 0;
    FUZZ_CHECK(result == spec_count);
    specs_to_upper(result);
    for (int i = 0; i < spec_count; ++i) {
        int found = find_spec(spec_names[i]);
        FUZZ_CHECK(found >= 0 && found < spec_count);
    }
    FUZZ_CHECK(find_spec("\x01not a stored name") == -1);
    return 0;
}
