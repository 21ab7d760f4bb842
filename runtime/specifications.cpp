// Specifications: name=value words written in the edit field around the
// line the module was started from.  load_specs sizes the storage once,
// then stores the specifications of the current line, of the rest of its
// area and of the global area; find_spec looks a name up.  Also the reads
// of single entries of the host's system-parameter text.
#include <cstdlib>
#include <cstring>
#include <new>

#include "runtime/platform/shared/host_memory.h"
#include "runtime/runtime.h"

#ifdef __SSE2__
#include <emmintrin.h>
#endif

char* spec_text = nullptr;
char** spec_names = nullptr;
char** spec_values = nullptr;
char** spec_companions = nullptr;
int32_t spec_count = 0;
int32_t specmax = 0;
int32_t speclist = 0;

namespace {

constexpr const char* AREA_MARKER = SPEC_AREA_MARKER;
constexpr const char* GLOBAL_MARK = SPEC_GLOBAL_MARK;
constexpr int AREA_MARKER_LENGTH = SPEC_AREA_MARKER_LENGTH;
constexpr int GLOBAL_MARK_LENGTH = SPEC_GLOBAL_MARK_LENGTH;
constexpr int DEFAULT_SPECMAX = 10000;
constexpr int DEFAULT_SPECLIST = 1000000;
constexpr int MAX_PARAMETER_NAME = 14;
constexpr int MAX_PARAMETER_VALUE = 999;

constexpr int FAIL_MEMORY = -1;
constexpr int FAIL_CAPACITY = -2;

// Next free byte of spec_text (an offset; it only moves forward).
int32_t spec_used = 0;

// The line the specifications are loaded for; its own specifications are
// stored first, so the area scans pass over it.
int spec_current_line = 0;

// The line whose specifications did not fit, for the report to the host.
int capacity_failed_line = 0;

bool line_in_field(int n) { return n >= 1 && n <= line_count; }

// What the scans need to know of a line, as read_line would copy it (up
// to its first NUL, at most a line buffer's worth): whether its text holds
// a '=' (only then is the line copied and parsed), the area marker or the
// global mark.
// The host's table of looks, when it lends one, holds the same bits.
enum : uint8_t {
    LOOK_EQUALS = HOST_LINE_EQUALS,
    LOOK_MARKER = HOST_LINE_AREA_MARKER,
    LOOK_GLOBAL = HOST_LINE_GLOBAL_MARK,
};

// Whether `pattern` (no NUL in it) starts at position p of a line of at
// most `most` characters; a match lies before the line's first NUL.
bool starts_at(const char* line, int p, int most, const char* pattern, int pattern_length) {
    return p + pattern_length <= most && std::memcmp(line + p, pattern, size_t(pattern_length)) == 0;
}

// The marks that may start at the '*' at position p.
uint8_t look_at_star(const char* line, int p, int most) {
    if (p + 1 >= most) return 0;
    char next = line[p + 1];  // tells the two marks apart before the full compare
    if (next == '.' && starts_at(line, p, most, AREA_MARKER, AREA_MARKER_LENGTH)) return LOOK_MARKER;
    if (next == 'G' && starts_at(line, p, most, GLOBAL_MARK, GLOBAL_MARK_LENGTH)) return LOOK_GLOBAL;
    return 0;
}

// One sweep over line n in place, sixteen characters at a time where the
// processor allows: the line's NUL, '=' and '*' are found together.
uint8_t look_at_line(int n) {
    int most = line_length < 0 ? 0 : (line_length > LINE_BUFFER_SIZE - 1 ? LINE_BUFFER_SIZE - 1 : line_length);
    const char* line = edit_field + (int64_t(n) - 1) * int64_t(line_length);
    uint8_t look = 0;
    int i = 0;
#ifdef __SSE2__
    __builtin_prefetch(line + 8 * int64_t(line_length));
    const __m128i nul = _mm_setzero_si128(), equals = _mm_set1_epi8('='), star = _mm_set1_epi8('*');
    auto any_of_three = [&](__m128i v) {
        return _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, nul), _mm_cmpeq_epi8(v, equals)),
                            _mm_cmpeq_epi8(v, star));
    };
    // The sixteen characters from `at`, of which those in `keep` are new:
    // true once the line's NUL is among them.
    auto step = [&](int at, __m128i v, unsigned keep) {
        unsigned ends = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(v, nul))) & keep;
        unsigned valid = (ends ? (1u << __builtin_ctz(ends)) - 1 : 0xFFFFu) & keep;
        unsigned eq = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(v, equals))) & valid;
        if (at == 0) eq &= ~1u;  // the control column is no part of the text
        if (eq) look |= LOOK_EQUALS;
        for (unsigned stars = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(v, star))) & valid; stars != 0;
             stars &= stars - 1)
            look |= look_at_star(line, at + __builtin_ctz(stars), most);
        return ends != 0;
    };
    // Most steps hold none of the three: one test passes thirty-two over.
    for (; i + 32 <= most; i += 32) {
        __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(line + i));
        __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(line + i + 16));
        if (_mm_movemask_epi8(_mm_or_si128(any_of_three(a), any_of_three(b))) == 0) continue;
        if (step(i, a, 0xFFFFu) || step(i + 16, b, 0xFFFFu)) return look;
    }
    for (; i + 16 <= most; i += 16) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(line + i));
        if (_mm_movemask_epi8(any_of_three(v)) != 0 && step(i, v, 0xFFFFu)) return look;
    }
    if (i < most && most >= 16) {
        // The rest in one step that ends with the line, overlapping what was seen.
        int at = most - 16;
        step(at, _mm_loadu_si128(reinterpret_cast<const __m128i*>(line + at)), (0xFFFFu << (i - at)) & 0xFFFFu);
        return look;
    }
