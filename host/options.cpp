// quamo's command line (see options.h).
#include "host/options.h"

#include "host/install_paths.h"
#include "host/kiosk/host_check.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace {

// A plain decimal number within [low, high]; 0 when the text is not one.
int parse_number(const char* text, long low, long high, int* out) {
    // Without this test an empty text, as in --lines=, would skip the loop and pass as 0.
    if (*text == 0) return 0;
    long v = 0;
    for (const char* p = text; *p; ++p) {
        // Digits alone are taken, so "-5", "+5" and " 5" are refused. The cast matters because
        // isdigit is undefined for a negative char.
        if (!std::isdigit(static_cast<unsigned char>(*p))) return 0;
        v = v * 10 + (*p - '0');
        // The cap is tested after each digit, so a long row of digits ends here instead of growing
        // v further, and what is left fits the int it is cast to. Leading zeros do no harm: 007
        // gives 7.
        if (v > 1000000000L) return 0;
    }
    // A refused number leaves *out as it was, so the option's field keeps its earlier value.
    if (v < low || v > high) return 0;
    *out = static_cast<int>(v);
    return 1;
}

}  // namespace

// The ranges and defaults in this text are written by hand and tied to nothing: a change to a
// limit in parse_options or to a default in QuamoOptions has to be repeated here. The pieces join
// into one literal that lives as long as the program, so the caller frees nothing.
const char* quamo_usage() {
    return "Usage: quamo [OPTIONS] FIELD\n"
           "Starts the module _ZANTOIN as the host would, on the edit field read from the\n"
           "text file FIELD (one edit-field line per file line: the control column, then\n"
           "the text). The file is only read.\n"
           "\n"
           "Edit field and screen:\n"
           "  --columns C          text columns of a line, 1 to 998 (default: the longest\n"
           "                       line, at least 100)\n"
           "  --lines N            at least N lines (blank lines are added)\n"
           "  --line N             the current line, the one the module starts from\n"
           "                       (default 1)\n"
           "  --window-rows R      rows of the edit window, 1 to 58; the screen has R + 2\n"
           "                       rows (default: the terminal's rows - 2; headless 23)\n"
           "  --encoding E         the field file is utf-8, cp437, cp1252 (Windows),\n"
           "                       latin-1 or auto (default: UTF-8 when it holds UTF-8,\n"
           "                       else code page 437)\n"
           "  --set NAME=VALUE     an entry of the system parameters (repeatable), e.g.\n"
           "                       alarm=14:30:00; the alarm is checked only while a\n"
           "                       header message is shown, which this browser never does\n"
           "  --colours FILE       colour table: 256 two-digit hex attribute bytes, code 0\n"
           "                       first\n"
           "  --module PATH        the module program (default: _ZANTOIN beside quamo, else\n"
           "                       the installed one)\n"
           "\n"
           "Tutor (it serves the keys read through the runtime's key reader; in this\n"
           "browser only the key that closes the help screen):\n"
           "  --tutor-play FILE    play those keys back from the tutor file (delay 5, key\n"
           "                       names shown)\n"
           "  --tutor-record FILE  record those keys into the tutor file (created when\n"
           "                       missing)\n"
           "  --tutor-delay N      delay level, 0 to 20 (10 ms a key for each level)\n"
           "  --tutor-display N    0 keys not shown, 1 key names shown, 2 each key to be\n"
           "                       confirmed\n"
           "\n"
           "Recording a terminal run:\n"
           "  --record-keys FILE   write every key the module reads to FILE as a key\n"
           "                       script, <idle:S> for pauses of a second or more;\n"
           "                       --keys-file FILE replays the run headless\n"
           "\n"
           "Headless runs (no terminal):\n"
           "  --keys SCRIPT        the keys come from SCRIPT instead of the keyboard\n"
           "  --keys-file FILE     the same, the script read from FILE (- standard input)\n"
           "  --clock \"YYYY-MM-DD HH:MM:SS\"\n"
           "                       a clock starting there (default: the real clock);\n"
           "                       headless it moves only with idle times and the\n"
           "                       module's waits\n"
           "  --screen FILE        at the end, write the last screen to FILE as UTF-8\n"
           "  --attributes FILE    at the end, write its attribute bytes as hex, a line a\n"
           "                       row\n"
           "  --video FILE         at the end, write the video memory as the PC holds it:\n"
           "                       80 cells a row, each a character and an attribute byte\n"
           "  --help               show this text\n"
           "  --version            show quamo's version\n"
           "\n"
           "Catalogue (no module is run):\n"
           "  --check              list every fault of the catalogue as FILE:LINE:COLUMN:\n"
           "                       MESSAGE (status 0 sound, 1 faults)\n"
           "  --verbose            with --check: a summary line when it is sound\n"
           "  --renumber           number the drinks 1, 2, 3 ... in file order, in place\n"
           "  --dry-run            with --renumber: show the changes as a unified diff\n"
           "\n"
           "Web kiosk:\n"
           "  --serve [HOST:]PORT  serve the module to web browsers at HOST (default\n"
           "                       127.0.0.1; 0.0.0.0 for every address) and PORT;\n"
           "                       each visitor gets a module of its own\n"
           "  --once               no fresh module when a visitor's module has ended\n"
           "  --max-visitors N     visitors at once (default 16); the next one gets a\n"
           "                       page saying that every kiosk is busy\n"
           "  --allow-host NAME    a name the kiosk may be reached by (repeatable); served\n"
           "                       at an address that is not loopback, a request must\n"
           "                       name the address it reached or such a name\n"
           "\n"
           "Key scripts: a character stands for itself; <Name> is a key: Esc Enter Tab\n"
           "S-Tab BS F1..F12 S-F1..S-F12 C-F1..C-F12 A-F1..A-F12 Home End PgUp PgDn Up\n"
           "Down Left Right Ins Del C-End A-Up A-Down A-Left A-Right C-A..C-Z; <lt> is\n"
           "'<'; <N> (0..255) is that console byte; <idle:S> lets S seconds pass without\n"
           "a key. Line ends are ignored.\n"
           "\n"
           "Exit status: the module's (0, 1, 255 for -1); 2 the module crashed or was\n"
           "killed; 3 the key script ran out; 4 an error of quamo's own; 130 the module\n"
           "was interrupted (Ctrl-C).\n";
}

