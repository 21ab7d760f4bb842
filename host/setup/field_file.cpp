// The edit-field file (see field_file.h).
//
// The file's bytes are mapped rather than copied.  The scan finds the
// lines, the longest one and any character without a code-page-437 byte;
// the copy converts each line straight into its place in the edit field.
// quamo does both in one pass at the usual width, and copies again only
// when a line turns out longer than that; a thread of its own writes the
// converted lines into the shared memory meanwhile.  Lines of plain ASCII are copied as they
// stand; only lines with other bytes are decoded character by character.
#include "host/setup/field_file.h"

#include "host/host_files.h"
#include "host/printable_text.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <unordered_map>

#include "runtime/platform/cp437.h"
#include "runtime/platform/shared/host_memory.h"

#ifdef __SSE2__
#include <emmintrin.h>
#endif

FieldBytes::~FieldBytes() {
    if (mapped != 0) munmap(const_cast<char*>(data), mapped);
}

namespace {

constexpr size_t MAX_FIELD_LINES = 100000000;

// A file that shrinks while its mapping is read would end quamo with a bare
// SIGBUS; the guard names the file instead.  One reader at a time.
char bus_message[512];
size_t bus_message_length = 0;

void on_bus_error(int) {
    ssize_t ignored = write(2, bus_message, bus_message_length);
    (void)ignored;
    _exit(4);
}

struct BusGuard {
    struct sigaction old {};
    bool armed = false;
    BusGuard(const FieldBytes& bytes, const std::string& path) {
        if (bytes.mapped == 0) return;
        bus_message_length = static_cast<size_t>(std::snprintf(
            bus_message, sizeof bus_message, "quamo: %s: the file shrank while it was read\n",
            printable_message(path).c_str()));
        if (bus_message_length >= sizeof bus_message) {  // cut: still a line of its own
            bus_message_length = sizeof bus_message - 1;
            bus_message[bus_message_length - 1] = '\n';
        }
        struct sigaction act {};
        act.sa_handler = on_bus_error;
        sigemptyset(&act.sa_mask);
        armed = sigaction(SIGBUS, &act, &old) == 0;
    }
    ~BusGuard() {
        if (armed) sigaction(SIGBUS, &old, nullptr);
    }
};

int read_whole_file(const std::string& path, std::shared_ptr<const FieldBytes>& out, std::string& error) {
    struct stat st;
    int fd = open_regular_input(path, st, error);
    if (fd < 0) return 0;
    bool have_stat = true;
    // The edit field must fit the host memory below 4 GiB; a file larger
    // than this (or an endless device) is refused instead of exhausting memory.
    constexpr size_t MAX_FIELD_FILE = size_t(1) << 30;
    const std::string too_large = path + ": is too large (more than 1 GiB)";
    if (have_stat && S_ISREG(st.st_mode) && static_cast<uint64_t>(st.st_size) > MAX_FIELD_FILE) {
        close(fd);
        error = too_large;
        return 0;
    }
    auto bytes = std::make_shared<FieldBytes>();
    if (have_stat && S_ISREG(st.st_mode) && st.st_size > 0) {
        // Mapped; the scan enters the pages (see PageEntry).
        size_t size = static_cast<size_t>(st.st_size);
        void* p = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
        if (p != MAP_FAILED) {
            bytes->data = static_cast<const char*>(p);
            bytes->size = size;
            bytes->mapped = size;
            close(fd);
            out = std::move(bytes);
            return 1;
        }
        bytes->copy.reserve(size);
    }
    int r = read_up_to(fd, path, MAX_FIELD_FILE, bytes->copy, error);
    close(fd);
    if (r == 0) error = too_large;
    if (r != 1) return 0;
    bytes->data = bytes->copy.data();
    bytes->size = bytes->copy.size();
    out = std::move(bytes);
    return 1;
}

bool has_byte_order_mark(const char* data, size_t n) {
    return n >= 3 && std::memcmp(data, "\xEF\xBB\xBF", 3) == 0;
}

// Where the file's lines begin: after a byte-order mark when read as UTF-8.
size_t first_line_at(const FieldFile& f) {
    return f.utf8 && has_byte_order_mark(f.bytes->data, f.bytes->size) ? 3 : 0;
}

// The end of the run of ASCII bytes that starts at i (at most end), a word
// at a time.
size_t ascii_run_end(const char* data, size_t i, size_t end) {
    uint64_t word;
    while (i + 8 <= end) {
        std::memcpy(&word, data + i, 8);
        if (word & 0x8080808080808080ull) break;
        i += 8;
    }
    while (i < end && static_cast<unsigned char>(data[i]) < 0x80) ++i;
    return i;
}

// One UTF-8 sequence at data[*at] of a text of n bytes, read as
// decode_utf8 reads it (a sequence may not run past the text's end).
int32_t decode_at(const char* data, size_t n, size_t* at) {
    std::string window(data + *at, n - *at < 4 ? n - *at : 4);
    size_t i = 0;
    int32_t code = decode_utf8(window, &i);
    *at += i;
    return code;
}

// The code-page-437 byte of each code point met, looked up once.
struct Cp437Lookup {
    std::vector<int16_t> small = std::vector<int16_t>(0x800, -2);  // -2: not looked up yet
    std::unordered_map<char32_t, int> large;
    int byte_of(int32_t code) {
        if (code < 0x800) {
            if (small[code] == -2) small[code] = static_cast<int16_t>(unicode_to_cp437(static_cast<char32_t>(code)));
            return small[code];
        }
        auto hit = large.find(static_cast<char32_t>(code));
        if (hit == large.end())
            hit = large.emplace(static_cast<char32_t>(code), unicode_to_cp437(static_cast<char32_t>(code))).first;
        return hit->second;
    }
};

// The end of the line that starts at `at` (its line feed, or n), and
// whether every byte before it is ASCII: one look at each byte, sixteen at
// a time where the processor allows.
size_t line_end(const char* data, size_t at, size_t n, bool& ascii) {
    size_t i = at;
    ascii = true;
#ifdef __SSE2__
    const __m128i lf = _mm_set1_epi8('\n');
    while (i + 16 <= n) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
        unsigned feeds = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, lf)));
        unsigned high = static_cast<unsigned>(_mm_movemask_epi8(v));
        if (feeds != 0) {
            unsigned first = static_cast<unsigned>(__builtin_ctz(feeds));
            if (high & ((1u << first) - 1)) ascii = false;
            return i + first;
        }
        if (high != 0) ascii = false;
        i += 16;
    }