#endif
    for (; i < most && line[i] != 0; ++i) {
        if (line[i] == '=' && i > 0) look |= LOOK_EQUALS;
        else if (line[i] == '*') look |= look_at_star(line, i, most);
    }
    return look;
}

// The looks of lines 1 to line_looks_end - 1 (line n at line_looks[n - 1]):
// the host's table when it lends one for every line the pre-count reads,
// else taken once by the pre-count, for the area scans after it; empty
// when there was no pre-count.
const uint8_t* line_looks = nullptr;
uint8_t* own_looks = nullptr;
int line_looks_end = 0;

uint8_t look_at(int n) { return n >= 1 && n < line_looks_end ? line_looks[n - 1] : look_at_line(n); }

void forget_looks() {
    delete[] own_looks;
    own_looks = nullptr;
    line_looks = nullptr;
    line_looks_end = 0;
}

// The companion line of line n, 0 for none.  A number outside the field and
// its spare lines is not read.
int companion_of(int n) {
    if (companion_line_of == nullptr) return 0;
    int c = companion_line_of[n];
    if (c < 1 || c > line_count + spare_line_count) return 0;
    return c;
}

// Stores len characters and a NUL when at least one byte of spec_text stays
// free after them; nullptr otherwise.
char* store_text(const char* from, int len) {
    if (int64_t(spec_used) + len + 1 + 1 > speclist) return nullptr;
    char* at = spec_text + spec_used;
    std::memcpy(at, from, size_t(len));
    at[len] = 0;
    spec_used += len + 1;
    return at;
}

// The first word of line n in place, as a continuation takes it from the
// line read_line gives: blanks skipped from column 1, then up to a blank,
// the line's NUL or its end.  Its length goes to *length.
const char* first_word(int n, int* length) {
    int most = line_length < 0 ? 0 : (line_length > LINE_BUFFER_SIZE - 1 ? LINE_BUFFER_SIZE - 1 : line_length);
    const char* line = edit_field + (int64_t(n) - 1) * int64_t(line_length);
    int s = 1;
    while (s < most && line[s] == ' ') ++s;
    int t = s;
    while (t < most && line[t] != ' ' && line[t] != 0) ++t;
    *length = t - s;
    return line + s;
}

