// The memory that the substitute host quamo lends the module: one shared
// mapping (a memfd) at a fixed address below 4 GiB, so that every 32-bit
// address in the host block names the same bytes in quamo and in the module.
//
// The mapping starts with a HostMemoryHeader; everything else in it (the
// HostBlock, the host's variables, texts and tables, the edit field, the
// video memory, the key events of a headless run) is handed out by
// host_memory_alloc and found through the header's addresses.
//
// quamo creates the mapping, lays out the host in it and starts the module
// with the descriptor inherited and named in HOST_MEMORY_ENVIRONMENT; the
// module's platform_module_init attaches it at the same address.
#pragma once

#include <cstddef>
#include <cstdint>

#include "runtime/platform/platform.h"

constexpr uintptr_t HOST_MEMORY_ADDRESS = 0x20000000;      // 512 MiB
constexpr uint64_t HOST_MEMORY_MAX_SIZE = 0xC0000000ull;   // ends at 3.5 GiB
constexpr const char* HOST_MEMORY_ENVIRONMENT = "ZT_HOST_MEMORY_FD";
constexpr uint32_t HOST_MEMORY_MAGIC = 0x4F4D4151;         // "QAMO"
constexpr uint32_t HOST_MEMORY_VERSION = 1;

enum HostRunMode : int32_t {
    HOST_RUN_TERMINAL = 1,  // keys from the keyboard, video memory on the terminal
    HOST_RUN_HEADLESS = 2,  // keys from the key events, no terminal
    HOST_RUN_WEB = 3,       // keys and screen shared with quamo's web server (web_screen.h)
};

// What a line of the edit field holds for the specification scans, up to
// the line's first NUL: a '=' after the control column, the area marker
// or the global mark.  quamo finds these as it reads the field file, in
// the pass over every byte that it makes anyway, and lends the module the
// table (HostMemoryHeader::line_looks_address) so that the module's
// pre-count of the specifications need not read every line again.
enum HostLineLook : uint8_t {
    HOST_LINE_EQUALS = 1,
    HOST_LINE_AREA_MARKER = 2,
    HOST_LINE_GLOBAL_MARK = 4,
};
constexpr const char SPEC_AREA_MARKER[] = "*..........";
constexpr const char SPEC_GLOBAL_MARK[] = "*GLOBAL*";
constexpr int SPEC_AREA_MARKER_LENGTH = sizeof SPEC_AREA_MARKER - 1;
constexpr int SPEC_GLOBAL_MARK_LENGTH = sizeof SPEC_GLOBAL_MARK - 1;

// One event of a headless run's key script.
struct HostKeyEvent {
    int32_t byte;     // console byte 0..255, or -1 for an idle time
    int32_t reserved;
    int64_t idle_ms;  // idle time in milliseconds (byte -1)
};

struct HostMemoryHeader {
    uint32_t magic;
    uint32_t version;
    uint64_t size;             // bytes of the whole mapping
    uint64_t used;             // bytes handed out so far (from the mapping's start)
    uint32_t block_address;    // the HostBlock
    int32_t run_mode;          // HostRunMode
    uint32_t video_address;    // video memory: screen_rows rows of 80 cells
    int32_t screen_rows;       // window_rows + 2
    // The hardware cursor (0-based) and its shape; set by quamo before the
    // start and kept up to date by the module's backend, so that a screen
    // dump after the module has ended knows where it stood.
    int32_t cursor_row;
    int32_t cursor_column;
    int32_t cursor_start;
    int32_t cursor_end;
    // Headless clock: simulated when clock_simulated is 1, starting at
    // clock_start_seconds (local time counted as if it were UTC); else real.
    int32_t clock_simulated;
    uint32_t report_address;   // the module's HostReport (host_report.h), 0: none
    int64_t clock_start_seconds;
    // Headless keys.
    uint32_t key_events_address;  // HostKeyEvent[key_event_count]
    int32_t key_event_count;
    // Set by the module: 1 when a headless run ended because its keys ran out.
    int32_t keys_ran_out;
    // Set by the module once it has attached the mapping.
    int32_t module_attached;
    // A web run: the HostWebScreen of the key queue and the screen's news.
    uint32_t web_address;
    // The looks (HostLineLook bits) of the edit field's first
    // line_looks_lines lines, one byte each from line 1; 0: none given.
    uint32_t line_looks_address;
    int32_t line_looks_lines;
};

// The mapping in use in this process (quamo's after host_memory_create, the
// module's after host_memory_attach), or null.
extern HostMemoryHeader* host_memory;
extern int host_memory_fd;

// Creates the shared mapping of `size` bytes at HOST_MEMORY_ADDRESS, zeroed,
// with its header filled (on a descriptor from host_memory_open, the bytes
// written through it stay as they are); the descriptor stays open (and is inherited by a
// child).  Returns the header, or null on failure (errno tells why).
HostMemoryHeader* host_memory_create(uint64_t size);
// Creates the mapping's descriptor alone, empty and not yet mapped, so that
// a large part of it (the edit field) can be written through the descriptor
// before the mapping's size is known; host_memory_create then sizes and
// maps this descriptor, keeping what was written.  Returns the descriptor,
// or -1 (errno tells why).
int host_memory_open();
// Hands out `bytes` zeroed bytes of the mapping, 16-byte aligned; null when
// the mapping is full.
void* host_memory_alloc(uint64_t bytes);
// The 32-bit address of a pointer into the mapping.
uint32_t host_memory_address(const void* p);
// A pointer for a 32-bit address when [address, address + bytes) lies inside
// the mapping; null otherwise.
void* host_memory_pointer(uint32_t address, uint64_t bytes);

// The header's cursor fields as the platform's cursor, and back: the module
// starts from the cursor quamo left there, and the web and headless runs
// put it there whenever they show the screen.
PlatformCursor host_memory_cursor(const HostMemoryHeader* header);
void host_memory_put_cursor(HostMemoryHeader* header, const PlatformCursor& cursor);

// The table of line looks the header names, with its number of lines in
// *lines; null (and 0) when there is none or it does not lie inside the
// mapping.
const uint8_t* host_memory_line_looks(int32_t* lines);

// In the module: attaches the mapping named by HOST_MEMORY_ENVIRONMENT at
// the same address, checks its header and sets host_memory_begin and
// host_memory_end (runtime/runtime.h) to it.  Null when the variable is
// absent or the mapping is not a valid one (then nothing is reachable).
HostMemoryHeader* host_memory_attach();
// Unmaps the mapping and closes its descriptor (tests).
void host_memory_release();
