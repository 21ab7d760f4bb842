// The kiosk's rule for the Host of a request (see host_check.h).
#include "host/kiosk/host_check.h"

#include <boost/asio/ip/address.hpp>

#include <algorithm>
#include <cctype>

namespace {

namespace ip = boost::asio::ip;

// The name of a Host value without its port and an IPv6 literal's brackets.
std::string name_of(const std::string& host) {
    if (!host.empty() && host[0] == '[') {
        size_t close = host.find(']');
        return close == std::string::npos ? std::string() : host.substr(1, close - 1);
    }
    return host.substr(0, host.find(':'));
}

std::string lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// An IP literal as an address; an IPv4 address mapped into IPv6 (as a
// dual-stack socket names its IPv4 peers) is the IPv4 address.
bool literal(const std::string& text, ip::address& address) {
    boost::system::error_code ec;
    address = ip::make_address(text, ec);
    if (ec) return false;
    if (address.is_v6() && address.to_v6().is_v4_mapped())
        address = ip::make_address_v4(ip::v4_mapped, address.to_v6());
    return true;
}

bool dns_name(const std::string& name) {
    if (name.empty() || name.size() > 253) return false;
    size_t label = 0;
    for (size_t i = 0; i <= name.size(); ++i) {
        if (i == name.size() || name[i] == '.') {
            if (label == 0 || label > 63) return false;
            if (name[i - 1] == '-' || name[i - label] == '-') return false;
            label = 0;
        } else if (std::isalnum(static_cast<unsigned char>(name[i])) || name[i] == '-') {
            ++label;
        } else {
            return false;
        }
    }
    return true;
}

}  // namespace

int kiosk_host_trusted(const std::string& host, const std::string& local_address,
                       const std::vector<std::string>& allowed_names) {
    std::string name = lower(name_of(host));
    if (name.empty()) return 0;
    ip::address named, local;
    bool is_literal = literal(name, named);
    if (is_literal) name = named.to_string();
    if (std::find(allowed_names.begin(), allowed_names.end(), name) != allowed_names.end()) return 1;
    if (!literal(local_address, local)) return 0;
    if (is_literal && named == local) return 1;
    // Over loopback the visitor is on this machine: any loopback name is it.
    return local.is_loopback() && (name == "localhost" || (is_literal && named.is_loopback())) ? 1 : 0;
}

int kiosk_allowed_host_name(const std::string& text, std::string& name, std::string& error) {
    std::string bare = text.size() > 2 && text.front() == '[' && text.back() == ']' ? text.substr(1, text.size() - 2)
                                                                                    : text;
    ip::address address;
    if (literal(bare, address)) {
        name = address.to_string();
        return 1;
    }
    if (!dns_name(text)) {
        error = "--allow-host '" + text + "': not a host name or an IP address";
        return 0;
    }
    name = lower(text);
    return 1;
}
