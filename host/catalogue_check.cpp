// quamo --check (see catalogue_check.h).  The field file is read by the
// same reader and laid out as the same edit field as for a run; the drinks
// are then checked by the browser's own check_drink, which the browser's
// loader stops at the first fault of, while here every drink is checked.
#include "host/catalogue_check.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "browser/browser.h"
#include "host/messages.h"
#include "host/printable_text.h"
#include "host/setup/field_file.h"
#include "runtime/platform/cp437.h"
#include "runtime/platform/shared/host_memory.h"

namespace {

constexpr int CHECK_SOUND = 0;
constexpr int CHECK_FAULTS = 1;
constexpr int MAX_FAULTS_OF_A_DRINK = 16;

// The name of group g without the heading's colon: "Dryness".
std::string group_name(int g) {
    std::string label = category_groups[g][0].label;
    if (!label.empty() && label.back() == ':') label.pop_back();
    return label;
}

const char* ordinal(int g) {
    static const char* const names[GROUP_COUNT] = {"first", "second", "third", "fourth", "fifth"};
    return names[g];
}

// What to change for a fault of check_drink, said in the file's terms.
std::string what_to_change(const CatalogueFault& f, int k, const char* name_line) {
    switch (f.kind) {
    case FAULT_DRINK_NUMBER:
        return std::to_string(f.id) + ", but this is drink " + std::to_string(k) + " of the file: number it " +
               std::to_string(k) + " (quamo --renumber numbers every drink in file order)";
    case FAULT_NAME_LINE:
        if (name_line[0] == '=' || name_line[0] == '+' || name_line[0] == '-' || name_line[0] == '#')
            return "the drink has no name line: put a line with / and the drink's name after its # line";
        return "the line after a # line is the drink's name: put / in its control column";
    case FAULT_GROUP_LINE:
        if (f.column == 1)
            return "the second line after the # line holds the drink's five codes: put = in its control column";
        return std::to_string(f.group) + (f.group == 1 ? " code" : " codes") +
               ", but a group line holds five, A to E (Size, Dryness, Warmth, Group, Prepare)";
    case FAULT_GROUP_LETTER:
        return std::string(f.word) + ", but the " + ordinal(f.group) + " code is " + group_letters[f.group] +
               " (" + group_name(f.group) + ") and a number; the codes go A B C D E, in this order, upper case";
    case FAULT_GROUP_NUMBER:
        return std::string(f.word) + ", but " + group_name(f.group) + " has items 1 to " +
               std::to_string(group_item_counts[f.group]);
    case FAULT_EMPTY_DRINK:
        return "a drink has at least one booze (+) or decoration (-) line, right after its group line";
    }
    return "";
}

// A text of the edit field (code page 437) as UTF-8 glyphs.
std::string cp437_glyphs(const char* text) {
    std::string out;
    for (; *text != 0; ++text) append_utf8(out, cp437_to_unicode(static_cast<uint8_t>(*text)));
    return out;
}

// An error of the field file's reader that names a line ("FILE:LINE:..."):
// a fault of the file's text, past which the reader does not go.  Other
// errors (a file that cannot be opened) are quamo's own.
bool names_a_line(const std::string& error, const std::string& path) {
    if (error.compare(0, path.size() + 1, path + ":") != 0) return false;
    size_t at = path.size() + 1;
    size_t digits = 0;
    while (at + digits < error.size() && error[at + digits] >= '0' && error[at + digits] <= '9') ++digits;
    return digits > 0 && at + digits < error.size() && error[at + digits] == ':';
}

struct Output {
    std::string path;  // the file as it is named in every line
    bool failed = false;
    void line(const std::string& text) {
        std::string shown = printable_message(text) + "\n";
        if (std::fwrite(shown.data(), 1, shown.size(), stdout) != shown.size()) failed = true;
    }
    void at(int32_t line_number, int32_t column, const std::string& text) {
        line(path + ":" + std::to_string(line_number) + ":" + std::to_string(column) + ": " + text);
    }
    int end(int status) {
        if (std::fflush(stdout) != 0) failed = true;
        if (!failed) return status;
        return own_error(std::string("cannot write to standard output: ") + std::strerror(errno));
    }
};

}  // namespace

