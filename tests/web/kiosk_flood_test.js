// quamo --serve under connection floods from one address (127.0.0.1): 128
// connections that send nothing and 150 that trickle their headers a byte
// a second, each opened again as soon as the server drops it.  A visitor
// from another address (127.0.0.2) still gets the page and its WebSocket,
// and a key it types reaches its screen.  The attacker runs in a process of
// its own (this script, started with "attack PORT").
// Usage: node kiosk_flood_test.js BUILD_DIR SOURCE_DIR
"use strict";
const { fork } = require("child_process");
const net = require("net");

const IDLE = 128, TRICKLING = 150;
const VISITS = 30, VISITS_NEEDED = 29;

// The attacker: every connection is opened again the moment it closes.
function attack(port) {
    let opened = 0;
    const open = (trickle) => {
        ++opened;
        const s = net.connect({ port, host: "127.0.0.1", localAddress: "127.0.0.1" });
        let timer = null;
        s.on("connect", () => {
            if (!trickle) return;
            s.write("GET / HTTP/1.1\r\nHost: 127.0.0.1:" + port + "\r\nX-Slow: ");
            timer = setInterval(() => s.write("x"), 1000);
        });
        s.on("error", () => {});
        s.on("close", () => { clearInterval(timer); setImmediate(() => open(trickle)); });
    };
    for (let i = 0; i < IDLE; i++) open(false);
    for (let i = 0; i < TRICKLING; i++) open(true);
    setInterval(() => process.send({ opened }), 500);
    process.on("disconnect", () => process.exit(0));
}
if (process.argv[2] === "attack") {
    attack(Number(process.argv[3]));
    return;
}

const { check, finishWith, sleep, until, testPaths, startServer, stopServer } = require("./test_lib");
const { QUAMO, DRINKS, WORK } = testPaths("zt_kiosk_flood.");

// A connection of the visitor, from 127.0.0.2.
const connectAsVisitor = (port, onConnect) =>
    net.connect({ port, host: "127.0.0.1", localAddress: "127.0.0.2" }, onConnect);

// The status of GET / (the connection closed after it), or null after `ms`.
function pageStatus(port, ms) {
    return new Promise((resolve) => {
        const s = connectAsVisitor(port, () =>
            s.write("GET / HTTP/1.1\r\nHost: 127.0.0.1:" + port + "\r\nConnection: close\r\n\r\n"));
        let got = "";
        const done = (v) => { clearTimeout(timer); s.destroy(); resolve(v); };
        const timer = setTimeout(() => done(null), ms);
        s.on("data", (d) => {
            got += d.toString("latin1");
            const m = /^HTTP\/1\.1 (\d+)/.exec(got);
            if (m && got.includes("</html>")) done(Number(m[1]));
        });
        s.on("error", () => done(null));
        s.on("close", () => done(null));
    });
}

// A visit: the WebSocket opened, its first screen, then the time from a
// typed key to the next frame (ms), or null when a step did not come
// within `ms`.
function visitKey(port, ms) {
    return new Promise((resolve) => {
        const s = connectAsVisitor(port, () => s.write(
            "GET /kiosk HTTP/1.1\r\nHost: 127.0.0.1:" + port + "\r\nOrigin: http://127.0.0.1:" + port +
            "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n" +
            "Sec-WebSocket-Version: 13\r\n\r\n"));
        let buffer = Buffer.alloc(0), upgraded = false, frames = 0, lastFrame = 0, sentAt = 0, quiet = null;
        const done = (v) => { clearTimeout(timer); clearInterval(quiet); s.destroy(); resolve(v); };
        const timer = setTimeout(() => done(null), ms);
        const onFrame = () => {
            if (sentAt) return done(Number(process.hrtime.bigint() - BigInt(sentAt)) / 1e6);
            ++frames;
            lastFrame = Date.now();
        };
        // The key once the first screen has settled (100 ms without a frame).
        quiet = setInterval(() => {
            if (frames === 0 || sentAt || Date.now() - lastFrame < 100) return;
            const payload = Buffer.from("c:g"), mask = Buffer.from([1, 2, 3, 4]);
            const frame = Buffer.concat([Buffer.from([0x81, 0x80 | payload.length]), mask,
                                         Buffer.from(payload.map((b, i) => b ^ mask[i % 4]))]);
            sentAt = process.hrtime.bigint().toString();
            s.write(frame);
        }, 20);
        s.on("data", (d) => {
            buffer = Buffer.concat([buffer, d]);
            if (!upgraded) {
                const end = buffer.indexOf("\r\n\r\n");
                if (end < 0) return;
                if (!/^HTTP\/1\.1 101/.test(buffer.toString("latin1", 0, end))) return done(null);
                upgraded = true;
                buffer = buffer.subarray(end + 4);
            }
            // The server's frames: unmasked, a binary one per screen change.
            for (;;) {
                if (buffer.length < 2) return;
                let length = buffer[1] & 0x7f, header = 2;
                if (length === 126) {
                    if (buffer.length < 4) return;
                    length = buffer.readUInt16BE(2);
                    header = 4;
                } else if (length === 127) {
                    if (buffer.length < 10) return;
                    length = Number(buffer.readBigUInt64BE(2));
                    header = 10;
                }
                if (buffer.length < header + length) return;
                const opcode = buffer[0] & 0x0f;
                buffer = buffer.subarray(header + length);
                if (opcode === 2) onFrame();
            }
        });
        s.on("error", () => done(null));
        s.on("close", () => done(null));
    });
}

async function main() {
    const server = await startServer({ quamo: QUAMO, field: DRINKS, tmp: WORK, cwd: WORK });
    const attacker = fork(__filename, ["attack", String(server.port)], { stdio: "inherit" });
    let opened = 0;
    attacker.on("message", (m) => { opened = m.opened; });
    // The flood in place: every connection opened, the trickling ones sending.
    await until(() => opened >= IDLE + TRICKLING, 10000);
    await sleep(1500);

    let served = 0;
    const keyMs = [];
    const end = Date.now() + 60000;  // a server that locks visitors out fails within a minute
    for (let i = 0; i < VISITS && Date.now() < end; i++) {
        const status = await pageStatus(server.port, 3000);
        const ms = status === 200 ? await visitKey(server.port, 5000) : null;
        if (ms !== null) {
            ++served;
            keyMs.push(ms);
        }
    }
    const openedInAll = opened;
    attacker.disconnect();
    keyMs.sort((a, b) => a - b);
    const median = keyMs.length ? keyMs[Math.floor(keyMs.length / 2)].toFixed(2) + " ms" : "none";
    check(served >= VISITS_NEEDED,
          "under the flood a visitor from another address gets the page, its WebSocket and its key's frame " +
          "at least " + VISITS_NEEDED + " times of " + VISITS,
          served + " of " + VISITS);
    console.log("figures: " + served + " of " + VISITS + " visits served; key to screen median " + median +
                "; the attacker opened " + openedInAll + " connections");
    check(server.exited === null, "the server goes on under the flood", JSON.stringify(server.exited));
    await stopServer(server);
}

finishWith(main(), WORK);
