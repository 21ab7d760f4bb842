// The web backend on a shared host memory: a key put in by the server
// wakes a blocked read at once, whole keys only go into the queue, and the
// server hears of the screen only when it changed.
#include <gtest/gtest.h>

#include <sys/eventfd.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "runtime/platform/shared/host_memory.h"
#include "runtime/platform/web/web_backend.h"
#include "runtime/platform/shared/web_screen.h"

namespace {

using namespace std::chrono;

struct WebBackend : ::testing::Test {
    HostWebScreen* screen = nullptr;
    uint8_t* video = nullptr;
    const PlatformBackend* b = nullptr;
    HostMemoryHeader* header = nullptr;

    void SetUp() override {
        HostMemoryHeader* h = host_memory_create(65536);
        ASSERT_NE(h, nullptr);
        h->screen_rows = 25;
        video = static_cast<uint8_t*>(host_memory_alloc(25 * 80 * 2));
        screen = static_cast<HostWebScreen*>(host_memory_alloc(sizeof(HostWebScreen)));
        screen->notify_fd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
        h->video_address = host_memory_address(video);
        h->web_address = host_memory_address(screen);
        h->run_mode = HOST_RUN_WEB;
        header = h;
        b = web_backend_start(h);
        ASSERT_NE(b, nullptr);
    }
    void TearDown() override {
        if (screen != nullptr) close(screen->notify_fd);
        host_memory_release();
    }
    // How many times the server was told of a changed screen since the last look.
    uint64_t news() {
        uint64_t n = 0;
        return read(screen->notify_fd, &n, sizeof n) == sizeof n ? n : 0;
    }
};

TEST_F(WebBackend, KeyWakesABlockedReadAndArrivesWhole) {
    std::thread server([&] {
        std::this_thread::sleep_for(milliseconds(50));
        const uint8_t pgdn[2] = {0, 81};
        EXPECT_EQ(web_keys_put(screen, pgdn, 2), 1);
    });
    auto start = steady_clock::now();
    EXPECT_EQ(b->input.read_byte(), 0);
    EXPECT_GE(steady_clock::now() - start, milliseconds(40));
    EXPECT_EQ(b->input.key_waiting(), 1);
    EXPECT_EQ(b->input.read_byte(), 81);
    EXPECT_EQ(b->input.key_waiting(), 0);
    server.join();

    // A key that does not fit is refused whole; the queue wraps around.
    uint8_t fill[WEB_KEY_QUEUE_SIZE - 1] = {};
    for (size_t i = 0; i < sizeof fill; ++i) fill[i] = static_cast<uint8_t>('a' + i % 26);
    EXPECT_EQ(web_keys_put(screen, fill, sizeof fill), 1);
    const uint8_t f1[2] = {0, 59};
    EXPECT_EQ(web_keys_put(screen, f1, 2), 0);
    for (size_t i = 0; i < sizeof fill; ++i) ASSERT_EQ(b->input.read_byte(), fill[i]);
    EXPECT_EQ(web_keys_put(screen, f1, 2), 1);
    EXPECT_EQ(b->input.read_byte(), 0);
    EXPECT_EQ(b->input.read_byte(), 59);
}

TEST_F(WebBackend, WaitEndsOnAKeyOrItsTime) {
    auto start = steady_clock::now();
    EXPECT_EQ(b->input.wait_key(60), 0);
    EXPECT_GE(steady_clock::now() - start, milliseconds(55));

    std::thread server([&] {
        std::this_thread::sleep_for(milliseconds(30));
        const uint8_t g = 'g';
        web_keys_put(screen, &g, 1);
    });
    start = steady_clock::now();
    EXPECT_EQ(b->input.wait_key(5000), 1);
    EXPECT_LT(steady_clock::now() - start, milliseconds(2000));
    server.join();
    EXPECT_EQ(b->input.read_byte(), 'g');
}

TEST_F(WebBackend, ServerHearsOnlyOfChangedScreens) {
    b->input.wait_key(0);
    news();  // the first screen
    b->input.wait_key(0);
    EXPECT_EQ(news(), 0u);  // nothing changed
    video[0] = 'X';
    b->input.sleep_ms(0);
    EXPECT_EQ(news(), 1u);
    b->display.cursor->row = 3;
    b->display.cursor->column = 4;
    b->input.wait_key(0);
    EXPECT_EQ(news(), 1u);  // the cursor alone, which the server finds in the header
    EXPECT_EQ(header->cursor_row, 3);
    EXPECT_EQ(header->cursor_column, 4);
    // A key already there: the read does not stop to tell.
    video[2] = 'Y';
    const uint8_t k = 'k';
    web_keys_put(screen, &k, 1);
    EXPECT_EQ(b->input.read_byte(), 'k');
    EXPECT_EQ(news(), 0u);
    // A loop of key tests tells of the screen now and then.
    for (int i = 0; i < 500; ++i) b->input.key_waiting();
    EXPECT_EQ(news(), 1u);
}

}  // namespace
