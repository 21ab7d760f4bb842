// Screen frames for the kiosk page (see frame.h).
#include "host/kiosk/frame.h"

#include <cstring>

#include "runtime/platform/platform.h"
#include "runtime/platform/shared/host_memory.h"

namespace {

// Unchanged cells between two changed ones up to which both go in one run.
constexpr int JOIN_GAP = KIOSK_RUN_HEADER / 2;

void put16(std::string& out, int v) {
    out += static_cast<char>(v & 0xFF);
    out += static_cast<char>((v >> 8) & 0xFF);
}

}  // namespace

std::string kiosk_frame(const uint8_t* video, int rows, ScreenCursor cursor, KioskShown& shown) {
    int cells = rows * VIDEO_COLUMNS;
    if (!screen_snapshot_differs(shown, video, rows, cursor)) return {};
    bool full = shown.cells.size() != static_cast<size_t>(cells) * 2;
    std::string out;
    out += static_cast<char>(KIOSK_FRAME_SCREEN);
    out += static_cast<char>(rows);
    out += static_cast<char>(cursor.hidden() ? KIOSK_CURSOR_HIDDEN : cursor.row);
    out += static_cast<char>(cursor.hidden() ? 0 : cursor.column);
    out += static_cast<char>(cursor.start);
    out += static_cast<char>(cursor.end);
    auto changed = [&](int i) {
        return full || video[i * 2] != shown.cells[i * 2] || video[i * 2 + 1] != shown.cells[i * 2 + 1];
    };
    int i = 0;
    while (i < cells) {
        if (!changed(i)) {
            ++i;
            continue;
        }
        // [start, end): changed cells, and the few unchanged ones between them.
        int start = i, end = i + 1;
        for (;;) {
            int next = end;
            for (int j = end; j < cells && j <= end + JOIN_GAP; ++j)
                if (changed(j)) next = j + 1;
            if (next == end) break;
            end = next;
        }
        put16(out, start);
        put16(out, end - start);
        out.append(reinterpret_cast<const char*>(video) + start * 2, static_cast<size_t>(end - start) * 2);
        i = end;
    }
    screen_snapshot_take(shown, video, rows, cursor);
    return out;
}

std::string kiosk_live_frame(const uint8_t* video, int rows, const HostMemoryHeader& header, ScreenSnapshot& copy,
                             KioskShown& shown) {
    // Each field of the module's cursor read once, through volatile so
    // that no later use reads the shared memory again.
    const volatile HostMemoryHeader& live = header;
    int row = live.cursor_row, column = live.cursor_column, start = live.cursor_start, end = live.cursor_end;
    screen_snapshot_take(copy, video, rows, screen_cursor_shown(row, column, start, end, rows));
    return kiosk_frame(copy.cells.data(), rows, copy.cursor, shown);
}
