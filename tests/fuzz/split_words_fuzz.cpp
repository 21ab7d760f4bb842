// Fuzz target: word splitting.  Any text and any limit give at most `max`
// words, each a non-empty run without blanks or commas inside the text, in
// order; the text after the last word taken is left as it was.
//
// Input layout: two bytes of max (signed), then the text (up to its first NUL).
#include <cstdint>
#include <cstring>
#include <memory>

#include "tests/fuzz/fuzz_input.h"
#include "tests/support/test_host.h"

namespace {

bool separator(char c) { return c == ' ' || c == ','; }

// The words a plain scan finds, up to max.
int expected_words(const std::string& text, int max) {
    int count = 0;
    bool inside = false;
    for (char c : text) {
        if (separator(c)) {
            if (inside && ++count >= max) return count;
            inside = false;
        } else {
            inside = true;
        }
    }
    return inside ? count + 1 : count;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput in(data, size);
    int max = int16_t(in.u16());
    std::string text = in.rest();
    text = text.c_str();
    if (text.size() >= 32767) return -1;  // texts are shorter than 32768 characters

    // An exact copy on the heap: a write or read past its NUL is caught.
    std::unique_ptr<char[]> buffer(new char[text.size() + 1]);
    std::memcpy(buffer.get(), text.c_str(), text.size() + 1);
    int table = max > 0 ? max : 1;
    std::unique_ptr<char*[]> words(new char*[size_t(table)]);
    int count = split_words(buffer.get(), words.get(), max);

    FUZZ_CHECK(count == (max > 0 ? expected_words(text, max) : 0));
    const char* end = buffer.get() + text.size();
    const char* previous_end = buffer.get();
    for (int i = 0; i < count; ++i) {
        const char* w = words[size_t(i)];
        FUZZ_CHECK(w >= previous_end && w < end);
        size_t length = std::strlen(w);
        FUZZ_CHECK(length > 0);
        for (size_t k = 0; k < length; ++k) FUZZ_CHECK(!separator(w[k]));
        FUZZ_CHECK(w == buffer.get() || separator(text[size_t(w - buffer.get() - 1)]));
        previous_end = w + length;
    }
    // Only separators that end a taken word became NULs.
    for (size_t k = 0; k < text.size(); ++k) {
        char now = buffer[k];
        if (now != text[k]) FUZZ_CHECK(now == 0 && separator(text[k]) && buffer.get() + k < previous_end + 1);
    }
    return 0;
}
