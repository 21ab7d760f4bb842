// quamo --serve (see server.h).  One thread runs every connection on
// one io_context: the HTTP requests, the WebSockets, the visitors' eventfds
// (a screen changed) and pidfds (a module ended), the restart timers and
// the end signals.
#include "host/kiosk/server.h"

#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <utility>

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "host/kiosk/frame.h"
#include "host/kiosk/visitor_host.h"
#include "host/kiosk/key_message.h"
#include "host/printable_text.h"
#include "host/kiosk/web_page.h"
#include "runtime/platform/cp437.h"

namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
namespace net = boost::asio;
using tcp = net::ip::tcp;
using Clock = std::chrono::steady_clock;

namespace {

// A fresh module this long after the last one ended (the kiosk's reset).
constexpr auto RESTART_DELAY = std::chrono::seconds(1);
// Keys a visitor may send: a steady rate and a burst above it.
constexpr double KEYS_PER_SECOND = 50;
constexpr double KEY_BURST = 100;
// A lost connection is noticed after this long without an answer to a ping.
constexpr auto IDLE_TIMEOUT = std::chrono::seconds(10);
constexpr auto HTTP_TIMEOUT = std::chrono::seconds(30);
// HTTP connections served at once (each visitor's page needs a few); a
// connection beyond them is closed at once, so that a flood of idle
// connections holds neither memory nor descriptors without bound.
constexpr int MAX_HTTP_CONNECTIONS = 128;
// After a failed accept (no descriptor left, say) the next one waits this
// long instead of failing again at once in a loop that holds the processor.
constexpr auto ACCEPT_PAUSE = std::chrono::milliseconds(100);
// WebSocket close code for a page that sent something that is not a key.
constexpr websocket::close_code CLOSE_NOT_A_KEY = websocket::close_code::policy_error;

struct Visit;

struct Server {
    net::io_context io{1};
    tcp::acceptor acceptor{io};
    net::steady_timer accept_pause{io};
    int http_connections = 0;
    net::signal_set end_signals{io, SIGINT, SIGTERM};  // and SIGHUP, see serve_kiosk
    std::string module;
    std::string base_directory;
    bool loopback = true;
    bool once = false;
    int max_visitors = 16;
    uint64_t visits_started = 0;
    std::map<uint64_t, std::shared_ptr<Visit>> visits;
    bool stopping = false;
    std::string page, script, style, busy;
};

Server* server = nullptr;

// A line of the server's log.  Whatever a client sent in it (an Origin,
// say) is shown as data, never as terminal controls.
void log_line(const std::string& text) {
    std::string line = "quamo: " + printable_message(text) + "\n";
    ssize_t ignored = write(2, line.data(), line.size());
    (void)ignored;
}

std::string peer_of(const tcp::socket& socket) {
    beast::error_code ec;
    tcp::endpoint e = socket.remote_endpoint(ec);
    if (ec) return "?";
    std::string a = e.address().to_string();
    if (e.address().is_v6()) a = "[" + a + "]";
    return a + ":" + std::to_string(e.port());
}

std::string seconds_since(Clock::time_point start) {
    double s = std::chrono::duration<double>(Clock::now() - start).count();
    char text[32];
    std::snprintf(text, sizeof text, "%.1f s", s);
    return text;
}

// The host name of a Host header value ("name:port", "[v6]:port").
std::string host_name_of(const std::string& host) {
    if (!host.empty() && host[0] == '[') {
        size_t close = host.find(']');
        return close == std::string::npos ? host : host.substr(1, close - 1);
    }
    size_t colon = host.find(':');
    return colon == std::string::npos ? host : host.substr(0, colon);
}

bool is_loopback_name(const std::string& name) {
    if (name == "localhost") return true;
    beast::error_code ec;
    net::ip::address a = net::ip::make_address(name, ec);
    return !ec && a.is_loopback();
}

// A WebSocket may be opened only by the kiosk's own page: its Origin must
// be this server as the browser named it in Host.  On a loopback address
// the name must be a loopback one too, so that a page of another site
// whose name was made to point at 127.0.0.1 cannot pass as the kiosk.
bool origin_allowed(const http::request<http::string_body>& request) {
    std::string host(request[http::field::host]);
    std::string origin(request[http::field::origin]);
    if (host.empty() || origin != "http://" + host) return false;
    return !server->loopback || is_loopback_name(host_name_of(host));
}

// ---------------------------------------------------------------------------
// A visitor: one WebSocket, one host, one module at a time.

struct Visit : std::enable_shared_from_this<Visit> {
    websocket::stream<beast::tcp_stream> ws;
    uint64_t number = 0;
    std::string peer;
    Clock::time_point started = Clock::now();
    KioskHost host;
    net::posix::stream_descriptor screen_news;
    net::posix::stream_descriptor module_end;
    net::steady_timer restart;
    KioskShown shown;
    std::string outgoing;
    bool writing = false, more_to_send = false;
    beast::flat_buffer incoming;
    uint64_t news = 0;
    double key_tokens = KEY_BURST;
    Clock::time_point tokens_at = Clock::now();
    bool keys_dropped_noted = false;
    bool ended = false;
    int module_runs = 0;

