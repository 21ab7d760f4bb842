// The colour table: the default one and colour files.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <set>
#include <string>

#include "host/setup/colours.h"

namespace {

// mkstemp creates the file and writes its unique name over the X's, so the descriptor can be
// closed at once and the name reused. The unnamed stream is destroyed at the end of its statement,
// which flushes the text before the caller reads the file. Callers remove the file themselves.
std::string write_temp(const std::string& text) {
    char name[] = "/tmp/quamo_colours_XXXXXX";
    int fd = mkstemp(name);
    if (fd >= 0) close(fd);
    std::ofstream(name, std::ios::binary) << text;
    return name;
}

TEST(Colours, DefaultTableIsReadableAndDistinct) {
    uint8_t table[256];
    default_colour_table(table);
    const int used[] = {32, 41, 47, 49, 51, 52, 53, 55, 56, 57, 64, 65, 94, 143};
    std::set<int> seen;
    for (int code : used) {
        int attribute = table[code];
        // The low four bits are compared with bits 4 to 6, the foreground and background of a
        // text-mode attribute. A value such as 0x77 would draw the character in its own background
        // colour.
        EXPECT_NE(attribute & 0x0F, (attribute >> 4) & 0x07) << "code " << code << " is unreadable";
        EXPECT_EQ(attribute & 0x80, 0) << "code " << code << " blinks";
        // insert reports false in second when the value is already in the set, so two codes
        // sharing one attribute fail here.
        EXPECT_TRUE(seen.insert(attribute).second) << "code " << code << " looks like another";
    }
}

TEST(Colours, LoadsAFileOfHexNumbers) {
    std::string text;
    for (int k = 0; k < 256; ++k) {
        char hex[4];
        // Entry k holds 255 - k, so a table filled in the wrong order shows: entry 32 must be 223,
        // which is 0xDF.
        std::snprintf(hex, sizeof hex, "%02X", 255 - k);
        text += hex;
        // Line feeds, tabs and double blanks alternate, so the reader has to accept each of them
        // between numbers.
        text += (k % 16 == 15) ? "\n" : (k % 2 ? "\t" : "  ");
    }
    std::string path = write_temp(text);
    uint8_t table[256];
    std::string error;
    ASSERT_EQ(load_colour_file(path, table, error), 1) << error;
    EXPECT_EQ(table[0], 0xFF);
    EXPECT_EQ(table[32], 0xDF);
    EXPECT_EQ(table[255], 0x00);
    std::remove(path.c_str());
}

TEST(Colours, ErrorsNameFileLineAndColumn) {
    std::string row;
    for (int k = 0; k < 16; ++k) row += "07 ";
    std::string sixteen_rows;
    for (int r = 0; r < 16; ++r) sixteen_rows += row + "\n";
    struct Row {
        std::string text;
        std::string place;  // after the path
    };
    // The column is where the faulty number starts: in the third text it is 4, the start of 0x07,
    // because a prefix is refused. A single digit is refused too, and a file that ends early is
    // named without line or column.
    const Row rows[] = {
        {"07 07 zz\n", ":1:7:"},
        {"07\n 7\n", ":2:2:"},
        {"07 0x07\n", ":1:4:"},
        {sixteen_rows + "07\n", ":17:1:"},  // a 257th number
        {row, ": holds 16 numbers"},
    };
    for (const Row& r : rows) {
        std::string path = write_temp(r.text);
        uint8_t table[256] = {};
        std::string error;
        EXPECT_EQ(load_colour_file(path, table, error), 0);
        // rfind with position 0 can match just at the start, so this is a test for a prefix.
        EXPECT_EQ(error.rfind(path + r.place, 0), 0u) << error;
        EXPECT_EQ(table[0], 0) << "a faulty file changes nothing";
        std::remove(path.c_str());
    }
    uint8_t table[256];
    std::string error;
    EXPECT_EQ(load_colour_file("/nonexistent/colours", table, error), 0);
    EXPECT_EQ(error.rfind("/nonexistent/colours:", 0), 0u);
}

}  // namespace
