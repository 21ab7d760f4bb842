// The web kiosk's log (see log.h).
#include "host/kiosk/log.h"

#include <unistd.h>

#include "host/printable_text.h"

void kiosk_log(const std::string& text) {
    std::string line = "quamo: " + printable_message(text) + "\n";
    ssize_t ignored = write(2, line.data(), line.size());
    (void)ignored;
}
