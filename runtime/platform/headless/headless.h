// The headless backend of a run that quamo feeds from a key script: the
// scripted backend on the shared video memory, with the key events, the
// clock start and the cursor kept in the shared host memory.
#pragma once

#include "runtime/platform/shared/host_memory.h"
#include "runtime/platform/platform.h"

// Sets up the backend from the shared header (video memory, key events,
// clock, cursor) and returns it; the caller makes it the one in use.  When
// the keys run out the module ends cleanly through exit() with
// keys_ran_out set in the header.
const PlatformBackend* headless_backend_start(HostMemoryHeader* memory);

// The backend of a module started by hand, without host memory: no screen,
// keys from standard input, notes on standard output, the real clock.
const PlatformBackend* plain_backend_start();
