// quamo --serve against hostile clients on the network, over raw sockets:
// visits until no descriptor is left end the one that gets none with a
// log line, and the server goes on; a flood of idle connections neither
// holds the processor (when no descriptor is left to accept with) nor
// descriptors without bound, and the page is served again once the flood
// is gone; what a client sends is logged as data, never as terminal
// controls.  Served at every address, a request must name this machine or
// a name given with --allow-host.  A hang-up or SIGQUIT ends the server as
// SIGTERM does (a hang-up unless it was started to ignore them); not even
// a killed server leaves a visitor's module behind, and the next server to
// start removes the folder a killed one left, never a live server's.
// Usage: node kiosk_network_test.js BUILD_DIR SOURCE_DIR
"use strict";
const { execFileSync } = require("child_process");
const fs = require("fs");
const net = require("net");
const path = require("path");

const { check, finishWith, sleep, until, testPaths, startServer, stopServer, modulesOf } = require("./test_lib");
const { KioskClient } = require("./kiosk_client");

const { QUAMO, DRINKS, WORK } = testPaths("zt_kiosk_net.");
// A build with the sanitizers (their runtime is linked into quamo).
const SANITIZED = fs.readFileSync(QUAMO).includes("__asan_init");
const TICKS = Number(execFileSync("getconf", ["CLK_TCK"]).toString());

// A server on a free port with at most `files` open descriptors, its
// visitors' directories in `tmp`; `shell` is run before it (a trap, say);
// `extra` are more of quamo's options.
const serverWith = (files, tmp = WORK, shell = ":", extra = []) =>
    startServer({ quamo: QUAMO, field: DRINKS, args: extra, files, tmp, shell, cwd: WORK });

// Processor ticks (user and system) the process has used.
function ticksOf(pid) {
    const fields = fs.readFileSync("/proc/" + pid + "/stat", "utf8").replace(/^.*\) /, "").split(" ");
    return Number(fields[11]) + Number(fields[12]);
}
const descriptorsOf = (pid) => fs.readdirSync("/proc/" + pid + "/fd").length;

// `count` connections that send nothing, from 200 loopback addresses
// (127.0.1.1 up) as from a network of clients: one address alone may hold
// only a few places.
async function idleConnections(port, count) {
    const sockets = [];
    for (let i = 0; i < count; i++) {
        const s = net.connect({ port, host: "127.0.0.1", localAddress: "127.0.1." + (1 + (i % 200)) });
        s.on("error", () => {});
        await new Promise((ok) => { s.once("connect", ok); s.once("error", ok); });
        sockets.push(s);
    }
    return sockets;
}

// The raw answer to `request`, up to the end of the connection or 10 s.
function exchange(port, request) {
    return new Promise((resolve) => {
        const s = net.connect(port, "127.0.0.1", () => s.write(request));
        let got = Buffer.alloc(0);
        s.on("data", (d) => { got = Buffer.concat([got, d]); });
        s.on("error", () => {});
        s.on("close", () => resolve(got));
        s.setTimeout(10000, () => s.destroy());
    });
}
// The first line of the answer to `request` (the connection then closed).
function statusLine(port, request) {
    return new Promise((resolve) => {
        const s = net.connect(port, "127.0.0.1", () => s.write(request));
        let got = "";
        const done = () => { s.destroy(); resolve(got.split("\r\n")[0]); };
        s.on("data", (d) => { got += d.toString("latin1"); if (got.includes("\r\n")) done(); });
        s.on("error", done);
        s.on("close", done);
        s.setTimeout(10000, done);
    });
}
// A visitor: an open WebSocket (its frames are not read).
function visit(port) {
    return new Promise((resolve) => {
        const s = net.connect(port, "127.0.0.1", () => s.write(
            "GET /kiosk HTTP/1.1\r\nHost: 127.0.0.1:" + port + "\r\nOrigin: http://127.0.0.1:" + port +
            "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n" +
            "Sec-WebSocket-Version: 13\r\n\r\n"));
        s.on("error", () => {});
        s.once("data", () => resolve(s));
    });
}
// Gone, or a zombie that no one has reaped yet.
const ended = (pid) => {
    try { return /^State:\s+Z/m.test(fs.readFileSync("/proc/" + pid + "/status", "utf8")); } catch (e) { return true; }
};
// A server with two visitors; resolves when both modules run.
async function serverWithVisitors(name, shell) {
    const tmp = path.join(WORK, name);
    fs.mkdirSync(tmp);
    const server = await serverWith(1024, tmp, shell);
    const sockets = [await visit(server.port), await visit(server.port)];
    const modules = await until(() => { const m = modulesOf(server); return m.length === 2 ? m : null; });
    return { server, sockets, modules: modules || [], tmp };
}

