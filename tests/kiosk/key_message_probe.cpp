// Reads kiosk key messages, one a line as the hex of their bytes, and
// writes for each what the server's parser makes of it: the number of
// console bytes, 0 for a key the PC keyboard has not, -1 for no key.  The
// page's own tests feed it every message the page can send.
#include <cstdio>
#include <iostream>
#include <string>

#include "host/kiosk/key_message.h"

int main() {
    std::string line;
    while (std::getline(std::cin, line)) {
        std::string message;
        for (size_t i = 0; i + 1 < line.size(); i += 2) message += static_cast<char>(std::stoi(line.substr(i, 2), nullptr, 16));
        uint8_t bytes[2];
        std::printf("%d\n", parse_kiosk_message(message.data(), message.size(), bytes));
    }
    return 0;
}
