// What the web tests share: a check that counts failures, and waits for a
// condition rather than for a time, since on a loaded machine (a sanitized
// build beside other tests on two cores) every step may take seconds.
"use strict";
const { spawn, execFileSync } = require("child_process");
const fs = require("fs");
const os = require("os");
const path = require("path");

// The paths every test names: the build and source folders it is given
// (node TEST BUILD_DIR SOURCE_DIR), quamo, the example catalogue, and a
// fresh work folder of its own, named by `prefix`, for finishWith() to
// remove.
function testPaths(prefix) {
    const BUILD = path.resolve(process.argv[2]);
    const SOURCE = path.resolve(process.argv[3]);
    return {
        BUILD,
        SOURCE,
        QUAMO: path.join(BUILD, "bin", "quamo"),
        DRINKS: path.join(SOURCE, "examples", "drinks.txt"),
        WORK: fs.mkdtempSync(path.join(os.tmpdir(), prefix)),
    };
}

let failures = 0;
function check(ok, what, detail) {
    if (ok) {
        console.log("ok   " + what);
    } else {
        failures++;
        console.log("FAIL " + what + (detail === undefined ? "" : "\n" + detail));
    }
}

// Prints the summary and ends the test with its status.
function finish() {
    console.log(failures === 0 ? "all passed" : failures + " failed");
    process.exit(failures === 0 ? 0 : 1);
}

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

async function until(test, ms = 30000) {
    const end = Date.now() + ms;
    for (;;) {
        const v = await test();
        if (v) return v;
        if (Date.now() > end) return null;
        await sleep(50);
    }
}

// quamo --serve on a free port (or `port`) with the catalogue `field`;
// resolves when it has printed its address.  `args` are more of quamo's
// options, `files` its limit of open descriptors, `tmp` where the visitors'
// directories go, `shell` a command run before it (a trap, say), `cwd` its
// working directory.  The server's log collects in `log`; every server
// started is in `servers`, for stopAll().
const servers = [];
function startServer({ quamo, field, args = [], port = 0, files = 1024, tmp, shell = ":", cwd }) {
    return new Promise((resolve, reject) => {
        const proc = spawn("bash", ["-c", shell + ' && ulimit -n "$1" && exec "${@:2}"', "-", String(files), quamo,
                                    "--serve", "127.0.0.1:" + port, ...args, field],
                           { stdio: ["ignore", "pipe", "pipe"], cwd, env: { ...process.env, TMPDIR: tmp } });
        const server = { proc, log: "", url: null, port: null, exited: null };
        servers.push(server);
        proc.stderr.on("data", (d) => { server.log += d.toString("latin1"); });
        let out = "";
        proc.stdout.on("data", (d) => {
            out += d;
            const m = /serving the browser at (http:\/\/\S+\/)/.exec(out);
            if (m && server.url === null) {
                server.url = m[1];
                server.port = Number(new URL(server.url).port);
                resolve(server);
            }
        });
        proc.on("exit", (code, signal) => {
            server.exited = { code, signal };
            if (server.url === null) reject(new Error("quamo ended: " + code + " " + signal + "\n" + server.log));
        });
    });
}
async function stopServer(server) {
    if (server.exited === null) server.proc.kill("SIGTERM");
    return until(() => server.exited, 10000);
}
// Kills what is left of every server, when a test ends early.
function stopAll() {
    for (const s of servers) if (s.exited === null) s.proc.kill("SIGKILL");
}

// The module processes a server runs now.
function modulesOf(server) {
    try {
        return execFileSync("pgrep", ["-P", String(server.proc.pid)]).toString().trim().split(/\s+/).filter(Boolean);
    } catch (e) {
        return [];  // pgrep finds none
    }
}

// Runs the named scenarios one after the other, each in `limit` ms at most;
// one that throws or runs out of time counts as a failure, and the next goes
// on.  `only` (the environment's SCENARIO) runs the one of that name.
async function runScenarios(scenarios, limit = 120000) {
    const only = process.env.SCENARIO;
    for (const [name, run] of scenarios) {
        if (only && only !== name) continue;
        console.log("--- " + name);
        let timer;
        try {
            await Promise.race([run(), new Promise((_, fail) => {
                timer = setTimeout(() => fail(new Error("did not end within " + limit / 1000 + " s")), limit);
            })]);
        } catch (e) {
            check(false, name + " ran to its end", e && e.stack ? e.stack : String(e));
        } finally {
            clearTimeout(timer);
            stopAll();
        }
    }
}

// A headless Chromium (CHROMIUM, or Debian's) with a fresh profile in
// `work`, for `run(browser)`; closed when run ends, however it ends.  The
// DevTools package is loaded here, so that the tests without a browser need
// no npm packages.
async function withChromium(work, run) {
    const puppeteer = require("puppeteer-core");
    const args = ["--disable-gpu", "--disable-quic", "--no-first-run", "--disable-background-networking",
                  "--disable-component-update", "--disable-sync", "--disable-dev-shm-usage"];
    if (process.getuid && process.getuid() === 0) args.push("--no-sandbox");
    const browser = await puppeteer.launch({
        executablePath: process.env.CHROMIUM || "/usr/bin/chromium",
        headless: true,
        userDataDir: fs.mkdtempSync(path.join(work, "profile.")),
        args,
    });
    try {
        await run(browser);
    } finally {
        await browser.close();
    }
}

// Ends the test when `done` (the promise of its run) settles: the work
// folder removed and the summary printed; a run that throws fails the test,
// with every server still running killed.
function finishWith(done, work) {
    done.then(() => {
        fs.rmSync(work, { recursive: true, force: true });
        finish();
    }, (e) => {
        console.log("FAIL " + (e && e.stack ? e.stack : e));
        stopAll();
        process.exit(1);
    });
}

module.exports = { check, finish, finishWith, sleep, until, testPaths, startServer, stopServer, stopAll, modulesOf,
                   runScenarios, withChromium };
