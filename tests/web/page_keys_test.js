// The kiosk page's messages against the server's parser: the page's script
// runs on a stand-in document, every key it can be given (named keys and
// characters, with every mix of Shift, Ctrl, Alt and Meta) and every button
// of its key bar is pressed, pastes with tabs, line ends and control
// characters go into its typing field, and each message it sends must be
// one the server takes as a key, since anything else closes the visit.
// Usage: node page_keys_test.js BUILD_DIR SOURCE_DIR
"use strict";
const { execFileSync } = require("child_process");
const fs = require("fs");
const path = require("path");
const vm = require("vm");

const BUILD = path.resolve(process.argv[2]);
const SOURCE = path.resolve(process.argv[3]);
const PAGE = path.join(SOURCE, "host", "kiosk", "page");
const PROBE = path.join(BUILD, "bin", "key_message_probe");

const { check, finish } = require("./test_lib");

// A stand-in for the page's document: enough of the DOM for the script to
// start, with the listeners it adds kept for the test to call.
function loadPage() {
    const sent = [];
    const listeners = {};
    function element(id) {
        const e = {
            id, style: {}, dataset: {}, value: "", textContent: "", hidden: false, listeners: {},
            addEventListener(type, f) { (this.listeners[type] = this.listeners[type] || []).push(f); },
            appendChild() {}, replaceChildren() {}, remove() {}, focus() {},
            getBoundingClientRect() { return { width: 0, height: 0 }; },
        };
        return e;
    }
    const elements = {};
    const byId = (id) => (elements[id] = elements[id] || element(id));
    const html = fs.readFileSync(path.join(PAGE, "kiosk.html"), "utf8");
    const entities = { amp: "&", lt: "<", gt: ">", quot: '"', "#39": "'" };
    const buttons = [...html.matchAll(/data-key="([^"]*)"/g)].map((m) => {
        const b = element("button");
        b.dataset.key = m[1].replace(/&(amp|lt|gt|quot|#39);/g, (_, n) => entities[n]);
        return b;
    });
    class WebSocket {
        constructor() {
            this.readyState = WebSocket.OPEN;
            setImmediate(() => this.onopen && this.onopen());
        }
        send(message) { sent.push(message); }
    }
    WebSocket.OPEN = 1;
    const document = {
        getElementById: byId,
        createElement: () => element("new"),
        querySelectorAll: () => buttons,
        addEventListener(type, f) { (listeners[type] = listeners[type] || []).push(f); },
        documentElement: { clientWidth: 1024 },
    };
    const window = { addEventListener() {} };
    const script = fs.readFileSync(path.join(PAGE, "kiosk.js"), "utf8");
    vm.runInNewContext(script, {
        document, window, WebSocket, location: { protocol: "http:", host: "127.0.0.1:1" },
        setTimeout: () => 0, console,
    });
    return { sent, listeners, buttons, typing: byId("typing") };
}

// What the server's parser makes of each message: its byte count, 0 for a
// key the PC has not, -1 for no key.
function parse(messages) {
    const input = messages.map((m) => Buffer.from(m, "utf8").toString("hex")).join("\n") + "\n";
    return execFileSync(PROBE, { input }).toString().trim().split("\n").map(Number);
}

// The names keydown gives for keys that are no character.
const NAMED_KEYS = [
    "Escape", "Enter", "Backspace", "Tab", "Home", "End", "PageUp", "PageDown", "ArrowUp", "ArrowDown",
    "ArrowLeft", "ArrowRight", "Insert", "Delete", "Shift", "Control", "Alt", "AltGraph", "Meta",
    "CapsLock", "NumLock", "ScrollLock", "ContextMenu", "PrintScreen", "Pause", "Dead", "Unidentified",
    "Process", "Clear", "Help",
    ...Array.from({ length: 24 }, (_, i) => "F" + (i + 1)),
];
// Characters: all of printable ASCII, some of Latin-1, and some that code
// page 437 lacks or that stand for control bytes there.
const CHARACTERS = [
    ...Array.from({ length: 95 }, (_, i) => String.fromCharCode(32 + i)),
    "\u00e4", "\u00c5", "\u00e9", "\u00df", "\u00a3", "\u00bd", "\u20ac", "\u263a", "\u2665", "\ud83c\udf78",
];

