// quamo --renumber (see renumber.h).
#include "host/renumber.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "host/host_files.h"
#include "host/messages.h"
#include "host/printable_text.h"

namespace {

constexpr int RENUMBER_DONE = 0;
// The field file's own limit: the edit field must fit the host memory.
constexpr size_t MAX_FIELD_FILE = size_t(1) << 30;

struct Line {
    size_t start;
    size_t length;  // line end included
};

std::vector<Line> lines_of(const std::string& text) {
    std::vector<Line> lines;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        end = end == std::string::npos ? text.size() : end + 1;
        lines.push_back({at, end - at});
        at = end;
    }
    return lines;
}

// Writes all of `text` to `fd`; false with errno set when a write fails.
bool write_all(int fd, const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (n == 0) errno = ENOSPC;
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

// Replaces the file with a new one beside it that holds `text` and the
// file's permissions: the original stays whole until the rename, however a
// write fails (a full disk, a file-size limit).
bool replace_file(const std::string& path, const struct stat& st, const std::string& text, std::string& error) {
    size_t slash = path.rfind('/');
    std::string dir = slash == std::string::npos ? "" : path.substr(0, slash + 1);
    std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    std::string temporary = dir + "." + base + ".XXXXXX";
    int fd = mkstemp(temporary.data());
    if (fd < 0) {
        error = "cannot create a file beside " + path + ": " + std::strerror(errno);
        return false;
    }
    bool written = fchmod(fd, st.st_mode & 07777) == 0 && write_all(fd, text) && fsync(fd) == 0;
    int saved = errno;
    if (close(fd) != 0 && written) {
        written = false;
        saved = errno;
    }
    if (written && std::rename(temporary.c_str(), path.c_str()) == 0) return true;
    if (written) saved = errno;
    unlink(temporary.c_str());
    error = "cannot write " + path + ": " + std::strerror(saved) + "; the file is left as it was";
    return false;
}

// Writes `text` over the file itself (other hard links see the change; the
// owner and mode stay), never through a symbolic link and only into the
// file that was looked at.
bool write_in_place(const std::string& path, const struct stat& looked_at, const std::string& text,
                    std::string& error) {
    int fd = open(path.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    struct stat st;
    if (fd < 0 || fstat(fd, &st) != 0 || !same_file(st, looked_at)) {
        error = "cannot write " + path + (fd < 0 ? std::string(": ") + std::strerror(errno) : ": it changed");
        if (fd >= 0) close(fd);
        return false;
    }
    bool written = write_all(fd, text) && ftruncate(fd, static_cast<off_t>(text.size())) == 0 && fsync(fd) == 0;
    int saved = errno;
    close(fd);
    if (!written) error = "cannot write " + path + ": " + std::strerror(saved);
    return written;
}

}  // namespace

std::string renumbered_text(const std::string& text, std::vector<NumberChange>& changes) {
    changes.clear();
    std::string out;
    out.reserve(text.size() + 64);
    size_t k = 0;
    std::vector<Line> lines = lines_of(text);
    for (size_t i = 0; i < lines.size(); ++i) {
        std::string line = text.substr(lines[i].start, lines[i].length);
        // A byte-order mark is not the first line's control column.
        size_t control = (i == 0 && line.compare(0, 3, "\xEF\xBB\xBF") == 0) ? 3 : 0;
        if (line.size() <= control || line[control] != '#') {
            out += line;
            continue;
        }
        ++k;
        size_t at = control + 1;
        while (at < line.size() && (line[at] == ' ' || line[at] == '\t')) ++at;
        size_t end = at;
        if (end < line.size() && (line[end] == '+' || line[end] == '-')) ++end;
        size_t digits = end;
        while (end < line.size() && line[end] >= '0' && line[end] <= '9') ++end;
        if (end == digits) end = at;  // no number: one is put in
        std::string renumbered = line.substr(0, at) + std::to_string(k) + line.substr(end);
        if (renumbered != line) changes.push_back({i + 1, line, renumbered});
        out += renumbered;
    }
    return out;
}

std::string renumber_diff(const std::string& text, const std::vector<NumberChange>& changes, const std::string& name) {
    if (changes.empty()) return "";
    std::vector<Line> lines = lines_of(text);
    const size_t context = 3;
    std::string out = "--- " + name + "\n+++ " + name + "\n";
    // A line as the diff shows it: its text, then its line end, or the note
    // that the file ends without one.
    auto put = [&](char mark, const std::string& line) {
        out += mark;
        out += line;
        if (line.empty() || line.back() != '\n') out += "\n\\ No newline at end of file\n";
    };
    size_t c = 0;
    while (c < changes.size()) {
        // A hunk: the changes whose context touches, with the lines around them.
        size_t last = c;
        while (last + 1 < changes.size() && changes[last + 1].line - changes[last].line <= 2 * context + 1) ++last;
        size_t first_line = changes[c].line > context ? changes[c].line - context : 1;
        size_t last_line = changes[last].line + context < lines.size() ? changes[last].line + context : lines.size();
        size_t count = last_line - first_line + 1;
        out += "@@ -" + std::to_string(first_line) + "," + std::to_string(count) + " +" + std::to_string(first_line) +
               "," + std::to_string(count) + " @@\n";
        size_t n = first_line;
        size_t i = c;
        while (n <= last_line) {
            if (i <= last && changes[i].line == n) {
                size_t run = i;
                while (run + 1 <= last && changes[run + 1].line == changes[run].line + 1) ++run;
                for (size_t j = i; j <= run; ++j) put('-', changes[j].before);
                for (size_t j = i; j <= run; ++j) put('+', changes[j].after);
                n = changes[run].line + 1;
                i = run + 1;
            } else {
                put(' ', text.substr(lines[n - 1].start, lines[n - 1].length));
                ++n;
            }
        }
        c = last + 1;
    }
    return out;
}

int renumber_field_file(const QuamoOptions& o) {
    const std::string& path = o.field_path;
    struct stat st;
    if (lstat(path.c_str(), &st) != 0) return own_error(path + ": " + std::strerror(errno));
    if (S_ISLNK(st.st_mode))
        return own_error(path + ": is a symbolic link; renumber the file it points at, by its own name");
    if (!S_ISREG(st.st_mode)) return own_error(path + ": not a regular file");
    if (!o.dry_run && ((st.st_mode & 0222) == 0 || access(path.c_str(), W_OK) != 0))
        return own_error(path + ": is read-only; it is left as it is");

    int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    struct stat opened;
    if (fd < 0 || fstat(fd, &opened) != 0 || !same_file(opened, st)) {
        if (fd >= 0) close(fd);
        return own_error(path + ": " + (fd < 0 ? std::strerror(errno) : "changed while it was opened"));
    }
    std::string text, error;
    int r = read_up_to(fd, path, MAX_FIELD_FILE, text, error);
    close(fd);
    if (r == 0) return own_error(path + ": is too large (more than 1 GiB)");
    if (r < 0) return own_error(error);

    std::vector<NumberChange> changes;
    std::string renumbered = renumbered_text(text, changes);
    if (o.dry_run) {
        std::string diff = renumber_diff(text, changes, path);
        // On a terminal the file's bytes are shown, a line at a time, never
        // acted on; elsewhere (a pipe to patch) they go as they are.
        if (isatty(1)) {
            std::string shown;
            for (const Line& l : lines_of(diff)) shown += printable_message(diff.substr(l.start, l.length - 1)) + "\n";
            diff = shown;
        }
        if (std::fwrite(diff.data(), 1, diff.size(), stdout) != diff.size() || std::fflush(stdout) != 0)
            return own_error(std::string("cannot write to standard output: ") + std::strerror(errno));
        return RENUMBER_DONE;
    }
    if (!changes.empty()) {
        // A new file may take the place of one of the user's own with no
        // other name in a directory that takes new files; any other is
        // written in place, so that its owner and its other names stay.
        std::string dir = path.rfind('/') == std::string::npos ? "." : path.substr(0, path.rfind('/') + 1);
        bool replaceable = st.st_nlink == 1 && st.st_uid == geteuid() && access(dir.c_str(), W_OK | X_OK) == 0;
        if (!(replaceable ? replace_file(path, st, renumbered, error) : write_in_place(path, st, renumbered, error)))
            return own_error(error);
    }
    std::string note = std::to_string(changes.size()) + (changes.size() == 1 ? " number" : " numbers") +
                       " changed in " + path + "\n";
    note = printable_message(note.substr(0, note.size() - 1)) + "\n";
    if (std::fputs(note.c_str(), stdout) < 0 || std::fflush(stdout) != 0)
        return own_error(std::string("cannot write to standard output: ") + std::strerror(errno));
    return RENUMBER_DONE;
}