    explicit Visit(tcp::socket socket)
        : ws(std::move(socket)), screen_news(ws.get_executor()), module_end(ws.get_executor()),
          restart(ws.get_executor()) {}

    void begin(http::request<http::string_body> request) {
        ws.set_option(websocket::stream_base::timeout{std::chrono::seconds(10), IDLE_TIMEOUT, true});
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

    void accepted(beast::error_code ec) {
        if (ec) return end("the handshake failed: " + ec.message());
        std::string error;
        std::string directory = server->base_directory + "/visitor-" + std::to_string(number);
        if (!kiosk_host_open(host, directory, error)) return end(error);
        screen_news.assign(fcntl(host.notify_fd, F_DUPFD_CLOEXEC, 3));
        log_line("visit " + std::to_string(number) + " from " + peer + ": started");
        start_module();
        if (ended) return;
        wait_for_news();
        read_key();
    }

    void start_module() {
        std::string error;
        if (!kiosk_host_start(host, server->module, error)) return end(error);
        ++module_runs;
        module_end.assign(std::exchange(host.pid_fd, -1));
        module_end.async_wait(net::posix::descriptor_base::wait_read,
                              [self = shared_from_this()](beast::error_code ec) { self->module_ended(ec); });
    }

    void module_ended(beast::error_code ec) {
        if (ec || ended) return;
        int status = kiosk_host_reap(host);
        module_end.close();
        send_screen();  // the last screen
        std::string how = WIFSIGNALED(status) ? "was killed by signal " + std::to_string(WTERMSIG(status))
                                              : "ended with status " + std::to_string(WEXITSTATUS(status));
        if (server->once) {
            log_line("visit " + std::to_string(number) + ": the module " + how);
            ws.async_close(websocket::close_reason(websocket::close_code::normal, "ended"),
                           [self = shared_from_this()](beast::error_code) { self->end("the module ended"); });
            return;
        }
        log_line("visit " + std::to_string(number) + ": the module " + how + "; a fresh one follows");
        restart.expires_after(RESTART_DELAY);
        restart.async_wait([self = shared_from_this()](beast::error_code e) {
            if (!e && !self->ended) self->start_module();
        });
    }

    void wait_for_news() {
        screen_news.async_read_some(net::buffer(&news, sizeof news),
                                    [self = shared_from_this()](beast::error_code ec, size_t) {
                                        if (ec || self->ended) return;
                                        self->send_screen();
                                        self->wait_for_news();
                                    });
    }

    // Sends what changed; while a frame is on its way the next one waits
    // and then holds everything that changed meanwhile.
    void send_screen() {
        if (ended || host.video == nullptr) return;
        if (writing) {
            more_to_send = true;
            return;
        }
        HostMemoryHeader* h = host.header;
        int row = kiosk_cursor_row(h->cursor_row, h->cursor_column, h->cursor_start, host.rows);
        outgoing = kiosk_frame(host.video, host.rows, row, h->cursor_column, shown);
        if (outgoing.empty()) return;
        writing = true;
        ws.binary(true);
        ws.async_write(net::buffer(outgoing), [self = shared_from_this()](beast::error_code ec, size_t) {
            self->writing = false;
            if (ec) return self->end("the connection was lost: " + ec.message());
            if (self->more_to_send) {
                self->more_to_send = false;
                self->send_screen();
            }
        });
    }

    void read_key() {
        ws.async_read(incoming, [self = shared_from_this()](beast::error_code ec, size_t) { self->key_read(ec); });
    }

    void key_read(beast::error_code ec) {
        if (ended) return;
        if (ec == websocket::error::closed) return end("the page was closed");
        if (ec == websocket::error::message_too_big) return refuse("a message that is too long");
        if (ec) return end("the connection was lost: " + ec.message());
        std::string message = beast::buffers_to_string(incoming.data());
        incoming.consume(incoming.size());
        uint8_t bytes[2];
        int n = ws.got_text() ? parse_kiosk_message(message.data(), message.size(), bytes) : KIOSK_NOT_A_KEY;
        if (n == KIOSK_NOT_A_KEY) return refuse("a message that is not a key");
        if (n > 0 && take_token()) {
            if (host.screen == nullptr || !web_keys_put(host.screen, bytes, static_cast<size_t>(n))) note_dropped();
        }
        read_key();
    }

    bool take_token() {
        Clock::time_point now = Clock::now();
        key_tokens += std::chrono::duration<double>(now - tokens_at).count() * KEYS_PER_SECOND;
        if (key_tokens > KEY_BURST) key_tokens = KEY_BURST;
        tokens_at = now;
        if (key_tokens < 1) {
            note_dropped();
            return false;
        }
        key_tokens -= 1;
        return true;
    }

    void note_dropped() {
        if (keys_dropped_noted) return;
        keys_dropped_noted = true;
        log_line("visit " + std::to_string(number) + ": keys come too fast; the excess is dropped");
    }

    void refuse(const std::string& what) {
        ws.async_close(websocket::close_reason(CLOSE_NOT_A_KEY, "not a key"),
                       [self = shared_from_this(), what](beast::error_code) { self->end("closed: " + what); });
        // Should the close not complete, the visit ends with the connection.
    }

    // Ends the visit: the module at once, then the host and the connection.
    void end(const std::string& why) {
        if (ended) return;
        ended = true;
        beast::error_code ignored;
        restart.cancel();
        module_end.close(ignored);
        screen_news.close(ignored);
        kiosk_host_close(host);
        beast::get_lowest_layer(ws).socket().close(ignored);
        log_line("visit " + std::to_string(number) + " from " + peer + ": ended after " + seconds_since(started) +
                 " (" + why + ")");
        server->visits.erase(number);
    }
};

// ---------------------------------------------------------------------------
// HTTP: the page, its script and style; the WebSocket upgrade.

struct HttpConnection : std::enable_shared_from_this<HttpConnection> {
    beast::tcp_stream stream;
    beast::flat_buffer buffer;
    std::optional<http::request_parser<http::string_body>> parser;
    std::shared_ptr<http::response<http::string_body>> response;
    std::string peer;

