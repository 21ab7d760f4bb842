// The kiosk page on the screens visitors use, in a real headless Chromium:
// the screen and the key bar inside the viewport at five window sizes, the
// text as large as fits and pinch-zoom left on; the cursor drawn in its
// cell's foreground colour and in the module's shape; the key bar's Alt-F4
// and # reaching the module; the banner of a lost server over the screen,
// apart from the page of every kiosk busy.  SCENARIO=NAME runs one.
// Usage: node kiosk_page_test.js BUILD_DIR SOURCE_DIR
"use strict";
const fs = require("fs");
const path = require("path");

const { check, finishWith, until, testPaths, startServer, stopServer, runScenarios,
        withChromium } = require("./test_lib");

const { BUILD, SOURCE, QUAMO, DRINKS, WORK } = testPaths("zt_kiosk_page.");
const PROBE = path.join(BUILD, "bin", "probe_module");

let serverCount = 0;
function serve(field, args = [], port = 0) {
    const tmp = path.join(WORK, "tmp" + ++serverCount);
    fs.mkdirSync(tmp);
    return startServer({ quamo: QUAMO, field, args, port, tmp, cwd: WORK });
}
// A field for the probe module, which does what its parameter says.
const PROBE_FIELD = path.join(WORK, "probe.txt");
fs.writeFileSync(PROBE_FIELD, "*\n");
const probe = (action) => serve(PROBE_FIELD, ["--module", PROBE, "--set", "probe=" + action]);

let browser = null;
async function openPage(url, viewport = { width: 1280, height: 900, hasTouch: true }) {
    const page = await browser.newPage();
    await page.setViewport(viewport);
    await page.goto(url);
    return page;
}
const rowText = (page, r) => page.evaluate((r) => {
    const row = document.querySelectorAll("#screen > div")[r];
    return row ? row.textContent : "";
}, r);
const shows = (page, r, pattern) => until(async () => pattern.test(await rowText(page, r)), 15000);

// The boxes of the screen, the key bar, a row and the cursor, the cursor's
// and its cell's colours.
const layout = (page, row = 0, column = 0) => page.evaluate((r, c) => {
    const box = (e) => { const b = e.getBoundingClientRect(); return { left: b.left, top: b.top, right: b.right, bottom: b.bottom, width: b.width, height: b.height }; };
    const screen = document.getElementById("screen"), cursor = document.getElementById("cursor");
    const rowElement = document.querySelectorAll("#screen > div")[r];
    let cell = null, at = 0;
    for (const s of rowElement ? rowElement.children : []) {
        if (c < at + s.textContent.length) { cell = s; break; }
        at += s.textContent.length;
    }
    const cursorStyle = cursor ? getComputedStyle(cursor) : null;
    return {
        viewport: { width: document.documentElement.clientWidth, height: window.innerHeight },
        scroll: { width: document.documentElement.scrollWidth, height: document.documentElement.scrollHeight },
        screen: box(screen), keys: box(document.getElementById("keys")),
        row: rowElement ? box(rowElement) : null,
        cursor: cursor && !cursor.hidden ? { ...box(cursor), colour: cursorStyle.backgroundColor,
                                             animation: cursorStyle.animationName } : null,
        cell: cell ? { colour: getComputedStyle(cell).color, background: getComputedStyle(cell).backgroundColor } : null,
        viewportMeta: document.querySelector('meta[name="viewport"]').content,
    };
}, row, column);

const inside = (b, v) => b.left >= -0.5 && b.top >= -0.5 && b.right <= v.width + 0.5 && b.bottom <= v.height + 0.5;
const near = (a, b, slack = 1.5) => Math.abs(a - b) <= slack;