#endif
    for (; i < n; ++i) {
        if (data[i] == '\n') return i;
        if (static_cast<unsigned char>(data[i]) >= 0x80) ascii = false;
    }
    return n;
}

// The look of the '*' at p for the specification scans: the area marker
// or the global mark when one starts there.  Neither holds a line end or a
// NUL, so one that matches lies inside the line, before its first NUL.
uint8_t star_look(const char* data, size_t p, size_t n) {
    if (p + 1 >= n) return 0;
    char next = data[p + 1];
    if (next == '.' && n - p >= size_t(SPEC_AREA_MARKER_LENGTH) &&
        std::memcmp(data + p, SPEC_AREA_MARKER, SPEC_AREA_MARKER_LENGTH) == 0)
        return HOST_LINE_AREA_MARKER;
    if (next == 'G' && n - p >= size_t(SPEC_GLOBAL_MARK_LENGTH) &&
        std::memcmp(data + p, SPEC_GLOBAL_MARK, SPEC_GLOBAL_MARK_LENGTH) == 0)
        return HOST_LINE_GLOBAL_MARK;
    return 0;
}

// The look of a line being swept (HostLineLook bits), up to its first NUL.
struct LineLook {
    uint8_t look = 0;
    bool cut = false;  // a NUL was met: nothing after it counts
    // The '=', '*' and NUL among the bytes of a step from `step` on that
    // belong to the line (`in_line`); the line starts at `at`.
    void step_bits(const char* data, size_t n, size_t at, size_t step, unsigned in_line, unsigned equals,
                   unsigned stars, unsigned nuls) {
        unsigned valid = in_line;
        if (nuls & in_line) {
            valid &= (1u << __builtin_ctz(nuls & in_line)) - 1;
            cut = true;
        }
        if (step == at) equals &= ~1u;  // the control column is no part of the text
        if (equals & valid) look |= HOST_LINE_EQUALS;
        for (unsigned s = stars & valid; s != 0; s &= s - 1)
            look |= star_look(data, step + static_cast<size_t>(__builtin_ctz(s)), n);
    }
    void byte(const char* data, size_t n, size_t at, size_t i) {
        char c = data[i];
        if (c == '\0') cut = true;
        else if (c == '=' && i > at) look |= HOST_LINE_EQUALS;
        else if (c == '*') look |= star_look(data, i, n);
    }
};