const pageStatus = async (port) => {
    const got = await exchange(port, "GET / HTTP/1.1\r\nHost: 127.0.0.1:" + port + "\r\nConnection: close\r\n\r\n");
    return got.toString("latin1").split("\r\n")[0];
};

// Visits, each held open, until the server (at most `files` descriptors,
// room for 300 visitors) has no descriptor left for the next: that visit
// ends, or waits to be accepted, with a line in the log; the server and the
// visits it holds go on, and once they have gone a visitor gets the kiosk.
async function visitsUntilDescriptorsRunOut(files) {
    const server = await serverWith(files, WORK, ":", ["--max-visitors", "300"]);
    const clients = [];
    let held = 0;
    for (;;) {
        const client = new KioskClient(server.port);
        clients.push(client);
        const shown = await until(() => client.ended || /cannot accept/.test(server.log) ||
                                        client.text(2, 2, 5) === "Find:", 20000);
        if (!shown || client.ended || client.text(2, 2, 5) !== "Find:" || held === 300) break;
        held++;
    }
    await sleep(300);  // time for the server to fall over, were it to
    const lines = server.log.split("\n").filter((l) => /Too many open files/.test(l));
    check(server.exited === null && held > 0 && held < 300 && lines.length > 0,
          "under a limit of " + files + " descriptors the server holds " + held +
          " visits and logs the one it has no descriptor for",
          JSON.stringify({ exited: server.exited, held, lines: lines.slice(0, 3) }));
    for (const c of clients) c.destroy();
    const fresh = new KioskClient(server.port);
    const again = await until(() => fresh.text(2, 2, 5) === "Find:", 30000);
    check(again !== null && server.exited === null, "once those visits have gone a visitor gets the kiosk",
          server.log.split("\n").slice(-4).join("\n"));
    fresh.destroy();
    await stopServer(server);
}

// A server that has no descriptor left to accept with.
async function outOfDescriptors() {
    const tight = await serverWith(48);
    const flood = await idleConnections(tight.port, 120);
    await until(() => descriptorsOf(tight.proc.pid) >= 40, 10000);
    const before = ticksOf(tight.proc.pid);
    await sleep(2000);
    const used = (ticksOf(tight.proc.pid) - before) / TICKS;
    check(used < 0.5, "with every descriptor taken the server does not hold the processor",
          used.toFixed(2) + " s of processor in 2 s");
    for (const s of flood) s.destroy();
    const status = await until(async () => { const s = await pageStatus(tight.port); return /200/.test(s) ? s : null; });
    check(status !== null, "once the flood is gone the page is served again");
    await stopServer(tight);
}

