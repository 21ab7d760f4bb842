// What the web tests share: a check that counts failures, and waits for a
// condition rather than for a time, since on a loaded machine (a sanitized
// build beside other tests on two cores) every step may take seconds.
"use strict";
const { spawn, execFileSync } = require("child_process");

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

module.exports = { check, finish, sleep, until, startServer, stopServer, stopAll, modulesOf, runScenarios };
