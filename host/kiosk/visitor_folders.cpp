// The kiosk's visitors' folders (see visitor_folders.h).
#include "host/kiosk/visitor_folders.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "host/kiosk/visitor_host.h"

namespace {

// A server's folder: the prefix and mkdtemp's six characters.
constexpr char FOLDER_PREFIX[] = "quamo-serve.";
// sizeof counts the terminating zero, hence the - 1: 12 characters of prefix and 6 random ones
// make 18.
constexpr size_t FOLDER_NAME_LENGTH = sizeof FOLDER_PREFIX - 1 + 6;
// The name a folder has until it is locked; the sweep does not match it.
constexpr char UNLOCKED_PREFIX[] = "quamo-serve-new.";
// Attempts at a name that no other folder has.
constexpr int NAME_ATTEMPTS = 100;

// "quamo-serve-new.Ab12Cd" fails both tests: it has 22 characters, and its twelfth is '-' where
// the prefix has '.'.
bool is_server_folder_name(const char* name) {
    return std::strlen(name) == FOLDER_NAME_LENGTH && std::strncmp(name, FOLDER_PREFIX, sizeof FOLDER_PREFIX - 1) == 0;
}

// Reads errno, so it must be called before any cleanup that could change it.
std::string failure(const std::string& what, const std::string& path) {
    return "cannot create a directory for the visitors in " + path + ": " + what + ": " + std::strerror(errno);
}

}  // namespace

// The folder is made under a name the sweep skips, locked, and only then renamed. The lock belongs
// to the open descriptor, not the name, so the folder is already locked when the sweep can first
// match it.
int visitor_folders_create(const std::string& parent, VisitorFolders& folders, std::string& error) {
    for (int attempt = 0; attempt < NAME_ATTEMPTS; ++attempt) {
        std::string unlocked = parent + "/" + UNLOCKED_PREFIX + "XXXXXX";
        if (mkdtemp(unlocked.data()) == nullptr) {
            error = failure("mkdtemp", parent);
            return 0;
        }
        // O_CLOEXEC keeps the descriptor out of programs started later; an inherited copy would
        // hold the lock after the server is gone.
        int fd = open(unlocked.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0 || flock(fd, LOCK_EX | LOCK_NB) != 0) {
            error = failure("lock", parent);
            if (fd >= 0) close(fd);
            rmdir(unlocked.c_str());
            return 0;
        }
        std::string path = parent + "/" + FOLDER_PREFIX + unlocked.substr(unlocked.size() - 6);
        // A plain rename would silently replace an empty folder of that name; with
        // RENAME_NOREPLACE it fails with EEXIST, and the loop draws new characters.
        if (renameat2(AT_FDCWD, unlocked.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE) == 0) {
            folders.path = path;
            folders.lock_fd = fd;
            return 1;
        }
        // Saved because close and rmdir may overwrite errno.
        int rename_error = errno;
        close(fd);
        rmdir(unlocked.c_str());
        if (rename_error != EEXIST) {
            errno = rename_error;
            error = failure("rename", parent);
            return 0;
        }
    }
    errno = EEXIST;
    error = failure("no free name", parent);
    return 0;
}

// The system drops a lock when its last descriptor closes, even after a crash, so a lock obtained
// here means that no server holds the folder. Returns the number of folders removed, 0 also if the
// parent cannot be opened.
int visitor_folders_sweep(const std::string& parent) {
    DIR* dir = opendir(parent.c_str());
    if (dir == nullptr) return 0;
    int removed = 0;
    while (struct dirent* entry = readdir(dir)) {
        if (!is_server_folder_name(entry->d_name)) continue;
        int fd = openat(dirfd(dir), entry->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
        if (fd < 0) continue;
        struct stat status;
        // Another user's folder is theirs to clear; a live server's is locked.
        if (fstat(fd, &status) == 0 && status.st_uid == geteuid() && flock(fd, LOCK_EX | LOCK_NB) == 0 &&
            remove_tree(parent + "/" + entry->d_name))
            ++removed;
        // Closing gives up the lock, so it comes after the removal.
        close(fd);
    }
    closedir(dir);
    return removed;
}

// The tree goes while the lock is still held, which keeps another server's sweep from removing it
// at the same time.
void visitor_folders_remove(VisitorFolders& folders) {
    if (!folders.path.empty()) remove_tree(folders.path);
    if (folders.lock_fd >= 0) close(folders.lock_fd);
    folders = VisitorFolders{};
}
