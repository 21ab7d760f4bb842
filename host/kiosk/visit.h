// One visitor of the web kiosk: the WebSocket to its page and the host its
// module runs on (visitor_host.h).  The visit sends the module's screen as
// frames (frame.h), one write on the wire at a time, and hands the page's
// keys (key_message.h) to the module at a bounded rate (key_rate.h).  It
// closes the WebSocket once: after a refusal, or at the module's end with
// --once; no frame follows the close.
#pragma once

#include <utility>  // before Asio, whose coroutine header needs std::exchange

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "host/kiosk/frame.h"
#include "host/kiosk/key_rate.h"
#include "host/kiosk/visitor_host.h"

// The WebSocket reads through a buffer that starts with what the HTTP
// reader had already received behind the upgrade request (a page may send
// its first keys in the same packet as the handshake).
using KioskStream = boost::beast::buffered_read_stream<boost::beast::tcp_stream, boost::beast::flat_buffer>;

namespace boost::beast {
// The WebSocket's close ends the connection underneath the buffer.
template <class Handler>
void async_teardown(role_type role, KioskStream& stream, Handler&& handler) {
    async_teardown(role, stream.next_layer(), std::forward<Handler>(handler));
}
inline void teardown(role_type role, KioskStream& stream, error_code& ec) { teardown(role, stream.next_layer(), ec); }
}  // namespace boost::beast

class Visit;

// What the visits need of the server: the module to start, the folder in
// which each visitor gets its own, whether a module is started again, and
// the visits under way (a visit takes itself out when it ends).
struct KioskVisits {
    std::string module;
    std::string base_directory;
    bool once = false;
    uint64_t started = 0;
    std::map<uint64_t, std::shared_ptr<Visit>> open;
};

// Begins a visit on the connection `socket` whose upgrade request was
// `request`, with `already_read` the bytes the HTTP reader received behind
// it.  The visit runs on the socket's executor until it ends.
void kiosk_visit_begin(KioskVisits& visits, boost::asio::ip::tcp::socket socket, const std::string& peer,
                       boost::beast::http::request<boost::beast::http::string_body> request,
                       const boost::beast::flat_buffer& already_read);

// Ends every visit: each module at once, then its connection.
void kiosk_visits_end_all(KioskVisits& visits, const std::string& why);

class Visit : public std::enable_shared_from_this<Visit> {
public:
    Visit(KioskVisits& visits, boost::asio::ip::tcp::socket socket, uint64_t number, std::string peer);
    void begin(boost::beast::http::request<boost::beast::http::string_body> request,
               const boost::beast::flat_buffer& already_read);
    // Ends the visit: the module at once, then the host and the connection.
    void end(const std::string& why);

private:
    void accepted(boost::beast::error_code ec);
    void start_module();
    void module_ended(boost::beast::error_code ec);
    void wait_for_news();
    void send_screen();
    void read_key();
    void key_read(boost::beast::error_code ec);
    void note_dropped();
    void close_visit(boost::beast::websocket::close_reason reason, const std::string& why);
    void start_close();

    KioskVisits& visits;
    boost::beast::websocket::stream<KioskStream> ws;
    uint64_t number;
    std::string peer;
    std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now();
    KioskHost host;
    // Watches of the host's eventfd and of its module's pidfd; the host
    // owns both descriptors, as it owns everything of the module's life.
    boost::asio::posix::stream_descriptor screen_news;
    boost::asio::posix::stream_descriptor module_end;
    boost::asio::steady_timer restart;
    ScreenSnapshot screen;  // the copy of the module's screen a frame is built from
    KioskShown shown;
    std::string outgoing;
    bool writing = false, more_to_send = false;
    boost::beast::flat_buffer incoming;
    uint64_t news = 0;
    KioskKeyRate key_rate;
    bool keys_dropped_noted = false;
    // closing: the close has begun (no frame is written from then on);
    // ended: the module and the connection are gone.
    bool closing = false, ended = false;
    boost::beast::websocket::close_reason close_reason;
    std::string close_why;
};
