// quamo's command line.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/setup/field_file.h"

struct QuamoOptions {
    std::string field_path;
    int columns = 0;             // --columns C; 0: from the field file
    int lines = 0;               // --lines N: at least N lines
    int current_line = 1;        // --line N
    int window_rows = 0;         // --window-rows R; 0: from the terminal (23 headless)
    int encoding = FIELD_ENCODING_AUTO;  // --encoding
    std::vector<std::string> parameters;  // --set NAME=VALUE, in order
    std::string colours_path;    // --colours FILE
    std::string module_path;     // --module PATH; empty: the default (install_paths.h)
    bool headless = false;       // --keys or --keys-file given
    std::string keys;            // --keys SCRIPT (the script text)
    std::string keys_path;       // --keys-file FILE (the script in a file)
    bool clock_given = false;    // --clock "YYYY-MM-DD HH:MM:SS"
    int64_t clock_seconds = 0;   // as local time counted as UTC
    std::string screen_path;     // --screen FILE
    std::string attributes_path; // --attributes FILE
    std::string record_keys_path; // --record-keys FILE
    std::string video_path;      // --video FILE
    std::string tutor_play;      // --tutor-play FILE
    std::string tutor_record;    // --tutor-record FILE
    int tutor_delay = -1;        // --tutor-delay N; -1: the mode's default
    int tutor_display = -1;      // --tutor-display N; -1: the mode's default
    std::string serve;           // --serve [HOST:]PORT: the web kiosk; empty: not served
    bool serve_once = false;     // --once: a visitor's module is not started again
    int max_visitors = 16;       // --max-visitors N
    bool check = false;          // --check: list the catalogue's faults instead of a run
    bool verbose = false;        // --verbose: --check says so when the catalogue is sound
    bool renumber = false;       // --renumber: number the drinks 1, 2, 3 ... in file order
    bool dry_run = false;        // --dry-run: --renumber shows the changes instead of writing
    std::vector<std::string> allowed_hosts;  // --allow-host NAME (repeatable), in lower case
};

// Results of parse_options.
constexpr int OPTIONS_RUN = 0;
constexpr int OPTIONS_HELP = 1;
constexpr int OPTIONS_VERSION = 2;
constexpr int OPTIONS_ERROR = -1;

// Fills `options` from the command line; on OPTIONS_ERROR `error` says why.
int parse_options(int argc, char** argv, QuamoOptions& options, std::string& error);
// The text of --help.
const char* quamo_usage();
// Parses "YYYY-MM-DD HH:MM:SS" into seconds (counted as UTC); 0 when malformed.
int parse_clock(const std::string& text, int64_t* seconds);
