// The kiosk's web page, built into quamo from host/kiosk/page/ so that an
// installed quamo needs no files beside it.
#pragma once

#include <cstddef>
#include <string>

struct WebPageFile {
    const char* name;  // "kiosk.html", "kiosk.js" ...
    const unsigned char* bytes;
    size_t size;
};

extern const WebPageFile web_page_files[];
extern const int web_page_file_count;

// A file of the page by name; empty when there is none.
std::string web_page_file(const std::string& name);
