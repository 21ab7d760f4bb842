// The shared host memory (see host_memory.h).
#include "runtime/platform/shared/host_memory.h"

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "runtime/runtime.h"

// Sets up one memfd mapping at a fixed address, hands out pieces of it in order, and finds it
// again in a process that inherited the descriptor. The creating side may call host_memory_open
// first to write through the descriptor, then host_memory_create and host_memory_alloc; the other
// side calls host_memory_attach, which takes the descriptor's number from the environment. Both
// sides keep the mapping, its descriptor and the reachable address range in globals that
// host_memory_release resets together. Opening or creating again releases a mapping already in
// use.
HostMemoryHeader* host_memory = nullptr;
int host_memory_fd = -1;

namespace {

void* map_fixed(int fd, uint64_t size) {
    void* p = mmap(reinterpret_cast<void*>(HOST_MEMORY_ADDRESS), size, PROT_READ | PROT_WRITE,
                   MAP_SHARED | MAP_FIXED_NOREPLACE | MAP_NORESERVE, fd, 0);
    if (p == MAP_FAILED) return nullptr;
    // Such a kernel takes the address as a mere hint and may map elsewhere. That mapping is given
    // back, because addresses stored in the block hold only at the fixed place.
    if (reinterpret_cast<uintptr_t>(p) != HOST_MEMORY_ADDRESS) {  // a kernel without NOREPLACE
        munmap(p, size);
        errno = EEXIST;
        return nullptr;
    }
    return p;
}

// Rounds up to a multiple of `to`: 65537 with 65536 gives 131072, and an exact multiple stays as
// it is.
uint64_t round_up(uint64_t n, uint64_t to) { return (n + to - 1) / to * to; }

}  // namespace

int host_memory_open() {
    if (host_memory != nullptr) host_memory_release();
    if (host_memory_fd < 0) host_memory_fd = memfd_create("quamo-host", 0);  // inherited by the module: no close-on-exec
    return host_memory_fd;
}

HostMemoryHeader* host_memory_create(uint64_t size) {
    if (host_memory != nullptr) host_memory_release();
    // A descriptor from host_memory_open, with what was written through it.
    int fd = host_memory_fd;
    // The descriptor is taken out of the global until the mapping stands, so a failure closes it
    // and leaves no stale number behind.
    host_memory_fd = -1;
    auto fail = [&]() -> HostMemoryHeader* {
        // close may change errno, which the caller reads to learn the cause.
        int e = errno;
        if (fd >= 0) close(fd);
        errno = e;
        return nullptr;
    };
    size = round_up(size < 65536 ? 65536 : size, 65536);
    if (size > HOST_MEMORY_MAX_SIZE) {
        errno = ENOMEM;
        return fail();
    }
    if (fd < 0) fd = memfd_create("quamo-host", 0);  // inherited by the module: no close-on-exec
    if (fd < 0) return nullptr;
    // ftruncate sets the length and keeps bytes already written below it; the part it adds reads
    // as zeros.
    if (ftruncate(fd, static_cast<off_t>(size)) != 0) return fail();
    void* p = map_fixed(fd, size);
    if (p == nullptr) return fail();
    host_memory = static_cast<HostMemoryHeader*>(p);
    host_memory_fd = fd;
    host_memory->magic = HOST_MEMORY_MAGIC;
    host_memory->version = HOST_MEMORY_VERSION;
    host_memory->size = size;
    // Handing out starts behind the header, on a 16-byte boundary.
    host_memory->used = round_up(sizeof(HostMemoryHeader), 16);
    host_memory_begin = HOST_MEMORY_ADDRESS;
    host_memory_end = HOST_MEMORY_ADDRESS + size;
    return host_memory;
}

void* host_memory_alloc(uint64_t bytes) {
    if (host_memory == nullptr) return nullptr;
    uint64_t at = round_up(host_memory->used, 16);
    // Written as a subtraction so that a huge request cannot wrap around; the first test keeps the
    // subtraction itself from going below zero. A refused request leaves `used` unchanged.
    if (bytes > host_memory->size || at > host_memory->size - bytes) return nullptr;
    host_memory->used = at + bytes;
    // A fresh memfd reads as zeros and space is never handed out twice, so
    // there is nothing to clear (and a large field's pages stay untouched).
    return reinterpret_cast<uint8_t*>(host_memory) + at;
}

uint32_t host_memory_address(const void* p) {
    return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p));
}

void* host_memory_pointer(uint32_t address, uint64_t bytes) {
    if (host_memory == nullptr) return nullptr;
    uint64_t begin = HOST_MEMORY_ADDRESS, end = HOST_MEMORY_ADDRESS + host_memory->size;
    // Comparing with the room left avoids an overflow of address + bytes. The end address itself
    // passes only with zero bytes.
    if (address < begin || address > end || bytes > end - address) return nullptr;
    return host_address(address);
}

const uint8_t* host_memory_line_looks(int32_t* lines) {
    *lines = 0;
    if (host_memory == nullptr || host_memory->line_looks_lines <= 0) return nullptr;
    int32_t n = host_memory->line_looks_lines;
    auto* table = static_cast<const uint8_t*>(host_memory_pointer(host_memory->line_looks_address, uint64_t(n)));
    if (table != nullptr) *lines = n;
    return table;
}

HostMemoryHeader* host_memory_attach() {
    if (host_memory != nullptr) return host_memory;
    const char* text = std::getenv(HOST_MEMORY_ENVIRONMENT);
    if (text == nullptr || *text == 0) return nullptr;
    char* end = nullptr;
    long fd = std::strtol(text, &end, 10);
    // The whole text must be a number: "12" passes, "12x" leaves `end` on the x and is refused.
    if (*end != 0 || fd < 0 || fd > 65535) return nullptr;
    struct stat st;
    if (fstat(static_cast<int>(fd), &st) != 0) return nullptr;
    // The length comes from the descriptor, as the header can't be read before it is mapped; the
    // header's own size must then agree with it.
    uint64_t size = static_cast<uint64_t>(st.st_size);
    if (size < sizeof(HostMemoryHeader) || size > HOST_MEMORY_MAX_SIZE) return nullptr;
    void* p = map_fixed(static_cast<int>(fd), size);
    if (p == nullptr) return nullptr;
    auto* header = static_cast<HostMemoryHeader*>(p);
    if (header->magic != HOST_MEMORY_MAGIC || header->version != HOST_MEMORY_VERSION ||
        header->size != size) {
        munmap(p, size);
        return nullptr;
    }
    host_memory = header;
    host_memory_fd = static_cast<int>(fd);
    host_memory_begin = HOST_MEMORY_ADDRESS;
    host_memory_end = HOST_MEMORY_ADDRESS + size;
    // Set last, so the mark appears only once the header has passed its checks and the globals are
    // in place.
    header->module_attached = 1;
    return header;
}

void host_memory_release() {
    // The size is read from the header inside the mapping, so this has to come before the pointer
    // is cleared.
    if (host_memory != nullptr) munmap(host_memory, host_memory->size);
    if (host_memory_fd >= 0) close(host_memory_fd);
    host_memory = nullptr;
    host_memory_fd = -1;
    host_memory_begin = 0;
    host_memory_end = 0;
}

PlatformCursor host_memory_cursor(const HostMemoryHeader* header) {
    return {header->cursor_row, header->cursor_column, header->cursor_start, header->cursor_end};
}

void host_memory_put_cursor(HostMemoryHeader* header, const PlatformCursor& cursor) {
    header->cursor_row = cursor.row;
    header->cursor_column = cursor.column;
    header->cursor_start = cursor.start;
    header->cursor_end = cursor.end;
}
