// Reads an enhanced metafile record by record and prints one line a record:
// the record's name and size, then the fields the emfdemo checks look at.
// The file's structure is checked on the way (header first, sizes that fit,
// byte and record counts of the header, end-of-file record last); a broken
// file ends the program with status 1 and a line on standard error.
//   emf_reader FILE
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

std::vector<unsigned char> data;

uint32_t u32(size_t at) {
    return uint32_t(data[at]) | uint32_t(data[at + 1]) << 8 | uint32_t(data[at + 2]) << 16 |
           uint32_t(data[at + 3]) << 24;
}
int32_t i32(size_t at) { return int32_t(u32(at)); }
uint16_t u16(size_t at) { return uint16_t(data[at] | data[at + 1] << 8); }

std::string rect(size_t at) {
    char text[80];
    std::snprintf(text, sizeof text, "%d,%d,%d,%d", i32(at), i32(at + 4), i32(at + 8), i32(at + 12));
    return text;
}

// Appends a code point below 10000h as UTF-8.
void put_utf8(std::string& out, unsigned code) {
    if (code < 0x80) {
        out += char(code);
    } else if (code < 0x800) {
        out += char(0xC0 | code >> 6);
        out += char(0x80 | (code & 0x3F));
    } else {
        out += char(0xE0 | code >> 12);
        out += char(0x80 | (code >> 6 & 0x3F));
        out += char(0x80 | (code & 0x3F));
    }
}

// Text of a record as printable UTF-8: controls and the bytes 80h to 9Fh of
// an ANSI string are shown as \xNN; 0A0h to 0FFh are the same letters in code
// page 1252 and in Unicode.
std::string text_of(size_t at, uint32_t count, bool wide) {
    std::string out;
    for (uint32_t i = 0; i < count; i++) {
        unsigned code = wide ? u16(at + 2 * i) : data[at + i];
        if (code < 0x20 || (code >= 0x7F && code < 0xA0)) {
            char escape[12];
            std::snprintf(escape, sizeof escape, "\\x%02X", code);
            out += escape;
        } else {
            put_utf8(out, code);
        }
    }
    return out;
}

int fail(const char* what, size_t at) {
    std::fprintf(stderr, "bad metafile at byte %zu: %s\n", at, what);
    return 1;
}

