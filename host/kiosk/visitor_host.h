// One visitor's host for the web kiosk: a shared host memory of its own
// (a fresh copy of the host laid out once at the server's start), the
// eventfd on which its module tells of a changed screen, an empty working
// directory, and the module process started in it.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>

#include "runtime/platform/shared/host_memory.h"
#include "runtime/platform/shared/web_screen.h"

struct KioskHost {
    int memory_fd = -1;
    uint8_t* memory = nullptr;      // the visitor's mapping, at any address in the server
    uint64_t size = 0;
    HostMemoryHeader* header = nullptr;
    HostWebScreen* screen = nullptr;
    uint8_t* video = nullptr;
    int rows = 0;
    int notify_fd = -1;             // eventfd: readable when the screen changed
    std::string directory;          // the module's working directory
    pid_t pid = -1;                 // the module; -1 when none runs
    int pid_fd = -1;                // readable when the module has ended
};

// The host laid out for web runs (the server's own mapping at the fixed
// address), with the web record allocated in it.  1, or 0 with `error`.
int kiosk_prepare_template(std::string& error);

// Opens a visitor's host: memory, eventfd and the working directory
// `directory` (created, empty, only the server's user may enter it).
// 1, or 0 with `error`.
int kiosk_host_open(KioskHost& host, const std::string& directory, std::string& error);

// Starts a module on a fresh copy of the host (the last run's state is
// gone): `module ADDRESS` in the working directory, in a process group of
// its own, killed when the server dies, with memory, open files, file size
// and core dumps limited.  1, or 0 with `error`.
int kiosk_host_start(KioskHost& host, const std::string& module, std::string& error);

// After pid_fd became readable: reaps the module and returns its wait
// status (-1 when it has not ended after all).
int kiosk_host_reap(KioskHost& host);

// Ends the module at once (KILL to its process group) and reaps it.
void kiosk_host_stop(KioskHost& host);

// Stops the module, frees the memory and descriptors and removes the
// working directory with what the module left in it.
void kiosk_host_close(KioskHost& host);

// Removes a directory tree without following symbolic links; 1 when it is gone.
int remove_tree(const std::string& path);
