// The kiosk's built-in page files (see web_page.h).
#include "host/kiosk/web_page.h"

std::string web_page_file(const std::string& name) {
    for (int i = 0; i < web_page_file_count; ++i)
        if (name == web_page_files[i].name)
            return std::string(reinterpret_cast<const char*>(web_page_files[i].bytes), web_page_files[i].size);
    return {};
}