const char* record_name(uint32_t type) {
    switch (type) {
    case 1: return "HEADER";
    case 9: return "SETWINDOWEXTEX";
    case 10: return "SETWINDOWORGEX";
    case 11: return "SETVIEWPORTEXTEX";
    case 12: return "SETVIEWPORTORGEX";
    case 14: return "EOF";
    case 17: return "SETMAPMODE";
    case 18: return "SETBKMODE";
    case 19: return "SETPOLYFILLMODE";
    case 20: return "SETROP2";
    case 21: return "SETSTRETCHBLTMODE";
    case 22: return "SETTEXTALIGN";
    case 24: return "SETTEXTCOLOR";
    case 25: return "SETBKCOLOR";
    case 33: return "SAVEDC";
    case 34: return "RESTOREDC";
    case 35: return "SETWORLDTRANSFORM";
    case 36: return "MODIFYWORLDTRANSFORM";
    case 37: return "SELECTOBJECT";
    case 39: return "CREATEBRUSHINDIRECT";
    case 40: return "DELETEOBJECT";
    case 42: return "ELLIPSE";
    case 43: return "RECTANGLE";
    case 57: return "SETARCDIRECTION";
    case 70: return "GDICOMMENT";
    case 75: return "EXTSELECTCLIPRGN";
    case 82: return "EXTCREATEFONTINDIRECTW";
    case 83: return "EXTTEXTOUTA";
    case 84: return "EXTTEXTOUTW";
    }
    return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: emf_reader FILE\n");
        return 2;
    }
    FILE* file = std::fopen(argv[1], "rb");
    if (!file) {
        std::fprintf(stderr, "cannot open %s\n", argv[1]);
        return 1;
    }
    unsigned char chunk[4096];
    size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) data.insert(data.end(), chunk, chunk + got);
    std::fclose(file);

    size_t at = 0;
    uint32_t records = 0, header_bytes = 0, header_records = 0, last_type = 0;
    while (at < data.size()) {
        if (data.size() - at < 8) return fail("record head cut off", at);
        uint32_t type = u32(at), size = u32(at + 4);
        if (size < 8 || size % 4 != 0 || size > data.size() - at) return fail("record size", at);
        // The fixed part of each record that is read below.
        uint32_t need = 8;
        switch (type) {
        case 1: need = 88; break;
        case 18: case 24: case 37: case 40: need = 12; break;
        case 39: need = 24; break;
        case 42: case 43: need = 24; break;
        case 82: need = 104; break;
        case 83: case 84: need = 76; break;
        }
        if (size < need) return fail("record shorter than its fields", at);
        if (records == 0 && type != 1) return fail("first record is not the header", at);
        if (records > 0 && type == 1) return fail("second header", at);

        const char* name = record_name(type);
        if (name) std::printf("%s %u", name, size);
        else std::printf("TYPE%u %u", type, size);

        switch (type) {
        case 1:
            if (u32(at + 40) != 0x464D4520) return fail("header signature", at);
            header_bytes = u32(at + 48);
            header_records = u32(at + 52);
            std::printf(" bounds=%s frame=%s bytes=%u records=%u handles=%u device=%dx%d mm=%dx%d",
                        rect(at + 8).c_str(), rect(at + 24).c_str(), header_bytes, header_records,
                        u16(at + 56), i32(at + 72), i32(at + 76), i32(at + 80), i32(at + 84));
            break;
        case 18: std::printf(" mode=%u", u32(at + 8)); break;
        case 24: std::printf(" colour=%08X", u32(at + 8)); break;
        case 37: case 40: std::printf(" object=%08X", u32(at + 8)); break;
        case 39:
            std::printf(" object=%u style=%u colour=%08X", u32(at + 8), u32(at + 12), u32(at + 16));
            break;
        case 42: case 43: std::printf(" box=%s", rect(at + 8).c_str()); break;
        case 82: {
            // LOGFONTW follows the object index; the face name is 32 wide
            // characters, ended by the first zero.
            size_t f = at + 12;
            uint32_t face_length = 0;
            while (face_length < 32 && u16(f + 28 + 2 * face_length) != 0) face_length++;
            std::printf(" object=%u height=%d width=%d escapement=%d orientation=%d weight=%d"
                        " italic=%u underline=%u strikeout=%u charset=%u out=%u clip=%u"
                        " quality=%u pitchfamily=%02X face=%s",
                        u32(at + 8), i32(f), i32(f + 4), i32(f + 8), i32(f + 12), i32(f + 16),
                        data[f + 20], data[f + 21], data[f + 22], data[f + 23], data[f + 24],
                        data[f + 25], data[f + 26], data[f + 27],
                        text_of(f + 28, face_length, true).c_str());
            break;
        }
        case 83: case 84: {
            // EMRTEXT starts after the bounds, graphics mode and two scales.
            size_t t = at + 36;
            uint32_t chars = u32(t + 8), offset = u32(t + 12);
            uint32_t length = type == 84 ? 2 * chars : chars;
            if (offset > size || length > size - offset) return fail("text outside its record", at);
            std::printf(" reference=%d,%d chars=%u text=%s", i32(t), i32(t + 4), chars,
                        text_of(at + offset, chars, type == 84).c_str());
            break;
        }
        }
        std::printf("\n");
        records++;
        last_type = type;
        at += size;
    }
    if (records == 0) return fail("empty file", 0);
    if (header_bytes != data.size()) return fail("header byte count differs from the file size", 0);
    if (header_records != records) return fail("header record count differs from the records", 0);
    if (last_type != 14) return fail("last record is not EOF", at);
    return 0;
}
