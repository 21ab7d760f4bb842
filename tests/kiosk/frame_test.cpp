// Frames for the kiosk page: the first holds every cell, later ones only
// what changed (near runs joined), the cursor travels in every frame, and
// nothing changed gives no frame.  Frames of a screen that a module keeps
// writing meanwhile still bring the page to the module's last screen.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "host/kiosk/frame.h"
#include "runtime/platform/shared/host_memory.h"

namespace {

constexpr int ROWS = 3;

struct CellRun {
    int start, count;
};

std::vector<CellRun> runs_of(const std::string& f) {
    std::vector<CellRun> out;
    size_t at = KIOSK_FRAME_HEADER;
    while (at + KIOSK_RUN_HEADER <= f.size()) {
        auto u = [&](size_t i) { return static_cast<uint8_t>(f[i]); };
        CellRun r{u(at) | (u(at + 1) << 8), u(at + 2) | (u(at + 3) << 8)};
        out.push_back(r);
        at += KIOSK_RUN_HEADER + size_t(r.count) * 2;
    }
    EXPECT_EQ(at, f.size());
    return out;
}

TEST(KioskFrame, FirstFrameWholeThenOnlyWhatChanged) {
    std::vector<uint8_t> video(ROWS * 80 * 2, 0x07);
    KioskShown shown;
    std::string first = kiosk_frame(video.data(), ROWS, {1, 5, 6, 7}, shown);
    ASSERT_EQ(first.size(), size_t(KIOSK_FRAME_HEADER + KIOSK_RUN_HEADER + ROWS * 80 * 2));
    EXPECT_EQ(first[0], KIOSK_FRAME_SCREEN);
    EXPECT_EQ(first[1], ROWS);
    EXPECT_EQ(first[2], 1);
    EXPECT_EQ(first[3], 5);
    EXPECT_EQ(first[4], 6);
    EXPECT_EQ(first[5], 7);

    EXPECT_EQ(kiosk_frame(video.data(), ROWS, {1, 5, 6, 7}, shown), "");  // nothing changed

    // Two cells two apart are one run; one far away is a run of its own;
    // an attribute alone counts as a change.
    video[10 * 2] = 'a';
    video[13 * 2] = 'b';
    video[200 * 2 + 1] = 0x70;
    std::string f = kiosk_frame(video.data(), ROWS, {1, 5, 6, 7}, shown);
    std::vector<CellRun> runs = runs_of(f);
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[0].start, 10);
    EXPECT_EQ(runs[0].count, 4);
    EXPECT_EQ(f[KIOSK_FRAME_HEADER + KIOSK_RUN_HEADER], 'a');
    EXPECT_EQ(runs[1].start, 200);
    EXPECT_EQ(runs[1].count, 1);
    // A change at the very last cell.
    video.back() = 0x1F;
    runs = runs_of(kiosk_frame(video.data(), ROWS, {1, 5, 6, 7}, shown));
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].start, ROWS * 80 - 1);
}

TEST(KioskFrame, CursorMovesOrChangesShapeAloneAndNewHeightResends) {
    std::vector<uint8_t> video(ROWS * 80 * 2, 0x07);
    KioskShown shown;
    kiosk_frame(video.data(), ROWS, {0, 0, 6, 7}, shown);
    std::string moved = kiosk_frame(video.data(), ROWS, {2, 7, 6, 7}, shown);
    EXPECT_EQ(moved.size(), size_t(KIOSK_FRAME_HEADER));
    EXPECT_EQ(moved[2], 2);
    EXPECT_EQ(moved[3], 7);
    std::string block = kiosk_frame(video.data(), ROWS, {2, 7, 0, 7}, shown);
    ASSERT_EQ(block.size(), size_t(KIOSK_FRAME_HEADER));
    EXPECT_EQ(block[4], 0);
    EXPECT_EQ(block[5], 7);
    std::string hidden = kiosk_frame(video.data(), ROWS, ScreenCursor{}, shown);
    EXPECT_EQ(static_cast<uint8_t>(hidden[2]), KIOSK_CURSOR_HIDDEN);

    std::vector<uint8_t> taller((ROWS + 1) * 80 * 2, 0x07);
    std::vector<CellRun> runs = runs_of(kiosk_frame(taller.data(), ROWS + 1, {0, 0, 6, 7}, shown));
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].count, (ROWS + 1) * 80);
}

// What a page shows after a frame: its runs written over the cells, its cursor.
struct Page {
    std::vector<uint8_t> cells;
    int cursor_row = -1, cursor_column = -1;

    void apply(const std::string& f) {
        if (f.empty()) return;
        cursor_row = static_cast<uint8_t>(f[2]);
        cursor_column = static_cast<uint8_t>(f[3]);
        cells.resize(static_cast<size_t>(static_cast<uint8_t>(f[1])) * 80 * 2);
        size_t at = KIOSK_FRAME_HEADER;
        for (CellRun r : runs_of(f)) {
            std::memcpy(cells.data() + r.start * 2, f.data() + at + KIOSK_RUN_HEADER, size_t(r.count) * 2);
            at += KIOSK_RUN_HEADER + size_t(r.count) * 2;
        }
    }
};

TEST(KioskFrame, ScreenWrittenWhileFramesAreBuiltArrivesWhole) {
    // The module writes its screen from another process at any time; here
    // a second thread writes cells and moves the cursor while frames are
    // built from the live memory.
    constexpr int LIVE_ROWS = 25;
    std::vector<uint8_t> video(LIVE_ROWS * 80 * 2, 0x07);
    HostMemoryHeader header{};
    header.cursor_row = 2;
    header.cursor_start = 6;
    std::atomic<bool> stop{false};
    std::thread module([&] {
        uint32_t n = 1;
        while (!stop.load(std::memory_order_relaxed)) {
            n = n * 1103515245u + 12345u;
            size_t cell = (n >> 8) % (LIVE_ROWS * 80);
            video[cell * 2] = static_cast<uint8_t>(n >> 24);
            video[cell * 2 + 1] = static_cast<uint8_t>(n >> 16);
            header.cursor_column = static_cast<int32_t>((n >> 4) % 80);
        }
    });
    KioskShown shown;
    ScreenSnapshot copy;
    Page page;
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
    while (std::chrono::steady_clock::now() < until)
        page.apply(kiosk_live_frame(video.data(), LIVE_ROWS, header, copy, shown));
    stop = true;
    module.join();
    page.apply(kiosk_live_frame(video.data(), LIVE_ROWS, header, copy, shown));
    int wrong = 0;
    for (size_t i = 0; i < video.size(); ++i) wrong += page.cells[i] != video[i];
    EXPECT_EQ(wrong, 0) << "bytes of the page that differ from the module's last screen";
    EXPECT_EQ(page.cursor_row, 2);
    EXPECT_EQ(page.cursor_column, header.cursor_column);
}

}  // namespace