// line_end, and in the same sweep the line's look as the module's
// specification scans take it from the edit field (the structure bytes
// '=', '*', '.' and the mark's letters are ASCII, and no other character
// becomes one of them or a NUL in code page 437).
size_t line_end_look(const char* data, size_t at, size_t n, bool& ascii, uint8_t& look) {
    size_t i = at;
    ascii = true;
    LineLook l;
#ifdef __SSE2__
    const __m128i lf = _mm_set1_epi8('\n'), equals = _mm_set1_epi8('='), star = _mm_set1_epi8('*');
    const __m128i nul = _mm_setzero_si128();
    while (i + 16 <= n) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
        unsigned feeds = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, lf)));
        unsigned high = static_cast<unsigned>(_mm_movemask_epi8(v));
        unsigned in_line = feeds != 0 ? (1u << __builtin_ctz(feeds)) - 1 : 0xFFFFu;
        if (!l.cut) {
            unsigned e = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, equals)));
            unsigned s = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, star)));
            unsigned z = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, nul)));
            if ((e | s | z) & in_line) l.step_bits(data, n, at, i, in_line, e, s, z);
        }
        if (feeds != 0) {
            if (high & in_line) ascii = false;
            look = l.look;
            return i + static_cast<size_t>(__builtin_ctz(feeds));
        }
        if (high != 0) ascii = false;
        i += 16;
    }
#endif
    for (; i < n; ++i) {
        if (data[i] == '\n') break;
        if (static_cast<unsigned char>(data[i]) >= 0x80) ascii = false;
        if (!l.cut) l.byte(data, n, at, i);
    }
    look = l.look;
    return i;
}

// Bytes of a line without its line end: a CR before the LF is not part of it.
size_t without_cr(const char* data, size_t at, size_t end) {
    return end > at && data[end - 1] == '\r' ? end - 1 - at : end - at;
}

void note_line(FieldFile& f, int32_t characters, bool number_line, uint8_t look) {
    f.looks.push_back(look);
    ++f.lines;
    if (number_line) ++f.number_lines;
    if (characters > f.longest) f.longest = characters;
}

// Converts one line (raw bytes without the line end) into at most `room`
// code-page-437 bytes at out; returns the bytes written.
size_t convert_line(const FieldFile& f, Cp437Lookup& lookup, const char* raw, size_t length, bool plain,
                    char* out, size_t room) {
    if (!f.utf8 || plain) {
        size_t k = length < room ? length : room;
        std::memcpy(out, raw, k);
        return k;
    }
    size_t written = 0, i = 0;
    while (i < length && written < room) {
        size_t j = ascii_run_end(raw, i, length);
        size_t k = j - i < room - written ? j - i : room - written;
        std::memcpy(out + written, raw + i, k);
        written += k;
        i = j;
        if (i >= length || written >= room) break;
        // The scan has checked every sequence: each is valid and has a byte.
        int32_t code = decode_at(raw, length, &i);
        out[written++] = static_cast<char>(lookup.byte_of(code));
    }
    return written;
}

// Characters of one line (raw bytes without the line end), as the scan counted them.
size_t characters_of(const FieldFile& f, const char* raw, size_t length, bool plain) {
    if (!f.utf8 || plain) return length;
    size_t c = 0;
    for (size_t i = 0; i < length; ++i)
        if ((static_cast<unsigned char>(raw[i]) & 0xC0) != 0x80) ++c;
    return c;
}

