// The kiosk page: shows the module's screen from the server's frames and
// sends the keys typed or tapped, one message a key.
"use strict";
(() => {
    // The 256 glyphs of code page 437, filled in by the server.
    const GLYPHS = "@CP437@";
    const COLUMNS = 80;
    const HIDDEN = 255;
    const LINE_HEIGHT = 1.17;   // a row's height in ems, as in the style sheet
    const CELL_LINES = 8;       // scan lines of a cell, for the cursor's shape

    const stage = document.getElementById("stage");
    const screen = document.getElementById("screen");
    const status = document.getElementById("status");
    const typing = document.getElementById("typing");

    let rows = 0;
    let chars = new Uint8Array(0);
    let attrs = new Uint8Array(0);
    let cursorRow = HIDDEN, cursorColumn = 0, cursorStart = 6, cursorEnd = 7;
    const cursor = document.createElement("span");
    cursor.id = "cursor";
    cursor.hidden = true;
    let rowElements = [];
    let socket = null;
    let retryMs = 500;

    function say(text) {
        status.textContent = text;
        status.hidden = text === "";
    }

    // Scales the cells to the largest size at which the whole screen fits
    // the stage, the window less the key bar, in both directions.
    function fit() {
        const probe = document.createElement("span");
        probe.textContent = "M".repeat(COLUMNS);
        probe.style.fontSize = "100px";
        probe.style.visibility = "hidden";
        probe.style.position = "absolute";
        screen.appendChild(probe);
        const width = probe.getBoundingClientRect().width;
        probe.remove();
        const height = (rows || 25) * LINE_HEIGHT * 100;
        if (width <= 0) return;
        const scale = Math.min(stage.clientWidth / width, stage.clientHeight / height);
        screen.style.fontSize = Math.floor(100 * scale * 0.995 * 100) / 100 + "px";
    }

    function build(count) {
        rows = count;
        chars = new Uint8Array(rows * COLUMNS).fill(32);
        attrs = new Uint8Array(rows * COLUMNS).fill(7);
        rowElements = [];
        screen.replaceChildren();
        for (let r = 0; r < rows; r++) {
            const row = document.createElement("div");
            screen.appendChild(row);
            rowElements.push(row);
        }
        screen.appendChild(cursor);
        fit();
    }

    // One row as runs of cells of one attribute.
    function drawRow(r) {
        const runs = document.createDocumentFragment();
        const base = r * COLUMNS;
        let c = 0;
        while (c < COLUMNS) {
            const a = attrs[base + c];
            let e = c + 1;
            while (e < COLUMNS && attrs[base + e] === a) e++;
            let text = "";
            for (let i = c; i < e; i++) text += GLYPHS[chars[base + i]];
            const span = document.createElement("span");
            span.className = "f" + (a & 15) + " b" + ((a >> 4) & 7) + (a & 128 ? " blink" : "");
            span.textContent = text;
            runs.appendChild(span);
            c = e;
        }
        rowElements[r].replaceChildren(runs);
    }

    // The cursor as the PC draws it: the scan lines from the shape's first
    // to its last (none when the first comes after the last) over the cell,
    // in the cell's foreground colour.
    function placeCursor() {
        const top = Math.min(cursorStart, CELL_LINES - 1), bottom = Math.min(cursorEnd, CELL_LINES - 1);
        cursor.hidden = cursorRow >= rows || cursorColumn >= COLUMNS || top > bottom;
        if (cursor.hidden) return;
        cursor.className = "f" + (attrs[cursorRow * COLUMNS + cursorColumn] & 15);
        cursor.style.left = cursorColumn + "ch";
        cursor.style.top = (cursorRow + top / CELL_LINES) * LINE_HEIGHT + "em";
        cursor.style.height = (bottom - top + 1) / CELL_LINES * LINE_HEIGHT + "em";
    }

    // A frame: rows, the cursor and its shape, then runs of changed cells.
    function frame(buffer) {
        const v = new Uint8Array(buffer);
        if (v.length < 6 || v[0] !== 1) return;
        if (v[1] !== rows) build(v[1]);
        const dirty = new Set();
        cursorRow = v[2];
        cursorColumn = v[3];
        cursorStart = v[4];
        cursorEnd = v[5];
        let i = 6;
        while (i + 4 <= v.length) {
            const start = v[i] | (v[i + 1] << 8);
            const count = v[i + 2] | (v[i + 3] << 8);
            i += 4;
            for (let k = 0; k < count && i + 1 < v.length; k++, i += 2) {
                const cell = start + k;
                if (cell >= rows * COLUMNS) continue;
                chars[cell] = v[i];
                attrs[cell] = v[i + 1];
                dirty.add(Math.floor(cell / COLUMNS));
            }
        }
        for (const r of dirty) drawRow(r);
        placeCursor();
        screen.dataset.frames = String(Number(screen.dataset.frames || 0) + 1);
    }

    function send(message) {
        if (socket !== null && socket.readyState === WebSocket.OPEN) socket.send(message);
    }

    function connect() {
        let opened = false;
        socket = new WebSocket((location.protocol === "https:" ? "wss://" : "ws://") + location.host + "/kiosk");
        socket.binaryType = "arraybuffer";
        socket.onopen = () => {
            opened = true;
            retryMs = 500;
            say("");
        };
        socket.onmessage = (event) => {
            if (event.data instanceof ArrayBuffer) frame(event.data);
        };
        socket.onclose = (event) => {
            socket = null;
            if (event.code === 1000 && event.reason === "ended") {
                say("The kiosk has ended. Reload the page to start again.");
                return;
            }
            // Whether the server answers tells the two causes apart: every
            // kiosk busy (the page itself then says so, 503, and comes back
            // by itself when one is free) or a server that cannot be reached.
            fetch(location.pathname, { method: "HEAD", cache: "no-store" }).then((reply) => {
                if (reply.status === 503) {
                    location.reload();
                    return;
                }
                say(opened ? "The connection to the kiosk was lost. Reconnecting\u2026" : "Connecting to the kiosk\u2026");
                retry();
            }, () => {
                say((opened ? "The connection to the kiosk was lost: its server" : "The kiosk's server") +
                    " cannot be reached. Trying again\u2026");
                retry();
            });
        };
    }

    function retry() {
        setTimeout(connect, retryMs);
        retryMs = Math.min(retryMs * 2, 5000);
    }

    // The message for a key press: a named key, a character, Alt with a
    // character; null for keys the PC keyboard has no counterpart for.
    const NAMED = {
        Escape: "Esc", Enter: "Enter", Backspace: "BS", Home: "Home", End: "End",
        PageUp: "PgUp", PageDown: "PgDn", ArrowUp: "Up", ArrowDown: "Down",
        ArrowLeft: "Left", ArrowRight: "Right", Insert: "Ins", Delete: "Del",
    };

    // A character the server takes as typed: no control character (C0,
    // DEL, C1).  Anything else sent as "c:" would end the visit as no key.
    function typable(c) {
        const code = c.codePointAt(0);
        return code >= 0x20 && code !== 0x7F && !(code >= 0x80 && code <= 0x9F);
    }

    function keyMessage(e) {
        const k = e.key;
        if (k === "Tab") return e.shiftKey ? "k:S-Tab" : "k:Tab";
        const f = /^F([1-9]|1[0-2])$/.exec(k);
        if (f) return "k:" + (e.shiftKey ? "S-" : e.ctrlKey ? "C-" : e.altKey ? "A-" : "") + k;
        // Alt with a named key is its Alt code (Alt-Up, Alt-Home ...), as in a terminal.
        if (e.altKey && !e.ctrlKey && NAMED[k]) return "k:A-" + NAMED[k];
        if (k === "End" && e.ctrlKey) return "k:C-End";
        if (NAMED[k]) return "k:" + NAMED[k];
        if ([...k].length !== 1 || !typable(k)) return null;
        // Ctrl and Alt together are AltGr on many layouts: the character it gives.
        if (e.ctrlKey && e.altKey) return "c:" + k;
        if (e.ctrlKey) return /^[a-z]$/i.test(k) ? "k:C-" + k.toUpperCase() : null;
        if (e.altKey) {
            const code = /^Key([A-Z])$/.exec(e.code) || /^Digit([0-9])$/.exec(e.code);
            return "a:" + (code ? code[1] : k);
        }
        if (e.metaKey) return null;
        return "c:" + k;
    }

    document.addEventListener("keydown", (e) => {
        if (e.isComposing || e.keyCode === 229) return;  // the input event brings it
        const message = keyMessage(e);
        if (message === null) return;
        e.preventDefault();  // F1, Tab, Backspace and the rest are the kiosk's
        send(message);
    });

    // The tablet's own keyboard types into the hidden field.  While it
    // composes a word (predictive text, corrections) the field holds the word
    // so far, which the keyboard may still change: each change sends what
    // differs from what was sent (a Backspace for each character taken back,
    // then the new ones), and the field is emptied once no word is composed.
    // A paste into it types its characters and drops the control characters
    // it holds (tabs and line ends too), as a paste into the terminal does;
    // of a long paste only the first TYPING_LIMIT characters are sent, as
    // many as the server takes at once (it drops what comes faster).
    const TYPING_LIMIT = 100;
    let typed = [];  // the field's characters sent so far
    function typingChanged(composing) {
        const now = [...typing.value].filter(typable).slice(0, TYPING_LIMIT);
        let same = 0;
        while (same < typed.length && same < now.length && typed[same] === now[same]) same++;
        for (let i = same; i < typed.length; i++) send("k:BS");
        for (let i = same; i < now.length; i++) send("c:" + now[i]);
        typed = now;
        if (!composing) {
            typing.value = "";
            typed = [];
        }
    }
    typing.addEventListener("input", (e) => typingChanged(e.isComposing));
    typing.addEventListener("compositionend", () => typingChanged(false));

    for (const button of document.querySelectorAll("#keys button[data-key]")) {
        button.addEventListener("click", () => send(button.dataset.key));
        button.tabIndex = -1;
    }
    document.getElementById("keyboard").addEventListener("click", () => typing.focus());
    window.addEventListener("resize", fit);

    connect();
})();
