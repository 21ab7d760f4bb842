// The host block: conversion of the module's argument, the copy of the
// host's values into the module, the write-back of copies, and the check
// that an argument names a block the module can use without leaving the
// memory the host lends it.
#include <cstring>

#include "runtime/runtime.h"

uintptr_t host_memory_begin = 0;
uintptr_t host_memory_end = 0;

char* edit_field = nullptr;
int32_t line_length = 0;
int32_t line_count = 0;
int32_t cursor_row = 0;
int32_t top_line = 0;
int32_t field_rows = 0;
int32_t window_rows = 0;
int32_t cursor_column = 0;
int32_t left_column = 0;
int32_t field_columns = 0;
int32_t window_columns = 0;
char* header_name = nullptr;
void* host_pointer_12 = nullptr;
void* host_pointer_13 = nullptr;
int32_t tutor_mode = 0;
char* tutor_file_name = nullptr;
int32_t tutor_delay = 0;
int32_t tutor_key_display = 0;
int32_t tutor_aux_state = 0;
int32_t tutor_file_position = 0;
int32_t* companion_line_of = nullptr;
int32_t host_value_21 = 0;
int32_t host_value_22 = 0;
int32_t spare_line_count = 0;
int32_t host_value_24 = 0;
char* system_parameters = nullptr;
void* host_pointer_26 = nullptr;
uint32_t* key_names = nullptr;
char* code_names = nullptr;
void* host_pointer_29 = nullptr;
void* host_pointer_30 = nullptr;
int32_t host_speclist = 0;
int32_t host_specmax = 0;
void* host_pointer_33 = nullptr;
int32_t host_value_34 = 0;
int32_t host_value_35 = 0;
int32_t host_value_36 = 0;
int32_t host_value_37 = 0;
void* host_pointer_39 = nullptr;
uint8_t* colour_attributes = nullptr;
char* return_command = nullptr;
void* host_pointer_42 = nullptr;
int32_t message_colour = 0;
int32_t scroll_top_row = 0;
int32_t pause_on_space = 0;
int32_t header_highlight = 0;
int32_t host_value_47 = 0;
int32_t host_value_48 = 0;
void* host_pointer_49 = nullptr;
void* host_pointer_50 = nullptr;
void* host_pointer_51 = nullptr;
int32_t speed_factor = 0;
void* host_pointer_53 = nullptr;
void* host_pointer_54 = nullptr;
int32_t display_off = 0;
int32_t alarm_given = 0;
char* system_title = nullptr;
int16_t* cursor_shapes = nullptr;
int32_t host_value_60 = 0;
void* host_pointer_61 = nullptr;
int32_t tutor_wait_unit = 0;
int32_t loop_calibration = 0;
int32_t host_value_64 = 0;
char host_char_65 = 0;
int32_t sound_on = 0;
int32_t host_value_67 = 0;
int32_t host_value_68 = 0;