// Calls each_line(index, raw, length, plain) for every line of f.bytes, in
// order (plain: the line is ASCII); stops when it returns false.
template <class EachLine>
void for_each_raw_line(const FieldFile& f, EachLine each_line) {
    const char* data = f.bytes->data;
    size_t n = f.bytes->size;
    size_t at = first_line_at(f);
    bool plain;
    for (size_t index = 0; at < n; ++index) {
        size_t end = line_end(data, at, n, plain);
        if (!each_line(index, data + at, without_cr(data, at, end), plain)) return;
        at = end + 1;
    }
}

int write_all(int fd, const char* p, size_t n, uint64_t offset, std::string& error) {
    while (n > 0) {
        ssize_t w = pwrite(fd, p, n, static_cast<off_t>(offset));
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) {
            error = std::string("cannot fill the edit field: ") + std::strerror(w < 0 ? errno : ENOSPC);
            return 0;
        }
        p += w;
        n -= static_cast<size_t>(w);
        offset += static_cast<uint64_t>(w);
    }
    return 1;
}

// Slices written through the descriptor by a thread of its own, so that
// the scan converts the next slice while the kernel copies the last one
// into the shared memory.  Slices are written in the order given; after a
// failed write the rest are dropped and finish() says so.
struct BackgroundWrites {
    struct Job {
        std::vector<char> data;
        size_t bytes;
        uint64_t offset;
    };
    int fd;
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::vector<char>> empty;  // buffers ready to be filled
    std::deque<Job> jobs;
    bool closing = false, failed = false;
    std::thread thread;

    BackgroundWrites(int fd_, size_t buffer_bytes, int buffers) : fd(fd_) {
        for (int i = 0; i < buffers; ++i) empty.emplace_back(buffer_bytes);
        thread = std::thread([this] { run(); });
    }
    ~BackgroundWrites() { finish(); }
    void run() {
        std::unique_lock<std::mutex> lock(mutex);
        for (;;) {
            changed.wait(lock, [&] { return closing || !jobs.empty(); });
            if (jobs.empty()) return;
            Job job = std::move(jobs.front());
            jobs.pop_front();
            bool skip = failed;
            lock.unlock();
            std::string ignored;
            bool ok = skip || write_all(fd, job.data.data(), job.bytes, job.offset, ignored);
            lock.lock();
            if (!ok) failed = true;
            empty.push_back(std::move(job.data));
            changed.notify_all();
        }
    }
    // Hands over a filled buffer; returns an empty one, waiting for it.
    std::vector<char> write(std::vector<char> data, size_t bytes, uint64_t offset) {
        std::unique_lock<std::mutex> lock(mutex);
        jobs.push_back(Job{std::move(data), bytes, offset});
        changed.notify_all();
        changed.wait(lock, [&] { return !empty.empty(); });
        std::vector<char> buffer = std::move(empty.back());
        empty.pop_back();
        return buffer;
    }
    // Waits for every slice handed over; true when all were written.
    bool finish() {
        if (thread.joinable()) {
            {
                std::lock_guard<std::mutex> lock(mutex);
                closing = true;
            }
            changed.notify_all();
            thread.join();
        }
        return !failed;
    }
};

