// Small catalogues in the edit field for the browser's tests.
#pragma once

#include <string>
#include <vector>

#include "browser/browser.h"
#include "tests/support/test_host.h"

struct DrinkLines {
    int id;
    std::string name;
    std::string groups;               // text of the group line
    std::vector<std::string> lines;   // booze and decoration lines, control column first
};

// The edit-field lines of the drinks, one after the other.
inline std::vector<std::string> drink_lines(const std::vector<DrinkLines>& drinks_in) {
    std::vector<std::string> out;
    for (const DrinkLines& d : drinks_in) {
        out.push_back("#" + std::to_string(d.id));
        out.push_back("/" + d.name);
        out.push_back("=" + d.groups);
        for (const std::string& l : d.lines) out.push_back(l);
    }
    return out;
}

// Starts the runtime on the lines and loads the catalogue; the result of
// load_catalogue goes to *loaded.
inline TestHost& start_catalogue(TestHostOptions options, int* loaded = nullptr) {
    TestHost& h = test_host_start(options);
    compute_label_lengths();
    int r = load_catalogue();
    if (loaded) *loaded = r;
    return h;
}

inline TestHost& start_catalogue(const std::vector<DrinkLines>& drinks_in) {
    TestHostOptions o;
    o.lines = drink_lines(drinks_in);
    return start_catalogue(o);
}

// The screen rows, blanks at their ends removed.
inline std::vector<std::string> screen_lines() {
    std::vector<std::string> rows;
    for (int r = 1; r <= window_rows + 2; ++r) {
        std::string s = screen_row(r);
        while (!s.empty() && s.back() == ' ') s.pop_back();
        rows.push_back(s);
    }
    return rows;
}

inline bool screen_has_line(const std::string& text) {
    for (const std::string& s : screen_lines())
        if (s == text) return true;
    return false;
}
