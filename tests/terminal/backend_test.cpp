// The terminal backend on a terminal that writes into a file: what reaches
// the terminal for tones and the cursor, notes into video memory, and
// scrolling of rectangles.
#include <gtest/gtest.h>

#include <cstdio>
#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include <unistd.h>

#include "runtime/platform/platform.h"
#include "runtime/platform/terminal/terminal.h"

#include <curses.h>  // after the platform header: curses defines a scroll macro

namespace {

constexpr int ROWS = 25;

class TerminalBackend : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("LINES", "25", 1);
        setenv("COLUMNS", "80", 1);
        video_.assign(ROWS * VIDEO_COLUMNS * 2, 0);
        for (size_t i = 0; i < video_.size(); i += 2) {
            video_[i] = ' ';
            video_[i + 1] = 0x07;
        }
        out_ = std::tmpfile();
        ASSERT_NE(out_, nullptr);
        ASSERT_EQ(pipe(input_), 0);
        in_ = fdopen(input_[0], "r");
        backend_ = terminal_backend_start_on(out_, in_, "xterm-256color", video_.data(), ROWS);
        ASSERT_NE(backend_, nullptr);
        platform_use(backend_);
    }
    void TearDown() override {
        terminal_backend_stop();
        if (in_) std::fclose(in_);
        if (out_) std::fclose(out_);
        close(input_[1]);
    }
    // What was sent to the terminal since the last call.
    std::string sent() {
        std::fflush(out_);
        std::string all;
        std::rewind(out_);
        char buffer[4096];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, out_)) > 0) all.append(buffer, n);
        std::string fresh = all.substr(seen_);
        seen_ = all.size();
        return fresh;
    }
    std::string row_text(int row) {
        std::string s;
        for (int c = 0; c < VIDEO_COLUMNS; ++c) s += static_cast<char>(video_[(row * VIDEO_COLUMNS + c) * 2]);
        while (!s.empty() && s.back() == ' ') s.pop_back();
        return s;
    }
    void fill_rows() {
        for (int r = 0; r < ROWS; ++r)
            for (int c = 0; c < VIDEO_COLUMNS; ++c) {
                video_[(r * VIDEO_COLUMNS + c) * 2] = static_cast<uint8_t>('A' + r);
                video_[(r * VIDEO_COLUMNS + c) * 2 + 1] = static_cast<uint8_t>(r);
            }
    }

    std::vector<uint8_t> video_;
    FILE* out_ = nullptr;
    FILE* in_ = nullptr;
    int input_[2] = {-1, -1};
    size_t seen_ = 0;
    const PlatformBackend* backend_ = nullptr;
};

TEST_F(TerminalBackend, EachToneRingsTheBellOnce) {
    terminal_backend_present();
    sent();
    for (int i = 0; i < 3; ++i) {
        platform_tone_on(1190000 / 250);
        platform_tone_off();
    }
    std::string s = sent();
    EXPECT_EQ(std::count(s.begin(), s.end(), '\a'), 3);
}

TEST_F(TerminalBackend, CursorShapeHidesAndShowsTheCursor) {
    const std::string hide = tigetstr(const_cast<char*>("civis"));
    const std::string show = tigetstr(const_cast<char*>("cnorm"));
    terminal_backend_present();
    sent();
    platform_set_cursor_shape(32, 32);
    terminal_backend_present();
    EXPECT_NE(sent().find(hide), std::string::npos);
    platform_set_cursor_shape(6, 7);
    terminal_backend_present();
    EXPECT_NE(sent().find(show), std::string::npos);
    // Unchanged: nothing at all is sent.
    terminal_backend_present();
    EXPECT_EQ(sent(), "");
}

TEST_F(TerminalBackend, OnlyChangedCellsAreSent) {
    terminal_backend_present();
    sent();
    video_[(5 * VIDEO_COLUMNS + 10) * 2] = 0xC9;  // ╔
    terminal_backend_present();
    std::string s = sent();
    EXPECT_NE(s.find("\xE2\x95\x94"), std::string::npos);
    EXPECT_LT(s.size(), 64u) << s;
}