// The lines of an edit field in the making, gathered in a slice of whole
// lines (about a mebibyte: it stays in the cache) and written through the
// descriptor a slice at a time.
struct LineWriter {
    int fd;
    uint64_t offset;  // of line 0
    size_t room;      // bytes a line
    size_t slice_lines;
    std::vector<char> slice;
    size_t in_slice = 0;
    uint64_t written_lines = 0;  // lines before the slice
    BackgroundWrites* background = nullptr;  // writes the slices when set (then errors come from its finish)
    LineWriter(int fd_, uint64_t offset_, size_t room_)
        : fd(fd_), offset(offset_), room(room_), slice_lines(whole_pages_of_lines(room_)), slice(slice_lines * room_) {}
    // About a mebibyte of lines, in a multiple of 4096 lines: a slice is
    // then a whole number of pages, and a field that starts on a page
    // boundary is written a whole page at a time.
    static size_t whole_pages_of_lines(size_t room) {
        size_t lines = room < (size_t(1) << 20) ? (size_t(1) << 20) / room : 1;
        return lines < 4096 ? 4096 : lines / 4096 * 4096;
    }
    // Where the next line goes.
    char* next() { return slice.data() + in_slice * room; }
    uint64_t lines() const { return written_lines + in_slice; }
    int flush(std::string& error) {
        if (in_slice == 0) return 1;
        if (background) {
            slice = background->write(std::move(slice), in_slice * room, offset + written_lines * room);
        } else if (!write_all(fd, slice.data(), in_slice * room, offset + written_lines * room, error)) {
            return 0;
        }
        written_lines += in_slice;
        in_slice = 0;
        return 1;
    }
    // The line at next() is complete (k bytes of it): pads it with blanks.
    int done(size_t k, std::string& error) {
        std::memset(next() + k, ' ', room - k);
        return ++in_slice == slice_lines ? flush(error) : 1;
    }
};

// The scan's writing of the lines (see scan_write_field_file): off once a
// line does not fit, a write would pass the limit or a write fails.
struct ScanWriter {
    LineWriter lines;
    uint64_t limit;
    bool on = true;
    Cp437Lookup lookup;
    std::unique_ptr<BackgroundWrites> background;
    ScanWriter(int fd, uint64_t offset, size_t room, uint64_t limit_) : lines(fd, offset, room), limit(limit_) {
        try {
            background = std::make_unique<BackgroundWrites>(fd, lines.slice.size(), 2);
            lines.background = background.get();
        } catch (const std::system_error&) {  // no thread: the scan writes the slices itself
        }
    }
    void put(const FieldFile& f, const char* raw, size_t length, bool plain, int64_t characters) {
        if (!on) return;
        std::string ignored;  // a failed write is written again, and reported, by write_field_lines
        if (characters > static_cast<int64_t>(lines.room) ||
            lines.offset + (lines.lines() + 1) * lines.room > limit) {
            on = false;
            return;
        }
        size_t k = convert_line(f, lookup, raw, length, plain, lines.next(), lines.room);
        if (!lines.done(k, ignored)) on = false;
    }
    void start_over() {
        lines.in_slice = 0;
        lines.written_lines = 0;
        on = true;
    }
    // Every line written: true when none was left out and every write succeeded.
    bool finish() {
        std::string ignored;
        if (on && !lines.flush(ignored)) on = false;
        if (background && !background->finish()) on = false;
        return on;
    }
};

// Whether a valid multi-byte UTF-8 sequence starts anywhere in data[at, n).
bool holds_utf8_sequence(const char* data, size_t at, size_t n) {
    for (size_t i = at; i < n; ++i) {
        if (static_cast<unsigned char>(data[i]) < 0xC2) continue;
        size_t j = i;
        if (decode_at(data, n, &j) >= 0x80) return true;
    }
    return false;
}

