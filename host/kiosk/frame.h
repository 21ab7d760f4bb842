// What the kiosk server sends a page: the cells of the screen that changed
// since the last frame, in one binary WebSocket message.
//
//   byte 0     1 (a screen frame)
//   byte 1     rows of the screen
//   bytes 2-3  the cursor's row and column (0-based); row 255: hidden
//   bytes 4-5  the cursor's first and last scan line (0 to 31), as the
//              module set them; a cell has eight lines, 0 at its top
//   then runs  start cell (16 bits, little-endian; row * 80 + column),
//              cell count (16 bits), and count pairs of character byte
//              (code page 437) and attribute byte
//
// Runs of changed cells that lie a few cells apart are sent as one run: the
// unchanged cells between them cost less than a run's header.
#pragma once

#include <cstdint>
#include <string>

#include "runtime/platform/shared/screen_snapshot.h"

constexpr int KIOSK_FRAME_SCREEN = 1;
constexpr int KIOSK_FRAME_HEADER = 6;
constexpr int KIOSK_RUN_HEADER = 4;
constexpr int KIOSK_CURSOR_HIDDEN = 255;

struct HostMemoryHeader;

// The screen the page has (no cells: nothing yet).
using KioskShown = ScreenSnapshot;

// The frame that brings the page from `shown` to `video` with `cursor`, and
// updates `shown`.  Empty when nothing changed.  A first frame, or one after
// the screen changed its height, holds every cell.
std::string kiosk_frame(const uint8_t* video, int rows, ScreenCursor cursor, KioskShown& shown);

// The frame from a module's live screen (`rows` rows of `video` and the
// cursor in `header`): the screen is first copied into `copy`, its video
// memory and each field of its cursor read once, and the frame is built and
// remembered in `shown` from that copy alone.  The module writes its screen
// from another process at any time; a cell it writes while the frame is
// built waits for the next frame instead of being recorded as sent.
std::string kiosk_live_frame(const uint8_t* video, int rows, const HostMemoryHeader& header, ScreenSnapshot& copy,
                             KioskShown& shown);