TEST_F(TerminalBackend, PresentShowsWhatChangedAndSendsNothingOtherwise) {
    platform_present();
    sent();
    video_[(7 * VIDEO_COLUMNS + 3) * 2] = 'Q';
    platform_present();  // no wait in between: the cell is sent all the same
    EXPECT_NE(sent().find('Q'), std::string::npos);
    platform_present();
    EXPECT_EQ(sent(), "");
    platform_set_cursor(9, 4);  // a cursor move alone is shown too
    platform_present();
    EXPECT_NE(sent(), "");
}

TEST_F(TerminalBackend, NotesGoIntoVideoMemoryNotToTheTerminal) {
    terminal_backend_present();
    sent();
    platform_set_cursor(ROWS - 1, 0);
    const char note[] = "first\nsecond";
    platform_write_stdout(note, sizeof note - 1);
    EXPECT_EQ(sent(), "");  // shown at the next wait, as part of the screen
    EXPECT_EQ(row_text(ROWS - 2), "first");
    EXPECT_EQ(row_text(ROWS - 1), "second");
    int row, column;
    platform_get_cursor(&row, &column);
    EXPECT_EQ(row, ROWS - 1);
    EXPECT_EQ(column, 6);
}

TEST_F(TerminalBackend, ScrollMovesARectangleAndBlanksWhatComesIn) {
    struct Case {
        int up, count, top, left, bottom, right;
        int row, column;   // a cell to look at
        char expected;     // its character afterwards
        uint8_t attribute; // and attribute
    };
    const Case cases[] = {
        {1, 1, 2, 0, 4, 79, 2, 5, 'D', 3},      // up one: row 2 gets row 3
        {1, 1, 2, 0, 4, 79, 4, 5, ' ', 0x1E},   // the bottom row comes in blank
        {0, 2, 2, 0, 6, 79, 4, 0, 'C', 2},      // down two: row 4 gets row 2
        {0, 2, 2, 0, 6, 79, 3, 0, ' ', 0x1E},   // the top rows come in blank
        {1, 0, 1, 10, 3, 20, 2, 15, ' ', 0x1E}, // lines 0 blanks the rectangle
        {1, 0, 1, 10, 3, 20, 2, 21, 'C', 2},    // outside it nothing changes
        {1, 1, 0, 0, 99, 99, 24, 79, ' ', 0x1E},// clipped to the screen
    };
    for (const Case& c : cases) {
        fill_rows();
        platform_scroll(c.up, c.count, c.top, c.left, c.bottom, c.right, 0x1E);
        size_t at = (static_cast<size_t>(c.row) * VIDEO_COLUMNS + c.column) * 2;
        EXPECT_EQ(static_cast<char>(video_[at]), c.expected)
            << "scroll " << c.up << " " << c.count << " at " << c.row << "," << c.column;
        EXPECT_EQ(video_[at + 1], c.attribute) << "at " << c.row << "," << c.column;
    }
}

TEST_F(TerminalBackend, KeysArriveAsPcBytesAndWaitsTimeOut) {
    EXPECT_EQ(platform_wait_key(10), 0);
    ASSERT_EQ(write(input_[1], "\033[1;3Pa", 7), 7);  // Alt-F1, a
    EXPECT_EQ(platform_wait_key(1000), 1);
    EXPECT_EQ(platform_key_waiting(), 1);
    EXPECT_EQ(platform_read_byte(), 0);
    EXPECT_EQ(platform_read_byte(), 104);
    EXPECT_EQ(platform_read_byte(), 'a');
    EXPECT_EQ(platform_key_waiting(), 0);
    // A lone Esc is handed over once its window has passed.
    ASSERT_EQ(write(input_[1], "\033", 1), 1);
    EXPECT_EQ(platform_read_byte(), 27);
}

}  // namespace
