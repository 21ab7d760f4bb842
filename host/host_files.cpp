// quamo's files (see host_files.h).
#include "host/host_files.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

// What a file that is not a regular file is, for the message.
std::string not_regular(const std::string& path, const struct stat& st) {
    if (S_ISDIR(st.st_mode)) return path + ": is a directory";
    // The type tests exclude one another, so at most one kind is named; a type none of them knows
    // gets an empty suffix and only the general message.
    const char* kind = S_ISFIFO(st.st_mode)   ? " (a FIFO)"
                       : S_ISCHR(st.st_mode)  ? " (a character device)"
                       : S_ISBLK(st.st_mode)  ? " (a block device)"
                       : S_ISSOCK(st.st_mode) ? " (a socket)"
                                              : "";
    return path + ": is not a regular file" + kind;
}

}  // namespace

int open_regular_input(const std::string& path, struct stat& st, std::string& error) {
    // Cleared first, so that the caller finds zeros and not stale values when the open fails.
    st = {};
    // Opening a FIFO for reading waits for a writer, unless O_NONBLOCK.
    int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        error = path + ": cannot open: " + std::strerror(errno);
        return -1;
    }
    // The type is taken from the open descriptor, not from the path, so the file checked is the
    // very one that will be read, even if the path is replaced meanwhile.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        error = not_regular(path, st);
        close(fd);
        return -1;
    }
    // Only the open needed O_NONBLOCK; the other status flags are read back and kept.
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

bool read_regular_file(const std::string& path, size_t limit, const char* what, std::string& text,
                       std::string& error) {
    struct stat st {};
    // Standard input is duplicated so that the close below leaves descriptor 0 open. It skips the
    // check for a regular file, so a pipe or a terminal works.
    int fd = path == "-" ? dup(0) : open_regular_input(path, st, error);
    if (fd < 0) {
        if (path == "-") error = "-: cannot read standard input: " + std::string(std::strerror(errno));
        return false;
    }
    // read_up_to appends and counts what `text` already holds against the limit, so old contents
    // must go first.
    text.clear();
    int r = read_up_to(fd, path, limit, text, error);
    close(fd);
    // On -1 read_up_to has set `error` itself. The shift turns bytes into whole MiB: 4194304 gives
    // 4.
    if (r == 0) error = path + ": is too large " + what + " (more than " + std::to_string(limit >> 20) + " MiB)";
    return r == 1;
}

int read_up_to(int fd, const std::string& path, size_t limit, std::string& text, std::string& error) {
    char buffer[1 << 16];
    for (;;) {
        ssize_t n = read(fd, buffer, sizeof buffer);
        // A signal came before any byte was read; nothing is lost by reading again.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            error = path + ": cannot read: " + std::strerror(errno);
            return -1;
        }
        if (n == 0) return 1;
        // Tested before appending, so `text` never grows past the limit here. With a limit of
        // 100000, reads of 65536 and 34464 bytes fit exactly; one byte more returns 0 and leaves
        // the first 65536 in `text`.
        if (text.size() + static_cast<size_t>(n) > limit) return 0;
        text.append(buffer, static_cast<size_t>(n));
    }
}

bool check_regular_output(const std::string& path, std::string& error) {
    struct stat st;
    if (stat(path.c_str(), &st) != 0) return true;  // made when written (or the write says why not)
    if (S_ISREG(st.st_mode)) return true;
    error = not_regular(path, st);
    return false;
}

int open_regular_output(const std::string& path, bool keep, struct stat& st, std::string& error) {
    st = {};
    // O_NONBLOCK: a FIFO without a reader fails at once instead of waiting.
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0644);
    if (fd < 0) {
        // ENXIO is what a FIFO without a reader gives, EISDIR a directory. There is no descriptor
        // to ask, so the path is looked up again to name the kind.
        if (errno == ENXIO || errno == EISDIR) {
            struct stat other;
            error = stat(path.c_str(), &other) == 0 ? not_regular(path, other)
                                                     : path + ": cannot write: " + std::strerror(errno);
        } else {
            error = path + ": cannot write: " + std::strerror(errno);
        }
        return -1;
    }
    // A FIFO that has a reader, or a device, opens without an error and is caught here.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        error = not_regular(path, st);
        close(fd);
        return -1;
    }
    // Emptied only now, not by O_TRUNC in the open, so nothing is cut before the check. `st` keeps
    // the size from before the cut.
    if (!keep && ftruncate(fd, 0) != 0) {
        error = path + ": cannot write: " + std::strerror(errno);
        close(fd);
        return -1;
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

// Inode numbers are unique only within one device, so both must match; two hard links to a file
// compare equal.
bool same_file(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }
