// Which HTTP connections the kiosk keeps when there are many.  A connection
// is in the table from its accept until it becomes a visit's WebSocket or
// closes.  Each client address may hold a few places, the table as a whole
// a fixed number.  When a newcomer would pass either limit, the connection
// that has waited longest for its request (one that has not sent a whole
// request: idle, trickling its headers, or kept alive between requests)
// makes room for it: one of the newcomer's own address when that address
// is at its limit, else one of any address.  So a client that opens
// connections without end pushes out only its own, and a table filled
// from many addresses still lets a newcomer in.  Only when every candidate
// is busy with a request it has sent is the newcomer refused.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct ConnectionSlot {
    uint64_t id = 0;
    std::string address;        // as connection_address_key gives it
    uint64_t waiting_since = 0; // when it began to wait for a request; 0: it has one
};

struct ConnectionTable {
    size_t max_total = 128;
    size_t max_per_address = 8;
    uint64_t last_id = 0;
    uint64_t clock = 0;         // counts the starts of waits: the order of "longest"
    std::vector<ConnectionSlot> slots;
};

// Returned by connection_admit for a newcomer that is refused.
constexpr uint64_t CONNECTION_REFUSED = 0;

// Takes in a newcomer from `address`, waiting for its request, and returns
// its id (never 0), or CONNECTION_REFUSED.  `*pushed_out` is the id of the
// connection to close to make room for it (it has left the table), or 0.
uint64_t connection_admit(ConnectionTable& table, const std::string& address, uint64_t* pushed_out);

// The connection has its whole request: it is not pushed out while the
// server answers it.
void connection_request_read(ConnectionTable& table, uint64_t id);

// The connection waits for its next request (kept alive after an answer).
void connection_waiting(ConnectionTable& table, uint64_t id);

// The connection has closed or become a WebSocket.
void connection_leave(ConnectionTable& table, uint64_t id);

// The connections of `address` in the table.
size_t connection_count(const ConnectionTable& table, const std::string& address);

// What connections are counted by: an IPv4 address (also one mapped into
// IPv6), or for IPv6 its /64 network, since one machine has one to itself
// and may use any address in it.  The text of an address (as the socket
// gives it); an unreadable one is its own key.
std::string connection_address_key(const std::string& address);