const scenarios = [
    ["the page fits the window", async () => {
        const server = await serve(DRINKS);
        const viewports = [
            { width: 1366, height: 768 }, { width: 1024, height: 768 }, { width: 768, height: 1024, hasTouch: true },
            { width: 390, height: 844, isMobile: true, hasTouch: true },
            { width: 844, height: 390, isMobile: true, hasTouch: true },
        ];
        for (const viewport of viewports) {
            const name = viewport.width + "x" + viewport.height;
            const page = await openPage(server.url, viewport);
            await shows(page, 24, /Short help: F1/);
            const l = await layout(page);
            check(inside(l.screen, l.viewport) && inside(l.keys, l.viewport) &&
                  l.scroll.width <= l.viewport.width && l.scroll.height <= l.viewport.height,
                  name + ": the screen and the key bar are inside the window, nothing to scroll", JSON.stringify(l));
            check(l.screen.bottom <= l.keys.top + 0.5, name + ": the key bar is below the screen", JSON.stringify(l));
            // As large as fits: the screen fills the room above the key bar
            // in one direction at least.
            check(l.screen.width >= 0.97 * l.viewport.width || l.screen.height >= 0.97 * l.keys.top,
                  name + ": the text is as large as fits", JSON.stringify(l));
            check(!/user-scalable\s*=\s*no/.test(l.viewportMeta) && !/maximum-scale/.test(l.viewportMeta),
                  name + ": pinch-zoom is allowed", l.viewportMeta);
            await page.close();
        }
        await stopServer(server);
    }],

    ["the cursor is drawn as the PC draws it", async () => {
        // The browser's cursor in the Find field: an underline, the two
        // bottom lines of eight, in the field's foreground colour.
        const server = await serve(DRINKS);
        const page = await openPage(server.url);
        await shows(page, 24, /Short help: F1/);
        let l = null;
        await until(async () => (l = await layout(page, 2, 12)).cursor !== null, 10000);
        check(l.cursor !== null && l.cell !== null && l.cursor.colour !== l.cell.background &&
              l.cursor.colour === l.cell.colour,
              "the cursor in the Find field has the cell's foreground colour, not its background", JSON.stringify(l));
        const cellWidth = l.screen.width / 80;
        check(l.cursor && near(l.cursor.left, l.screen.left + 12 * cellWidth) && near(l.cursor.width, cellWidth) &&
              near(l.cursor.bottom, l.row.bottom) && near(l.cursor.height, l.row.height * 2 / 8),
              "the cursor is the underline of the Find field's first cell", JSON.stringify(l));
        check(l.cursor && l.cursor.animation === "cursor", "the cursor blinks", JSON.stringify(l.cursor));
        await page.close();
        await stopServer(server);

        // Each shape the module sets, in turn.
        const shapes = await probe("cursor");
        const p = await openPage(shapes.url);
        await shows(p, 2, /the cursor stands/);
        const expected = [["6-7", 6, 7], ["0-7", 0, 7], ["3-4", 3, 4]];
        for (const [name, start, end] of expected) {
            const fits = (l) => l.cursor !== null && near(l.cursor.top, l.row.top + l.row.height * start / 8) &&
                                near(l.cursor.height, l.row.height * (end - start + 1) / 8);
            l = await until(async () => { const x = await layout(p, 2, 4); return fits(x) ? x : null; }, 10000);
            check(l !== null, "the shape " + name + " covers its lines of the cell", JSON.stringify(await layout(p, 2, 4)));
            if (l) check(l.cursor.colour === l.cell.colour && l.cursor.colour !== l.cell.background,
                         "the shape " + name + " has the cell's foreground colour", JSON.stringify(l));
            await p.tap('#keys button[data-key="c: "]');
        }
        check(await until(async () => (await layout(p, 2, 4)).cursor === null, 10000) !== null,
              "the hidden shape shows no cursor");
        await p.close();
        await stopServer(shapes);
    }],

    ["the key bar's Alt-F4 and # reach the module", async () => {
        const server = await probe("keys");
        const page = await openPage(server.url);
        await until(() => page.evaluate(() => Number(document.getElementById("screen").dataset.frames || 0) > 0));
        await page.tap('#keys button[data-key="c:#"]');
        await page.tap('#keys button[data-key="k:A-F4"]');
        // The module shows every byte it reads: '#' is 35, Alt-F4 the
        // extended code 0 then 107.
        check(await shows(page, 1, /^035000107/) !== null, "# and Alt-F4 from the key bar reach the module as 35 and 0 107",
              await rowText(page, 1));
        await page.close();
        await stopServer(server);
    }],

    ["the banners of a lost server and of every kiosk busy", async () => {
        const server = await serve(DRINKS, ["--max-visitors", "1"]);
        const page = await openPage(server.url);
        await shows(page, 24, /Short help: F1/);
        const before = await layout(page);
        await stopServer(server);
        const said = await until(() => page.evaluate(() => {
            const s = document.getElementById("status");
            return !s.hidden && /cannot be reached/.test(s.textContent) && !/busy/.test(s.textContent) ? s.textContent : null;
        }));
        check(said !== null, "the page says that the server cannot be reached", String(said));
        const after = await layout(page);
        const banner = await page.evaluate(() => {
            const b = document.getElementById("status").getBoundingClientRect();
            return { top: b.top, bottom: b.bottom };
        });
        check(near(after.screen.top, before.screen.top, 0.5) && banner.top < after.screen.bottom &&
              banner.bottom > after.screen.top,
              "the banner lies over the screen and does not move it", JSON.stringify({ before, after, banner }));

        // A second page while the one kiosk is in use: the page that was
        // loaded finds the kiosk busy and shows the busy page.
        const again = await serve(DRINKS, ["--max-visitors", "1"], server.port);
        await until(() => page.evaluate(() => document.getElementById("status").hidden));
        const html = fs.readFileSync(path.join(SOURCE, "host", "kiosk", "page", "kiosk.html"), "utf8");
        const second = await browser.newPage();
        await second.setRequestInterception(true);
        let served = false;
        second.on("request", (request) => {
            if (!served && request.isNavigationRequest()) {
                served = true;  // the page as it was loaded before the kiosk filled
                return request.respond({ status: 200, contentType: "text/html", body: html });
            }
            request.continue();
        });
        await second.goto(again.url);
        // The page reloads itself on the way: a look in between may find
        // no page to look at.
        const busy = await until(() => second.evaluate(() => /Every kiosk is busy/.test(document.body.textContent))
                                             .catch(() => false), 15000);
        check(busy !== null, "a page that finds every kiosk busy shows the busy page, not the server's banner");
        await second.close();
        await page.close();
        await stopServer(again);
    }],
];

finishWith(withChromium(WORK, (b) => {
    browser = b;
    return runScenarios(scenarios);
}), WORK);
