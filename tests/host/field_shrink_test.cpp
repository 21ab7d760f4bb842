// A field file that shrinks while quamo reads its mapping: quamo ends with
// status 4 and a message that names the file in printable form, whatever
// bytes its name holds.  The test program is linked with mmap wrapped, so
// that the file can be cut right after it is mapped, before a byte of it
// is read.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "host/setup/field_file.h"

extern "C" void* __real_mmap(void* address, size_t length, int protection, int flags, int fd, off_t offset);

namespace {
bool cut_after_mapping = false;
}

// The file is emptied once it is mapped, when the test asks for it.
extern "C" void* __wrap_mmap(void* address, size_t length, int protection, int flags, int fd, off_t offset) {
    void* mapped = __real_mmap(address, length, protection, flags, fd, offset);
    if (cut_after_mapping && fd >= 0 && mapped != MAP_FAILED) {
        int writable = open(("/proc/self/fd/" + std::to_string(fd)).c_str(), O_WRONLY);
        if (writable >= 0) {
            if (ftruncate(writable, 0) != 0) std::abort();
            close(writable);
        }
    }
    return mapped;
}

namespace {

TEST(FieldShrinkDeathTest, TheMessageShowsTheNameInPrintableForm) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    char folder[] = "/tmp/quamo_shrink_XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    std::string path = std::string(folder) + "/drinks\x1b]0;x\x07.txt";
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    std::string lines(1 << 16, 'x');
    for (size_t i = 80; i < lines.size(); i += 80) lines[i] = '\n';
    ASSERT_EQ(write(fd, lines.data(), lines.size()), ssize_t(lines.size()));
    close(fd);
    EXPECT_EXIT(
        {
            cut_after_mapping = true;
            FieldFile field;
            std::string error;
            scan_field_file(path, field, error);
            std::exit(0);  // the scan ended without the fault: the test fails on the status
        },
        testing::ExitedWithCode(4), "quamo: .*/drinks\\\\x1B\\]0;x\\\\x07\\.txt: the file shrank while it was read");
    unlink(path.c_str());
    rmdir(folder);
}

}  // namespace