function codeOf(k) {
    if (/^[a-z]$/i.test(k)) return "Key" + k.toUpperCase();
    if (/^[0-9]$/.test(k)) return "Digit" + k;
    return "";
}

const page = loadPage();
const keydown = page.listeners.keydown[0];
for (const k of [...NAMED_KEYS, ...CHARACTERS]) {
    for (let mods = 0; mods < 16; mods++) {
        keydown({
            key: k, code: codeOf(k), shiftKey: !!(mods & 1), ctrlKey: !!(mods & 2), altKey: !!(mods & 4),
            metaKey: !!(mods & 8), isComposing: false, keyCode: 0, preventDefault() {},
        });
    }
}
const fromKeys = page.sent.splice(0);
for (const b of page.buttons) for (const f of b.listeners.click || []) f();
const fromButtons = page.sent.splice(0);

function refused(messages) {
    const results = parse(messages);
    return messages.filter((m, i) => results[i] < 0);
}
const unique = (list) => [...new Set(list)];
check(fromKeys.length > 500, "the page sends a message for the keys it knows (" + fromKeys.length + ")");
const badKeys = refused(unique(fromKeys));
check(badKeys.length === 0, "every key the page sends is one the server parses", JSON.stringify(badKeys));
check(fromButtons.length === page.buttons.length && page.buttons.length > 10,
      "every button of the key bar sends a message (" + fromButtons.length + ")");
const badButtons = refused(fromButtons);
check(badButtons.length === 0, "every button's key is one the server parses", JSON.stringify(badButtons));

// The typing field: a paste types its characters and drops the controls.
const input = page.typing.listeners.input[0];
function typeInto(value, composing = false) {
    page.typing.value = value;
    input({ isComposing: composing });
    return page.sent.splice(0);
}
const chars = (t) => [...t].map((c) => "c:" + c);
const pastes = [
    { what: "a tab between words", value: "gin\ttonic", sent: chars("gintonic") },
    { what: "line ends", value: "gin\r\nsour\n", sent: chars("ginsour") },
    { what: "an escape sequence, DEL and C1 controls", value: "a\x1b[2J\x7f\x9b\x85b\x00\x01",
      sent: chars("a[2Jb") },
    { what: "letters beyond ASCII and a cocktail glass", value: "\u00e4\u00d6 \ud83c\udf78",
      sent: chars("\u00e4\u00d6 \ud83c\udf78") },
];
for (const p of pastes) {
    const sent = typeInto(p.value);
    check(JSON.stringify(sent) === JSON.stringify(p.sent), "a paste of " + p.what + " types only its characters",
          JSON.stringify(sent));
    const bad = refused(sent);
    check(bad.length === 0, "a paste of " + p.what + " sends only keys the server parses", JSON.stringify(bad));
}
const long = typeInto("gin\t".repeat(250000));
const bad = refused(unique(long));
check(bad.length === 0, "a paste of a million characters with tabs sends only keys", JSON.stringify(bad));
check(long.length === 100 && long.join("") === chars("gin".repeat(34)).slice(0, 100).join(""),
      "of a long paste the first 100 characters are sent", String(long.length));
// While a word is composed, a dropped control is no character sent, so
// taking it back sends no Backspace for it.
typeInto("ab\tc", true);
const back = typeInto("ab", true);
check(JSON.stringify(back) === JSON.stringify(["k:BS"]), "a composed word loses one sent character: one Backspace",
      JSON.stringify(back));
typeInto("", false);
finish();