namespace {

// The slots whose copies write_back_host_block stores, in its order.
constexpr int WRITTEN_BACK[] = {3, 4, 5, 6, 7, 8, 9, 10, 14, 16, 17, 18, 19, 22, 24, 47, 48, 57, 60, 62, 63};

// Value slots whose integer the module uses; the block check demands that
// each addresses four bytes of host memory.
constexpr int READ_VALUE_SLOTS[] = {1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 14, 16, 17, 18,
                                    19, 23, 31, 32, 43, 44, 45, 46, 52, 56, 57, 62, 63, 66};

// Room the module needs behind the return_command pointer: "ZANTOIN@" and a NUL.
constexpr uint64_t RETURN_COMMAND_ROOM = 9;
// The cursor shape table holds at least the normal cursor's pair.
constexpr uint64_t CURSOR_SHAPE_ROOM = 4;

bool is_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// True when [address, address + bytes) lies inside host memory.
bool in_host_memory(uint64_t address, uint64_t bytes) {
    uint64_t begin = host_memory_begin, end = host_memory_end;
    return begin < end && address >= begin && address <= end && bytes <= end - address;
}

// True when a NUL-ended text starts at `address` and ends inside host memory.
bool text_in_host_memory(uint64_t address) {
    if (!in_host_memory(address, 1)) return false;
    const char* p = static_cast<const char*>(host_address(static_cast<uint32_t>(address)));
    return std::memchr(p, 0, host_memory_end - address) != nullptr;
}

// Slot k of a block; the block need not be aligned.
uint32_t slot_of(const HostBlock* b, int k) {
    uint32_t v;
    std::memcpy(&v, reinterpret_cast<const char*>(b) + 4 * k, sizeof v);
    return v;
}

int32_t read_int(uint32_t address) {
    int32_t v;
    std::memcpy(&v, host_address(address), sizeof v);
    return v;
}

// A value slot the module reads: the host's integer, copied once.
int32_t value_of(const HostBlock* b, int slot) { return read_int(slot_of(b, slot)); }

// A value slot the module does not read may name any address: copy its
// integer only when that address lies in host memory.
int32_t guarded_value_of(const HostBlock* b, int slot) {
    uint32_t a = slot_of(b, slot);
    return in_host_memory(a, 4) ? read_int(a) : 0;
}

void* pointer_of(const HostBlock* b, int slot) { return host_address(slot_of(b, slot)); }

const HostBlock* block_at(const char* argument) {
    return static_cast<const HostBlock*>(host_address(static_cast<uint32_t>(decimal_value(argument))));
}

// The module's copy of a written-back slot.
int32_t copy_of(int slot) {
    switch (slot) {
    case 3: return cursor_row;
    case 4: return top_line;
    case 5: return field_rows;
    case 6: return window_rows;
    case 7: return cursor_column;
    case 8: return left_column;
    case 9: return field_columns;
    case 10: return window_columns;
    case 14: return tutor_mode;
    case 16: return tutor_delay;
    case 17: return tutor_key_display;
    case 18: return tutor_aux_state;
    case 19: return tutor_file_position;
    case 22: return host_value_22;
    case 24: return host_value_24;
    case 47: return host_value_47;
    case 48: return host_value_48;
    case 57: return alarm_given;
    case 60: return host_value_60;
    case 62: return tutor_wait_unit;
    case 63: return loop_calibration;
    default: return 0;
    }
}

// Parses the argument as a plain address: white space, an optional sign,
// at least one digit, nothing but white space after them, and a value that
// fits 32 bits.  False for anything else.
bool plain_address(const char* text, uint32_t* address) {
    if (text == nullptr) return false;
    const char* p = text;
    while (is_space(*p)) ++p;
    bool negative = false;
    if (*p == '+' || *p == '-') negative = *p++ == '-';
    if (*p < '0' || *p > '9') return false;
    uint64_t v = 0;
    for (; *p >= '0' && *p <= '9'; ++p) {
        v = v * 10 + static_cast<uint64_t>(*p - '0');
        if (v > 0xFFFFFFFFull) return false;
    }
    while (is_space(*p)) ++p;
    if (*p != 0) return false;
    if (negative && v > 0x80000000ull) return false;
    *address = static_cast<uint32_t>(negative ? 0 - v : v);
    return true;
}

}  // namespace

int32_t decimal_value(const char* text) {
    if (text == nullptr) return 0;
    const char* p = text;
    while (is_space(*p)) ++p;
    bool negative = false;
    if (*p == '+' || *p == '-') negative = *p++ == '-';
    // Accumulate modulo 2^32, so a long digit run gives a defined value.
    uint32_t v = 0;
    for (; *p >= '0' && *p <= '9'; ++p) v = v * 10u + static_cast<uint32_t>(*p - '0');
    return static_cast<int32_t>(negative ? 0u - v : v);
}

