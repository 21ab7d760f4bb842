// The web backend: a module run by quamo's web server.  Video memory and
// the cursor live in the shared host memory as in every run; keys come from
// the shared key queue (web_screen.h), and at every point where the terminal
// backend would show the screen this one tells the server, through its
// eventfd, that the screen changed (only when it did).
#pragma once

#include "runtime/platform/shared/host_memory.h"
#include "runtime/platform/platform.h"

// Sets the backend up from the shared header; null when the header holds
// no valid web record (the reason is on standard error).
const PlatformBackend* web_backend_start(HostMemoryHeader* memory);
