// quamo --serve in a real headless Chromium, driven through the DevTools
// protocol: the page shows exactly the screen a headless run leaves, in its
// colours; typed keys and the on-screen key bar reach the module; a closed
// tab ends its module; the 17th visitor gets the busy page; the client
// mode's idle end brings a fresh module; a cross-site page is refused; the
// page reconnects; SIGTERM leaves no process behind.  Each scenario has a
// server and a page of its own, so that one failing leaves the rest to run;
// SCENARIO=NAME runs only the one of that name.
// Usage: node kiosk_test.js BUILD_DIR SOURCE_DIR
"use strict";
const { execFileSync } = require("child_process");
const fs = require("fs");
const http = require("http");
const path = require("path");

const { check, finishWith, sleep, until, testPaths, startServer, stopServer, modulesOf, runScenarios,
        withChromium } = require("./test_lib");

const { BUILD, QUAMO, DRINKS, WORK } = testPaths("zt_kiosk_web.");
const SCREENSHOT = path.join(BUILD, "kiosk-web.png");

// A server of its own for one scenario, its visitors' directories in a
// fresh folder (server.tmp).
let serverCount = 0;
function serve(field, args = [], port = 0) {
    const tmp = path.join(WORK, "tmp" + ++serverCount);
    fs.mkdirSync(tmp);
    return startServer({ quamo: QUAMO, field, args, port, tmp, cwd: WORK }).then((server) => {
        server.tmp = tmp;
        return server;
    });
}
const alive = (pid) => { try { process.kill(Number(pid), 0); return true; } catch (e) { return false; } };

// The screen of a headless run with the same keys: rows of text, and the
// attribute bytes.
function headlessScreen(keys, field = DRINKS) {
    const screen = path.join(WORK, "screen.txt"), attributes = path.join(WORK, "attributes.txt");
    try {
        execFileSync(QUAMO, ["--keys", keys, "--screen", screen, "--attributes", attributes, field],
                     { cwd: WORK, stdio: "ignore" });
    } catch (e) { /* the key script ran out: status 3, as intended */ }
    const text = fs.readFileSync(screen, "utf8").replace(/\n$/, "").split("\n");
    const attrs = fs.readFileSync(attributes, "utf8").trim().split("\n").map((l) => l.split(" ").map((h) => parseInt(h, 16)));
    return { text, attrs };
}

const pageText = (page) => page.evaluate(() =>
    [...document.querySelectorAll("#screen > div")].map((d) => d.textContent.replace(/ +$/, "")));

// Equal but for the header line (its clock runs).
const sameBelowHeader = (a, b) => a.length === b.length && a.slice(1).every((row, i) => row === b[i + 1]);

async function showsScreen(page, expected, ms = 30000) {
    let last = [];
    const ok = await until(async () => {
        last = await pageText(page);
        return sameBelowHeader(last, expected);
    }, ms);
    return { ok: ok !== null, detail: "page:\n" + last.join("\n") + "\nexpected:\n" + expected.join("\n") };
}

// The computed colours of cell (row, column), both from 0.
const cellColours = (page, row, column) => page.evaluate((r, c) => {
    const spans = document.querySelectorAll("#screen > div")[r].children;
    let at = 0;
    for (const s of spans) {
        if (c < at + s.textContent.length) {
            const st = getComputedStyle(s);
            return { color: st.color, background: st.backgroundColor, blink: s.classList.contains("blink") };
        }
        at += s.textContent.length;
    }
    return null;
}, row, column);

const PALETTE = [[0, 0, 0], [0, 0, 170], [0, 170, 0], [0, 170, 170], [170, 0, 0], [170, 0, 170], [170, 85, 0],
                 [170, 170, 170], [85, 85, 85], [85, 85, 255], [85, 255, 85], [85, 255, 255], [255, 85, 85],
                 [255, 85, 255], [255, 255, 85], [255, 255, 255]];
const rgb = (i) => "rgb(" + PALETTE[i].join(", ") + ")";

async function openKiosk(browser, url) {
    const page = await browser.newPage();
    await page.setViewport({ width: 1280, height: 900, hasTouch: true });
    const response = await page.goto(url);
    return { page, response };
}

let browser = null;

