// The screen as last presented: what counts as a change since (a cell, the
// cursor as shown, the screen's height, nothing taken yet) and the rule
// that hides the cursor.
#include <gtest/gtest.h>

#include <vector>

#include "runtime/platform/shared/screen_snapshot.h"

namespace {

TEST(ScreenSnapshot, ChangedSinceTaken) {
    std::vector<uint8_t> video(3 * 80 * 2, 0x07);
    ScreenSnapshot s;
    ScreenCursor at{1, 5};
    EXPECT_TRUE(screen_snapshot_differs(s, video.data(), 3, at));  // nothing presented yet
    screen_snapshot_take(s, video.data(), 3, at);
    EXPECT_FALSE(screen_snapshot_differs(s, video.data(), 3, at));

    video[3 * 80 * 2 - 1] = 0x70;  // the last attribute byte
    EXPECT_TRUE(screen_snapshot_differs(s, video.data(), 3, at));
    screen_snapshot_take(s, video.data(), 3, at);
    EXPECT_FALSE(screen_snapshot_differs(s, video.data(), 3, at));

    EXPECT_TRUE(screen_snapshot_differs(s, video.data(), 3, ScreenCursor{1, 6}));
    EXPECT_TRUE(screen_snapshot_differs(s, video.data(), 3, ScreenCursor{1, 5, 0, 7}));  // another shape
    EXPECT_TRUE(screen_snapshot_differs(s, video.data(), 3, ScreenCursor{}));  // now hidden
    EXPECT_TRUE(screen_snapshot_differs(s, video.data(), 2, at));              // fewer rows
}

TEST(ScreenSnapshot, CursorHiddenByShapeOrPlace) {
    struct Case {
        int row, column, shape_start;
        bool hidden;
    } cases[] = {
        {2, 12, 6, false}, {0, 0, 0, false}, {24, 79, 31, false},
        {2, 12, 32, true},  {2, 12, 0x26, true},  // bit 5 of the start line
        {25, 0, 6, true},  {-1, 0, 6, true}, {0, 80, 6, true}, {0, -1, 6, true},
    };
    for (const Case& c : cases) {
        ScreenCursor shown = screen_cursor_shown(c.row, c.column, c.shape_start, 0x47, 25);
        EXPECT_EQ(shown.hidden(), c.hidden) << c.row << "," << c.column << " shape " << c.shape_start;
        if (!c.hidden) {
            // The shape's lines travel with it, their low five bits.
            EXPECT_EQ(shown, (ScreenCursor{c.row, c.column, c.shape_start & 0x1F, 7}));
        }
    }
}

}  // namespace