async function main() {
    // --- No descriptor left: the server waits instead of spinning ---
    // (Not in a sanitized build: the sanitizers' checks of the failed
    // accept need a free descriptor themselves, and end the server without it.)
    if (SANITIZED) {
        console.log("skip the server out of descriptors (a sanitized build)");
    } else {
        await outOfDescriptors();
    }

    // --- Visits until no descriptor is left, under the limits of a tight and a usual system ---
    await visitsUntilDescriptorsRunOut(64);
    await visitsUntilDescriptorsRunOut(1024);

    // --- A flood of idle connections holds a bounded number of descriptors ---
    const roomy = await serverWith(1024);
    const idle = descriptorsOf(roomy.proc.pid);
    const flood = await idleConnections(roomy.port, 600);
    await sleep(1000);
    const held = descriptorsOf(roomy.proc.pid) - idle;
    check(held <= 200, "600 idle connections hold a bounded number of descriptors", held + " held");
    for (const s of flood) s.destroy();
    const status = await until(async () => { const s = await pageStatus(roomy.port); return /200/.test(s) ? s : null; });
    check(status !== null, "once the idle connections are gone the page is served");

    // --- What a client sends reaches the log as data ---
    const origin = Buffer.from("http://x\u009b31mred", "utf8");  // a C1 control (CSI) in UTF-8
    const answer = await exchange(roomy.port, Buffer.concat([
        Buffer.from("GET /kiosk HTTP/1.1\r\nHost: 127.0.0.1:" + roomy.port + "\r\nUpgrade: websocket\r\n" +
                    "Connection: Upgrade\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n" +
                    "Sec-WebSocket-Version: 13\r\nOrigin: "), origin, Buffer.from("\r\n\r\n")]));
    check(/^HTTP\/1\.1 403/.test(answer.toString("latin1")), "a foreign Origin is refused");
    const refused = await until(() => /refused: Origin/.test(roomy.log.toString("latin1")), 10000);
    const line = roomy.log.toString("latin1").split("\n").find((l) => /refused: Origin/.test(l)) || "";
    check(refused !== null && !/[\u0080-\u00ff]/.test(line) && line.includes("\\x9B"),
          "the refused Origin is logged with its control shown as \\x9B", JSON.stringify(line));
    await stopServer(roomy);

    // --- Served at every address, a request must name this machine or an allowed name ---
    // (A bind that is not loopback, reached over loopback.)
    const open = await serverWith(1024, WORK, ":", ["--serve", "0.0.0.0:0", "--allow-host", "Kiosk.Bar"]);
    const p = open.port;
    const upgrade = (host) => "GET /kiosk HTTP/1.1\r\nHost: " + host + "\r\nOrigin: http://" + host +
        "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n" +
        "Sec-WebSocket-Version: 13\r\n\r\n";
    const page = (host) => "GET / HTTP/1.1\r\nHost: " + host + "\r\nConnection: close\r\n\r\n";
    for (const [what, request, want] of [
        ["the page at the address reached", page("127.0.0.1:" + p), 200],
        ["the page at localhost, reached over loopback", page("localhost:" + p), 200],
        ["the page at a name given with --allow-host", page("kiosk.bar:" + p), 200],
        ["the page at a rebound name", page("evil.example:" + p), 403],
        ["the page without a Host", "GET / HTTP/1.0\r\n\r\n", 403],
        ["the WebSocket at a rebound name with its own Origin", upgrade("evil.example:" + p), 403],
        ["the WebSocket at an allowed name", upgrade("kiosk.bar:" + p), 101],
    ]) {
        const got = await statusLine(p, request);
        check(new RegExp("^HTTP/1\\.[01] " + want + " ").test(got), what + ": " + want, got);
    }
    const hostLine = await until(() => open.log.split("\n").find((l) => /refused: Host "evil\.example:/.test(l)), 10000);
    check(hostLine !== null, "a refused Host is logged", open.log);
    await stopServer(open);

    // --- A hang-up or SIGQUIT ends every visit and the server, as SIGTERM does ---
    let v;
    for (const signal of ["SIGHUP", "SIGQUIT"]) {
        v = await serverWithVisitors(signal);
        v.server.proc.kill(signal);
        const exited = await until(() => v.server.exited);
        check(exited !== null && exited.code === 0 && v.modules.length === 2 && v.modules.every(ended) &&
              fs.readdirSync(v.tmp).length === 0,
              signal + " ends the visitors' modules and the server, and leaves no directory",
              JSON.stringify({ exited, modules: v.modules, left: fs.readdirSync(v.tmp) }));
        for (const s of v.sockets) s.destroy();
    }

    // Started to ignore hang-ups (nohup), the server goes on.
    v = await serverWithVisitors("nohup", "trap '' HUP");
    v.server.proc.kill("SIGHUP");
    await sleep(1000);
    check(v.server.exited === null && modulesOf(v.server).length === 2,
          "a server started to ignore hang-ups goes on after SIGHUP", JSON.stringify(v.server.exited));

    // --- A starting server clears the folders of killed servers, never a live one's ---
    const folders = () => fs.readdirSync(v.tmp).sort();
    const [killedFolder] = folders();
    const other = await serverWith(1024, v.tmp);
    const [a, b] = folders();
    const otherFolder = a === killedFolder ? b : a;
    check(folders().length === 2 && fs.readdirSync(path.join(v.tmp, killedFolder)).length === 2,
          "a live server's folder and its visitors' directories survive another server's start",
          JSON.stringify(folders()));

    // --- A killed server takes its visitors' modules with it ---
    v.server.proc.kill("SIGKILL");
    check(await until(() => v.modules.every(ended)) !== null && v.modules.length === 2,
          "the modules end with a killed server", v.modules.join(" "));
    for (const s of v.sockets) s.destroy();
    const fresh = await serverWith(1024, v.tmp);
    const left = folders();
    check(left.length === 2 && !left.includes(killedFolder) && left.includes(otherFolder),
          "a fresh start removes the killed server's folder and keeps the live one's",
          JSON.stringify({ killedFolder, otherFolder, left }));
    await stopServer(other);
    await stopServer(fresh);
    check(folders().length === 0, "the servers that ended left no folder", JSON.stringify(folders()));

    // --- A module that cannot be run ends the visit once, with the reason ---
    const broken = path.join(WORK, "broken_module");
    fs.writeFileSync(broken, "#!/no/such/interpreter\n", { mode: 0o755 });
    const unstartable = await serverWith(1024, WORK, ":", ["--module", broken]);
    const socket = await visit(unstartable.port);
    const closed = await until(() => socket.destroyed || socket.readableEnded, 10000);
    await sleep(1000);  // time for restarts, were there any
    const log = unstartable.log.toString("latin1");
    const reasons = log.split("\n").filter((l) => l.includes("cannot run the module " + broken));
    check(closed !== null && reasons.length === 1 && !/a fresh one follows/.test(log),
          "a module that cannot be run is reported once and not started again", JSON.stringify(log));
    socket.destroy();
    await stopServer(unstartable);
}

finishWith(main(), WORK);
