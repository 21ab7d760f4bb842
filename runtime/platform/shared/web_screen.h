// The meeting point of a module run from quamo's web server and the server:
// a record in the shared host memory that holds the keys the visitor typed
// (a ring the server fills and the module empties) and tells the server when
// the module has shown a changed screen.  The video memory and the cursor
// stay where every run keeps them (the header's video_address and cursor
// fields); only the waking is new.
//
// The module sleeps on the key counter as a futex, so a key wakes it at once
// and an idle module costs nothing; the server sleeps on an eventfd that the
// module writes to when its screen changed.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr uint32_t WEB_KEY_QUEUE_SIZE = 256;  // a power of two

struct HostWebScreen {
    uint32_t keys_written;  // bytes put in so far (the module's futex word)
    uint32_t keys_taken;    // bytes taken out so far
    uint8_t keys[WEB_KEY_QUEUE_SIZE];
    int32_t notify_fd;      // the eventfd, as numbered in the module's descriptor table
    uint32_t screens_shown; // counts the changed screens the module has told of
};

// The server: puts `count` console bytes (a whole key) into the queue and
// wakes the module.  1, or 0 when there is no room for all of them (nothing
// is put in then, so a key never arrives half).
int web_keys_put(HostWebScreen* screen, const uint8_t* bytes, size_t count);

// The module: the bytes waiting, the next byte (-1 when none), and a wait of
// up to `ms` milliseconds (-1: no limit) for a byte to arrive.  The wait
// returns early on a signal; callers look again.
uint32_t web_keys_ready(HostWebScreen* screen);
int web_keys_take(HostWebScreen* screen);
void web_keys_wait(HostWebScreen* screen, int ms);
