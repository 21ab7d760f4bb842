// The screen as it was last presented: the cells of video memory and the
// cursor as a viewer sees it.  Every place that shows the screen somewhere
// else (the terminal, the web module's signal to the kiosk, the kiosk's
// frames to a page) keeps one, asks whether the live screen differs from it
// before doing any work, and takes a new one once it has shown the screen.
#pragma once

#include <cstdint>
#include <vector>

// The cursor as shown: row and column from 0, row -1 when it is hidden; the
// first and last of the cell's scan lines that it covers (0 to 31, the
// shape's low five bits, as the PC takes them; 0 when hidden).
struct ScreenCursor {
    int row = -1, column = -1;
    int start = 0, end = 0;
    bool hidden() const { return row < 0; }
    bool operator==(const ScreenCursor&) const = default;
};

// The cursor that a screen of `rows` rows shows: hidden when its shape's
// start line has bit 5 set (32 and above) or when it stands off the screen.
ScreenCursor screen_cursor_shown(int row, int column, int shape_start, int shape_end, int rows);

struct ScreenSnapshot {
    std::vector<uint8_t> cells;  // character then attribute byte per cell; empty: nothing yet
    ScreenCursor cursor;
};

// True when `video` (rows * 80 cells) or `cursor` differs from the snapshot,
// also when nothing was taken yet or the screen's height changed.
bool screen_snapshot_differs(const ScreenSnapshot& snapshot, const uint8_t* video, int rows,
                             ScreenCursor cursor);

// Takes the snapshot of `video` and `cursor`.
void screen_snapshot_take(ScreenSnapshot& snapshot, const uint8_t* video, int rows, ScreenCursor cursor);
