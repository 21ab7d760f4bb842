// Module start: the host's state, the run of blanks, and the words of the
// line from which the module was started.  Also the module's one way out.
#include <cstring>

#include "runtime/runtime.h"
#include "runtime/platform/platform.h"

char blank_text[LINE_BUFFER_SIZE];
char command_line_text[LINE_BUFFER_SIZE];
char* command_words[MAX_COMMAND_WORDS];
int32_t command_word_count = 0;

namespace {
constexpr unsigned char OPERAND_MARK = 254;
}

int module_start(const char* argument) {
    copy_host_block(argument);
    screen_buffer = platform_video();
    platform_on_time_passed(redraw_header_clock);

    std::memset(blank_text, ' ', LINE_BUFFER_SIZE - 1);
    blank_text[LINE_BUFFER_SIZE - 1] = 0;

    // The current line is read only when it lies in the field; otherwise the
    // command line is empty.
    int64_t current = int64_t(top_line) + cursor_row - 1;
    if (current >= 1 && current <= int64_t(line_count) + spare_line_count)
        read_line(command_line_text, static_cast<int>(current));
    else
        command_line_text[0] = 0;

    char* operand = static_cast<char*>(std::memchr(command_line_text, OPERAND_MARK, std::strlen(command_line_text)));
    if (operand != nullptr) ++operand;
    else operand = command_line_text[0] != 0 ? command_line_text + 1 : command_line_text;

    int words = split_words(operand, command_words, MAX_COMMAND_WORDS);
    command_word_count = words;
    for (int i = 0; i < words; ++i)
        if (std::strcmp(command_words[i], "/") == 0) {
            command_word_count = i;
            break;
        }
    return 1;
}

void module_exit(int status) {
    std::fflush(nullptr);
    platform_exit(status);
}

void module_start_reset() {
    std::memset(blank_text, 0, sizeof blank_text);
    std::memset(command_line_text, 0, sizeof command_line_text);
    for (char*& w : command_words) w = nullptr;
    command_word_count = 0;
}
