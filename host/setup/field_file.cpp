// The edit-field file (see field_file.h).
//
// The file's bytes are mapped rather than copied.  The scan finds the
// lines, the longest one and any character without a code-page-437 byte;
// the copy converts each line straight into its place in the edit field.
// quamo does both in one pass at the usual width, and copies again only
// when a line turns out longer than that.  A small file is swept once,
// a thread of its own writing the converted lines into the shared memory
// meanwhile; a large one is swept by a few threads over disjoint runs of
// lines, each converting its lines straight into a shared mapping of the
// memory.  Lines of plain ASCII are copied as they stand; only lines with
// other bytes are decoded character by character.
#include "host/setup/field_file.h"

#include "host/host_files.h"
#include "host/printable_text.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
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

// The edit field's lines written straight into a shared mapping of the
// descriptor, each at its own line's place: the sweeps over disjoint parts
// of a large file write side by side (page faults on a shared mapping run
// in parallel, writes through the descriptor take turns).  A line longer
// than a line's room turns the writing off.
struct MappedLines {
    char* base = nullptr;  // line 0
    size_t room = 0;
    std::atomic<bool> on{false};
};

// Where one sweep's lines go: through a ScanWriter in order, or into a
// MappedLines from line `next` on.
struct LineSink {
    ScanWriter* writer = nullptr;
    MappedLines* mapped = nullptr;
    uint64_t next = 0;
    Cp437Lookup* lookup = nullptr;
    void put(const FieldFile& f, const char* raw, size_t length, bool plain, int64_t characters) {
        if (writer) writer->put(f, raw, length, plain, characters);
        if (!mapped) return;
        uint64_t line = next++;
        if (!mapped->on.load(std::memory_order_relaxed)) return;
        if (characters > static_cast<int64_t>(mapped->room)) {
            mapped->on = false;
            return;
        }
        char* out = mapped->base + line * mapped->room;
        size_t k = convert_line(f, *lookup, raw, length, plain, out, mapped->room);
        std::memset(out + k, ' ', mapped->room - k);
    }
};

// What one sweep over the lines in [begin, stop) learnt: what note_line
// notes, and the first fault met, by its line (counted from 1 within the
// sweep) and column.
struct SweepResult {
    size_t lines = 0, number_lines = 0;
    int32_t longest = 0;
    std::vector<uint8_t> looks;
    bool holds_utf8 = false;      // a valid multi-byte sequence before any byte that is not UTF-8
    size_t bad_at = SIZE_MAX;     // the first byte that is not UTF-8 (the sweep stops there)
    size_t bad_line = 0;
    int32_t bad_column = 0;
    int32_t missing_code = -1;    // the first character without a code-page-437 byte
    size_t missing_line = 0;
    int32_t missing_column = 0;
    void note(int32_t characters, bool number_line, uint8_t look) {
        looks.push_back(look);
        ++lines;
        if (number_line) ++number_lines;
        if (characters > longest) longest = characters;
    }
};

// One sweep as UTF-8 over whole lines from `begin` to `stop`.
void sweep_utf8(const FieldFile& f, size_t begin, size_t stop, LineSink sink, SweepResult& r) {
    const char* data = f.bytes->data;
    size_t n = f.bytes->size;
    Cp437Lookup lookup;
    sink.lookup = &lookup;
    size_t at = begin;
    size_t line = 1;
    while (at < stop) {
        bool plain;
        uint8_t look;
        size_t end = line_end_look(data, at, n, plain, look);
        size_t i = plain ? end : ascii_run_end(data, at, end);
        int32_t characters = static_cast<int32_t>(i - at);
        while (i < end) {
            size_t start = i;
            int32_t code = decode_at(data, n, &i);
            if (code < 0 || i > end) {
                r.bad_at = start;
                r.bad_line = line;
                r.bad_column = characters + 1;
                return;
            }
            r.holds_utf8 = true;
            if (lookup.byte_of(code) < 0 && r.missing_code < 0) {
                r.missing_code = code;
                r.missing_line = line;
                r.missing_column = characters + 1;
            }
            ++characters;
            size_t j = ascii_run_end(data, i, end);
            characters += static_cast<int32_t>(j - i);
            i = j;
        }
        if (end > at && data[end - 1] == '\r') --characters;
        r.note(characters, end > at && data[at] == '#', look);
        sink.put(f, data + at, without_cr(data, at, end), plain, characters);
        ++line;
        at = end + 1;
    }
}