// The scan as UTF-8.  1; 0 when the bytes are to be read as code page 437
// instead; -1 with `error` when a character has no code-page-437 byte, or
// when a byte is not UTF-8 in a file that is UTF-8 elsewhere (a byte-order
// mark or a valid multi-byte sequence anywhere), or with `strict` at all:
// such a file is UTF-8 with a fault, and reading it all as code page 437
// would turn every other accented letter into two glyphs.  A file without
// a single valid multi-byte sequence is code page 437.
int scan_utf8(FieldFile& f, ScanWriter* w, bool strict, std::string& error) {
    std::string first_error;  // names the first character without a byte
    const char* data = f.bytes->data;
    size_t n = f.bytes->size;
    Cp437Lookup lookup;
    bool holds_utf8 = has_byte_order_mark(data, n);
    size_t at = holds_utf8 ? 3 : 0;
    int32_t line = 1;
    while (at < n) {
        bool plain;
        uint8_t look;
        size_t end = line_end_look(data, at, n, plain, look);
        size_t i = plain ? end : ascii_run_end(data, at, end);
        int32_t characters = static_cast<int32_t>(i - at);
        while (i < end) {
            size_t start = i;
            int32_t code = decode_at(data, n, &i);
            if (code < 0 || i > end) {
                if (!strict && !holds_utf8 && !holds_utf8_sequence(data, start + 1, n)) {
                    f.guessed_cp437_line = static_cast<size_t>(line);
                    return 0;
                }
                char byte[8];
                std::snprintf(byte, sizeof byte, "0x%02X", static_cast<unsigned char>(data[start]));
                error = f.path + ":" + std::to_string(line) + ":" + std::to_string(characters + 1) +
                        ": not UTF-8 (byte " + byte + ")" +
                        (strict ? "; give --encoding cp437 to read the file as code page 437"
                                : " in a file that holds UTF-8: mend the byte, or give --encoding cp437 "
                                  "to read the whole file as code page 437");
                return -1;
            }
            holds_utf8 = true;
            int byte = lookup.byte_of(code);
            if (byte < 0 && first_error.empty()) {
                char u[16];
                std::snprintf(u, sizeof u, "U+%04X", static_cast<unsigned>(code));
                std::string glyph;
                append_utf8(glyph, static_cast<char32_t>(code));
                first_error = f.path + ":" + std::to_string(line) + ":" + std::to_string(characters + 1) +
                              ": the character " + u + " '" + glyph + "' has no code page 437 byte";
            }
            ++characters;
            size_t j = ascii_run_end(data, i, end);
            characters += static_cast<int32_t>(j - i);
            i = j;
        }
        if (end > at && data[end - 1] == '\r') --characters;
        note_line(f, characters, end > at && data[at] == '#', look);
        if (w) w->put(f, data + at, without_cr(data, at, end), plain, characters);
        ++line;
        at = end + 1;
    }
    if (first_error.empty()) return 1;
    error = first_error;
    return -1;
}

// The scan as code-page-437 bytes as they stand.
void scan_bytes(FieldFile& f, ScanWriter* w) {
    const char* data = f.bytes->data;
    size_t n = f.bytes->size;
    size_t at = 0;
    bool plain;
    uint8_t look;
    while (at < n) {
        size_t end = line_end_look(data, at, n, plain, look);
        size_t length = without_cr(data, at, end);
        note_line(f, static_cast<int32_t>(length), length > 0 && data[at] == '#', look);
        if (w) w->put(f, data + at, length, plain, static_cast<int64_t>(length));
        at = end + 1;
    }
}

// Enters the pages of a mapped file, all at once, in a thread of its own
// that runs ahead of the scan, so that the scan seldom waits for a page
// fault; inline when no thread can be started.  Done when it is destroyed.
struct PageEntry {
    std::thread thread;
    explicit PageEntry(const FieldBytes& bytes) {
        if (bytes.mapped == 0) return;
        void* data = const_cast<char*>(bytes.data);
        size_t size = bytes.mapped;
        auto enter = [data, size] {
            // A file that shrank meanwhile leaves pages out: the scan's own
            // touch of them then ends in the bus-error guard.
            if (madvise(data, size, MADV_POPULATE_READ) != 0 && errno == EINVAL)
                madvise(data, size, MADV_WILLNEED);  // a kernel without it
        };
        try {
            thread = std::thread(enter);
        } catch (const std::system_error&) {
            enter();
        }
    }
    ~PageEntry() {
        if (thread.joinable()) thread.join();
    }
};