const scenarios = [
    // The page shows the module's screen, exactly, in its colours; typed
    // keys and the key bar reach the module.
    ["the page shows the module's screen", async () => {
        const server = await serve(DRINKS);
        const { page } = await openKiosk(browser, server.url);
        const start = headlessScreen("");
        let r = await showsScreen(page, start.text);
        check(r.ok, "the first screen equals the headless run's", r.detail);
        await page.keyboard.type("gin");
        await page.keyboard.press("PageDown");
        const gin = headlessScreen("gin<PgDn>");
        r = await showsScreen(page, gin.text);
        check(r.ok, "typed gin and PgDn: the page equals the screen dump of --keys 'gin<PgDn>'", r.detail);
        await page.screenshot({ path: SCREENSHOT });

        // A highlighted hit in the drink panel (the attribute of the Find
        // field's hits, colour code 64), read back through computed style.
        let hit = null;
        for (let row = 14; row < gin.attrs.length - 1 && !hit; row++)
            for (let col = 0; col < 80 && !hit; col++)
                if (gin.attrs[row][col] === gin.attrs[2][12] && gin.text[row].substr(col, 3) === "gin") hit = [row, col];
        check(hit !== null, "the headless screen has a highlighted hit in the drink panel");
        if (hit) {
            const a = gin.attrs[hit[0]][hit[1]];
            const colours = await cellColours(page, hit[0], hit[1]);
            check(colours && colours.color === rgb(a & 15) && colours.background === rgb((a >> 4) & 7),
                  "the hit's colours are those of its attribute byte", JSON.stringify({ a, colours }));
            const plain = await cellColours(page, hit[0], 0);
            const p = gin.attrs[hit[0]][0];
            check(plain && plain.color === rgb(p & 15) && plain.background === rgb((p >> 4) & 7),
                  "the frame's colours are those of its attribute byte", JSON.stringify({ p, plain }));
        }

        // The key bar: a tap on PgDn; F1 opens the help.
        await page.tap('#keys button[data-key="k:PgDn"]');
        r = await showsScreen(page, headlessScreen("gin<PgDn><PgDn>").text);
        check(r.ok, "a tap on the on-screen PgDn browses on", r.detail);
        await page.keyboard.press("F1");
        r = await showsScreen(page, headlessScreen("gin<PgDn><PgDn><F1>").text);
        check(r.ok, "F1 opens the help", r.detail);
        await page.keyboard.press("Escape");  // closes the help
        await page.keyboard.press("Home");
        r = await showsScreen(page, start.text);
        check(r.ok, "a key closes the help; Home clears the search", r.detail);
        await page.close();
        await stopServer(server);
    }],

    // A catalogue of a Windows editor, served with --encoding cp1252: the
    // page shows its letters, and the server says at its start what code
    // page 437 could not take.
    ["a Windows catalogue in the kiosk (--encoding cp1252)", async () => {
        const field = path.join(WORK, "ansi.txt");
        fs.writeFileSync(field, Buffer.from("#1\n/Pi\xf1a Colada\n=A2 B1 C2 D2 E3\n+white rum\n-cr\xe8me \x80\n", "latin1"));
        const server = await serve(field, ["--encoding", "cp1252"]);
        const { page } = await openKiosk(browser, server.url);
        const shown = await until(async () => {
            const rows = await pageText(page);
            return rows.some((r) => r.includes("Piña Colada")) && rows.some((r) => r.includes("crème ?")) ? rows : null;
        });
        check(shown !== null, "the page shows Piña Colada and crème ?", (await pageText(page)).join("\n"));
        check(server.log.includes("1 character has no code page 437 byte and became '?'"),
              "the server notes the character code page 437 lacks", server.log);
        await page.close();
        await stopServer(server);
    }],

    // A paste into the tablet's typing field types its characters; a tab
    // or a control character in it is dropped, never sent to the server as
    // a key it refuses, which would end the visit and lose the search.
    ["a paste with a tab and controls keeps the visit", async () => {
        const server = await serve(DRINKS);
        const { page } = await openKiosk(browser, server.url);
        let r = await showsScreen(page, headlessScreen("").text);
        check(r.ok, "the browser is shown", r.detail);
        const before = modulesOf(server);
        await page.focus("#typing");
        await page.keyboard.sendCharacter("gin\ttonic");
        await page.keyboard.sendCharacter("\u0001\u001b\u007f\u009b");
        r = await showsScreen(page, headlessScreen("gintonic").text);
        check(r.ok, "the paste typed gintonic", r.detail);
        const after = modulesOf(server);
        check(before.length === 1 && after.join(" ") === before.join(" "), "the visit's module is the one it had",
              before.join(" ") + " / " + after.join(" "));
        check(!/not a key/.test(server.log), "the server refused nothing", server.log);
        await page.close();
        await stopServer(server);
    }],

    // A visitor's module runs confined, and a closed tab ends it at once.
    ["a closed tab ends its module", async () => {
        const server = await serve(DRINKS);
        const { page } = await openKiosk(browser, server.url);
        let r = await showsScreen(page, headlessScreen("").text);
        check(r.ok, "the browser is shown", r.detail);
        await page.keyboard.type("gin");
        r = await showsScreen(page, headlessScreen("gin").text);
        check(r.ok, "typed gin", r.detail);
        const before = modulesOf(server);
        check(before.length === 1, "one visitor, one module", before.join(" "));
        if (before.length === 1) {
            const limits = fs.readFileSync("/proc/" + before[0] + "/limits", "utf8");
            check(/Max open files\s+64\s+64/.test(limits) && /Max file size\s+268435456\s/.test(limits) &&
                  /Max core file size\s+0\s+0/.test(limits),
                  "the module runs with limits on open files, file size and core dumps", limits);
            const fds = fs.readdirSync("/proc/" + before[0] + "/fd").map(Number).sort((a, b) => a - b);
            check(fds.join(" ") === "0 1 2 3 4",
                  "the module holds its standard streams, its host memory and its eventfd, nothing of the server's",
                  fds.join(" "));
            const cwd = fs.readlinkSync("/proc/" + before[0] + "/cwd");
            check(cwd.startsWith(server.tmp + "/quamo-serve.") && cwd.endsWith("/visitor-1"),
                  "the module runs in a directory of its own", cwd);
        }
        const closedAt = Date.now();
        await page.close();
        const gone = await until(() => before.every((p) => !alive(p)), 5000);
        check(gone !== null && Date.now() - closedAt < 2000, "the closed tab's module ended within two seconds",
              "after " + (Date.now() - closedAt) + " ms");
        const logged = await until(() => /visit 1 from 127\.0\.0\.1:\d+: started/.test(server.log) &&
                                         /visit 1 from 127\.0\.0\.1:\d+: ended after \d+\.\d s/.test(server.log));
        check(logged !== null, "the log has the visit's start and end with address and time", server.log);
        check(!/gin/.test(server.log), "the log holds no typed keys", server.log);
        await stopServer(server);
    }],

    // Sixteen tabs, and a seventeenth that finds every kiosk busy.
    ["the seventeenth visitor finds every kiosk busy", async () => {
        const server = await serve(DRINKS);
        const start = headlessScreen("");
        const tabs = [];
        for (let i = 0; i < 16; i++) tabs.push((await openKiosk(browser, server.url)).page);
        const sixteen = await until(() => modulesOf(server).length === 16 ? true : null);
        check(sixteen !== null, "sixteen tabs, sixteen modules", modulesOf(server).length + " modules");
        const r = await showsScreen(tabs[15], start.text);
        check(r.ok, "the sixteenth tab shows its browser", r.detail);
        const extra = await openKiosk(browser, server.url);
        const busyText = await extra.page.evaluate(() => document.body.textContent);
        check(extra.response.status() === 503 && /Every kiosk is busy/.test(busyText),
              "the seventeenth visitor gets the busy page", extra.response.status() + " " + busyText);
        await sleep(300);
        check(modulesOf(server).length === 16, "no module for the seventeenth", modulesOf(server).length + " modules");
        await extra.page.close();
        for (const t of tabs) await t.close();
        check(await until(() => modulesOf(server).length === 0 ? true : null) !== null,
              "sixteen closed tabs leave no module", modulesOf(server).join(" "));
        await stopServer(server);
    }],

    // A page of another site cannot open the kiosk's WebSocket.
    ["another site's page is refused", async () => {
        const server = await serve(DRINKS);
        const other = http.createServer((req, res) => {
            res.setHeader("Content-Type", "text/html");
            res.end("<!DOCTYPE html><p>another site</p>");
        });
        await new Promise((ok) => other.listen(0, "127.0.0.1", ok));
        const foreign = await browser.newPage();
        await foreign.goto("http://127.0.0.1:" + other.address().port + "/");
        const outcome = await foreign.evaluate((ws) => new Promise((done) => {
            const s = new WebSocket(ws);
            s.onopen = () => done("opened");
            s.onclose = () => done("refused");
            setTimeout(() => done("no answer"), 5000);
        }), "ws://127.0.0.1:" + server.port + "/kiosk");
        check(outcome === "refused", "a WebSocket from another origin is refused", outcome);
        // The log line is written before the refusal, but its read may come after the page's answer.
        check(await until(() => /refused: Origin "http:\/\/127\.0\.0\.1:\d+" is not this kiosk/.test(server.log)),
              "the refusal is logged", server.log);
        check(modulesOf(server).length === 0, "no module for the foreign page");
        await foreign.close();
        other.close();
        await stopServer(server);
    }],

    // SIGTERM leaves nothing behind; the page reconnects when the server is back.
    ["the page reconnects after the server is back", async () => {
        const server = await serve(DRINKS);
        const start = headlessScreen("");
        const { page } = await openKiosk(browser, server.url);
        let r = await showsScreen(page, start.text);
        check(r.ok, "a fresh tab shows the browser", r.detail);
        const modules = modulesOf(server);
        server.proc.kill("SIGTERM");
        const ended = await until(() => server.exited);
        check(ended !== null && ended.code === 0, "SIGTERM ends the server", JSON.stringify(ended));
        check(modules.length === 1 && modules.every((p) => !alive(p)), "SIGTERM ended the visitor's module too");
        const left = fs.readdirSync(server.tmp);
        check(left.length === 0, "no visitor directory is left behind", left.join(" "));
        const lost = await until(() => page.evaluate(() => {
            const s = document.getElementById("status");
            return !s.hidden && /lost/.test(s.textContent);
        }));
        check(lost !== null, "the page says that the connection was lost");
        const revived = await serve(DRINKS, [], server.port);
        const reconnected = await until(() => modulesOf(revived).length === 1 &&
            page.evaluate(() => document.getElementById("status").hidden));
        r = await showsScreen(page, start.text);
        check(reconnected !== null && r.ok, "the page reconnects to the server when it is back", r.detail);
        await page.close();
        await stopServer(revived);
    }],

    // --once, with a colour table whose drink name blinks; the PC key each
    // browser key sends; the tablet's keyboard.
    ["--once, blinking colours and the keys the page sends", async () => {
        const start = headlessScreen("");
        const colours = path.join(WORK, "blink.colours");
        fs.writeFileSync(colours, Array.from({ length: 256 }, (_, i) => (i === 94 ? "8d" : "07")).join("\n") + "\n");
        const single = await serve(DRINKS, ["--once", "--colours", colours]);
        const oncePage = await browser.newPage();
        await oncePage.setViewport({ width: 1280, height: 900 });
        // Every message the page sends, kept for the look below.
        await oncePage.evaluateOnNewDocument(() => {
            window.sentKeys = [];
            const send = WebSocket.prototype.send;
            WebSocket.prototype.send = function (m) { window.sentKeys.push(m); return send.call(this, m); };
        });
        await oncePage.goto(single.url);
        let r = await showsScreen(oncePage, start.text);
        check(r.ok, "--once: the browser is shown", r.detail);
        const nameRow = start.text.findIndex((t) => t.includes("Name:     Dry Martini"));
        const name = await cellColours(oncePage, nameRow, start.text[nameRow].indexOf("Dry Martini"));
        const blinking = await oncePage.evaluate((r) => {
            const s = [...document.querySelectorAll("#screen > div")[r].children].find((e) => e.textContent.includes("Dry"));
            return s ? getComputedStyle(s).animationName : "";
        }, nameRow);
        check(name && name.blink && name.color === rgb(13) && blinking === "blink",
              "an attribute with the blink bit blinks, in its colour", JSON.stringify({ name, blinking }));

        // The PC key each browser key sends.
        const presses = [
            [["Shift", "Tab"], "k:S-Tab"], [["Alt", "KeyX"], "a:X"], [["Control", "End"], "k:C-End"],
            [["Shift", "F12"], "k:S-F12"], [["Control", "F1"], "k:C-F1"], [["Alt", "F4"], "k:A-F4"],
            [["F10"], "k:F10"], [["Backspace"], "k:BS"], [["Insert"], "k:Ins"], [["Delete"], "k:Del"],
            [["Alt", "ArrowUp"], "k:A-Up"], [["Alt", "Home"], "k:A-Home"], [["Alt", "Enter"], "k:A-Enter"],
            [["Control", "KeyW"], "k:C-W"], [["Digit5"], "c:5"],
            [["Shift", "Digit3"], "c:#"], [["Space"], "c: "],
        ];
        for (const [keys, expected] of presses) {
            await oncePage.evaluate(() => { window.sentKeys = []; });
            for (const k of keys.slice(0, -1)) await oncePage.keyboard.down(k);
            await oncePage.keyboard.press(keys[keys.length - 1]);
            for (const k of keys.slice(0, -1).reverse()) await oncePage.keyboard.up(k);
            const sent = await oncePage.evaluate(() => window.sentKeys);
            check(sent.length === 1 && sent[0] === expected, keys.join("+") + " sends " + expected, JSON.stringify(sent));
        }

        // The tablet's own keyboard, composing words as phone keyboards do:
        // "gin" letter by letter, then "rum" that it corrects to "Rum".  Each
        // character reaches the module once, a correction as Backspaces and
        // the corrected letters.
        await oncePage.click("#keyboard");
        await oncePage.evaluate(() => { window.sentKeys = []; });
        const ime = await oncePage.target().createCDPSession();
        const compose = (text) => ime.send("Input.imeSetComposition",
                                           { text, selectionStart: text.length, selectionEnd: text.length });
        for (const t of ["g", "gi", "gin"]) await compose(t);
        await ime.send("Input.insertText", { text: "gin" });
        for (const t of ["r", "ru", "rum"]) await compose(t);
        await ime.send("Input.insertText", { text: "Rum" });
        const composed = await oncePage.evaluate(() => window.sentKeys);
        check(composed.join(" ") === "c:g c:i c:n c:r c:u c:m k:BS k:BS k:BS c:R c:u c:m",
              "words the tablet's keyboard composes reach the module letter by letter, once", JSON.stringify(composed));

        await oncePage.keyboard.press("Escape");
        const endNote = await until(() => oncePage.evaluate(() => {
            const s = document.getElementById("status");
            return !s.hidden && /has ended/.test(s.textContent);
        }));
        await sleep(1500);  // longer than the restart delay
        check(endNote !== null && modulesOf(single).length === 0,
              "--once: Esc ends the visit, the page says so and no fresh module starts", single.log);
        await oncePage.close();
        await stopServer(single);
    }],

    // Client mode: the idle limit ends the module, a fresh one follows.
    ["client mode: the idle limit brings a fresh module", async () => {
        const clientField = path.join(WORK, "client.txt");
        fs.writeFileSync(clientField, "*USER=CLIENT WAITTIME=2\n" +
                         fs.readFileSync(DRINKS, "utf8").split("\n").filter((l) => !l.startsWith("*")).join("\n"));
        const clientStart = headlessScreen("", clientField);
        // The expected screen is made first: two idle seconds after the
        // typing the module ends, so the look must not wait for a run of quamo.
        const rum = headlessScreen("rum", clientField);
        const kiosk = await serve(clientField);
        const { page: client } = await openKiosk(browser, kiosk.url);
        let r = await showsScreen(client, clientStart.text);
        check(r.ok, "the client-mode kiosk shows the browser", r.detail);
        const first = modulesOf(kiosk);
        await client.keyboard.type("rum");
        r = await showsScreen(client, rum.text);
        check(r.ok, "typed rum", r.detail);
        // 2 idle seconds end the module (the limit counts whole seconds), then 1 s to the fresh one.
        const fresh = await until(() => {
            const now = modulesOf(kiosk);
            return now.length === 1 && now[0] !== first[0] ? now : null;
        });
        check(fresh !== null && !alive(first[0]), "after the idle limit a fresh module runs",
              JSON.stringify({ first, now: modulesOf(kiosk) }));
        r = await showsScreen(client, clientStart.text);
        check(r.ok, "the fresh module's screen has an empty search", r.detail);
        check(await until(() => /the module ended with status 1; a fresh one follows/.test(kiosk.log)),
              "the restart is logged", kiosk.log);
        await client.close();
        await stopServer(kiosk);
    }],
];

finishWith(withChromium(WORK, (b) => {
    browser = b;
    return runScenarios(scenarios);
}), WORK);