// One sweep as code-page-437 bytes as they stand.
void sweep_bytes(const FieldFile& f, size_t begin, size_t stop, LineSink sink, SweepResult& r) {
    const char* data = f.bytes->data;
    size_t n = f.bytes->size;
    Cp437Lookup lookup;
    sink.lookup = &lookup;
    size_t at = begin;
    bool plain;
    uint8_t look;
    while (at < stop) {
        size_t end = line_end_look(data, at, n, plain, look);
        size_t length = without_cr(data, at, end);
        r.note(static_cast<int32_t>(length), length > 0 && data[at] == '#', look);
        sink.put(f, data + at, length, plain, static_cast<int64_t>(length));
        at = end + 1;
    }
}

// The sweeps' results, in the file's order, into f (its looks, lines,
// drinks and longest line).
void gather_sweeps(FieldFile& f, std::vector<SweepResult>& sweeps) {
    if (sweeps.size() == 1) {
        f.looks = std::move(sweeps[0].looks);
    } else {
        size_t lines = 0;
        for (const SweepResult& r : sweeps) lines += r.lines;
        f.looks.reserve(lines);
        for (const SweepResult& r : sweeps) f.looks.insert(f.looks.end(), r.looks.begin(), r.looks.end());
    }
    for (const SweepResult& r : sweeps) {
        f.lines += r.lines;
        f.number_lines += r.number_lines;
        if (r.longest > f.longest) f.longest = r.longest;
    }
}

