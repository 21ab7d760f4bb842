// The web kiosk over loopback: a real quamo --serve with real modules, and a
// WebSocket client that plays the page.
//
// KeyToScreen: the time from a key sent to the first frame of changed cells
// received (median and 99th percentile, ms), and the bytes per key: the
// frames' own bytes and what arrived on the wire (compressed, with the
// WebSocket's framing).  Goal: under 5 ms median, under 1 KB a key.
// KeyToScreenUnderFlood: the same for a visitor from 127.0.0.2 while a
// process floods the server from 127.0.0.1 with 128 connections that send
// nothing and 150 that trickle their headers a byte a second, each opened
// again the moment the server drops it.  Goal: under 5 ms median.
// AtRest: processor time of the server and the module over wall time while
// a visitor's browser waits for a key, in the plain mode and in client mode
// (where the browser watches the idle limit); goal under 1% of a processor.
// MemoryPerVisitor: the proportional set size (shared pages counted in
// part) that each visitor beyond the first adds, server and module together.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <signal.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace beast = boost::beast;
namespace websocket = beast::websocket;
namespace net = boost::asio;
using tcp = net::ip::tcp;
using Clock = std::chrono::steady_clock;

namespace {

std::string build_dir() {
    char self[4096];
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    std::string p(self, n > 0 ? static_cast<size_t>(n) : 0);
    p = p.substr(0, p.rfind('/'));          // build/bench
    return p.substr(0, p.rfind('/'));       // build
}

struct Server {
    pid_t pid = -1;
    int port = 0;
};

// Starts quamo --serve on a free port and reads the port from its first line.
Server start_server(const std::string& field) {
    Server s;
    int out[2];
    if (pipe(out) != 0) return s;
    s.pid = fork();
    if (s.pid == 0) {
        dup2(out[1], 1);
        close(out[0]);
        int null_fd = open("/dev/null", O_WRONLY);
        dup2(null_fd, 2);
        std::string quamo = build_dir() + "/bin/quamo";
        execl(quamo.c_str(), quamo.c_str(), "--serve", "127.0.0.1:0", field.c_str(), nullptr);
        _exit(127);
    }
    close(out[1]);
    std::string line;
    char c;
    while (read(out[0], &c, 1) == 1 && c != '\n') line += c;
    close(out[0]);
    size_t colon = line.rfind(':');
    if (colon != std::string::npos) s.port = std::atoi(line.c_str() + colon + 1);
    return s;
}

void stop_server(Server& s) {
    if (s.pid <= 0) return;
    kill(s.pid, SIGTERM);
    int status;
    waitpid(s.pid, &status, 0);
    s.pid = -1;
}

std::vector<pid_t> children_of(pid_t pid) {
    std::vector<pid_t> out;
    std::ifstream f("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children");
    pid_t p;
    while (f >> p) out.push_back(p);
    return out;
}

// Processor seconds (user and system) of a process.
double cpu_seconds(pid_t pid) {
    std::ifstream f("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    size_t close = text.rfind(')');
    if (close == std::string::npos) return 0;
    std::istringstream in(text.substr(close + 2));
    std::string field;
    double utime = 0, stime = 0;
    for (int i = 3; i <= 15 && in >> field; ++i) {
        if (i == 14) utime = std::atof(field.c_str());
        if (i == 15) stime = std::atof(field.c_str());
    }
    return (utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

long proc_value(pid_t pid, const char* file, const char* key) {
    std::ifstream f("/proc/" + std::to_string(pid) + "/" + file);
    std::string name;
    long value;
    std::string rest;
    while (f >> name) {
        if (name == key) {
            f >> value;
            return value;
        }
        std::getline(f, rest);
    }
    return 0;
}

// Bytes the client's socket has received: tcpi_bytes_received of the
// kernel's tcp_info (Linux 4.1 and later), whose layout only ever grows.
// The C library's own struct tcp_info stops before that field, and the
// kernel's header cannot be included beside it, hence the offset.
constexpr size_t TCPI_BYTES_RECEIVED_OFFSET = 128;
uint64_t bytes_received(int socket) {
    unsigned char info[256] = {};
    socklen_t size = sizeof info;
    if (getsockopt(socket, IPPROTO_TCP, TCP_INFO, info, &size) != 0 || size < TCPI_BYTES_RECEIVED_OFFSET + 8)
        return 0;
    uint64_t bytes;
    std::memcpy(&bytes, info + TCPI_BYTES_RECEIVED_OFFSET, sizeof bytes);
    return bytes;
}

// A visitor: the page's WebSocket, with reads that can wait a limited time.
struct Visitor {
    net::io_context io;
    websocket::stream<tcp::socket> ws{io};
    beast::flat_buffer buffer;
    bool reading = false, got = false;
    size_t last_size = 0;

    bool open(int port, const char* from = "127.0.0.1") {
        beast::error_code ec;
        tcp::socket& socket = ws.next_layer();
        socket.open(tcp::v4(), ec);
        if (!ec) socket.bind(tcp::endpoint(net::ip::make_address(from), 0), ec);
        if (!ec) socket.connect(tcp::endpoint(net::ip::make_address("127.0.0.1"), static_cast<unsigned short>(port)), ec);
        if (ec) return false;
        websocket::permessage_deflate deflate;
        deflate.client_enable = true;
        ws.set_option(deflate);
        std::string host = "127.0.0.1:" + std::to_string(port);
        ws.set_option(websocket::stream_base::decorator([host](websocket::request_type& r) {
            r.set(beast::http::field::origin, "http://" + host);
        }));
        ws.handshake(host, "/kiosk", ec);
        return !ec;
    }

    // Waits up to `ms` for a frame; its size in last_size.
    bool frame(int ms) {
        if (!reading) {
            reading = true;
            got = false;
            ws.async_read(buffer, [this](beast::error_code ec, size_t n) {
                reading = false;
                got = !ec;
                last_size = n;
                buffer.consume(buffer.size());
            });
        }
        io.restart();
        io.run_for(std::chrono::milliseconds(ms));
        return !reading && got;
    }

    void drain(int quiet_ms) {
        while (frame(quiet_ms)) {}
    }

    void send(const std::string& m) {
        ws.text(true);
        ws.write(net::buffer(m));
    }
};

std::string drinks() { return std::string(ZT_SOURCE_DIR) + "/examples/drinks.txt"; }

// A flood from 127.0.0.1 (see KeyToScreenUnderFlood above), in a process
// of its own until it is killed.
pid_t start_flood(int port) {
    pid_t pid = fork();
    if (pid != 0) return pid;
    net::io_context io;
    tcp::endpoint server(net::ip::make_address("127.0.0.1"), static_cast<unsigned short>(port));
    struct Attacker {
        tcp::socket socket;
        net::steady_timer tick;
        char byte = 0;
        bool trickle;
    };
    std::vector<std::unique_ptr<Attacker>> attackers;
    // A byte a second to a trickling connection.
    std::function<void(Attacker&)> trickle = [&](Attacker& a) {
        a.tick.expires_after(std::chrono::seconds(1));
        a.tick.async_wait([&](beast::error_code e) {
            if (e) return;
            beast::error_code ignored;
            a.byte = 'x';
            net::write(a.socket, net::buffer(&a.byte, 1), ignored);
            trickle(a);
        });
    };
    std::function<void(Attacker&)> open = [&](Attacker& a) {
        beast::error_code ignored;
        a.socket.close(ignored);
        a.tick.cancel();
        a.socket.open(tcp::v4(), ignored);
        a.socket.async_connect(server, [&](beast::error_code ec) {
            if (ec) return open(a);
            if (a.trickle) {
                static const std::string head = "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Slow: ";
                net::write(a.socket, net::buffer(head), ignored);
                trickle(a);
            }
            // The server closing the connection ends this read; it opens again.
            a.socket.async_read_some(net::buffer(&a.byte, 1), [&](beast::error_code, size_t) { open(a); });
        });
    };
    for (int i = 0; i < 128 + 150; ++i) {
        attackers.push_back(std::make_unique<Attacker>(Attacker{tcp::socket(io), net::steady_timer(io), 0, i >= 128}));
        open(*attackers.back());
    }
    io.run();
    _exit(0);
}

// Types keys at a fast typist's pace and measures each key's way to the screen.
void key_to_screen(benchmark::State& state, Visitor& v) {
    v.drain(300);
    // Typing and taking back: each key changes the Find field, the drink
    // shown and the counts.
    const std::vector<std::string> keys = {"c:g", "c:i", "c:n", "k:PgDn", "k:BS", "k:BS", "k:BS", "k:PgDn"};
    std::vector<double> latencies;
    size_t frame_bytes = 0, typed = 0;
    uint64_t wire_before = bytes_received(v.ws.next_layer().native_handle());
    Clock::time_point next_key = Clock::now();
    for (auto _ : state) {
        for (int round = 0; round < 30; ++round) {
            for (const std::string& k : keys) {
                // A key every 25 ms: fast typing, within the server's key
                // rate limit.
                std::this_thread::sleep_until(next_key);
                next_key = Clock::now() + std::chrono::milliseconds(25);
                auto t0 = Clock::now();
                v.send(k);
                if (!v.frame(2000)) {
                    state.SkipWithError(("no frame after the key " + k + " of round " + std::to_string(round)).c_str());
                    break;
                }
                latencies.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
                frame_bytes += v.last_size;
                // The rest of what the key changed (a second present, if any).
                while (v.frame(5)) frame_bytes += v.last_size;
                ++typed;
            }
        }
    }
    uint64_t wire = bytes_received(v.ws.next_layer().native_handle()) - wire_before;
    std::sort(latencies.begin(), latencies.end());
    if (!latencies.empty()) {
        state.counters["median_ms"] = latencies[latencies.size() / 2];
        state.counters["p99_ms"] = latencies[latencies.size() * 99 / 100];
        state.counters["frame_bytes_per_key"] = static_cast<double>(frame_bytes) / static_cast<double>(typed);
        state.counters["wire_bytes_per_key"] = static_cast<double>(wire) / static_cast<double>(typed);
        state.counters["keys"] = static_cast<double>(typed);
    }
}

void BM_KioskKeyToScreen(benchmark::State& state) {
    Server server = start_server(drinks());
    Visitor v;
    if (server.port == 0 || !v.open(server.port)) {
        state.SkipWithError("cannot start quamo --serve");
        stop_server(server);
        return;
    }
    key_to_screen(state, v);
    stop_server(server);
}
BENCHMARK(BM_KioskKeyToScreen)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_KioskKeyToScreenUnderFlood(benchmark::State& state) {
    Server server = start_server(drinks());
    pid_t flood = server.port == 0 ? -1 : start_flood(server.port);
    std::this_thread::sleep_for(std::chrono::seconds(2));  // every connection open, the trickle going
    Visitor v;
    if (flood < 0 || !v.open(server.port, "127.0.0.2")) {
        state.SkipWithError("cannot start quamo --serve, the flood or the visit");
    } else {
        double cpu = cpu_seconds(server.pid);
        auto wall = Clock::now();
        key_to_screen(state, v);
        // What the flood costs the server meanwhile.
        state.counters["server_cpu_percent"] =
            100.0 * (cpu_seconds(server.pid) - cpu) / std::chrono::duration<double>(Clock::now() - wall).count();
    }
    if (flood > 0) {
        kill(flood, SIGKILL);
        waitpid(flood, nullptr, 0);
    }
    stop_server(server);
}
BENCHMARK(BM_KioskKeyToScreenUnderFlood)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void at_rest(benchmark::State& state, const std::string& field) {
    Server server = start_server(field);
    Visitor v;
    if (server.port == 0 || !v.open(server.port)) {
        state.SkipWithError("cannot start quamo --serve");
        stop_server(server);
        return;
    }
    v.drain(500);
    std::vector<pid_t> modules = children_of(server.pid);
    auto total = [&] {
        double t = cpu_seconds(server.pid);
        for (pid_t m : modules) t += cpu_seconds(m);
        return t;
    };
    double cpu = 0, wall = 0;
    for (auto _ : state) {
        double c0 = total();
        auto w0 = Clock::now();
        // The page stays connected and answers the server's pings meanwhile.
        while (Clock::now() - w0 < std::chrono::seconds(5)) v.frame(100);
        cpu += total() - c0;
        wall += std::chrono::duration<double>(Clock::now() - w0).count();
    }
    state.counters["cpu_percent"] = wall > 0 ? 100.0 * cpu / wall : 0;
    state.counters["modules"] = static_cast<double>(modules.size());
    stop_server(server);
}

void BM_KioskAtRest(benchmark::State& state) { at_rest(state, drinks()); }
BENCHMARK(BM_KioskAtRest)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_KioskAtRestClientMode(benchmark::State& state) {
    // The bundled catalogue with a kiosk's settings before it (an idle limit
    // far beyond the measurement).
    char path[] = "/tmp/zt_kiosk_bench.XXXXXX";
    int fd = mkstemp(path);
    if (fd < 0) {
        state.SkipWithError("cannot write the field file");
        return;
    }
    std::ifstream in(drinks());
    std::string text = "*USER=CLIENT WAITTIME=600\n", line;
    while (std::getline(in, line))
        if (line.empty() || line[0] != '*') text += line + "\n";
    ssize_t ignored = write(fd, text.data(), text.size());
    (void)ignored;
    close(fd);
    at_rest(state, path);
    unlink(path);
}
BENCHMARK(BM_KioskAtRestClientMode)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_KioskMemoryPerVisitor(benchmark::State& state) {
    Server server = start_server(drinks());
    constexpr int VISITORS = 6;
    std::vector<std::unique_ptr<Visitor>> visitors;
    auto pss = [&] {
        long kib = proc_value(server.pid, "smaps_rollup", "Pss:");
        for (pid_t m : children_of(server.pid)) kib += proc_value(m, "smaps_rollup", "Pss:");
        return kib;
    };
    long one = 0, all = 0;
    for (auto _ : state) {
        for (int i = 0; i < VISITORS; ++i) {
            auto v = std::make_unique<Visitor>();
            if (server.port == 0 || !v->open(server.port)) {
                state.SkipWithError("cannot start quamo --serve");
                break;
            }
            v->drain(300);
            visitors.push_back(std::move(v));
            if (i == 0) one = pss();
        }
        all = pss();
    }
    state.counters["pss_kib_first_visitor"] = static_cast<double>(one);
    state.counters["pss_kib_per_extra_visitor"] = static_cast<double>(all - one) / (VISITORS - 1);
    visitors.clear();
    stop_server(server);
}
BENCHMARK(BM_KioskMemoryPerVisitor)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
