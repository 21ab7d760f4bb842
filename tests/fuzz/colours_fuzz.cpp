// Fuzz target: the colour file.  Any file either loads all 256 entries,
// exactly the two-digit hex numbers it holds, or fails with a message naming
// the file and leaves the table as it was.
#include <cstdint>
#include <cstring>
#include <string>

#include "host/setup/colours.h"
#include "tests/fuzz/fuzz_input.h"

namespace {

MemoryFile file;

bool white(unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
int hex(unsigned char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string bytes(reinterpret_cast<const char*>(data), size);
    file.set(bytes);
    uint8_t table[256];
    for (int k = 0; k < 256; ++k) table[k] = uint8_t(255 - k);
    uint8_t before[256];
    std::memcpy(before, table, sizeof table);
    std::string error;
    int ok = load_colour_file(file.path, table, error);

    // The words of the file, read plainly.
    std::vector<int> numbers;
    bool valid = true;
    size_t i = 0;
    while (i < bytes.size()) {
        if (white(static_cast<unsigned char>(bytes[i]))) {
            ++i;
            continue;
        }
        size_t start = i;
        while (i < bytes.size() && !white(static_cast<unsigned char>(bytes[i]))) ++i;
        if (i - start != 2 || hex(static_cast<unsigned char>(bytes[start])) < 0 ||
            hex(static_cast<unsigned char>(bytes[start + 1])) < 0) {
            valid = false;
            break;
        }
        numbers.push_back(hex(static_cast<unsigned char>(bytes[start])) * 16 +
                          hex(static_cast<unsigned char>(bytes[start + 1])));
    }
    valid = valid && numbers.size() == 256;
    FUZZ_CHECK(ok == (valid ? 1 : 0));
    if (ok) {
        for (int k = 0; k < 256; ++k) FUZZ_CHECK(table[k] == numbers[size_t(k)]);
    } else {
        FUZZ_CHECK(std::memcmp(table, before, sizeof table) == 0);
        FUZZ_CHECK(error.rfind(file.path, 0) == 0);
    }
    return 0;
}