int copy_host_block(const char* argument) {
    const HostBlock* b = block_at(argument);
    edit_field = static_cast<char*>(pointer_of(b, 0));
    line_length = value_of(b, 1);
    line_count = value_of(b, 2);
    cursor_row = value_of(b, 3);
    top_line = value_of(b, 4);
    field_rows = value_of(b, 5);
    window_rows = value_of(b, 6);
    cursor_column = value_of(b, 7);
    left_column = value_of(b, 8);
    field_columns = value_of(b, 9);
    window_columns = value_of(b, 10);
    header_name = static_cast<char*>(pointer_of(b, 11));
    host_pointer_12 = pointer_of(b, 12);
    host_pointer_13 = pointer_of(b, 13);
    tutor_mode = value_of(b, 14);
    tutor_file_name = static_cast<char*>(pointer_of(b, 15));
    tutor_delay = value_of(b, 16);
    tutor_key_display = value_of(b, 17);
    tutor_aux_state = value_of(b, 18);
    tutor_file_position = value_of(b, 19);
    companion_line_of = static_cast<int32_t*>(pointer_of(b, 20));
    host_value_21 = guarded_value_of(b, 21);
    host_value_22 = guarded_value_of(b, 22);
    spare_line_count = value_of(b, 23);
    host_value_24 = guarded_value_of(b, 24);
    system_parameters = static_cast<char*>(pointer_of(b, 25));
    host_pointer_26 = pointer_of(b, 26);
    key_names = static_cast<uint32_t*>(pointer_of(b, 27));
    code_names = static_cast<char*>(pointer_of(b, 28));
    host_pointer_29 = pointer_of(b, 29);
    host_pointer_30 = pointer_of(b, 30);
    host_speclist = value_of(b, 31);
    host_specmax = value_of(b, 32);
    host_pointer_33 = pointer_of(b, 33);
    host_value_34 = guarded_value_of(b, 34);
    host_value_35 = guarded_value_of(b, 35);
    host_value_36 = guarded_value_of(b, 36);
    host_value_37 = guarded_value_of(b, 37);
    // Slot 38 is not read.
    host_pointer_39 = pointer_of(b, 39);
    colour_attributes = static_cast<uint8_t*>(pointer_of(b, 40));
    return_command = static_cast<char*>(pointer_of(b, 41));
    host_pointer_42 = pointer_of(b, 42);
    message_colour = value_of(b, 43);
    scroll_top_row = value_of(b, 44);
    pause_on_space = value_of(b, 45);
    header_highlight = value_of(b, 46);
    host_value_47 = guarded_value_of(b, 47);
    host_value_48 = guarded_value_of(b, 48);
    host_pointer_49 = pointer_of(b, 49);
    host_pointer_50 = pointer_of(b, 50);
    host_pointer_51 = pointer_of(b, 51);
    speed_factor = value_of(b, 52);
    host_pointer_53 = pointer_of(b, 53);
    host_pointer_54 = pointer_of(b, 54);
    // Slot 55 is not read.
    display_off = value_of(b, 56);
    alarm_given = value_of(b, 57);
    system_title = static_cast<char*>(pointer_of(b, 58));
    cursor_shapes = static_cast<int16_t*>(pointer_of(b, 59));
    host_value_60 = guarded_value_of(b, 60);
    host_pointer_61 = pointer_of(b, 61);
    tutor_wait_unit = value_of(b, 62);
    loop_calibration = value_of(b, 63);
    host_value_64 = guarded_value_of(b, 64);
    uint32_t ch = slot_of(b, 65);
    host_char_65 = in_host_memory(ch, 1) ? *static_cast<const char*>(host_address(ch)) : 0;
    sound_on = value_of(b, 66);
    host_value_67 = guarded_value_of(b, 67);
    host_value_68 = guarded_value_of(b, 68);
    return 1;
}

int write_back_host_block(const char* argument) {
    const HostBlock* b = block_at(argument);
    for (int slot : WRITTEN_BACK) {
        uint32_t a = slot_of(b, slot);
        if (!in_host_memory(a, 4)) continue;
        int32_t v = copy_of(slot);
        std::memcpy(host_address(a), &v, sizeof v);
    }
    return 1;
}