bool word_is_ampersand(int n) {
    int length;
    const char* word = first_word(n, &length);
    return length == 1 && word[0] == '&';
}

// A line whose first word is a lone '&' leaves a value that ends with '&'
// as it was and passes the continuation on to the next line.  For every
// line, the first line at or after it whose first word is not a lone '&'
// (line_count + 1 when none), found once and kept, so that values which
// all pass through the same run of such lines do not walk it each time.
int32_t* ampersand_run_end = nullptr;

void forget_ampersand_runs() {
    delete[] ampersand_run_end;
    ampersand_run_end = nullptr;
}

int after_ampersand_run(int n) {
    if (ampersand_run_end == nullptr) {
        ampersand_run_end = new (std::nothrow) int32_t[size_t(line_count) + 2]();
        if (ampersand_run_end == nullptr) {  // without the memory: walk the run
            while (line_in_field(n) && word_is_ampersand(n)) ++n;
            return n;
        }
    }
    int m = n;
    while (line_in_field(m) && ampersand_run_end[m] == 0 && word_is_ampersand(m)) ++m;
    int end = line_in_field(m) && ampersand_run_end[m] != 0 ? ampersand_run_end[m] : m;
    for (int k = n; k < m; ++k) ampersand_run_end[k] = end;
    if (line_in_field(m) && ampersand_run_end[m] == 0) ampersand_run_end[m] = m;
    return end;
}

// The value just stored (the last text in spec_text) ends with '&': drop the
// '&' and append the first word of line `line`, again while the value so
// extended ends with '&'.  A continuation that would run past the last line
// of the field keeps its '&' and reads nothing.  0, or FAIL_CAPACITY.
int append_continuation(int line, char* value) {
    int len = int(std::strlen(value));
    while (len > 0 && value[len - 1] == '&') {
        if (!line_in_field(line)) return 0;
        int word;
        const char* from = first_word(line, &word);
        // The value's last text ends at spec_used; the word replaces the '&'.
        int64_t used_after = int64_t(spec_used) - 1 + word;
        if (int64_t(speclist) - used_after < 2) return FAIL_CAPACITY;
        if (word == 1 && from[0] == '&') {
            // A lone '&' changes nothing: on past the whole run of them.
            line = after_ampersand_run(line);
            continue;
        }
        std::memcpy(value + len - 1, from, size_t(word));
        len += word - 1;
        value[len] = 0;
        spec_used = int32_t(used_after);
        ++line;
    }
    return 0;
}

// Stores the specifications of one line (as read_line gives it, control
// column at 0) from left to right.  The count, or FAIL_CAPACITY.
int parse_spec_line(const char* text, int line) {
    int i = 1;
    while (i < line_length) {
        const char* found = std::strchr(text + i, '=');
        if (found == nullptr) return spec_count;
        int e = int(found - text);
        if (e >= line_length || text[e + 1] == 0) return spec_count;
        if (text[e + 1] == '=') {
            i = e + 2;
            continue;
        }
        if (spec_count >= specmax) return FAIL_CAPACITY;

        int b = e - 1;
        while (b > 0 && text[b] != ' ') --b;
        char* name = store_text(text + b + 1, e - b - 1);
        if (name == nullptr) return FAIL_CAPACITY;
        spec_names[spec_count] = name;

        int v = e + 1;
        while (v < line_length && text[v] != ' ' && text[v] != 0) ++v;
        char* value = store_text(text + e + 1, v - e - 1);
        if (value == nullptr) return FAIL_CAPACITY;
        spec_values[spec_count] = value;
        spec_companions[spec_count] = nullptr;
        int index = spec_count++;

        if (append_continuation(line + 1, value) < 0) return FAIL_CAPACITY;

        int companion = companion_of(line);
        if (companion != 0) {
            char buffer[LINE_BUFFER_SIZE];
            read_line(buffer, companion);
            char* text_of = store_text(buffer + e + 1, v - e - 1);
            if (text_of == nullptr) return FAIL_CAPACITY;
            spec_companions[index] = text_of;
        }
        i = e + 1;
    }
    return spec_count;
}