// Works from shape to digits to ranges and converts last, so *seconds is written only for a date
// that exists. "1970-01-02 00:00:10" gives 86410: one day of 86400 seconds and ten more.
int parse_clock(const std::string& text, int64_t* seconds) {
    int y, mo, d, h, mi, s;
    char tail;
    // The length comes first, so that the fixed positions tested after it, and in the digit loop,
    // all exist.
    if (text.size() != 19 || text[4] != '-' || text[7] != '-' || text[10] != ' ' ||
        text[13] != ':' || text[16] != ':')
        return 0;
    // The remaining 14 places must be digits, because %d in sscanf also takes blanks and signs:
    // "2024- 1-05 10:00:00" would otherwise pass as January.
    for (size_t i : {0, 1, 2, 3, 5, 6, 8, 9, 11, 12, 14, 15, 17, 18})
        if (!std::isdigit(static_cast<unsigned char>(text[i]))) return 0;
    // The six numbers count as 6; a character after the seconds would fill tail and make it 7, so
    // anything but 6 is refused.
    if (std::sscanf(text.c_str(), "%4d-%2d-%2d %2d:%2d:%2d%c", &y, &mo, &d, &h, &mi, &s, &tail) != 6)
        return 0;
    // February stands at 29 here; the leap-year test below takes that day back in ordinary years.
    static const int days[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // The month is tested before it serves as an index, so days[mo - 1] is not reached with month
    // 0 or 13. Hours, minutes and seconds need no lower limit, since the digit check has already
    // ruled out a minus sign.
    if (y < 1970 || mo < 1 || mo > 12 || d < 1 || d > days[mo - 1] || h > 23 || mi > 59 || s > 59)
        return 0;
    // Years divisible by 100 are leap years only when 400 divides them too: 2000-02-29 is taken,
    // 2100-02-29 is refused.
    bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    if (mo == 2 && d == 29 && !leap) return 0;
    struct tm t {};
    // struct tm counts years from 1900 and months from 0, so 2024-03-05 becomes 124, 2 and 5.
    // timegm then reads the fields as UTC, which keeps the machine's time zone and summer time out
    // of the result.
    t.tm_year = y - 1900;
    t.tm_mon = mo - 1;
    t.tm_mday = d;
    t.tm_hour = h;
    t.tm_min = mi;
    t.tm_sec = s;
    *seconds = static_cast<int64_t>(timegm(&t));
    return 1;
}

// Goes through the arguments once from left to right, then checks which options go together. A
// repeated option with a single value keeps the last one, while --set and --allow-host collect
// theirs in order. The first error ends the parse, with o filled only up to that point, so the
// caller should use o only after OPTIONS_RUN.
int parse_options(int argc, char** argv, QuamoOptions& o, std::string& error) {
    o = QuamoOptions{};
    bool field_seen = false;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        // Help and version answer at once: later arguments are not looked at and FIELD may be
        // missing. An error further left on the line still comes first.
        if (arg == "--help" || arg == "-h") return OPTIONS_HELP;
        if (arg == "--version") return OPTIONS_VERSION;
        if (arg == "--once") {
            o.serve_once = true;
            continue;
        }
        // These match as whole words, so --check=1 is not caught here and ends as an unknown
        // option below. The chain of conditions picks the field to set and falls to dry_run for
        // the last name, so a further flag needs a condition of its own in it.
        if (arg == "--check" || arg == "--verbose" || arg == "--renumber" || arg == "--dry-run") {
            (arg == "--check" ? o.check : arg == "--verbose" ? o.verbose : arg == "--renumber" ? o.renumber : o.dry_run) =
                true;
            continue;
        }
        // After "--" the next argument is FIELD even if it starts with a dash, as in quamo --
        // -drinks.txt. The break leaves only the loop; the checks of combinations below still run.
        if (arg == "--") {
            if (i + 1 < argc && !field_seen) {
                o.field_path = argv[++i];
                field_seen = true;
            }
            // If FIELD was taken just above, i already stands on it, so this looks at the argument
            // behind it. If FIELD came before the "--", anything after it is one too many.
            if (i + 1 < argc) {
                error = std::string("unexpected argument '") + argv[i + 1] + "'";
                return OPTIONS_ERROR;
            }
            break;
        }
        // A lone "-" is too short for an option and goes on to be taken as FIELD.
        if (arg.size() > 1 && arg[0] == '-') {
            // --name=value is the same as --name value.
            std::string name = arg, value;
            bool inline_value = false;
            // The first '=' divides name and value, and later ones stay in the value:
            // --set=alarm=14:30:00 gives --set and alarm=14:30:00. An argument with a single dash
            // is not divided.
            size_t eq = arg.find('=');
            if (arg.rfind("--", 0) == 0 && eq != std::string::npos) {
                name = arg.substr(0, eq);
                value = arg.substr(eq + 1);
                inline_value = true;
            }
            // This list and the chain of names below must agree. A name with a branch but no entry
            // here is refused as unknown; a name entered here without a branch would be accepted
            // and do nothing.
            static const char* const with_value[] = {
                "--columns", "--lines", "--line", "--window-rows", "--set", "--colours",
                "--module", "--keys", "--keys-file", "--clock", "--screen", "--attributes", "--video",
                "--tutor-play", "--tutor-record", "--tutor-delay", "--tutor-display", "--encoding",
                "--record-keys", "--serve", "--max-visitors", "--allow-host"};
            bool known = false;
            for (const char* n : with_value) known = known || name == n;
            if (!known) {
                error = "unknown option '" + arg + "' (see quamo --help)";
                return OPTIONS_ERROR;
            }
            // The flag, not an empty value, tells whether one was given: --keys= supplies an empty
            // script and must not swallow the next argument.
            if (!inline_value) {
                if (i + 1 >= argc) {
                    error = "option " + name + " needs a value";
                    return OPTIONS_ERROR;
                }
                // The next argument is the value whatever it looks like, so --keys --help makes
                // "--help" the script and shows no help.
                value = argv[++i];
            }
            auto number = [&](long low, long high, int* out) {
                if (parse_number(value.c_str(), low, high, out)) return true;
                error = "option " + name + ": '" + value + "' is not a number from " +
                        std::to_string(low) + " to " + std::to_string(high);
                return false;
            };
            if (name == "--columns") {
                // The range starts at 1 because 0 in this field means that the width comes from
                // the field file.
                if (!number(1, 998, &o.columns)) return OPTIONS_ERROR;
            } else if (name == "--lines") {
                // Here 0 is allowed: it equals the default and asks for no added lines.
                if (!number(0, 100000000, &o.lines)) return OPTIONS_ERROR;
            } else if (name == "--line") {
                if (!number(1, 100000000, &o.current_line)) return OPTIONS_ERROR;
            } else if (name == "--window-rows") {
                // 0 is kept out, as it stands for rows not given. The top value of 58 makes a
                // screen of 60 rows with the two around the window.
                if (!number(1, 58, &o.window_rows)) return OPTIONS_ERROR;
            } else if (name == "--set") {
                size_t at = value.find('=');
                // An empty name is refused, an empty value is not: "=5" fails and "alarm=" passes.
                // A line end inside the entry is refused too.
                if (at == 0 || at == std::string::npos || value.find('\n') != std::string::npos) {
                    error = "option --set: '" + value + "' is not NAME=VALUE";
                    return OPTIONS_ERROR;
                }
                // Stored whole, with its '=', in the order given.
                o.parameters.push_back(value);
            } else if (name == "--colours") {
                o.colours_path = value;
            } else if (name == "--module") {
                o.module_path = value;
            } else if (name == "--keys") {
                // --keys and --keys-file clear each other, so the later one on the line is the
                // sole source of keys. The headless flag records that a script was given even when
                // its text is empty.
                o.keys = value;
                o.keys_path.clear();
                o.headless = true;
            } else if (name == "--keys-file") {
                o.keys_path = value;
                o.keys.clear();
                o.headless = true;
            } else if (name == "--clock") {
                if (!parse_clock(value, &o.clock_seconds)) {
                    error = "option --clock: '" + value + "' is not \"YYYY-MM-DD HH:MM:SS\"";
                    return OPTIONS_ERROR;
                }
                // A flag of its own is needed because 0 is a real time: 1970-01-01 00:00:00 gives
                // 0 seconds.
                o.clock_given = true;
            } else if (name == "--screen") {
                o.screen_path = value;
            } else if (name == "--attributes") {
                o.attributes_path = value;
            } else if (name == "--record-keys") {
                o.record_keys_path = value;
            } else if (name == "--encoding") {
                o.encoding = encoding_by_name(value);
                // A negative result marks a name that is not known.
                if (o.encoding < 0) {
                    error = "option --encoding: '" + value + "' is not utf-8, cp437, cp1252, latin-1 or auto";
                    return OPTIONS_ERROR;
                }
            } else if (name == "--video") {
                o.video_path = value;
            } else if (name == "--tutor-play") {
                // Playing and recording exclude each other in the same way as the two key sources:
                // the later option empties the earlier one's path.
                o.tutor_play = value;
                o.tutor_record.clear();
            } else if (name == "--tutor-record") {
                o.tutor_record = value;
                o.tutor_play.clear();
            } else if (name == "--tutor-delay") {
                // 0 is a real level here and for --tutor-display, which is why both fields use -1
                // for not given.
                if (!number(0, 20, &o.tutor_delay)) return OPTIONS_ERROR;
            } else if (name == "--tutor-display") {
                if (!number(0, 2, &o.tutor_display)) return OPTIONS_ERROR;
            } else if (name == "--serve") {
                // An empty address would read as "not served" and start the
                // terminal run instead.
                if (value.empty()) {
                    error = "option --serve needs an address: [HOST:]PORT";
                    return OPTIONS_ERROR;
                }
                o.serve = value;
            } else if (name == "--max-visitors") {
                if (!number(1, 1000, &o.max_visitors)) return OPTIONS_ERROR;
            } else if (name == "--allow-host") {
                std::string host;
                // The list receives the form handed back in host, not the text as typed. On
                // refusal the message is left to the called function.
                if (!kiosk_allowed_host_name(value, host, error)) return OPTIONS_ERROR;
                o.allowed_hosts.push_back(host);
            }
            continue;
        }
        // FIELD may stand before, between or after the options, but a second one ends the parse.
        if (field_seen) {
            error = "unexpected argument '" + arg + "' (only one FIELD file)";
            return OPTIONS_ERROR;
        }
        o.field_path = arg;
        field_seen = true;
    }
    if (!field_seen) {
        error = no_field_message();
        return OPTIONS_ERROR;
    }
    // The checks from here on need the whole command line, so they follow the loop and give the
    // same answer in whatever order the options came.
    if (o.check && o.renumber) {
        error = "--check and --renumber are two runs: give one of them";
        return OPTIONS_ERROR;
    }
    if ((o.check || o.renumber) && (o.headless || !o.serve.empty())) {
        // When keys and --serve are both given, the message names --keys.
        error = std::string(o.check ? "--check" : "--renumber") + " reads or rewrites the file and runs no module: " +
                (o.headless ? "--keys" : "--serve") + " does not go with it";
        return OPTIONS_ERROR;
    }
    if (o.verbose && !o.check) {
        error = "--verbose goes with --check";
        return OPTIONS_ERROR;
    }
    if (o.dry_run && !o.renumber) {
        error = "--dry-run goes with --renumber";
        return OPTIONS_ERROR;
    }
    if (!o.allowed_hosts.empty() && o.serve.empty()) {
        error = "--allow-host goes with --serve";
        return OPTIONS_ERROR;
    }
    return OPTIONS_RUN;
}
