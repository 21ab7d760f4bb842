// quamo --serve: the web kiosk.  An HTTP server (the page, built into
// quamo) and a visit per WebSocket (visit.h): each visitor gets a host of
// its own and a module process (visitor_host.h) whose screen goes to the
// page as frames of changed cells (frame.h) and which gets the page's keys
// (key_message.h).
#pragma once

#include <cstdint>
#include <string>

#include "host/options.h"

struct ServeAddress {
    std::string host = "127.0.0.1";
    uint16_t port = 0;
};

// "PORT", "HOST:PORT" or "[IPv6]:PORT" (a numeric address); 1, or 0 with `error`.
int parse_serve_address(const std::string& text, ServeAddress& address, std::string& error);

// Options that do not go with --serve (a key script, the tutor, screen
// files); 1, or 0 with `error`.
int check_serve_options(const QuamoOptions& options, std::string& error);

// Runs the server until SIGINT, SIGTERM, SIGQUIT or a hang-up (unless
// hang-ups are ignored), on the host laid out in the shared host memory,
// starting `module` for each visitor.  Prints the address to open on
// standard output and a line per visit on standard error.  Returns
// quamo's exit status.
int serve_kiosk(const QuamoOptions& options, const std::string& module);
