// Which Host a request to the kiosk may name.  A browser names in Host the
// server as it reached it: the address typed or bookmarked, or a name.  A
// page of another site whose name was made to point at this machine (DNS
// rebinding) names its own site there, and would otherwise pass as the
// kiosk's page and fill its visitors' places.  So the Host must be an
// address literal of this machine (the one the visitor reached it at), a
// loopback name when it was reached over loopback, or a name the kiosk was
// told with --allow-host.
#pragma once

#include <string>
#include <vector>

// 1 when `host` (a Host header value: "name", "name:port", "[v6]:port")
// names this server as reached at `local_address` (the connection's own
// address, as text): an IP literal equal to it; any loopback literal or
// "localhost" when it is a loopback address; or one of `allowed_names`
// (as kiosk_allowed_host_name gives them).  0 otherwise, an empty Host too.
int kiosk_host_trusted(const std::string& host, const std::string& local_address,
                       const std::vector<std::string>& allowed_names);

// A name for --allow-host: a DNS name (letters, digits and hyphens in
// dot-separated labels, at most 253 characters; any letter case) or an IP
// literal (IPv6 with or without brackets).  1 with `name` in the form
// kiosk_host_trusted compares (lower case, the address written as usual),
// or 0 with `error`.
int kiosk_allowed_host_name(const std::string& text, std::string& name, std::string& error);