// The UTF-8 sweeps' verdict, as one sweep over the whole file gives it: 1;
// 0 when the bytes are to be read as code page 437 instead; -1 with
// `error` when a character has no code-page-437 byte, or when a byte is
// not UTF-8 in a file that is UTF-8 elsewhere (a byte-order mark or a
// valid multi-byte sequence anywhere), or with `strict` at all: such a
// file is UTF-8 with a fault, and reading it all as code page 437 would
// turn every other accented letter into two glyphs.  A file without a
// single valid multi-byte sequence is code page 437.
int judge_utf8(FieldFile& f, const std::vector<SweepResult>& sweeps, bool strict, std::string& error) {
    const char* data = f.bytes->data;
    size_t n = f.bytes->size;
    bool holds_utf8 = has_byte_order_mark(data, n);
    size_t lines_before = 0;
    const SweepResult* missing = nullptr;
    size_t missing_lines_before = 0;
    for (const SweepResult& r : sweeps) {
        if (!missing && r.missing_code >= 0) {
            missing = &r;
            missing_lines_before = lines_before;
        }
        if (r.bad_at != SIZE_MAX) {
            size_t line = lines_before + r.bad_line;
            if (!strict && !holds_utf8 && !r.holds_utf8 && !holds_utf8_sequence(data, r.bad_at + 1, n)) {
                f.guessed_cp437_line = line;
                return 0;
            }
            char byte[8];
            std::snprintf(byte, sizeof byte, "0x%02X", static_cast<unsigned char>(data[r.bad_at]));
            error = f.path + ":" + std::to_string(line) + ":" + std::to_string(r.bad_column) +
                    ": not UTF-8 (byte " + byte + ")" +
                    (strict ? "; give --encoding cp437 to read the file as code page 437"
                            : " in a file that holds UTF-8: mend the byte, or give --encoding cp437 "
                              "to read the whole file as code page 437");
            return -1;
        }
        holds_utf8 = holds_utf8 || r.holds_utf8;
        lines_before += r.lines;
    }
    if (!missing) return 1;
    char u[16];
    std::snprintf(u, sizeof u, "U+%04X", static_cast<unsigned>(missing->missing_code));
    std::string glyph;
    append_utf8(glyph, static_cast<char32_t>(missing->missing_code));
    error = f.path + ":" + std::to_string(missing_lines_before + missing->missing_line) + ":" +
            std::to_string(missing->missing_column) + ": the character " + u + " '" + glyph +
            "' has no code page 437 byte";
    return -1;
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

// Files of at least sweep_min_bytes are swept by up to sweep_threads
// threads when their lines are written (see set_field_scan_threads).
int sweep_threads = 4;
size_t sweep_min_bytes = size_t(8) << 20;

// Line feeds in data[at, stop).
size_t count_line_feeds(const char* data, size_t at, size_t stop) {
    size_t count = 0, i = at;
#ifdef __SSE2__
    // Each byte of `sums` counts the line feeds at its place, for at most
    // 255 steps; then the bytes are added up.
    const __m128i lf = _mm_set1_epi8('\n'), zero = _mm_setzero_si128();
    while (i + 16 <= stop) {
        __m128i sums = zero;
        for (int steps = 0; steps < 255 && i + 16 <= stop; ++steps, i += 16) {
            __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
            sums = _mm_sub_epi8(sums, _mm_cmpeq_epi8(v, lf));
        }
        __m128i total = _mm_sad_epu8(sums, zero);
        count += static_cast<size_t>(_mm_cvtsi128_si32(total)) + static_cast<size_t>(_mm_extract_epi16(total, 4));
    }
#endif
    for (; i < stop; ++i) count += data[i] == '\n';
    return count;
}

// Runs job(0) .. job(parts - 1), each but the first in a thread of its
// own; a job whose thread cannot be started runs here after the first.
template <class Job>
void run_parts(size_t parts, Job job) {
    std::vector<std::thread> threads;
    std::vector<size_t> inline_parts;
    for (size_t p = 1; p < parts; ++p) {
        try {
            threads.emplace_back(job, p);
        } catch (const std::system_error&) {
            inline_parts.push_back(p);
        }
    }
    job(size_t(0));
    for (size_t p : inline_parts) job(p);
    for (std::thread& t : threads) t.join();
}

// Where the file's lines go when they are written as they are scanned.
struct WriteTarget {
    int fd;
    uint64_t offset;
    size_t room;
    uint64_t limit;
};

// The lines from `begin` on swept by several threads over disjoint runs of
// whole lines, each writing its lines straight into a shared mapping of
// the target; a first pass counts each run's lines to give it its first
// line.  `written` says whether every line went into the target.
void sweep_in_parts(FieldFile& f, size_t begin, bool utf8, const WriteTarget& t, size_t threads,
                    std::vector<SweepResult>& sweeps, bool& written) {
    const char* data = f.bytes->data;
    size_t n = f.bytes->size;
    std::vector<size_t> begins{begin};
    for (size_t p = 1; p < threads; ++p) {
        size_t target = begin + (n - begin) / threads * p;
        const void* lf = std::memchr(data + target, '\n', n - target);
        size_t at = lf ? static_cast<size_t>(static_cast<const char*>(lf) - data) + 1 : n;
        if (at > begins.back() && at < n) begins.push_back(at);
    }
    size_t parts = begins.size();
    begins.push_back(n);
    std::vector<uint64_t> first_line(parts + 1, 0);
    run_parts(parts, [&](size_t p) { first_line[p + 1] = count_line_feeds(data, begins[p], begins[p + 1]); });
    if (data[n - 1] != '\n') ++first_line[parts];  // the last line has no line feed
    for (size_t p = 1; p <= parts; ++p) first_line[p] += first_line[p - 1];
    uint64_t lines = first_line[parts];

    MappedLines mapped;
    mapped.room = t.room;
    char* map = nullptr;
    size_t map_bytes = 0, lead = static_cast<size_t>(t.offset % 4096);
    struct stat st;
    if (t.limit >= t.offset && lines <= (t.limit - t.offset) / t.room && fstat(t.fd, &st) == 0) {
        uint64_t need = t.offset + lines * t.room;
        if (static_cast<uint64_t>(st.st_size) >= need || ftruncate(t.fd, static_cast<off_t>(need)) == 0) {
            map_bytes = lead + static_cast<size_t>(lines * t.room);
            void* m = mmap(nullptr, map_bytes, PROT_READ | PROT_WRITE, MAP_SHARED, t.fd,
                           static_cast<off_t>(t.offset - lead));
            if (m != MAP_FAILED) {
                map = static_cast<char*>(m);
                mapped.base = map + lead;
                mapped.on = true;
            }
        }
    }
    sweeps.assign(parts, SweepResult{});
    run_parts(parts, [&](size_t p) {
        LineSink sink;
        sink.mapped = &mapped;
        sink.next = first_line[p];
        if (utf8) sweep_utf8(f, begins[p], begins[p + 1], sink, sweeps[p]);
        else sweep_bytes(f, begins[p], begins[p + 1], sink, sweeps[p]);
    });
    written = mapped.on;
    if (map && munmap(map, map_bytes) != 0) written = false;
}

// Both scans: scan_field_file, and scan_write_field_file with a target
// (`written`: every line went into it).
int scan_field(const std::string& path, FieldFile& f, const WriteTarget* t, int encoding, std::string& error,
               bool* written) {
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
    size_t threads = sweep_threads < 1 ? 1 : static_cast<size_t>(sweep_threads);
    size_t cores = std::thread::hardware_concurrency();
    if (cores != 0 && cores < threads) threads = cores;
    const size_t n = f.bytes->size;
    bool parallel = t != nullptr && threads > 1 && n >= sweep_min_bytes && n > 0;
    std::unique_ptr<ScanWriter> w;
    if (t && !parallel) w = std::make_unique<ScanWriter>(t->fd, t->offset, t->room, t->limit);
    std::vector<SweepResult> sweeps;
    // One sweep over all lines from `begin`, or several.
    auto sweep = [&](bool utf8, size_t begin) {
        if (parallel && begin < n) {
            sweep_in_parts(f, begin, utf8, *t, threads, sweeps, *written);
            return;
        }
        sweeps.assign(1, SweepResult{});
        LineSink sink;
        sink.writer = w.get();
        if (utf8) sweep_utf8(f, begin, n, sink, sweeps[0]);
        else sweep_bytes(f, begin, n, sink, sweeps[0]);
    };
    int r = 0;
    if (encoding != FIELD_ENCODING_CP437) {
        sweep(true, has_byte_order_mark(f.bytes->data, n) ? 3 : 0);
        r = judge_utf8(f, sweeps, encoding == FIELD_ENCODING_UTF8, error);
        if (r != 0) gather_sweeps(f, sweeps);
    }
    if (r < 0) return 0;
    if (r == 0) {
        f.utf8 = false;
        if (w) w->start_over();
        sweep(false, 0);
        gather_sweeps(f, sweeps);
    }
    if (w) *written = w->finish() && w->lines.lines() == f.lines;
    if (f.lines > MAX_FIELD_LINES) {
        error = path + ": more than 100000000 lines";
        return 0;
    }
    return 1;
}

}  // namespace

void set_field_scan_threads(int threads, size_t min_bytes) {
    sweep_threads = threads;
    sweep_min_bytes = min_bytes;
}

int scan_field_file(const std::string& path, FieldFile& f, std::string& error, int encoding) {
    return scan_field(path, f, nullptr, encoding, error, nullptr);
}

int scan_write_field_file(const std::string& path, FieldFile& f, int fd, uint64_t offset, int line_length,
                          uint64_t limit, std::string& error, int encoding) {
    if (fd < 0 || line_length <= 0) return scan_field(path, f, nullptr, encoding, error, nullptr);
    WriteTarget t{fd, offset, static_cast<size_t>(line_length), limit};
    bool written = false;
    if (!scan_field(path, f, &t, encoding, error, &written)) return 0;
    if (written) f.written_length = line_length;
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
