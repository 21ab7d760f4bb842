// The kiosk's table of HTTP connections (see connection_limits.h).
#include "host/kiosk/connection_limits.h"

#include <boost/asio/ip/address.hpp>

#include <algorithm>

namespace {

namespace ip = boost::asio::ip;

// The connection of `address` (any address when empty) that has waited
// longest for its request; slots.end() when none waits.
std::vector<ConnectionSlot>::iterator longest_waiting(ConnectionTable& table, const std::string& address) {
    auto best = table.slots.end();
    for (auto s = table.slots.begin(); s != table.slots.end(); ++s) {
        // A slot with 0 is having its request answered and must not be chosen.
        if (s->waiting_since == 0 || (!address.empty() && s->address != address)) continue;
        if (best == table.slots.end() || s->waiting_since < best->waiting_since) best = s;
    }
    return best;
}

ConnectionSlot* find(ConnectionTable& table, uint64_t id) {
    for (ConnectionSlot& s : table.slots)
        if (s.id == id) return &s;
    return nullptr;
}

}  // namespace

uint64_t connection_admit(ConnectionTable& table, const std::string& address, uint64_t* pushed_out) {
    *pushed_out = 0;
    // The address limit decides first: an address with 8 of its 8 places gives up one of its own,
    // even when the table has room.
    bool address_full = connection_count(table, address) >= table.max_per_address;
    if (address_full || table.slots.size() >= table.max_total) {
        auto room = longest_waiting(table, address_full ? address : std::string());
        // Nothing has changed yet, so a refusal leaves the table as it was.
        if (room == table.slots.end()) return CONNECTION_REFUSED;
        *pushed_out = room->id;
        // The id was copied out before this, since erasing makes `room` invalid.
        table.slots.erase(room);
    }
    ConnectionSlot slot;
    // Counted up before use: the first id is 1, and 0 stays free to mean refused.
    slot.id = ++table.last_id;
    slot.address = address;
    // The clock also starts from 1, as 0 would mark the slot as busy.
    slot.waiting_since = ++table.clock;
    table.slots.push_back(slot);
    return slot.id;
}

void connection_request_read(ConnectionTable& table, uint64_t id) {
    if (ConnectionSlot* s = find(table, id)) s->waiting_since = 0;
}

void connection_waiting(ConnectionTable& table, uint64_t id) {
    // A fresh tick puts the connection behind all that already wait: with the clock at 9 it gets
    // 10.
    if (ConnectionSlot* s = find(table, id)) s->waiting_since = ++table.clock;
}

void connection_leave(ConnectionTable& table, uint64_t id) {
    // An id no longer in the table is no error, so leaving twice does no harm.
    table.slots.erase(std::remove_if(table.slots.begin(), table.slots.end(),
                                     [id](const ConnectionSlot& s) { return s.id == id; }),
                      table.slots.end());
}

size_t connection_count(const ConnectionTable& table, const std::string& address) {
    return static_cast<size_t>(std::count_if(table.slots.begin(), table.slots.end(),
                                             [&](const ConnectionSlot& s) { return s.address == address; }));
}

std::string connection_address_key(const std::string& text) {
    boost::system::error_code ec;
    ip::address address = ip::make_address(text, ec);
    if (ec) return text;
    if (address.is_v4()) return address.to_string();
    ip::address_v6 v6 = address.to_v6();
    // Must come before the /64 cut: mapped addresses share their first eight bytes, so all IPv4
    // clients would otherwise fall under one key.
    if (v6.is_v4_mapped()) return ip::make_address_v4(ip::v4_mapped, v6).to_string();
    ip::address_v6::bytes_type bytes = v6.to_bytes();
    // Clears the host half: 2001:db8:1:2:3:4:5:6 becomes 2001:db8:1:2::/64.
    std::fill(bytes.begin() + 8, bytes.end(), 0);
    return ip::address_v6(bytes).to_string() + "/64";
}