// Both scans: scan_field_file, and scan_write_field_file with a writer.
int scan_field(const std::string& path, FieldFile& f, ScanWriter* w, int encoding, std::string& error) {
    f = FieldFile{};
    f.path = path;
    if (!read_whole_file(path, f.bytes, error)) return 0;
    if (encoding_is_converted(encoding)) {
        // Another editor's code page: the bytes as code page 437 first.
        auto converted = std::make_shared<FieldBytes>();
        {
            BusGuard guard(*f.bytes, path);
            converted->copy = encoding_to_cp437(f.bytes->data, f.bytes->size, encoding, f.losses);
        }
        converted->data = converted->copy.data();
        converted->size = converted->copy.size();
        f.bytes = std::move(converted);
        encoding = FIELD_ENCODING_CP437;
    }
    BusGuard guard(*f.bytes, path);
    PageEntry pages(*f.bytes);
    int r = encoding == FIELD_ENCODING_CP437 ? 0 : scan_utf8(f, w, encoding == FIELD_ENCODING_UTF8, error);
    if (r < 0) return 0;
    if (r == 0) {
        f.lines = 0;
        f.looks.clear();
        f.number_lines = 0;
        f.longest = 0;
        f.utf8 = false;
        if (w) w->start_over();
        scan_bytes(f, w);
    }
    if (f.lines > MAX_FIELD_LINES) {
        error = path + ": more than 100000000 lines";
        return 0;
    }
    return 1;
}

}  // namespace

int scan_field_file(const std::string& path, FieldFile& f, std::string& error, int encoding) {
    return scan_field(path, f, nullptr, encoding, error);
}

int scan_write_field_file(const std::string& path, FieldFile& f, int fd, uint64_t offset, int line_length,
                          uint64_t limit, std::string& error, int encoding) {
    if (fd < 0 || line_length <= 0) return scan_field(path, f, nullptr, encoding, error);
    ScanWriter w(fd, offset, static_cast<size_t>(line_length), limit);
    if (!scan_field(path, f, &w, encoding, error)) return 0;
    if (w.finish() && w.lines.lines() == f.lines) f.written_length = line_length;
    return 1;
}

int check_field_columns(const FieldFile& f, int columns, std::string& error) {
    if (f.longest - 1 <= columns) return 1;
    auto too_long = [&](size_t index, int64_t characters) {
        error = f.path + ":" + std::to_string(index + 1) + ": the line has " + std::to_string(characters - 1) +
                " text columns, more than the " + std::to_string(columns) + " of --columns";
    };
    if (!f.bytes) return 1;
    BusGuard guard(*f.bytes, f.path);
    int result = 1;
    for_each_raw_line(f, [&](size_t index, const char* raw, size_t length, bool plain) {
        int64_t characters = static_cast<int64_t>(characters_of(f, raw, length, plain));
        if (characters - 1 <= columns) return true;
        too_long(index, characters);
        result = 0;
        return false;
    });
    return result;
}

void copy_field_lines(const FieldFile& f, char* edit_field, int line_length) {
    size_t room = line_length < 0 ? 0 : static_cast<size_t>(line_length);
    if (!f.bytes) return;
    BusGuard guard(*f.bytes, f.path);
    Cp437Lookup lookup;
    for_each_raw_line(f, [&](size_t index, const char* raw, size_t length, bool plain) {
        convert_line(f, lookup, raw, length, plain, edit_field + index * room, room);
        return true;
    });
}

int write_field_lines(const FieldFile& f, int fd, uint64_t offset, int line_length, uint64_t field_lines,
                      std::string& error) {
    if (line_length <= 0 || field_lines == 0) return 1;
    LineWriter w(fd, offset, static_cast<size_t>(line_length));
    uint64_t file_lines = 0;
    if (f.bytes && f.written_length == line_length && f.lines <= field_lines) {
        // The scan has written the file's lines already.
        file_lines = f.lines;
        w.written_lines = file_lines;
    } else if (f.bytes) {
        BusGuard guard(*f.bytes, f.path);
        Cp437Lookup lookup;
        int ok = 1;
        for_each_raw_line(f, [&](size_t, const char* raw, size_t length, bool plain) {
            if (file_lines >= field_lines) return false;
            ++file_lines;
            ok = w.done(convert_line(f, lookup, raw, length, plain, w.next(), w.room), error);
            return ok != 0;
        });
        if (!ok) return 0;
    }
    for (uint64_t l = file_lines; l < field_lines; ++l)
        if (!w.done(0, error)) return 0;
    return w.flush(error);
}
