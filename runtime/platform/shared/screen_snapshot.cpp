// The screen as last presented (see screen_snapshot.h).
#include "runtime/platform/shared/screen_snapshot.h"

#include <cstring>

#include "runtime/platform/platform.h"

// Reduces the cursor to what a viewer can see before it is compared or saved, so that all hidden
// cursors are equal and moving one does not make an unchanged screen count as different.
ScreenCursor screen_cursor_shown(int row, int column, int shape_start, int shape_end, int rows) {
    if ((shape_start & 0x20) != 0 || row < 0 || row >= rows || column < 0 || column >= VIDEO_COLUMNS)
        return {};
    return {row, column, shape_start & 0x1F, shape_end & 0x1F};
}

bool screen_snapshot_differs(const ScreenSnapshot& snapshot, const uint8_t* video, int rows,
                             ScreenCursor cursor) {
    size_t bytes = static_cast<size_t>(rows > 0 ? rows : 0) * VIDEO_COLUMNS * 2;
    // The size test comes first and keeps memcmp within the saved cells: 25 rows need 25 * 80 * 2
    // = 4000 bytes.
    return snapshot.cells.size() != bytes || !(snapshot.cursor == cursor) ||
           (bytes != 0 && std::memcmp(snapshot.cells.data(), video, bytes) != 0);
}

void screen_snapshot_take(ScreenSnapshot& snapshot, const uint8_t* video, int rows, ScreenCursor cursor) {
    size_t bytes = static_cast<size_t>(rows > 0 ? rows : 0) * VIDEO_COLUMNS * 2;
    snapshot.cells.assign(video, video + bytes);
    snapshot.cursor = cursor;
}
