// The test host (see test_host.h).
#include "tests/support/test_host.h"

#include <sys/mman.h>

#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "browser/browser.h"

namespace {

constexpr size_t ARENA_SIZE = size_t(512) << 20;
uint8_t* arena = nullptr;
size_t arena_used = 0;
TestHost current;

void ensure_arena() {
    if (arena) return;
    void* p = mmap(nullptr, ARENA_SIZE, PROT_READ | PROT_WRITE,
                   MAP_PRIVATE | MAP_ANONYMOUS | MAP_32BIT | MAP_NORESERVE, -1, 0);
    if (p == MAP_FAILED) throw std::runtime_error("cannot map test host memory below 4 GiB");
    arena = static_cast<uint8_t*>(p);
}

uint32_t address_of(const void* p) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p)); }

char* alloc_text(const std::string& s) {
    char* p = static_cast<char*>(test_host_alloc(s.size() + 1));
    std::memcpy(p, s.data(), s.size());
    p[s.size()] = 0;
    return p;
}

}  // namespace

void* test_host_alloc(size_t bytes) {
    ensure_arena();
    size_t at = (arena_used + 15) & ~size_t(15);
    if (at + bytes > ARENA_SIZE) throw std::runtime_error("test host memory is full");
    arena_used = at + bytes;
    std::memset(arena + at, 0, bytes);
    return arena + at;
}

TestHost& test_host() { return current; }

