// Edit-field lines: reading and writing lines of the host's edit field,
// the last used line, line references, word splitting, and the two error
// reports of line handling.
#include <cstring>

#include "runtime/runtime.h"

char message_buffer[LINE_BUFFER_SIZE];

namespace {

constexpr int NOT_FOUND_COLOUR = 55;
constexpr int16_t WORD_LIMIT = 32767;  // positions and counts are 16-bit

// line_length bounded by the line buffers.
int buffer_line_length() {
    if (line_length < 0) return 0;
    return line_length > LINE_BUFFER_SIZE - 1 ? LINE_BUFFER_SIZE - 1 : line_length;
}

const char* line_at(int64_t n) { return edit_field + (n - 1) * int64_t(line_length); }

char fold(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }


// The value of a numeric reference, saturated above the largest int.
int64_t numeric_value(const char* reference) {
    int64_t v = 0;
    for (const char* p = reference; *p != 0; ++p) {
        v = v * 10 + (*p - '0');
        if (v > INT32_MAX) return int64_t(INT32_MAX) + 1;
    }
    return v;
}

bool all_digits(const char* text) {
    for (const char* p = text; *p != 0; ++p)
        if (*p < '0' || *p > '9') return false;
    return true;
}

}  // namespace

int read_line(char* buffer, int n) {
    int length = buffer_line_length();
    const char* line = line_at(n);
    // Copy up to the first NUL of the line (at most length characters) in
    // one go; the rest of the buffer is zero-filled.
    const void* end = std::memchr(line, 0, static_cast<size_t>(length));
    size_t i = end ? static_cast<size_t>(static_cast<const char*>(end) - line) : static_cast<size_t>(length);
    std::memcpy(buffer, line, i);
    std::memset(buffer + i, 0, static_cast<size_t>(length) - i + 1);
    return 1;
}

int write_line(const char* text, int n, int column) {
    size_t len = std::strlen(text);
    if (n < 1 || int64_t(n) > int64_t(line_count) + spare_line_count) {
        std::snprintf(message_buffer, sizeof message_buffer, "\nLine number error! (%u)",
                      static_cast<unsigned>(n));
        show_and_wait(message_buffer);
        return 1;
    }
    // A column outside the line would write into its neighbours: nothing is written.
    if (column < 0 || column >= line_length) return 1;
    size_t room = static_cast<size_t>(line_length - column);
    size_t count = len < room ? len : room;
    std::memcpy(edit_field + (int64_t(n) - 1) * line_length + column, text, count);
    return 1;
}

int last_used_line() {
    int text_length = line_length - 1;
    for (int n = line_count; n >= 1; --n) {
        const char* line = line_at(n);
        for (int i = 1; i <= text_length; ++i)
            if (line[i] != ' ') return n;
    }
    return 0;
}

int report_line_not_found(const char* reference) {
    message_colour = NOT_FOUND_COLOUR;
    // The reference is cut so that the whole message fits message_buffer.
    constexpr int frame = sizeof("\nLine '' not found!") - 1;
    std::snprintf(message_buffer, sizeof message_buffer, "\nLine '%.*s' not found!",
                  LINE_BUFFER_SIZE - 1 - frame, reference);
    show_and_wait(message_buffer);
    return 0;
}

int find_line(const char* reference, int first, int report) {
    size_t length = std::strlen(reference);

    if (all_digits(reference) && reference[0] != '0') {
        int64_t n = numeric_value(reference);
        if (first <= n && n <= line_count) return static_cast<int>(n);
        report_line_not_found(reference);
        return 0;
    }

    int64_t n = 0;
    size_t k = 3;
    char key[3] = {0, 0, 0};
    for (size_t i = 0; i < 3 && i < length; ++i) key[i] = fold(reference[i]);
    if (length >= 3 && std::memcmp(key, "END", 3) == 0) {
        n = last_used_line();
    } else if (length >= 3 && std::memcmp(key, "CUR", 3) == 0) {
        n = int64_t(top_line) + cursor_row - 1;
    } else {
        k = 1;
        char label = reference[0];
        int64_t start = int64_t(first) - decimal_value(reference + 1);
        if (start < 1) start = 1;
        n = start;
        // Only lines 1 to line_count are ever looked at.
        while (n <= line_count && line_at(n)[0] != label) ++n;
        if (n > line_count) {
            if (report != 0) report_line_not_found(reference);
            return 0;
        }
    }

    if (length < k + 2) return static_cast<int>(n);
    n += decimal_value(reference + k);
    if (first <= n && n <= line_count) return static_cast<int>(n);
    if (report != 0) report_line_not_found(reference);
    return 0;
}

int split_words(char* text, char** words, int max) {
    if (max <= 0) return 0;
    int16_t limit = max > WORD_LIMIT ? WORD_LIMIT : static_cast<int16_t>(max);
    size_t full = std::strlen(text);
    // Positions are 16-bit: the scan covers at most the first 32767 characters.
    int16_t length = full > size_t(WORD_LIMIT) ? WORD_LIMIT : static_cast<int16_t>(full);
    int16_t count = 0;
    bool inside = false;
    for (int16_t i = 0; i < length; ++i) {
        char c = text[i];
        if (c == ' ' || c == ',') {
            if (inside) {
                text[i] = 0;
                ++count;
                if (count >= limit) return count;
            }
            inside = false;
        } else if (!inside) {
            words[count] = text + i;
            inside = true;
        }
    }
    if (inside) ++count;
    return count;
}

void edit_field_reset() { std::memset(message_buffer, 0, sizeof message_buffer); }