    explicit HttpConnection(tcp::socket socket) : stream(std::move(socket)) {
        peer = peer_of(stream.socket());
        ++server->http_connections;
    }
    ~HttpConnection() {
        if (server != nullptr) --server->http_connections;  // none after the server's end
    }

    void read() {
        parser.emplace();
        parser->header_limit(8192);
        parser->body_limit(1024);
        stream.expires_after(HTTP_TIMEOUT);
        http::async_read(stream, buffer, *parser,
                         [self = shared_from_this()](beast::error_code ec, size_t) { self->request_read(ec); });
    }

    void request_read(beast::error_code ec) {
        if (ec) return;
        http::request<http::string_body> request = parser->release();
        // The path alone: a query (a bookmark's ?kiosk=bar) changes nothing.
        std::string target(request.target().substr(0, request.target().find('?')));
        if (websocket::is_upgrade(request)) return upgrade(std::move(request), target);
        if (request.method() != http::verb::get && request.method() != http::verb::head)
            return reply(request, http::status::method_not_allowed, "text/plain; charset=utf-8", "only GET\n");
        if (target == "/" || target == "/index.html") {
            bool full = static_cast<int>(server->visits.size()) >= server->max_visitors;
            if (full) return reply(request, http::status::service_unavailable, "text/html; charset=utf-8", server->busy);
            return reply(request, http::status::ok, "text/html; charset=utf-8", server->page);
        }
        if (target == "/kiosk.js")
            return reply(request, http::status::ok, "text/javascript; charset=utf-8", server->script);
        if (target == "/kiosk.css") return reply(request, http::status::ok, "text/css; charset=utf-8", server->style);
        reply(request, http::status::not_found, "text/plain; charset=utf-8", "not found\n");
    }