TestHost& test_host_setup(const TestHostOptions& o) {
    ensure_arena();
    arena_used = 0;
    current = TestHost{};
    TestHost& h = current;

    runtime_reset();
    browser_reset();

    h.block = static_cast<HostBlock*>(test_host_alloc(sizeof(HostBlock)));
    h.block_address = address_of(h.block);
    h.address_text = std::to_string(h.block_address);

    int count = o.line_count >= 0 ? o.line_count : static_cast<int>(o.lines.size());
    h.line_length = o.field_columns + 1;
    size_t field_lines = static_cast<size_t>(count) + static_cast<size_t>(o.spare_line_count) + 1;
    size_t field_bytes = field_lines * static_cast<size_t>(h.line_length);
    h.field = static_cast<char*>(test_host_alloc(field_bytes));
    std::memset(h.field, ' ', field_bytes);
    for (size_t i = 0; i < o.lines.size() && i < field_lines; ++i) {
        const std::string& s = o.lines[i];
        size_t n = s.size() < size_t(h.line_length) ? s.size() : size_t(h.line_length);
        std::memcpy(h.field + i * h.line_length, s.data(), n);
    }

    auto value = [&](int slot, int v) {
        int32_t* p = static_cast<int32_t*>(test_host_alloc(4));
        *p = v;
        h.value_of_slot[slot] = p;
        h.block->slot[slot] = address_of(p);
    };
    auto pointer = [&](int slot, const void* p) {
        h.block->slot[slot] = address_of(p);
        h.value_of_slot[slot] = nullptr;  // no longer a host variable
    };

    // Every slot first gets a harmless variable of its own.
    for (int k = 0; k < HOST_BLOCK_SLOTS; ++k) value(k, 0);
    h.block->slot[SLOT_HOST_SLOT_38] = 0;
    h.block->slot[SLOT_HOST_SLOT_55] = 0;
    h.value_of_slot[SLOT_HOST_SLOT_38] = nullptr;
    h.value_of_slot[SLOT_HOST_SLOT_55] = nullptr;

    int current_line = o.current_line < 1 ? 1 : o.current_line;
    int rows = o.window_rows;
    int top = current_line > rows ? current_line - rows + 1 : 1;
    pointer(SLOT_EDIT_FIELD, h.field);
    value(SLOT_LINE_LENGTH, h.line_length);
    value(SLOT_LINE_COUNT, count);
    value(SLOT_TOP_LINE, top);
    value(SLOT_CURSOR_ROW, current_line - top + 1);
    value(SLOT_FIELD_ROWS, o.field_rows >= 0 ? o.field_rows : count);
    value(SLOT_WINDOW_ROWS, rows);
    value(SLOT_CURSOR_COLUMN, o.cursor_column);
    value(SLOT_LEFT_COLUMN, o.left_column);
    value(SLOT_FIELD_COLUMNS, o.field_columns);
    value(SLOT_WINDOW_COLUMNS, o.window_columns);
    pointer(SLOT_HEADER_NAME, alloc_text(o.header_name));
    value(SLOT_TUTOR_MODE, o.tutor_mode);
    pointer(SLOT_TUTOR_FILE_NAME, alloc_text(o.tutor_file_name));
    value(SLOT_TUTOR_DELAY, o.tutor_delay);
    value(SLOT_TUTOR_KEY_DISPLAY, o.tutor_key_display);
    value(SLOT_TUTOR_AUX_STATE, 0);
    value(SLOT_TUTOR_FILE_POSITION, o.tutor_file_position);
    int32_t* companions = static_cast<int32_t*>(test_host_alloc((field_lines + 1) * 4));
    for (auto [line, companion] : o.companions)
        if (line >= 0 && size_t(line) <= field_lines) companions[line] = companion;
    pointer(SLOT_COMPANION_LINE_OF, companions);
    value(SLOT_SPARE_LINE_COUNT, o.spare_line_count);
    pointer(SLOT_SYSTEM_PARAMETERS, alloc_text(o.system_parameters));

    uint32_t* names = static_cast<uint32_t*>(test_host_alloc(KEY_NAME_COUNT * 4));
    for (int k = 0; k < KEY_NAME_COUNT; ++k) {
        std::string name = (k >= 32 && k < 127) ? std::string(" ") : "K" + std::to_string(k);
        names[k] = address_of(alloc_text(name));
    }
    pointer(SLOT_KEY_NAMES, names);
    char* code_table = static_cast<char*>(test_host_alloc(CODE_NAME_COUNT * CODE_NAME_SIZE));
    for (int k = 0; k < CODE_NAME_COUNT; ++k)
        std::snprintf(code_table + k * CODE_NAME_SIZE, CODE_NAME_SIZE, "CODE%d", k);
    pointer(SLOT_CODE_NAMES, code_table);

    h.colour_table = static_cast<uint8_t*>(test_host_alloc(256));
    for (int k = 0; k < 256; ++k) h.colour_table[k] = o.identity_colours ? uint8_t(k) : o.colours[k];
    pointer(SLOT_COLOUR_ATTRIBUTES, h.colour_table);
    h.return_command = static_cast<char*>(test_host_alloc(256));
    pointer(SLOT_RETURN_COMMAND, h.return_command);
    value(SLOT_MESSAGE_COLOUR, o.message_colour);
    value(SLOT_SCROLL_TOP_ROW, o.scroll_top_row);
    value(SLOT_PAUSE_ON_SPACE, o.pause_on_space);
    value(SLOT_HEADER_HIGHLIGHT, o.header_highlight);
    value(SLOT_SPEED_FACTOR, o.speed_factor);
    value(SLOT_DISPLAY_OFF, o.display_off);
    value(SLOT_ALARM_GIVEN, o.alarm_given);
    pointer(SLOT_SYSTEM_TITLE, alloc_text(o.system_title));
    int16_t* shapes = static_cast<int16_t*>(test_host_alloc(8));
    std::memcpy(shapes, o.cursor_shapes, 8);
    pointer(SLOT_CURSOR_SHAPES, shapes);
    value(SLOT_TUTOR_WAIT_UNIT, o.tutor_wait_unit);
    value(SLOT_LOOP_CALIBRATION, o.loop_calibration);
    char* ch = static_cast<char*>(test_host_alloc(1));
    *ch = 'Q';
    pointer(SLOT_HOST_CHAR_65, ch);
    value(SLOT_SOUND_ON, o.sound_on);

    int screen_rows = rows + 2;
    if (screen_rows > VIDEO_MAX_ROWS) screen_rows = VIDEO_MAX_ROWS;
    h.video = static_cast<uint8_t*>(test_host_alloc(size_t(screen_rows) * VIDEO_COLUMNS * 2));
    scripted_reset(screen_rows, h.video);

    host_memory_begin = reinterpret_cast<uintptr_t>(arena);
    host_memory_end = reinterpret_cast<uintptr_t>(arena) + ARENA_SIZE;
    return h;
}

TestHost& test_host_start(const TestHostOptions& options) {
    TestHost& h = test_host_setup(options);
    module_start(h.address_text.c_str());
    return h;
}

std::string screen_text(int row, int column, int length) {
    std::string s;
    const uint8_t* v = platform_video();
    for (int i = 0; i < length; ++i) {
        int offset = (row - 1) * 160 + (column - 1 + i) * 2;
        if (offset < 0 || offset >= platform_video_rows() * 160) break;
        s += static_cast<char>(v[offset]);
    }
    return s;
}

std::string screen_row(int row) { return screen_text(row, 1, 80); }

uint8_t screen_colour(int row, int column) {
    int offset = (row - 1) * 160 + (column - 1) * 2 + 1;
    if (offset < 0 || offset >= platform_video_rows() * 160) return 0;
    return platform_video()[offset];
}

std::string field_line(int n) {
    const TestHost& h = current;
    std::string s(h.field + size_t(n - 1) * h.line_length, h.line_length);
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}