int host_block_reachable(const char* argument) {
    uint32_t address = 0;
    if (!plain_address(argument, &address)) return 0;
    if (!in_host_memory(address, sizeof(HostBlock))) return 0;
    const HostBlock* b = static_cast<const HostBlock*>(host_address(address));

    for (int slot : READ_VALUE_SLOTS)
        if (!in_host_memory(slot_of(b, slot), 4)) return 0;

    // The edit field: line_count lines and the spare lines after them.
    int32_t length = read_int(slot_of(b, SLOT_LINE_LENGTH));
    int32_t count = read_int(slot_of(b, SLOT_LINE_COUNT));
    int32_t spare = read_int(slot_of(b, SLOT_SPARE_LINE_COUNT));
    if (length < 1 || length > LINE_BUFFER_SIZE - 1 || count < 0 || spare < 0) return 0;
    uint64_t field_bytes = (uint64_t(count) + uint64_t(spare)) * uint64_t(length);
    if (!in_host_memory(slot_of(b, SLOT_EDIT_FIELD), field_bytes > 0 ? field_bytes : 1)) return 0;

    // Texts: each must end inside host memory.
    const int text_slots[] = {SLOT_HEADER_NAME, SLOT_TUTOR_FILE_NAME, SLOT_SYSTEM_PARAMETERS,
                              SLOT_SYSTEM_TITLE};
    for (int slot : text_slots)
        if (!text_in_host_memory(slot_of(b, slot))) return 0;

    // Tables of a known size.
    if (!in_host_memory(slot_of(b, SLOT_COMPANION_LINE_OF), (uint64_t(count) + 1) * 4)) return 0;
    if (!in_host_memory(slot_of(b, SLOT_CODE_NAMES), uint64_t(CODE_NAME_COUNT) * CODE_NAME_SIZE)) return 0;
    if (!in_host_memory(slot_of(b, SLOT_COLOUR_ATTRIBUTES), 256)) return 0;
    if (!in_host_memory(slot_of(b, SLOT_RETURN_COMMAND), RETURN_COMMAND_ROOM)) return 0;
    if (!in_host_memory(slot_of(b, SLOT_CURSOR_SHAPES), CURSOR_SHAPE_ROOM)) return 0;
    if (!in_host_memory(slot_of(b, SLOT_KEY_NAMES), uint64_t(KEY_NAME_COUNT) * 4)) return 0;
    const uint32_t* names = static_cast<const uint32_t*>(host_address(slot_of(b, SLOT_KEY_NAMES)));
    for (int k = 0; k < KEY_NAME_COUNT; ++k) {
        uint32_t name;
        std::memcpy(&name, names + k, sizeof name);
        if (!text_in_host_memory(name)) return 0;
    }
    return 1;
}

void host_block_reset() {
    // host_memory_begin and host_memory_end belong to the platform's attach
    // of the host memory (or a test's arena) and outlive a reset.
    edit_field = nullptr;
    line_length = line_count = cursor_row = top_line = field_rows = window_rows = 0;
    cursor_column = left_column = field_columns = window_columns = 0;
    header_name = nullptr;
    host_pointer_12 = host_pointer_13 = nullptr;
    tutor_mode = 0;
    tutor_file_name = nullptr;
    tutor_delay = tutor_key_display = tutor_aux_state = tutor_file_position = 0;
    companion_line_of = nullptr;
    host_value_21 = host_value_22 = spare_line_count = host_value_24 = 0;
    system_parameters = nullptr;
    host_pointer_26 = nullptr;
    key_names = nullptr;
    code_names = nullptr;
    host_pointer_29 = host_pointer_30 = nullptr;
    host_speclist = host_specmax = 0;
    host_pointer_33 = nullptr;
    host_value_34 = host_value_35 = host_value_36 = host_value_37 = 0;
    host_pointer_39 = nullptr;
    colour_attributes = nullptr;
    return_command = nullptr;
    host_pointer_42 = nullptr;
    message_colour = scroll_top_row = pause_on_space = header_highlight = 0;
    host_value_47 = host_value_48 = 0;
    host_pointer_49 = host_pointer_50 = host_pointer_51 = nullptr;
    speed_factor = 0;
    host_pointer_53 = host_pointer_54 = nullptr;
    display_off = alarm_given = 0;
    system_title = nullptr;
    cursor_shapes = nullptr;
    host_value_60 = 0;
    host_pointer_61 = nullptr;
    tutor_wait_unit = loop_calibration = host_value_64 = 0;
    host_char_65 = 0;
    sound_on = host_value_67 = host_value_68 = 0;
}