struct AreaScan {
    int upper_marker = 0;     // the marker line above the start, 0 for none
    bool global_seen = false; // a line of the area held "*GLOBAL*"
};

// Stores the specifications of the area around `start`, top to bottom,
// passing over the current line.  The count, or FAIL_CAPACITY.
int scan_area(int start, bool global_test, AreaScan& scan) {
    char buffer[LINE_BUFFER_SIZE];
    scan = AreaScan{};
    int from = start - 1 < line_count ? start - 1 : line_count;
    for (int n = from; n >= 1; --n) {
        if (look_at(n) & LOOK_MARKER) {
            scan.upper_marker = n;
            break;
        }
    }
    for (int n = scan.upper_marker + 1; n <= line_count; ++n) {
        uint8_t look = look_at(n);
        if (global_test && (look & LOOK_GLOBAL)) scan.global_seen = true;
        if (look & LOOK_MARKER) break;
        if (n == spec_current_line || !(look & LOOK_EQUALS)) continue;
        read_line(buffer, n);
        if (parse_spec_line(buffer, n) < 0) {
            capacity_failed_line = n;
            return FAIL_CAPACITY;
        }
    }
    return spec_count;
}

// What the count finds on one line (as read_line gives it): its
// specifications, the bytes of their names and values (2 more each, for
// the NULs), and how many of the values end with '&'.  One pass over the
// line: the blank before each name and after each value are known as the
// pass goes, so a line full of '=' costs no more than its length.
struct LineCount {
    int64_t entries = 0;
    int64_t bytes = 0;
    int64_t continued = 0;
};

LineCount count_line(const char* text) {
    LineCount count;
    int end = 1;
    while (end < line_length && text[end] != 0) ++end;
    // blank_after[i]: the first blank after position i, or the text's end.
    int blank_after[LINE_BUFFER_SIZE];
    for (int i = end - 1, blank = end; i >= 1; --i) {
        blank_after[i] = blank;
        if (text[i] == ' ') blank = i;
    }
    // A '=' followed by another is passed over, so that in a run of '=' the
    // last one before another character is the one taken.
    int blank_before = 0;  // the control column ends a name too
    for (int e = 1; e < end; ++e) {
        if (text[e] == ' ') blank_before = e;
        if (text[e] != '=') continue;
        if (e + 1 >= end) break;
        if (text[e + 1] == '=') continue;
        int v = blank_after[e];
        ++count.entries;
        count.bytes += 2 + (e - blank_before - 1) + (v - e - 1);
        if (v - 1 > e && text[v - 1] == '&') ++count.continued;
    }
    return count;
}

