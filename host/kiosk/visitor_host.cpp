// One visitor's host for the web kiosk (see visitor_host.h).
#include "host/kiosk/visitor_host.h"

#include <fcntl.h>
#include <ftw.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "host/child.h"
#include "runtime/platform/platform.h"

namespace {

// The module's limits: the host memory plus this much address space, this
// many open files, files up to this size.
constexpr uint64_t MODULE_SPARE_MEMORY = 512ull << 20;
// With the two limits around it, this is set on the launch in kiosk_host_start, so each run gets
// them afresh.
constexpr uint64_t MODULE_OPEN_FILES = 64;
constexpr uint64_t MODULE_FILE_SIZE = 256ull << 20;

// The sanitizers reserve terabytes of address space for their shadow
// memory, which no address-space limit leaves room for.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool LIMIT_ADDRESS_SPACE = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool LIMIT_ADDRESS_SPACE = false;
#else
constexpr bool LIMIT_ADDRESS_SPACE = true;
#endif
#else
constexpr bool LIMIT_ADDRESS_SPACE = true;
#endif

// Turns an address as the module knows it into a pointer in the server's own mapping. The offset
// from HOST_MEMORY_ADDRESS is the same in both: HOST_MEMORY_ADDRESS + 0x100 becomes host.memory +
// 0x100. The address must lie inside the host memory, as nothing is checked here.
template <typename T>
T* in_copy(const KioskHost& host, uint32_t address) {
    return reinterpret_cast<T*>(host.memory + (address - HOST_MEMORY_ADDRESS));
}

// Reads errno, so it must be called before anything that may change it, kiosk_host_close above
// all.
std::string failure(const std::string& what) { return what + ": " + std::strerror(errno); }

}  // namespace

// Must succeed before the first kiosk_host_start: the record allocated here lies within the `used`
// bytes that each start copies, and web_address is how the copy's record is found.
int kiosk_prepare_template(std::string& error) {
    if (host_memory == nullptr) {
        error = "no host memory";
        return 0;
    }
    auto* screen = static_cast<HostWebScreen*>(host_memory_alloc(sizeof(HostWebScreen)));
    if (screen == nullptr) {
        error = "the host memory is too small for the web screen";
        return 0;
    }
    // A fixed descriptor number, since one template serves all visitors; each visitor's own
    // eventfd goes along in the launch.
    screen->notify_fd = MODULE_NOTIFY_FD;
    host_memory->web_address = host_memory_address(screen);
    host_memory->run_mode = HOST_RUN_WEB;
    return 1;
}

// Overwrites `host` without closing what it held, so it must be new or closed. Starting from the
// defaults lets kiosk_host_close undo a half-done opening: it passes over whatever is still -1,
// null or empty.
int kiosk_host_open(KioskHost& host, const std::string& directory, std::string& error) {
    host = KioskHost{};
    host.size = host_memory->size;
    host.memory_fd = memfd_create("quamo-visitor", MFD_CLOEXEC);
    if (host.memory_fd < 0 || ftruncate(host.memory_fd, static_cast<off_t>(host.size)) != 0) {
        error = failure("cannot create a visitor's host memory");
        kiosk_host_close(host);
        return 0;
    }
    // Shared, so that the server and the module that is given memory_fd work on the same pages.
    void* p = mmap(nullptr, host.size, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_NORESERVE, host.memory_fd, 0);
    if (p == MAP_FAILED) {
        error = failure("cannot map a visitor's host memory");
        kiosk_host_close(host);
        return 0;
    }
    host.memory = static_cast<uint8_t*>(p);
    host.header = reinterpret_cast<HostMemoryHeader*>(host.memory);
    host.notify_fd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (host.notify_fd < 0) {
        error = failure("cannot create a visitor's eventfd");
        kiosk_host_close(host);
        return 0;
    }
    // mkdir refuses a path that already exists. The name is stored only after it succeeded, so a
    // failed opening never makes kiosk_host_close remove a directory that was there before.
    if (mkdir(directory.c_str(), 0700) != 0) {
        error = failure("cannot create the directory " + directory);
        kiosk_host_close(host);
        return 0;
    }
    host.directory = directory;
    host.rows = host_memory->screen_rows;
    return 1;
}

