// The export of the whole catalogue into DRINKS.OUT: for every drink its
// number, name, boozes, decorations and the labels of its five groups, each
// value between a pair of bracketed tags.  Texts are written as they stand
// in the edit field (code page 437), nothing escaped.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "browser/browser.h"
#include "runtime/platform/platform.h"

namespace {

constexpr const char* EXPORT_FILE = "DRINKS.OUT";
// The export is written into a new file beside DRINKS.OUT and renamed over
// it once it is complete, so an export cut short (a full disk, a file-size
// limit, the module killed) leaves the earlier DRINKS.OUT as it was.
constexpr const char* EXPORT_TEMPLATE = "DRINKS.OUT.XXXXXX";

// Where the export goes: the stream, and the new file's name while it is
// written (empty when DRINKS.OUT itself is written in place).
struct ExportTarget {
    FILE* stream = nullptr;
    char temporary[32] = {};
};

// Whether a new file beside DRINKS.OUT may take its place: the directory
// takes new files, and the file is a regular file of the user's own with no
// other name.  A file renamed over would otherwise change owner, or leave
// its other names with the old contents.
bool replaceable(const struct stat& st) {
    return access(".", W_OK | X_OK) == 0 && S_ISREG(st.st_mode) && st.st_nlink == 1 && st.st_uid == geteuid();
}

// Writes DRINKS.OUT in place, as opening it with mode "w" would, but never
// through a symbolic link: one planted there (say, in a directory others
// may write to) could point at any file of the user's.  The file opened
// must be the one looked at.  It is opened without waiting, so a pipe
// planted there with no reader is refused instead of holding the browser
// for ever; the writes then wait as usual.
bool open_in_place(ExportTarget& target, const struct stat& looked_at) {
    int fd = open(EXPORT_FILE, O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st;
    bool same = fstat(fd, &st) == 0 && st.st_dev == looked_at.st_dev && st.st_ino == looked_at.st_ino;
    int flags = fcntl(fd, F_GETFL);
    if (!same || flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0 ||
        (S_ISREG(st.st_mode) && ftruncate(fd, 0) != 0)) {
        close(fd);
        return false;
    }
    target.stream = fdopen(fd, "w");
    if (target.stream == nullptr) close(fd);
    return target.stream != nullptr;
}

// Opens the export.  A symbolic link at DRINKS.OUT is refused, and so is a
// read-only file, even where the user could overwrite it anyway.  A new
// DRINKS.OUT, or one that a new file may replace, is written into a new
// file beside it and renamed over it once complete; any other (a file of
// another owner or with other names, one in a directory that takes no new
// files, a device, a pipe) is written in place.
bool open_export(ExportTarget& target) {
    struct stat st;
    bool exists = lstat(EXPORT_FILE, &st) == 0;
    if (exists && S_ISLNK(st.st_mode)) return false;
    if (exists && S_ISREG(st.st_mode) && ((st.st_mode & 0222) == 0 || access(EXPORT_FILE, W_OK) != 0))
        return false;
    if (exists && !replaceable(st)) return open_in_place(target, st);
    std::strcpy(target.temporary, EXPORT_TEMPLATE);
    int fd = mkstemp(target.temporary);
    if (fd < 0) {
        target.temporary[0] = 0;
        return false;
    }
    // The replacement keeps the old file's permissions, or gets those a
    // newly created file gets.
    mode_t mode = st.st_mode & 07777;
    if (!exists) {
        mode_t mask = umask(0);
        umask(mask);
        mode = 0666 & ~mask;
    }
    fchmod(fd, mode);
    target.stream = fdopen(fd, "w");
    if (target.stream == nullptr) {
        close(fd);
        unlink(target.temporary);
        target.temporary[0] = 0;
        return false;
    }
    return true;
}

// The end signals the module acts on.  While the new file is written, one
// of them stops the export: the new file is removed and the signal then
// acts as it would have (handled by the module, or ending it), so no end
// leaves a stray DRINKS.OUT.XXXXXX beside the earlier file.  A signal the
// module ignores is left ignored.
constexpr int END_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP};
constexpr int END_SIGNAL_COUNT = 3;
volatile sig_atomic_t stop_signal = 0;

void on_end_signal(int signal_number) { stop_signal = signal_number; }

struct EndSignals {
    struct sigaction old[END_SIGNAL_COUNT] = {};
    bool caught[END_SIGNAL_COUNT] = {};
};

void catch_end_signals(EndSignals& signals) {
    stop_signal = 0;
    struct sigaction act {};
    act.sa_handler = on_end_signal;
    sigemptyset(&act.sa_mask);
    for (int i = 0; i < END_SIGNAL_COUNT; ++i) {
        if (sigaction(END_SIGNALS[i], nullptr, &signals.old[i]) != 0 || signals.old[i].sa_handler == SIG_IGN)
            continue;
        signals.caught[i] = sigaction(END_SIGNALS[i], &act, nullptr) == 0;
    }
}

// The module's own handling back; a signal that came meanwhile is raised
// again for it.
void release_end_signals(EndSignals& signals) {
    for (int i = 0; i < END_SIGNAL_COUNT; ++i) {
        if (signals.caught[i]) sigaction(END_SIGNALS[i], &signals.old[i], nullptr);
        signals.caught[i] = false;
    }
    int pending = stop_signal;
    stop_signal = 0;
    if (pending != 0) raise(pending);
}

struct ExportFile {
    FILE* stream;
    bool failed;  // a write has failed; nothing more is written
};

// Writes the text in message_buffer to the file as plain text.
void put_buffer(ExportFile& out) {
    if (out.failed) return;
    if (std::fputs(message_buffer, out.stream) == EOF) out.failed = true;
}

// Formats one piece into message_buffer and writes it.
__attribute__((format(printf, 2, 3))) void put(ExportFile& out, const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::vsnprintf(message_buffer, sizeof message_buffer, format, args);
    va_end(args);
    put_buffer(out);
}

// Writes one line of the drink's kind (booze "+" or decoration "-") per
// edit-field line from line n on while the control column is `mark`;
// returns the first line that is not of that kind.
int put_lines(ExportFile& out, int n, char mark, const char* tag) {
    for (;; ++n) {
        int length = read_kept_line(line_buffer, n);
        if (length < 1 || line_buffer[0] != mark) return n;
        put(out, " [%s]%s[/%s]\n", tag, line_buffer + 1, tag);
    }
}

void put_drink(ExportFile& out, int index, int width) {
    const DrinkRecord& d = drinks[index];
    put(out, "[DrinkID(%d)][Drink]\n", index + 1);
    read_kept_line(line_buffer, d.line + 1);
    put(out, " [DrinkName]%s[/DrinkName]\n", line_buffer[0] != 0 ? line_buffer + 1 : "");

    put(out, " [Boozes]\n");
    int n = put_lines(out, d.line + 3, '+', "Booze");
    put(out, " [/Boozes]\n");
    put(out, " [Decorations]\n");
    put_lines(out, n, '-', "Decoration");
    put(out, " [/Decorations]\n");

    put(out, " [Groups]\n");
    for (int g = 1; g <= GROUP_COUNT; ++g) {
        const CategoryItem* group = category_groups[g - 1];
        put(out, " [GroupName%d]%-*s[/GroupName%d]", g, width, group[0].label, g);
        put(out, " [Group%d]%s[/Group%d]\n", g, group[d.category[g - 1]].label, g);
    }
    put(out, " [/Groups]\n");
    put(out, " [/Drink]\n");
    put(out, " / --- \n");
}

}  // namespace

