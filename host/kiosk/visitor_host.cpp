// One visitor's host for the web kiosk (see visitor_host.h).
#include "host/kiosk/visitor_host.h"

#include <fcntl.h>
#include <ftw.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "runtime/platform/platform.h"

extern char** environ;

namespace {

// Descriptor numbers in the module: the memory, then the eventfd.
constexpr int MODULE_MEMORY_FD = 3;
constexpr int MODULE_NOTIFY_FD = 4;

// The module's limits: the host memory plus this much address space, this
// many open files, files up to this size.
constexpr uint64_t MODULE_SPARE_MEMORY = 512ull << 20;
constexpr rlim_t MODULE_OPEN_FILES = 64;
constexpr rlim_t MODULE_FILE_SIZE = 256ull << 20;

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

template <typename T>
T* in_copy(const KioskHost& host, uint32_t address) {
    return reinterpret_cast<T*>(host.memory + (address - HOST_MEMORY_ADDRESS));
}

std::string failure(const std::string& what) { return what + ": " + std::strerror(errno); }

void set_limit(int resource, rlim_t value) {
    struct rlimit r {value, value};
    setrlimit(resource, &r);
}

int pidfd_open_of(pid_t pid) { return static_cast<int>(syscall(SYS_pidfd_open, pid, 0)); }

}  // namespace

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
    screen->notify_fd = MODULE_NOTIFY_FD;
    host_memory->web_address = host_memory_address(screen);
    host_memory->run_mode = HOST_RUN_WEB;
    return 1;
}

int kiosk_host_open(KioskHost& host, const std::string& directory, std::string& error) {
    host = KioskHost{};
    host.size = host_memory->size;
    host.memory_fd = memfd_create("quamo-visitor", MFD_CLOEXEC);
    if (host.memory_fd < 0 || ftruncate(host.memory_fd, static_cast<off_t>(host.size)) != 0) {
        error = failure("cannot create a visitor's host memory");
        kiosk_host_close(host);
        return 0;
    }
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
    kiosk_host_stop(host);
    // A fresh host: what the last run changed (the screen, the cursor, the
    // keys, the command it left) is gone.  Space beyond `used` is zero in both.
    std::memcpy(host.memory, host_memory, host_memory->used);
    host.screen = in_copy<HostWebScreen>(host, host.header->web_address);
    host.video = in_copy<uint8_t>(host, host.header->video_address);

    // Everything the child needs is made before the fork.
    std::string address = std::to_string(host.header->block_address);
    std::string fd_setting = std::string(HOST_MEMORY_ENVIRONMENT) + "=" + std::to_string(MODULE_MEMORY_FD);
    std::vector<std::string> env_text;
    for (char** e = environ; *e != nullptr; ++e)
        if (std::strncmp(*e, HOST_MEMORY_ENVIRONMENT, std::strlen(HOST_MEMORY_ENVIRONMENT)) != 0 ||
            (*e)[std::strlen(HOST_MEMORY_ENVIRONMENT)] != '=')
            env_text.push_back(*e);
    env_text.push_back(fd_setting);
    std::vector<char*> env;
    for (std::string& e : env_text) env.push_back(e.data());
    env.push_back(nullptr);
    char* argv[] = {const_cast<char*>(module.c_str()), address.data(), nullptr};
    rlim_t address_space = static_cast<rlim_t>(host.size + MODULE_SPARE_MEMORY);
    pid_t server = getpid();

    pid_t pid = fork();
    if (pid < 0) {
        error = failure("cannot start the module");
        return 0;
    }
    if (pid == 0) {
        // The child: only async-signal-safe calls from here on.
        setpgid(0, 0);
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != server) _exit(127);
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        for (int sig : {SIGPIPE, SIGINT, SIGTERM, SIGHUP, SIGCHLD}) signal(sig, SIG_DFL);
        if (chdir(host.directory.c_str()) != 0) _exit(127);
        int null_fd = open("/dev/null", O_RDWR);
        if (null_fd < 0) _exit(127);
        // Out of the way of the numbers the module gets, then onto them.
        int memory = fcntl(host.memory_fd, F_DUPFD_CLOEXEC, 10);
        int notify = fcntl(host.notify_fd, F_DUPFD_CLOEXEC, 10);
        if (memory < 0 || notify < 0) _exit(127);
        dup2(null_fd, 0);
        dup2(null_fd, 1);
        if (dup2(memory, MODULE_MEMORY_FD) < 0 || dup2(notify, MODULE_NOTIFY_FD) < 0) _exit(127);
        // Nothing else of the server (its sockets, other visitors' memory) reaches the module.
        if (syscall(SYS_close_range, MODULE_NOTIFY_FD + 1, ~0U, 0) != 0)
            for (int fd = MODULE_NOTIFY_FD + 1; fd < 4096; ++fd) close(fd);
        if (LIMIT_ADDRESS_SPACE) set_limit(RLIMIT_AS, address_space);
        set_limit(RLIMIT_NOFILE, MODULE_OPEN_FILES);
        set_limit(RLIMIT_FSIZE, MODULE_FILE_SIZE);
        set_limit(RLIMIT_CORE, 0);
        execve(argv[0], argv, env.data());
        _exit(127);
    }
    setpgid(pid, pid);  // as the child does: whichever runs first
    host.pid = pid;
    host.pid_fd = pidfd_open_of(pid);
    if (host.pid_fd < 0) {
        error = failure("cannot watch the module");
        kiosk_host_stop(host);
        return 0;
    }
    fcntl(host.pid_fd, F_SETFD, FD_CLOEXEC);
    return 1;
}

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
    kiosk_host_stop(host);
    if (host.memory != nullptr) munmap(host.memory, host.size);
    if (host.memory_fd >= 0) close(host.memory_fd);
    if (host.notify_fd >= 0) close(host.notify_fd);
    if (!host.directory.empty()) remove_tree(host.directory);
    host = KioskHost{};
}

int remove_tree(const std::string& path) {
    auto remove_one = [](const char* p, const struct stat*, int type, struct FTW*) {
        if (type == FTW_DP) rmdir(p);
        else unlink(p);
        return 0;  // on with the rest
    };
    nftw(path.c_str(), remove_one, 16, FTW_DEPTH | FTW_PHYS | FTW_MOUNT);
    return access(path.c_str(), F_OK) != 0 ? 1 : 0;
}
