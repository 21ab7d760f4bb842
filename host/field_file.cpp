// The edit-field file (see field_file.h).
#include "host/field_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unordered_map>

#include "runtime/platform/cp437.h"

namespace {

int read_whole_file(const std::string& path, std::string& out, std::string& error) {
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        error = path + ": cannot open: " + std::strerror(errno);
        return 0;
    }
    struct stat st;
    if (fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        close(fd);
        error = path + ": is a directory";
        return 0;
    }
    out.clear();
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) out.reserve(static_cast<size_t>(st.st_size));
    char buffer[1 << 16];
    for (;;) {
        ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            error = path + ": cannot read: " + std::strerror(errno);
            close(fd);
            return 0;
        }
        if (n == 0) break;
        out.append(buffer, static_cast<size_t>(n));
    }
    close(fd);
    return 1;
}

// Ends the line that starts at `start` in text and has `characters`
// characters (LF excluded).  `cr` says whether the file's bytes of the line
// end with a CR (of CR LF): the test is made on the bytes as read, since a
// converted character may become byte 13 (the glyph of U+266A).
void end_line(FieldFile& f, size_t start, int32_t characters, bool cr) {
    if (cr && characters > 0) --characters;
    f.line_start.push_back(start);
    f.line_size.push_back(characters);
    if (characters > f.longest) f.longest = characters;
}

// Splits code-page-437 text into lines as it stands.
void split_bytes(FieldFile& f) {
    size_t start = 0, n = f.text.size();
    while (start < n) {
        const void* lf = std::memchr(f.text.data() + start, '\n', n - start);
        size_t end = lf ? static_cast<size_t>(static_cast<const char*>(lf) - f.text.data()) : n;
        end_line(f, start, static_cast<int32_t>(end - start), end > start && f.text[end - 1] == '\r');
        start = end + 1;
    }
}

// Converts UTF-8 bytes into f.text line by line.  Returns 1; 0 when the
// bytes are not valid UTF-8 (f is then to be read as code page 437); -1
// with `error` when a character has no code-page-437 byte.
int convert_utf8(const std::string& bytes, FieldFile& f, std::string& error) {
    std::unordered_map<char32_t, int> cache;
    std::vector<int16_t> small(0x800, -2);  // two-byte letters; -2: not looked up yet
    f.text.clear();
    f.text.reserve(bytes.size());
    const char* data = bytes.data();
    size_t at = 0, n = bytes.size();
    if (n >= 3 && std::memcmp(data, "\xEF\xBB\xBF", 3) == 0) at = 3;  // byte-order mark
    int32_t line = 1;
    while (at < n) {
        const void* lf = std::memchr(data + at, '\n', n - at);
        size_t end = lf ? static_cast<size_t>(static_cast<const char*>(lf) - data) : n;
        size_t line_start = f.text.size();
        int32_t characters = 0;
        size_t i = at;
        while (i < end) {
            // Runs of ASCII stand for themselves: find the run's end a word at a time.
            size_t j = i;
            uint64_t word;
            while (j + 8 <= end) {
                std::memcpy(&word, data + j, 8);
                if (word & 0x8080808080808080ull) break;
                j += 8;
            }
            while (j < end && static_cast<unsigned char>(data[j]) < 0x80) ++j;
            f.text.append(data + i, j - i);
            characters += static_cast<int32_t>(j - i);
            i = j;
            if (i >= end) break;
            int32_t code = decode_utf8(bytes, &i);
            if (code < 0 || i > end) return 0;
            int byte;
            if (code < 0x800) {
                if (small[code] == -2) small[code] = static_cast<int16_t>(unicode_to_cp437(static_cast<char32_t>(code)));
                byte = small[code];
            } else {
                auto hit = cache.find(static_cast<char32_t>(code));
                if (hit == cache.end()) hit = cache.emplace(static_cast<char32_t>(code), unicode_to_cp437(static_cast<char32_t>(code))).first;
                byte = hit->second;
            }
            if (byte < 0) {
                char u[16];
                std::snprintf(u, sizeof u, "U+%04X", static_cast<unsigned>(code));
                std::string glyph;
                append_utf8(glyph, static_cast<char32_t>(code));
                error = f.path + ":" + std::to_string(line) + ":" + std::to_string(characters + 1) +
                        ": the character " + u + " '" + glyph + "' has no code page 437 byte";
                return -1;
            }
            f.text.push_back(static_cast<char>(byte));
            ++characters;
        }
        end_line(f, line_start, characters, end > at && data[end - 1] == '\r');
        ++line;
        at = end + 1;
    }
    return 1;
}

}  // namespace

int read_field_file(const std::string& path, FieldFile& f, std::string& error) {
    f = FieldFile{};
    f.path = path;
    std::string bytes;
    if (!read_whole_file(path, bytes, error)) return 0;
    int r = convert_utf8(bytes, f, error);
    if (r < 0) return 0;
    if (r == 0) {
        f.line_start.clear();
        f.line_size.clear();
        f.longest = 0;
        f.utf8 = false;
        f.text = std::move(bytes);
        split_bytes(f);
    }
    if (f.line_start.size() > 100000000) {
        error = path + ": more than 100000000 lines";
        return 0;
    }
    return 1;
}

int check_field_columns(const FieldFile& f, int columns, std::string& error) {
    if (f.longest - 1 <= columns) return 1;
    for (size_t i = 0; i < f.line_size.size(); ++i) {
        if (f.line_size[i] - 1 > columns) {
            error = f.path + ":" + std::to_string(i + 1) + ": the line has " +
                    std::to_string(f.line_size[i] - 1) + " text columns, more than the " +
                    std::to_string(columns) + " of --columns";
            return 0;
        }
    }
    return 1;
}

void copy_field_lines(const FieldFile& f, char* edit_field, int line_length) {
    for (size_t i = 0; i < f.line_start.size(); ++i) {
        size_t n = static_cast<size_t>(f.line_size[i]);
        if (n > static_cast<size_t>(line_length)) n = static_cast<size_t>(line_length);
        std::memcpy(edit_field + i * static_cast<size_t>(line_length), f.text.data() + f.line_start[i], n);
    }
}
