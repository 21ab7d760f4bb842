// The files quamo reads and writes: only regular files (a FIFO, a device
// or a directory given by mistake could block for ever, never end or not
// be a file at all), opened so that none of them can block quamo, and
// read up to a limit.
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <string>

// Opens `path` for reading when it is a regular file (following symbolic
// links); -1 with `error` naming the file otherwise.  `st` gets its status.
int open_regular_input(const std::string& path, struct stat& st, std::string& error);

// Reads the whole file at `path` (a regular file; "-" is standard input,
// whatever it is) into `text`, at most `limit` bytes; false with `error`
// naming the file when it cannot or when the file is larger (`what` names
// the kind of file in the message: "for a key script").
bool read_regular_file(const std::string& path, size_t limit, const char* what, std::string& text,
                       std::string& error);

// Reads what is left of `fd` onto the end of `text`, as long as `text`
// stays within `limit` bytes.  1 at the end of the file, 0 when more was
// there (the file is too large), -1 on a read error (`error` names `path`).
int read_up_to(int fd, const std::string& path, size_t limit, std::string& text, std::string& error);

// True when `path` may be written as an output: a regular file, or a file
// that does not exist yet.  False with `error` naming the file otherwise.
bool check_regular_output(const std::string& path, std::string& error);

// Opens `path` for writing: creates it (mode 0644 less the umask) or, when
// it is a regular file, empties it unless `keep` is set.  Never blocks: a
// FIFO, a device or a directory is refused.  -1 with `error` otherwise.
int open_regular_output(const std::string& path, bool keep, struct stat& st, std::string& error);

// Whether two statuses are of the same file (device and inode).
bool same_file(const struct stat& a, const struct stat& b);