void export_drinks() {
    int width = 0;
    for (int g = 0; g < GROUP_COUNT; ++g) {
        int length = static_cast<int>(std::strlen(category_groups[g][0].label));
        if (length > width) width = length;
    }

    // A write beyond the file-size limit, or into a pipe nobody reads, fails
    // like any other write instead of ending the module.
    struct sigaction ignore {}, old_pipe {}, old_size {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGPIPE, &ignore, &old_pipe);
    sigaction(SIGXFSZ, &ignore, &old_size);

    platform_report_export(EXPORT_RESULT_STARTED);
    EndSignals signals;
    catch_end_signals(signals);
    ExportTarget target;
    if (!open_export(target)) {
        release_end_signals(signals);
        sigaction(SIGPIPE, &old_pipe, nullptr);
        sigaction(SIGXFSZ, &old_size, nullptr);
        platform_report_export(EXPORT_RESULT_NOT_OPENED);
        show_error("Could not open %s for writing!", EXPORT_FILE);
        return;
    }
    // Written in place, the file is DRINKS.OUT itself: the signals act as usual.
    if (target.temporary[0] == 0) release_end_signals(signals);
    FILE* stream = target.stream;
    ExportFile out{stream, false};
    put(out, " / Zanto In drinks - code file for PRINT\n");
    for (int i = 0; i < drink_count && !out.failed && stop_signal == 0; ++i) put_drink(out, i, width);

    // A write that failed (a full disk, an I/O error) shows up at the latest
    // when the file is closed; say so rather than leave a cut file unnoticed.
    if (std::fflush(stream) != 0 || std::ferror(stream)) out.failed = true;
    if (target.temporary[0] != 0 && !out.failed && stop_signal == 0 && fsync(fileno(stream)) != 0)
        out.failed = true;
    if (std::fclose(stream) != 0) out.failed = true;
    bool stopped = false;
    if (target.temporary[0] != 0) {
        // Only a complete file replaces DRINKS.OUT.
        stopped = stop_signal != 0;
        if (!out.failed && !stopped && std::rename(target.temporary, EXPORT_FILE) != 0) out.failed = true;
        if (out.failed || stopped) unlink(target.temporary);
    }
    platform_report_export(stopped ? EXPORT_RESULT_STOPPED : out.failed ? EXPORT_RESULT_CUT : EXPORT_RESULT_WRITTEN);
    if (target.temporary[0] != 0) release_end_signals(signals);
    sigaction(SIGPIPE, &old_pipe, nullptr);
    sigaction(SIGXFSZ, &old_size, nullptr);
    if (out.failed && !stopped) show_error("Could not write %s completely!", EXPORT_FILE);
}