// The capacities that lines 1 to field_rows are counted to need.  Every
// specification counts one entry and 2 bytes, plus its name and value; a
// value ending in '&' also counts the first word of each line that its
// continuation takes, and those lines are consumed: not searched for
// specifications of their own.  A companion line doubles the bytes of its
// line's specifications.
//
// The parse does search the consumed lines, so a margin is added: an entry
// and the name and value of every specification on a consumed line, and
// the first word of every consumed line once more.  Every line is looked at
// once, whatever chains run through it, so the capacity and the time stay
// linear in the size of the field.  A field whose values each carry the
// rest of a long chain along (every line continuing into the next) gets
// room for about two such chains, and the parse fails with "Too many
// specifications!" as soon as that is used up.
void precount_specs(int64_t& entries, int64_t& bytes) {
    char own[LINE_BUFFER_SIZE];
    int64_t total_entries = 0;
    int64_t total_bytes = 0;
    int last = field_rows < line_count ? field_rows : line_count;
    // The looks are kept for the area scans, which then need not sweep the
    // lines again (without the memory for them, the scans look for
    // themselves); when the host lends them for every line, no line is
    // swept at all.
    forget_looks();
    int32_t lent = 0;
    const uint8_t* host_looks = host_memory_line_looks(&lent);
    if (host_looks != nullptr && lent >= last) {
        line_looks = host_looks;
        line_looks_end = last + 1;
    } else {
        own_looks = last > 0 ? new (std::nothrow) uint8_t[size_t(last)] : nullptr;
        line_looks = own_looks;
    }
    auto look_and_keep = [&](int line) {
        if (own_looks == nullptr) return look_at(line);
        uint8_t look = look_at_line(line);
        own_looks[line - 1] = look;
        line_looks_end = line + 1;
        return look;
    };
    for (int line = 1; line <= last;) {
        uint8_t look = look_and_keep(line);
        if (!(look & LOOK_EQUALS)) {
            ++line;
            continue;
        }
        read_line(own, line);
        LineCount here = count_line(own);
        // The continuation is the same for every value of the line that
        // ends with '&': the first words of the lines after it, as long as
        // each ends with '&' again; a blank line ends it.
        int64_t chain = 0;
        int chain_last = line;
        if (here.continued > 0) {
            for (int n = line + 1; n <= last; ++n) {
                int length;
                const char* word = first_word(n, &length);
                chain_last = n;
                chain += length;
                if (length == 0 || word[length - 1] != '&') break;
            }
        }
        int64_t twice = companion_of(line) != 0 ? 2 : 1;
        total_entries += here.entries;
        total_bytes += (here.bytes + here.continued * chain) * twice;
        // The margin for the consumed lines.
        for (int n = line + 1; n <= chain_last; ++n) {
            int length;
            first_word(n, &length);
            total_bytes += length;
            if (!(look_and_keep(n) & LOOK_EQUALS)) continue;
            read_line(own, n);
            LineCount consumed = count_line(own);
            total_entries += consumed.entries;
            total_bytes += consumed.bytes * (companion_of(n) != 0 ? 2 : 1);
        }
        line = chain_last + 1;
    }
    entries = total_entries;
    bytes = total_bytes;
}

// The number in a system parameter, or `fallback` when there is none.
int64_t parameter_number(const char* name, int fallback) {
    char value[LINE_BUFFER_SIZE];
    if (!find_system_parameter(name, value)) return fallback;
    return decimal_value(value);
}


// The use report, shown when a specification named "SPXXXX" is stored.
void use_report() {
    bool wanted = false;
    for (int i = 0; i < spec_count && !wanted; ++i)
        wanted = std::strcmp(spec_names[i], "SPXXXX") == 0;
    if (!wanted) return;
    std::snprintf(message_buffer, LINE_BUFFER_SIZE, "\nSpec allocated: specmax=%d speclist=%d",
                  int(specmax), int(speclist));
    write_message(message_buffer);
    std::snprintf(message_buffer, LINE_BUFFER_SIZE, "\n        In use:         %d          %d",
                  int(spec_count), int(spec_used));
    show_and_wait(message_buffer);
}

}  // namespace

