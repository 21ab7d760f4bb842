// Helpers shared by the fuzz targets: reading settings from the front of a
// fuzz input, cutting the rest into edit-field lines, fencing the edit field
// so that a read past its last line is caught, and an in-memory file with a
// path for the readers that take one.
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#include <sanitizer/asan_interface.h>
#define ZT_FUZZ_POISON 1
#endif
#endif
#ifndef ZT_FUZZ_POISON
#define ZT_FUZZ_POISON 0
#endif

// Fails the run with a message: a broken invariant is a finding.
[[noreturn]] inline void fuzz_fail(const char* what) {
    std::fprintf(stderr, "fuzz invariant broken: %s\n", what);
    std::abort();
}
#define FUZZ_CHECK(condition) \
    do {                      \
        if (!(condition)) fuzz_fail(#condition); \
    } while (0)

// Takes settings from the front of the input; missing bytes read as 0.
struct FuzzInput {
    const uint8_t* data;
    size_t size;
    size_t at = 0;

    FuzzInput(const uint8_t* d, size_t s) : data(d), size(s) {}
    uint8_t byte() { return at < size ? data[at++] : 0; }
    uint16_t u16() {
        uint16_t lo = byte();
        return static_cast<uint16_t>(lo | (byte() << 8));
    }
    // The rest of the input.
    std::string rest() {
        std::string s(reinterpret_cast<const char*>(data + at), size - at);
        at = size;
        return s;
    }
};

// Cuts text into lines at line feeds (the last line may lack one).
inline std::vector<std::string> split_lines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t lf = text.find('\n', start);
        if (lf == std::string::npos) lf = text.size();
        lines.push_back(text.substr(start, lf - start));
        start = lf + 1;
    }
    return lines;
}

// Poisons the bytes from `begin` for `bytes` so that AddressSanitizer
// reports any access; unpoison before the memory is used again.
inline void fuzz_poison(const void* begin, size_t bytes) {
#if ZT_FUZZ_POISON
    __asan_poison_memory_region(begin, bytes);
#else
    (void)begin;
    (void)bytes;
#endif
}
inline void fuzz_unpoison(const void* begin, size_t bytes) {
#if ZT_FUZZ_POISON
    __asan_unpoison_memory_region(begin, bytes);
#else
    (void)begin;
    (void)bytes;
#endif
}

// The fence: one stretch of memory poisoned at a time (the edit field's
// spare lines, say), so that a read past the field's last line is caught.
// fuzz_fence() lifts the last fence first; a target lifts it with
// fuzz_unfence() before the memory is used again, and at the start of each
// input, since a run that failed leaves it up.
struct FuzzFence {
    const void* begin = nullptr;
    size_t bytes = 0;
};
inline FuzzFence fuzz_fence_now;

inline void fuzz_unfence() {
    if (fuzz_fence_now.begin != nullptr) fuzz_unpoison(fuzz_fence_now.begin, fuzz_fence_now.bytes);
    fuzz_fence_now = FuzzFence{};
}
inline void fuzz_fence(const void* begin, size_t bytes) {
    fuzz_unfence();
    fuzz_fence_now = FuzzFence{begin, bytes};
    fuzz_poison(begin, bytes);
}

// An in-memory file that readers open by path (/proc/self/fd/N).
struct MemoryFile {
    int fd = -1;
    std::string path;

    MemoryFile() {
        fd = memfd_create("zt_fuzz", 0);
        if (fd < 0) fuzz_fail("memfd_create");
        path = "/proc/self/fd/" + std::to_string(fd);
    }
    void set(const std::string& bytes) {
        if (ftruncate(fd, 0) != 0) fuzz_fail("ftruncate");
        size_t done = 0;
        while (done < bytes.size()) {
            ssize_t n = pwrite(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
            if (n <= 0) fuzz_fail("pwrite");
            done += static_cast<size_t>(n);
        }
    }
};
