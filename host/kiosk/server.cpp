// quamo --serve (see server.h).  One thread runs every connection on
// one io_context: the HTTP requests, the visits (visit.h: the WebSockets,
// the visitors' eventfds and pidfds, the restart timers) and the end
// signals.  Each connection is handed the server state it works on.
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
#include <exception>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/kiosk/connection_limits.h"
#include "host/kiosk/host_check.h"
#include "host/kiosk/log.h"
#include "host/kiosk/visit.h"
#include "host/kiosk/visitor_folders.h"
#include "host/kiosk/web_page.h"
#include "runtime/platform/cp437.h"

namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
namespace net = boost::asio;
using tcp = net::ip::tcp;

namespace {

// A connection has this long to send its request headers (a kept-alive
// one from the end of its last answer on), so that connections that send
// nothing or trickle their bytes hold their places only briefly.
constexpr auto REQUEST_TIMEOUT = std::chrono::seconds(5);
// An answer must be taken by the client within this time.
constexpr auto ANSWER_TIMEOUT = std::chrono::seconds(30);
// HTTP connections held at once (each visitor's page needs a few), and of
// them at most so many from one client address; a newcomer beyond either
// limit takes the place of one that has waited longest for its request
// (connection_limits.h), so that a flood of idle connections holds
// neither memory nor descriptors without bound, nor locks visitors out.
constexpr size_t MAX_HTTP_CONNECTIONS = 128;
constexpr size_t MAX_CONNECTIONS_PER_ADDRESS = 8;
// After a failed accept (no descriptor left, say) the next one waits this
// long instead of failing again at once in a loop that holds the processor.
constexpr auto ACCEPT_PAUSE = std::chrono::milliseconds(100);

struct HttpConnection;

struct Server {
    // Before `io`: connections still queued in it at its end take
    // themselves out as it is destroyed.
    ConnectionTable connections;
    std::map<uint64_t, HttpConnection*> http;  // by their ids in `connections`
    net::io_context io{1};
    tcp::acceptor acceptor{io};
    net::steady_timer accept_pause{io};
    bool accept_failing = false;  // the last accept failed (its line is in the log)
    net::signal_set end_signals{io, SIGINT, SIGTERM, SIGQUIT};  // and SIGHUP, see serve_kiosk
    KioskVisits visits;
    bool loopback = true;
    std::vector<std::string> allowed_hosts;  // --allow-host
    int max_visitors = 16;
    bool stopping = false;
    std::string page, script, style, busy;
};

std::string peer_of(const tcp::socket& socket) {
    beast::error_code ec;
    tcp::endpoint e = socket.remote_endpoint(ec);
    if (ec) return "?";
    std::string a = e.address().to_string();
    if (e.address().is_v6()) a = "[" + a + "]";
    return a + ":" + std::to_string(e.port());
}

// The address of a socket's own end (`remote`: of the client's), as text.
std::string address_of(const tcp::socket& socket, bool remote) {
    beast::error_code ec;
    tcp::endpoint e = remote ? socket.remote_endpoint(ec) : socket.local_endpoint(ec);
    return ec ? "?" : e.address().to_string();
}

// A WebSocket may be opened only by the kiosk's own page: its Origin must
// be this server as the browser named it in Host, and that name must be
// one the kiosk trusts (host_check.h), so that a page of another site
// whose name was made to point at this machine cannot pass as the kiosk.
bool origin_allowed(const Server& server, const http::request<http::string_body>& request,
                    const std::string& local) {
    std::string host(request[http::field::host]);
    std::string origin(request[http::field::origin]);
    if (host.empty() || origin != "http://" + host) return false;
    return kiosk_host_trusted(host, local, server.allowed_hosts) == 1;
}

// ---------------------------------------------------------------------------
// HTTP: the page, its script and style; the WebSocket upgrade.

struct HttpConnection : std::enable_shared_from_this<HttpConnection> {
    Server& server;
    beast::tcp_stream stream;
    beast::flat_buffer buffer;
    std::optional<http::request_parser<http::string_body>> parser;
    std::shared_ptr<http::response<http::string_body>> response;
    std::string peer;
    std::string local;  // the address the client reached
    uint64_t id;        // in server.connections