int load_specs(int current_line) {
    int64_t entries;
    int64_t bytes;
    char first[LINE_BUFFER_SIZE];
    bool count_them = false;
    if (line_count >= 1) {
        read_line(first, 1);
        count_them = first[0] != ' ';
    }
    if (count_them) {
        precount_specs(entries, bytes);
    } else {
        entries = parameter_number("specmax", DEFAULT_SPECMAX);
        bytes = parameter_number("speclist", DEFAULT_SPECLIST);
    }
    // The storage is always 3 entries and 4 bytes larger than set up.
    entries += 3;
    bytes += 4;

    // A capacity that is not a positive 32-bit number cannot be allocated.
    bool sizes_ok = entries >= 1 && entries <= INT32_MAX && bytes >= 1 && bytes <= INT32_MAX;
    if (sizes_ok) {
        specmax = int32_t(entries);
        speclist = int32_t(bytes);
        spec_text = static_cast<char*>(std::malloc(size_t(speclist)));
        if (spec_text != nullptr)
            spec_names = static_cast<char**>(std::calloc(size_t(specmax), sizeof(char*)));
        if (spec_names != nullptr)
            spec_values = static_cast<char**>(std::calloc(size_t(specmax), sizeof(char*)));
        if (spec_values != nullptr)
            spec_companions = static_cast<char**>(std::calloc(size_t(specmax), sizeof(char*)));
    }
    if (!sizes_ok || spec_companions == nullptr) {
        forget_looks();
        report_error("Not enough memory for specifications!", 0);
        show_and_wait("\nNot enough memory for specifications!");
        return FAIL_MEMORY;
    }

    spec_count = 0;
    spec_used = 0;
    spec_current_line = current_line;

    int result = 0;
    if (line_in_field(current_line)) {
        char buffer[LINE_BUFFER_SIZE];
        read_line(buffer, current_line);
        result = parse_spec_line(buffer, current_line);
        if (result < 0) capacity_failed_line = current_line;
    }
    if (result >= 0) {
        AreaScan area;
        result = scan_area(current_line, false, area);
        if (result >= 0 && area.upper_marker != 0) {
            int area_count = spec_count;
            AreaScan top;
            result = scan_area(1, true, top);
            if (result >= 0 && !top.global_seen) {
                spec_count = area_count;  // the text space they took stays used
                result = spec_count;
            }
        }
    }
    forget_looks();
    forget_ampersand_runs();

    use_report();
    if (result < 0) {
        report_error("Too many specifications!", capacity_failed_line);
        show_and_wait("\nToo many specifications!");
        return FAIL_CAPACITY;
    }
    return spec_count;
}

int fold_text_case(char* text) {
    for (unsigned char* p = reinterpret_cast<unsigned char*>(text); *p != 0; ++p) {
        unsigned char c = *p;
        if (c >= 'a' && c <= 'z') *p = static_cast<unsigned char>(c - 'a' + 'A');
        else if (c == 0x84) *p = 0x8E;  // a-umlaut
        else if (c == 0x86) *p = 0x8F;  // a-ring
        else if (c == 0x94) *p = 0x99;  // o-umlaut
        else if (c == 0x81) *p = 0x9A;  // u-umlaut
    }
    return 1;
}

int specs_to_upper(int count) {
    if (count > spec_count) count = spec_count;
    for (int i = 0; i < count; ++i) {
        fold_text_case(spec_names[i]);
        fold_text_case(spec_values[i]);
    }
    return 1;
}

int find_spec(const char* name) {
    int i = 0;
    while (i < spec_count && std::strcmp(spec_names[i], name) != 0) ++i;
    if (i == spec_count) return -1;
    const char* value = spec_values[i];
    if (value[0] != '*') return i;
    // A value beginning with '*' names another specification: one step only.
    for (int j = 0; j < spec_count; ++j)
        if (std::strcmp(spec_names[j], value) == 0) return j;
    return i;
}

int find_system_parameter(const char* name, char* value) {
    if (system_parameters == nullptr) return 0;
    size_t len = std::strlen(name);
    if (len > size_t(MAX_PARAMETER_NAME)) return 0;
    char key[MAX_PARAMETER_NAME + 2];
    std::memcpy(key, name, len);
    key[len] = '=';
    key[len + 1] = 0;
    const char* at = std::strstr(system_parameters, key);
    if (at == nullptr) return 0;
    at += len + 1;
    int n = 0;
    while (n < MAX_PARAMETER_VALUE && at[n] != 0 && at[n] != '\n') {
        value[n] = at[n];
        ++n;
    }
    value[n] = 0;
    return 1;
}

void specifications_reset() {
    forget_looks();
    capacity_failed_line = 0;
    forget_ampersand_runs();
    // Between runs of the module in one process; a module never frees them.
    std::free(spec_text);
    std::free(spec_names);
    std::free(spec_values);
    std::free(spec_companions);
    spec_text = nullptr;
    spec_names = nullptr;
    spec_values = nullptr;
    spec_companions = nullptr;
    spec_count = 0;
    specmax = 0;
    speclist = 0;
    spec_used = 0;
    spec_current_line = 0;
}