    void upgrade(http::request<http::string_body> request, const std::string& target) {
        if (target != "/kiosk")
            return reply(request, http::status::not_found, "text/plain; charset=utf-8", "not found\n", false);
        if (!origin_allowed(request)) {
            // The Origin as sent, cut to a length that keeps the log readable.
            log_line("a WebSocket from " + peer + " refused: Origin \"" +
                     std::string(request[http::field::origin].substr(0, 100)) + "\" is not this kiosk");
            return reply(request, http::status::forbidden, "text/plain; charset=utf-8", "forbidden\n", false);
        }
        if (server->stopping || static_cast<int>(server->visits.size()) >= server->max_visitors) {
            log_line("a visit from " + peer + " refused: every kiosk is busy");
            return reply(request, http::status::service_unavailable, "text/plain; charset=utf-8", "busy\n", false);
        }
        stream.expires_never();
        auto visit = std::make_shared<Visit>(stream.release_socket());
        visit->number = ++server->visits_started;
        visit->peer = peer;
        server->visits[visit->number] = visit;
        visit->begin(std::move(request));
    }

    void reply(const http::request<http::string_body>& request, http::status status, const char* type,
               const std::string& body, bool keep_alive = true) {
        response = std::make_shared<http::response<http::string_body>>(status, request.version());
        response->set(http::field::server, "quamo");
        response->set(http::field::content_type, type);
        response->set(http::field::cache_control, "no-store");
        response->set("X-Content-Type-Options", "nosniff");
        response->set("Referrer-Policy", "no-referrer");
        response->set("Content-Security-Policy",
                      "default-src 'self'; connect-src 'self'; frame-ancestors 'none'; base-uri 'none'");
        response->keep_alive(keep_alive && request.keep_alive());
        response->body() = request.method() == http::verb::head ? std::string() : body;
        response->prepare_payload();
        if (request.method() == http::verb::head) response->content_length(body.size());
        http::async_write(stream, *response, [self = shared_from_this()](beast::error_code ec, size_t) {
            if (ec) return;
            if (self->response->keep_alive()) return self->read();
            beast::error_code ignored;
            self->stream.socket().shutdown(tcp::socket::shutdown_send, ignored);
        });
    }
};

void accept_next() {
    server->acceptor.async_accept([](beast::error_code ec, tcp::socket socket) {
        if (server->stopping) return;
        if (ec) {
            server->accept_pause.expires_after(ACCEPT_PAUSE);
            server->accept_pause.async_wait([](beast::error_code e) {
                if (!e && !server->stopping) accept_next();
            });
            return;
        }
        if (server->http_connections < MAX_HTTP_CONNECTIONS)
            std::make_shared<HttpConnection>(std::move(socket))->read();
        accept_next();  // a connection beyond the limit closes with `socket`
    });
}

// The script with the code page's glyphs filled in from the one table.
std::string script_with_glyphs(std::string script) {
    std::string glyphs = "\"";
    for (int b = 0; b < 256; ++b) {
        char hex[8];
        std::snprintf(hex, sizeof hex, "\\u%04x", static_cast<unsigned>(cp437_to_unicode(static_cast<uint8_t>(b))));
        glyphs += hex;
    }
    glyphs += "\"";
    const std::string mark = "\"@CP437@\"";
    size_t at = script.find(mark);
    if (at != std::string::npos) script.replace(at, mark.size(), glyphs);
    return script;
}

void stop_everything() {
    server->stopping = true;
    beast::error_code ignored;
    server->acceptor.close(ignored);
    server->accept_pause.cancel();
    // Every module first, then the connections.
    while (!server->visits.empty()) {
        std::shared_ptr<Visit> visit = server->visits.begin()->second;
        visit->end("the server ends");
    }
    server->io.stop();
}

}  // namespace

int parse_serve_address(const std::string& text, ServeAddress& address, std::string& error) {
    std::string host = "127.0.0.1", port = text;
    if (!text.empty() && text[0] == '[') {
        size_t close = text.find("]:");
        if (close == std::string::npos) {
            error = "--serve '" + text + "': not [ADDRESS]:PORT";
            return 0;
        }
        host = text.substr(1, close - 1);
        port = text.substr(close + 2);
    } else if (size_t colon = text.rfind(':'); colon != std::string::npos) {
        host = text.substr(0, colon);
        port = text.substr(colon + 1);
        if (host.find(':') != std::string::npos) {
            error = "--serve '" + text + "': write an IPv6 address in brackets, [ADDRESS]:PORT";
            return 0;
        }
    }
    if (host == "localhost") host = "127.0.0.1";
    beast::error_code ec;
    net::ip::make_address(host, ec);
    if (ec) {
        error = "--serve '" + text + "': '" + host + "' is not a numeric address";
        return 0;
    }
    if (port.empty() || port.size() > 5 || port.find_first_not_of("0123456789") != std::string::npos ||
        std::stoi(port) > 65535) {
        error = "--serve '" + text + "': '" + port + "' is not a port from 0 to 65535";
        return 0;
    }
    address.host = host;
    address.port = static_cast<uint16_t>(std::stoi(port));
    return 1;
}

int check_serve_options(const QuamoOptions& o, std::string& error) {
    const char* clash = o.headless                 ? "--keys"
                        : !o.tutor_play.empty()    ? "--tutor-play"
                        : !o.tutor_record.empty()  ? "--tutor-record"
                        : !o.screen_path.empty()   ? "--screen"
                        : !o.attributes_path.empty() ? "--attributes"
                                                   : nullptr;
    if (clash != nullptr) {
        error = std::string("--serve cannot be used with ") + clash;
        return 0;
    }
    ServeAddress ignored;
    return parse_serve_address(o.serve, ignored, error);
}

int serve_kiosk(const QuamoOptions& o, const std::string& module) {
    std::string error;
    ServeAddress address;
    if (!parse_serve_address(o.serve, address, error) || !kiosk_prepare_template(error)) {
        log_line(error);
        return 4;
    }
    Server s;
    server = &s;
    s.module = module;
    s.once = o.serve_once;
    s.max_visitors = o.max_visitors;
    s.page = web_page_file("kiosk.html");
    s.script = script_with_glyphs(web_page_file("kiosk.js"));
    s.style = web_page_file("kiosk.css");
    s.busy = web_page_file("busy.html");

    const char* tmp = std::getenv("TMPDIR");
    std::string base = std::string(tmp != nullptr && *tmp ? tmp : "/tmp") + "/quamo-serve.XXXXXX";
    if (mkdtemp(base.data()) == nullptr) {
        log_line("cannot create a directory for the visitors in " + base + ": " + std::strerror(errno));
        return 4;
    }
    s.base_directory = base;

    beast::error_code ec;
    tcp::endpoint endpoint(net::ip::make_address(address.host), address.port);
    s.loopback = endpoint.address().is_loopback();
    s.acceptor.open(endpoint.protocol(), ec);
    if (!ec) s.acceptor.set_option(net::socket_base::reuse_address(true), ec);
    if (!ec) s.acceptor.bind(endpoint, ec);
    if (!ec) s.acceptor.listen(net::socket_base::max_listen_connections, ec);
    if (ec) {
        log_line("cannot serve at " + o.serve + ": " + ec.message());
        remove_tree(base);
        return 4;
    }
    // A write to a page that has gone is an error of that write, not the end of quamo.
    signal(SIGPIPE, SIG_IGN);
    // A hang-up (the terminal or the session it runs in has gone) ends the
    // server as SIGTERM does, unless it was started to ignore hang-ups.
    struct sigaction hangup {};
    if (sigaction(SIGHUP, nullptr, &hangup) == 0 && hangup.sa_handler != SIG_IGN) s.end_signals.add(SIGHUP);
    s.end_signals.async_wait([](beast::error_code e, int sig) {
        if (e) return;
        log_line(std::string("ending on ") + (sig == SIGINT ? "SIGINT" : sig == SIGHUP ? "SIGHUP" : "SIGTERM"));
        stop_everything();
    });
    tcp::endpoint bound = s.acceptor.local_endpoint();
    std::string shown = bound.address().to_string();
    if (bound.address().is_v6()) shown = "[" + shown + "]";
    std::printf("serving the browser at http://%s:%u/%s\n", shown.c_str(), static_cast<unsigned>(bound.port()),
                bound.address().is_unspecified() ? " (at every address of this machine)" : "");
    std::fflush(stdout);

    accept_next();
    s.io.run();
    stop_everything();
    remove_tree(base);
    server = nullptr;
    return 0;
}