    HttpConnection(Server& s, tcp::socket socket, uint64_t id_in_table)
        : server(s), stream(std::move(socket)), id(id_in_table) {
        peer = peer_of(stream.socket());
        local = address_of(stream.socket(), false);
        server.http[id] = this;
    }
    ~HttpConnection() {
        connection_leave(server.connections, id);
        server.http.erase(id);
    }

    void read() {
        connection_waiting(server.connections, id);
        parser.emplace();
        parser->header_limit(8192);
        parser->body_limit(1024);
        stream.expires_after(REQUEST_TIMEOUT);
        http::async_read(stream, buffer, *parser,
                         [self = shared_from_this()](beast::error_code ec, size_t) { self->request_read(ec); });
    }

    void request_read(beast::error_code ec) {
        if (ec) return;
        connection_request_read(server.connections, id);
        http::request<http::string_body> request = parser->release();
        // Served at a network address, every request must name the kiosk
        // as this machine: a rebound name of another site gets nothing.
        std::string host(request[http::field::host]);
        if (!server.loopback && !kiosk_host_trusted(host, local, server.allowed_hosts)) {
            kiosk_log("a request from " + peer + " refused: Host \"" + host.substr(0, 100) +
                      "\" is not this kiosk (--allow-host names others)");
            return reply(request, http::status::forbidden, "text/plain; charset=utf-8", "forbidden\n", false);
        }
        // The path alone: a query (a bookmark's ?kiosk=bar) changes nothing.
        std::string target(request.target().substr(0, request.target().find('?')));
        if (websocket::is_upgrade(request)) return upgrade(std::move(request), target);
        if (request.method() != http::verb::get && request.method() != http::verb::head)
            return reply(request, http::status::method_not_allowed, "text/plain; charset=utf-8", "only GET\n");
        if (target == "/" || target == "/index.html") {
            bool full = static_cast<int>(server.visits.open.size()) >= server.max_visitors;
            if (full) return reply(request, http::status::service_unavailable, "text/html; charset=utf-8", server.busy);
            return reply(request, http::status::ok, "text/html; charset=utf-8", server.page);
        }
        if (target == "/kiosk.js")
            return reply(request, http::status::ok, "text/javascript; charset=utf-8", server.script);
        if (target == "/kiosk.css") return reply(request, http::status::ok, "text/css; charset=utf-8", server.style);
        reply(request, http::status::not_found, "text/plain; charset=utf-8", "not found\n");
    }

