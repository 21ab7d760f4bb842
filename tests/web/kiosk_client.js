// A kiosk page reduced to its protocol, over a raw socket: the WebSocket
// handshake (with any bytes the test puts in the same packet behind it), the
// server's frames applied to a screen of cells, keys sent as the page sends
// them, and the close frames seen, each in the order it came.  Raw, so that
// a test decides where each byte goes.
"use strict";
const crypto = require("crypto");
const net = require("net");

const OP_TEXT = 1, OP_BINARY = 2, OP_CLOSE = 8, OP_PING = 9, OP_PONG = 10;

// A client frame: final, masked, with a payload under 64 KB.
function clientFrame(opcode, payload) {
    const data = Buffer.from(payload);
    const head = data.length < 126 ? Buffer.from([0x80 | opcode, 0x80 | data.length])
                                    : Buffer.from([0x80 | opcode, 0x80 | 126, data.length >> 8, data.length & 255]);
    const mask = crypto.randomBytes(4);
    const masked = Buffer.alloc(data.length);
    for (let i = 0; i < data.length; i++) masked[i] = data[i] ^ mask[i & 3];
    return Buffer.concat([head, mask, masked]);
}
const keyFrame = (message) => clientFrame(OP_TEXT, message);

function upgradeRequest(port) {
    return "GET /kiosk HTTP/1.1\r\nHost: 127.0.0.1:" + port + "\r\nOrigin: http://127.0.0.1:" + port +
           "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n" +
           "Sec-WebSocket-Version: 13\r\n\r\n";
}

class KioskClient {
    // Connects and sends the upgrade request with `behind` (bytes, usually
    // client frames) in the same write.  `opened` resolves with the status
    // line of the server's answer ("" when the connection ended first).
    constructor(port, behind = Buffer.alloc(0)) {
        this.rows = 0;
        this.cells = [];         // [character byte, attribute byte] per cell
        this.cursor = [255, 0];
        this.frames = 0;         // screen frames received
        this.events = [];        // "screen" and "close CODE" in the order they came
        this.ended = false;
        this.pending = Buffer.alloc(0);
        this.status = null;
        this.socket = net.connect(port, "127.0.0.1", () => {
            this.socket.setNoDelay(true);
            this.socket.write(Buffer.concat([Buffer.from(upgradeRequest(port), "latin1"), behind]));
        });
        this.opened = new Promise((resolve) => { this.resolveOpened = resolve; });
        this.socket.on("data", (d) => this.received(d));
        this.socket.on("error", () => {});
        this.socket.on("close", () => { this.ended = true; this.resolveOpened(this.status || ""); });
    }

    received(data) {
        this.pending = Buffer.concat([this.pending, data]);
        if (this.status === null) {
            const end = this.pending.indexOf("\r\n\r\n");
            if (end < 0) return;
            this.status = this.pending.subarray(0, this.pending.indexOf("\r\n")).toString("latin1");
            this.pending = this.pending.subarray(end + 4);
            this.resolveOpened(this.status);
        }
        for (;;) {
            if (this.pending.length < 2) return;
            const opcode = this.pending[0] & 15;
            let length = this.pending[1] & 127, at = 2;
            if (length === 126) {
                if (this.pending.length < 4) return;
                length = this.pending.readUInt16BE(2);
                at = 4;
            } else if (length === 127) {
                if (this.pending.length < 10) return;
                length = Number(this.pending.readBigUInt64BE(2));
                at = 10;
            }
            if (this.pending.length < at + length) return;
            const payload = this.pending.subarray(at, at + length);
            this.pending = this.pending.subarray(at + length);
            this.message(opcode, payload);
        }
    }

    message(opcode, payload) {
        if (opcode === OP_BINARY && payload[0] === 1) {
            this.applyScreen(payload);
            this.events.push("screen");
        } else if (opcode === OP_CLOSE) {
            this.events.push("close " + (payload.length >= 2 ? payload.readUInt16BE(0) : ""));
        } else if (opcode === OP_PING) {
            this.write(clientFrame(OP_PONG, payload));
        }
    }

    // A screen frame: rows, the cursor's place and shape, then runs of cells
    // (see host/kiosk/frame.h).
    applyScreen(f) {
        if (f[1] !== this.rows) {
            this.rows = f[1];
            this.cells = Array.from({ length: this.rows * 80 }, () => [32, 7]);
        }
        this.cursor = [f[2], f[3]];
        for (let at = 6; at + 4 <= f.length;) {
            const start = f.readUInt16LE(at), count = f.readUInt16LE(at + 2);
            for (let i = 0; i < count; i++) this.cells[start + i] = [f[at + 4 + 2 * i], f[at + 5 + 2 * i]];
            at += 4 + 2 * count;
        }
        this.frames++;
    }

    // The characters of `count` cells of `row` from `column` (ASCII as it is).
    text(row, column, count) {
        if (row >= this.rows) return "";
        let s = "";
        for (let c = column; c < column + count; c++) s += String.fromCharCode(this.cells[row * 80 + c][0]);
        return s;
    }
    // The text in the Find field.
    findField() { return this.text(2, 12, 32).trimEnd(); }
    closes() { return this.events.filter((e) => e.startsWith("close")); }

    write(bytes) { if (!this.ended) this.socket.write(bytes); }
    key(message) { this.write(keyFrame(message)); }
    // Types `word`: one "c:X" message a character, in one write.
    type(word) { this.write(Buffer.concat([...word].map((ch) => keyFrame("c:" + ch)))); }
    sendClose(code = 1000) {
        const p = Buffer.alloc(2);
        p.writeUInt16BE(code);
        this.write(clientFrame(OP_CLOSE, p));
    }
    destroy() { this.socket.destroy(); }
}

module.exports = { KioskClient, clientFrame, keyFrame, OP_BINARY, OP_TEXT };