int kiosk_host_start(KioskHost& host, const std::string& module, std::string& error) {
    // The old module shares this memory and must be gone before the copy overwrites it.
    kiosk_host_stop(host);
    // A fresh host: what the last run changed (the screen, the cursor, the
    // keys, the command it left) is gone.  Space beyond `used` is zero in both.
    std::memcpy(host.memory, host_memory, host_memory->used);
    // Only after the copy does the header hold these addresses; in a newly opened host it is still
    // all zero.
    host.screen = in_copy<HostWebScreen>(host, host.header->web_address);
    host.video = in_copy<uint8_t>(host, host.header->video_address);

    ModuleLaunch launch;
    launch.program = module;
    launch.block_address = host.header->block_address;
    launch.memory_fd = host.memory_fd;
    launch.notify_fd = host.notify_fd;
    launch.directory = host.directory;
    launch.death_signal = SIGKILL;
    launch.own_group = true;
    launch.quiet = true;
    if (LIMIT_ADDRESS_SPACE) launch.limits.address_space = host.size + MODULE_SPARE_MEMORY;
    launch.limits.open_files = MODULE_OPEN_FILES;
    launch.limits.file_size = MODULE_FILE_SIZE;
    launch.limits.no_core_dumps = true;
    ModuleProcess process;
    if (!start_module_program(launch, process, error)) return 0;
    // Stored before the descriptor is checked, so that kiosk_host_stop can kill and reap the
    // module on that failure.
    host.pid = process.pid;
    host.pid_fd = process.end_fd;
    if (host.pid_fd < 0) {
        error = "cannot watch the module: the system offers no process descriptor";
        kiosk_host_stop(host);
        return 0;
    }
    return 1;
}

// Never blocks. An exit with code 3 returns the raw status 768, to be read with WEXITSTATUS; -1
// also means that no module was running, and a failed waitpid returns 0. Clearing pid keeps a
// later stop from signalling a number the system may have given to another process.
int kiosk_host_reap(KioskHost& host) {
    if (host.pid <= 0) return -1;
    int status = 0;
    pid_t w;
    do w = waitpid(host.pid, &status, WNOHANG);
    while (w < 0 && errno == EINTR);
    if (w == 0) return -1;
    host.pid = -1;
    if (host.pid_fd >= 0) close(host.pid_fd);
    host.pid_fd = -1;
    return w < 0 ? 0 : status;
}

void kiosk_host_stop(KioskHost& host) {
    if (host.pid > 0) {
        // The negative number addresses the whole group, the next call the module itself should
        // that group not exist. Both come before waitpid, since the pid is free for reuse once
        // reaped.
        kill(-host.pid, SIGKILL);
        kill(host.pid, SIGKILL);
        int status;
        while (waitpid(host.pid, &status, 0) < 0 && errno == EINTR) {}
        host.pid = -1;
    }
    if (host.pid_fd >= 0) close(host.pid_fd);
    host.pid_fd = -1;
}

void kiosk_host_close(KioskHost& host) {
    // The module must be dead before its directory is removed, or it could still create files
    // there.
    kiosk_host_stop(host);
    if (host.memory != nullptr) munmap(host.memory, host.size);
    if (host.memory_fd >= 0) close(host.memory_fd);
    if (host.notify_fd >= 0) close(host.notify_fd);
    if (!host.directory.empty()) remove_tree(host.directory);
    host = KioskHost{};
}

// FTW_DEPTH reports a directory after its contents, so rmdir finds it empty, and FTW_MOUNT stays
// on one file system. Single failures do not end the walk; the check at the end decides the
// result.
int remove_tree(const std::string& path) {
    auto remove_one = [](const char* p, const struct stat*, int type, struct FTW*) {
        if (type == FTW_DP) rmdir(p);
        else unlink(p);
        return 0;  // on with the rest
    };
    nftw(path.c_str(), remove_one, 16, FTW_DEPTH | FTW_PHYS | FTW_MOUNT);
    return access(path.c_str(), F_OK) != 0 ? 1 : 0;
}