    void upgrade(http::request<http::string_body> request, const std::string& target) {
        if (target != "/kiosk")
            return reply(request, http::status::not_found, "text/plain; charset=utf-8", "not found\n", false);
        if (!origin_allowed(server, request, local)) {
            // The Origin as sent, cut to a length that keeps the log readable.
            kiosk_log("a WebSocket from " + peer + " refused: Origin \"" +
                     std::string(request[http::field::origin].substr(0, 100)) + "\" is not this kiosk");
            return reply(request, http::status::forbidden, "text/plain; charset=utf-8", "forbidden\n", false);
        }
        if (server.stopping || static_cast<int>(server.visits.open.size()) >= server.max_visitors) {
            kiosk_log("a visit from " + peer + " refused: every kiosk is busy");
            return reply(request, http::status::service_unavailable, "text/plain; charset=utf-8", "busy\n", false);
        }
        stream.expires_never();
        connection_leave(server.connections, id);  // a visit now, counted among the visits
        kiosk_visit_begin(server.visits, stream.release_socket(), peer, std::move(request), buffer);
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
        stream.expires_after(ANSWER_TIMEOUT);
        http::async_write(stream, *response, [self = shared_from_this()](beast::error_code ec, size_t) {
            if (ec) return;
            if (self->response->keep_alive()) return self->read();
            beast::error_code ignored;
            self->stream.socket().shutdown(tcp::socket::shutdown_send, ignored);
        });
    }
};

void accept_next(Server& server) {
    server.acceptor.async_accept([&server](beast::error_code ec, tcp::socket socket) {
        if (server.stopping) return;
        if (ec) {
            if (!server.accept_failing)
                kiosk_log("cannot accept a connection (" + ec.message() + "); trying again every 100 ms");
            server.accept_failing = true;
            server.accept_pause.expires_after(ACCEPT_PAUSE);
            server.accept_pause.async_wait([&server](beast::error_code e) {
                if (!e && !server.stopping) accept_next(server);
            });
            return;
        }
        if (server.accept_failing) kiosk_log("accepting connections again");
        server.accept_failing = false;
        uint64_t pushed_out = 0;
        uint64_t id = connection_admit(server.connections, connection_address_key(address_of(socket, true)),
                                       &pushed_out);
        if (auto it = server.http.find(pushed_out); it != server.http.end())
            it->second->stream.close();  // its read ends, and the connection with it
        if (id != CONNECTION_REFUSED) std::make_shared<HttpConnection>(server, std::move(socket), id)->read();
        accept_next(server);  // a refused connection closes with `socket`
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

void stop_everything(Server& server) {
    server.stopping = true;
    beast::error_code ignored;
    server.acceptor.close(ignored);
    server.accept_pause.cancel();
    kiosk_visits_end_all(server.visits, "the server ends");
    server.io.stop();
}

// Runs the event loop until the server stops.  A handler that throws (no
// memory left, say) costs what it was doing, not the server and every
// visitor's module with it.
void run_server(Server& server) {
    for (;;) {
        try {
            server.io.run();
            return;
        } catch (const std::exception& e) {
            kiosk_log(std::string("an error in the server's event loop: ") + e.what());
        }
    }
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
                        : !o.video_path.empty()    ? "--video"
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
        kiosk_log(error);
        return 4;
    }
    Server s;
    s.visits.module = module;
    s.visits.once = o.serve_once;
    s.max_visitors = o.max_visitors;
    s.allowed_hosts = o.allowed_hosts;
    s.connections.max_total = MAX_HTTP_CONNECTIONS;
    s.connections.max_per_address = MAX_CONNECTIONS_PER_ADDRESS;
    s.page = web_page_file("kiosk.html");
    s.script = script_with_glyphs(web_page_file("kiosk.js"));
    s.style = web_page_file("kiosk.css");
    s.busy = web_page_file("busy.html");

    // The folders that killed servers left behind go first; a live
    // server's folder is locked and stays.
    const char* tmp = std::getenv("TMPDIR");
    std::string parent = tmp != nullptr && *tmp ? tmp : "/tmp";
    visitor_folders_sweep(parent);
    VisitorFolders folders;
    if (!visitor_folders_create(parent, folders, error)) {
        kiosk_log(error);
        return 4;
    }
    s.visits.base_directory = folders.path;

    beast::error_code ec;
    tcp::endpoint endpoint(net::ip::make_address(address.host), address.port);
    s.loopback = endpoint.address().is_loopback();
    s.acceptor.open(endpoint.protocol(), ec);
    if (!ec) s.acceptor.set_option(net::socket_base::reuse_address(true), ec);
    if (!ec) s.acceptor.bind(endpoint, ec);
    if (!ec) s.acceptor.listen(net::socket_base::max_listen_connections, ec);
    if (ec) {
        kiosk_log("cannot serve at " + o.serve + ": " + ec.message());
        visitor_folders_remove(folders);
        return 4;
    }
    // A write to a page that has gone is an error of that write, not the end of quamo.
    signal(SIGPIPE, SIG_IGN);
    // A hang-up (the terminal or the session it runs in has gone) ends the
    // server as SIGTERM does, unless it was started to ignore hang-ups.
    struct sigaction hangup {};
    if (sigaction(SIGHUP, nullptr, &hangup) == 0 && hangup.sa_handler != SIG_IGN) s.end_signals.add(SIGHUP);
    s.end_signals.async_wait([&s](beast::error_code e, int sig) {
        if (e) return;
        kiosk_log(std::string("ending on ") + (sig == SIGINT    ? "SIGINT"
                                               : sig == SIGHUP  ? "SIGHUP"
                                               : sig == SIGQUIT ? "SIGQUIT"
                                                                : "SIGTERM"));
        stop_everything(s);
    });
    tcp::endpoint bound = s.acceptor.local_endpoint(ec);
    std::string shown = bound.address().to_string();
    if (bound.address().is_v6()) shown = "[" + shown + "]";
    std::printf("serving the browser at http://%s:%u/%s\n", shown.c_str(), static_cast<unsigned>(bound.port()),
                bound.address().is_unspecified() ? " (at every address of this machine)" : "");
    std::fflush(stdout);

    accept_next(s);
    run_server(s);
    stop_everything(s);
    visitor_folders_remove(folders);
    return 0;
}
