// One visitor of the web kiosk (see visit.h).
#include "host/kiosk/visit.h"

#include <sys/wait.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

#include "host/kiosk/key_message.h"
#include "host/kiosk/log.h"

namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
namespace net = boost::asio;
using tcp = net::ip::tcp;
using Clock = std::chrono::steady_clock;

namespace {

// A fresh module this long after the last one ended (the kiosk's reset).
constexpr auto RESTART_DELAY = std::chrono::seconds(1);
// The handshake and the close must be done within this time, and a lost
// connection is noticed after this long without an answer to a ping.
constexpr auto HANDSHAKE_TIMEOUT = std::chrono::seconds(10);
constexpr auto IDLE_TIMEOUT = std::chrono::seconds(10);
// WebSocket close code for a page that sent something that is not a key.
constexpr websocket::close_code CLOSE_NOT_A_KEY = websocket::close_code::policy_error;

std::string seconds_since(Clock::time_point start) {
    double s = std::chrono::duration<double>(Clock::now() - start).count();
    char text[32];
    std::snprintf(text, sizeof text, "%.1f s", s);
    return text;
}

}  // namespace

void kiosk_visit_begin(KioskVisits& visits, tcp::socket socket, const std::string& peer,
                       http::request<http::string_body> request, const beast::flat_buffer& already_read) {
    uint64_t number = ++visits.started;
    auto visit = std::make_shared<Visit>(visits, std::move(socket), number, peer);
    visits.open[number] = visit;
    visit->begin(std::move(request), already_read);
}

void kiosk_visits_end_all(KioskVisits& visits, const std::string& why) {
    while (!visits.open.empty()) {
        std::shared_ptr<Visit> visit = visits.open.begin()->second;
        visit->end(why);
    }
}

Visit::Visit(KioskVisits& v, tcp::socket socket, uint64_t n, std::string p)
    : visits(v), ws(std::move(socket)), number(n), peer(std::move(p)), screen_news(ws.get_executor()),
      module_end(ws.get_executor()), restart(ws.get_executor()) {}

void Visit::begin(http::request<http::string_body> request, const beast::flat_buffer& already_read) {
    // What came behind the upgrade request is read before the socket.
    beast::flat_buffer& pending = ws.next_layer().buffer();
    pending.commit(net::buffer_copy(pending.prepare(already_read.size()), already_read.data()));
    ws.set_option(websocket::stream_base::timeout{HANDSHAKE_TIMEOUT, IDLE_TIMEOUT, true});
    ws.read_message_max(KIOSK_MESSAGE_MAX);
    websocket::permessage_deflate deflate;
    deflate.server_enable = true;
    deflate.server_max_window_bits = 10;
    ws.set_option(deflate);
    ws.set_option(websocket::stream_base::decorator([](websocket::response_type& r) {
        r.set(http::field::server, "quamo");
    }));
    ws.async_accept(request, [self = shared_from_this()](beast::error_code ec) { self->accepted(ec); });
}

void Visit::accepted(beast::error_code ec) {
    if (ended) return;
    if (ec) return end("the handshake failed: " + ec.message());
    std::string error;
    std::string directory = visits.base_directory + "/visitor-" + std::to_string(number);
    if (!kiosk_host_open(host, directory, error)) return end(error);
    screen_news.assign(host.notify_fd, ec);
    if (ec) return end("cannot watch the visitor's eventfd: " + ec.message());
    kiosk_log("visit " + std::to_string(number) + " from " + peer + ": started");
    start_module();
    if (ended) return;
    wait_for_news();
    read_key();
}

void Visit::start_module() {
    std::string error;
    if (!kiosk_host_start(host, visits.module, error)) return end(error);
    beast::error_code ec;
    module_end.assign(host.pid_fd, ec);
    if (ec) return end("cannot watch the module: " + ec.message());
    module_end.async_wait(net::posix::descriptor_base::wait_read,
                          [self = shared_from_this()](beast::error_code e) { self->module_ended(e); });
}