int check_catalogue(const QuamoOptions& o) {
    Output out;
    out.path = o.field_path;

    FieldFile field;
    std::string error;
    if (!scan_field_file(o.field_path, field, error, o.encoding)) {
        if (!names_a_line(error, o.field_path)) {
            return own_error(error);
        }
        out.line(error);
        out.line(o.field_path + ": note: the file is not read past this fault, so nothing after it is checked");
        return out.end(CHECK_FAULTS);
    }

    // The edit field's width, as a run would choose it.
    int columns = o.columns;
    if (columns == 0) columns = field.longest - 1 > 100 ? field.longest - 1 : 100;
    int limit = columns > 998 ? 998 : columns;
    if (!check_field_columns(field, limit, error)) {
        // "FILE:LINE: ..." with the column of the first character past the width.
        size_t colon = error.find(':', o.field_path.size() + 1);
        if (colon != std::string::npos) error.insert(colon + 1, std::to_string(limit + 2) + ":");
        if (o.columns == 0) error += " (a line holds at most 998)";
        out.line(error);
        out.line(o.field_path + ": note: quamo refuses a file with a line this long, so nothing else is checked");
        return out.end(CHECK_FAULTS);
    }

    // The edit field of a run: every line blank-filled to the width, within
    // the room a run has for it.
    size_t lines = field.lines;
    uint64_t field_bytes = uint64_t(lines) * uint64_t(columns + 1);
    if (field_bytes > HOST_MEMORY_MAX_SIZE) {
        return own_error(o.field_path + ": the edit field is too large for the host memory");
    }
    std::vector<char> text;
    try {
        text.assign(static_cast<size_t>(field_bytes) + 1, ' ');
    } catch (const std::bad_alloc&) {
        return own_error(o.field_path + ": not enough memory for the edit field");
    }
    copy_field_lines(field, text.data(), columns + 1);
    edit_field = text.data();
    line_length = columns + 1;
    line_count = static_cast<int32_t>(lines);
    field_columns = columns;
    compute_label_lengths();

    int count = count_number_lines(MAX_DRINKS);
    int fault_count = 0;
    auto report = [&](int32_t at_line, int32_t column, const std::string& message) {
        out.at(at_line, column, message + (fault_count == 0 ? " (the browser shows this one first)" : ""));
        ++fault_count;
    };
    if (count == 0)
        report(1, 1, "Not enough alcohol!: no line has # in its control column; each drink starts with one");

    int line = 0;
    for (int k = 1; k <= count; ++k) {
        line = find_line("#", line + 1, 0);
        DrinkRecord drink{};
        CatalogueFault faults[MAX_FAULTS_OF_A_DRINK];
        int found = check_drink(k, line, drink, faults, MAX_FAULTS_OF_A_DRINK);
        for (int i = 0; i < found; ++i)
            report(faults[i].line, faults[i].column,
                   cp437_glyphs(faults[i].message) + ": " + what_to_change(faults[i], k, name_buffer));
    }

    if (field.number_lines > static_cast<size_t>(MAX_DRINKS)) {
        int after = find_line("#", line + 1, 0);
        out.at(after, 1, "note: " + std::to_string(field.number_lines) + " drinks; the browser reads the first " +
                             std::to_string(MAX_DRINKS) + " and passes over this one and those after it");
    }
    if (fault_count == 0 && o.verbose)
        out.line(o.field_path + ": sound: " + std::to_string(count) + " drinks, " + std::to_string(lines) + " lines");
    return out.end(fault_count > 0 ? CHECK_FAULTS : CHECK_SOUND);
}