void Visit::module_ended(beast::error_code ec) {
    if (ec || ended) return;
    module_end.release();  // before the host closes the pidfd
    int status = kiosk_host_reap(host);
    send_screen();  // the last screen, before any close
    std::string how = WIFSIGNALED(status) ? "was killed by signal " + std::to_string(WTERMSIG(status))
                                          : "ended with status " + std::to_string(WEXITSTATUS(status));
    if (visits.once) {
        kiosk_log("visit " + std::to_string(number) + ": the module " + how);
        return close_visit(websocket::close_reason(websocket::close_code::normal, "ended"), "the module ended");
    }
    if (closing) return;  // the visit ends with its close: no fresh module
    kiosk_log("visit " + std::to_string(number) + ": the module " + how + "; a fresh one follows");
    restart.expires_after(RESTART_DELAY);
    restart.async_wait([self = shared_from_this()](beast::error_code e) {
        if (!e && !self->ended && !self->closing) self->start_module();
    });
}

void Visit::wait_for_news() {
    screen_news.async_read_some(net::buffer(&news, sizeof news), [self = shared_from_this()](beast::error_code ec, size_t) {
        if (ec || self->ended) return;
        self->send_screen();
        self->wait_for_news();
    });
}

// Sends what changed; while a frame is on its way the next one waits and
// then holds everything that changed meanwhile.
void Visit::send_screen() {
    if (ended || closing || host.video == nullptr) return;
    if (writing) {
        more_to_send = true;
        return;
    }
    outgoing = kiosk_live_frame(host.video, host.rows, *host.header, screen, shown);
    if (outgoing.empty()) return;
    writing = true;
    ws.binary(true);
    ws.async_write(net::buffer(outgoing), [self = shared_from_this()](beast::error_code ec, size_t) {
        self->writing = false;
        if (self->ended) return;
        if (ec) return self->end("the connection was lost: " + ec.message());
        if (self->closing) return self->start_close();  // the close waited for this frame
        if (self->more_to_send) {
            self->more_to_send = false;
            self->send_screen();
        }
    });
}

void Visit::read_key() {
    ws.async_read(incoming, [self = shared_from_this()](beast::error_code ec, size_t) { self->key_read(ec); });
}

void Visit::key_read(beast::error_code ec) {
    // Once the close has begun, the close ends the visit (a read that ends
    // with it changes nothing).
    if (ended || closing) return;
    if (ec == websocket::error::closed) return end("the page was closed");
    if (ec == websocket::error::message_too_big)
        return close_visit(websocket::close_reason(CLOSE_NOT_A_KEY, "not a key"), "closed: a message that is too long");
    if (ec) return end("the connection was lost: " + ec.message());
    std::string message = beast::buffers_to_string(incoming.data());
    incoming.consume(incoming.size());
    uint8_t bytes[2];
    int n = ws.got_text() ? parse_kiosk_message(message.data(), message.size(), bytes) : KIOSK_NOT_A_KEY;
    if (n == KIOSK_NOT_A_KEY)
        return close_visit(websocket::close_reason(CLOSE_NOT_A_KEY, "not a key"), "closed: a message that is not a key");
    if (n > 0) {
        if (!kiosk_key_rate_take(key_rate, Clock::now())) note_dropped();
        else if (host.screen == nullptr || !web_keys_put(host.screen, bytes, static_cast<size_t>(n))) note_dropped();
    }
    read_key();
}

void Visit::note_dropped() {
    if (keys_dropped_noted) return;
    keys_dropped_noted = true;
    kiosk_log("visit " + std::to_string(number) + ": keys come too fast; the excess is dropped");
}

// The one close of a visit.  It waits for a frame on its way (one write at
// a time); should it not complete, the WebSocket's timeout ends it.
void Visit::close_visit(websocket::close_reason reason, const std::string& why) {
    if (closing || ended) return;
    closing = true;
    close_reason = reason;
    close_why = why;
    if (!writing) start_close();
}

void Visit::start_close() {
    ws.async_close(close_reason, [self = shared_from_this()](beast::error_code) { self->end(self->close_why); });
}

void Visit::end(const std::string& why) {
    if (ended) return;
    ended = true;
    beast::error_code ignored;
    restart.cancel();
    // The watches first: the host closes the descriptors they watch.
    module_end.release();
    screen_news.release();
    kiosk_host_close(host);
    beast::get_lowest_layer(ws).socket().close(ignored);
    kiosk_log("visit " + std::to_string(number) + " from " + peer + ": ended after " + seconds_since(started) + " (" +
              why + ")");
    // The last reference may be the table's: `self` of the caller's handler keeps this alive.
    visits.open.erase(number);
}
