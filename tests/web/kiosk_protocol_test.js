// quamo --serve against the kiosk's protocol, with a client that plays the
// page over a raw socket (kiosk_client.js): keys sent in the same packet as
// the WebSocket handshake reach the module, and a frame split across the
// end of that packet is read whole; a refusal and the end of a --once
// module that meet close the WebSocket once, with no frame after the close;
// and 1,000 visits, several typing at once, each see exactly the word they
// typed in the Find field.
// Usage: node kiosk_protocol_test.js BUILD_DIR SOURCE_DIR
"use strict";

const { check, finishWith, sleep, until, testPaths, startServer, stopServer, modulesOf,
        runScenarios } = require("./test_lib");
const { KioskClient, clientFrame, keyFrame, OP_BINARY } = require("./kiosk_client");

const { QUAMO, DRINKS, WORK } = testPaths("zt_kiosk_protocol.");

const serve = (args = []) => startServer({ quamo: QUAMO, field: DRINKS, args, tmp: WORK, cwd: WORK });
// The lines of the server's log that end a visit.
const endLines = (server) => server.log.split("\n").filter((l) => / ended after /.test(l));
// The first screen is there once the Find field's label is.
const firstScreen = (client) => until(() => client.text(2, 2, 5) === "Find:", 20000);

// A visit opened with `behind` in the handshake's packet.
async function openedWith(server, behind) {
    const client = new KioskClient(server.port, behind);
    const status = await client.opened;
    return { client, status };
}

async function keysBehindTheHandshake() {
    const server = await serve();
    // "g" and "i" whole behind the request, "n" cut after its second byte:
    // the rest of it follows once the server has answered.
    const n = keyFrame("c:n");
    const { client, status } = await openedWith(server, Buffer.concat([keyFrame("c:g"), keyFrame("c:i"), n.subarray(0, 2)]));
    check(/^HTTP\/1\.1 101/.test(status), "the upgrade with keys behind it is accepted", status);
    await firstScreen(client);
    client.write(n.subarray(2));
    const typed = await until(() => client.findField() === "gin", 10000);
    check(typed !== null && client.closes().length === 0,
          "keys in the handshake's packet and a frame split across its end reach the module",
          JSON.stringify({ find: client.findField(), events: client.events.slice(-3), log: server.log }));
    client.destroy();
    await stopServer(server);
}

// A refusal (a binary message is not a key) and the end of the module under
// --once, in either order, while the page does not answer the close.
const MEETINGS = [
    ["a refusal, then the module's end", async (client, server, module) => {
        // A key whose screen comes while the close is under way, then the refusal.
        client.write(Buffer.concat([keyFrame("c:g"), clientFrame(OP_BINARY, "x")]));
        await until(() => client.closes().length > 0, 10000);
        await sleep(300);
        process.kill(Number(module), "SIGKILL");
        return "not a key";
    }],
    ["the module's end, then a refusal", async (client, server, module) => {
        process.kill(Number(module), "SIGKILL");
        await until(() => client.closes().length > 0, 10000);
        client.write(clientFrame(OP_BINARY, "x"));
        return "the module ended";
    }],
];

async function refusalMeetsOnceEnd() {
    for (const [name, meet] of MEETINGS) {
        const server = await serve(["--once"]);
        const client = new KioskClient(server.port);
        await firstScreen(client);
        const module = (await until(() => modulesOf(server)[0], 10000)) || "0";
        const why = await meet(client, server, module);
        await until(() => /the module was killed/.test(server.log), 10000);
        await sleep(500);  // time for a second close or a late frame, were there any
        const afterClose = client.events.slice(client.events.findIndex((e) => e.startsWith("close")));
        client.sendClose();
        const ended = await until(() => endLines(server).length > 0, 15000);
        await sleep(200);
        check(afterClose.length === 1 && ended !== null && endLines(server).length === 1 &&
              endLines(server)[0].includes(why) && server.exited === null,
              name + ": one close, no frame after it, the visit ends once (" + why + ")",
              JSON.stringify({ afterClose, events: client.events, ends: endLines(server), exited: server.exited }));
        client.destroy();
        await stopServer(server);
    }
}

// Visitors that type at once, each visit a fresh module: every one must see
// the word it typed, exactly, in the Find field.
const VISITS = 1000, AT_ONCE = 6;
const WORDS = ["gin", "rum", "lime", "mint", "soda", "egg", "tonic", "vodka", "lemon"];

async function visitsTypingAtOnce() {
    const server = await serve(["--max-visitors", String(4 * AT_ONCE)]);
    let started = 0, done = 0;
    const misses = [];
    async function visitor() {
        while (started < VISITS) {
            const number = started++;
            const word = WORDS[number % WORDS.length];
            const client = new KioskClient(server.port);
            const shown = (await firstScreen(client)) && (client.type(word), await until(() => client.findField() === word, 10000));
            if (!shown) misses.push({ number, word, find: client.findField(), closes: client.closes() });
            else done++;
            client.sendClose();
            client.destroy();
        }
    }
    const t0 = Date.now();
    await Promise.all(Array.from({ length: AT_ONCE }, visitor));
    const seconds = ((Date.now() - t0) / 1000).toFixed(1);
    check(misses.length === 0 && done === VISITS,
          VISITS + " visits, " + AT_ONCE + " typing at once, each see exactly their word (" + seconds + " s)",
          JSON.stringify({ done, misses: misses.slice(0, 5), missed: misses.length }));
    check(server.exited === null, "the server goes on");
    await stopServer(server);
}

finishWith(runScenarios([
    ["keys behind the handshake", keysBehindTheHandshake],
    ["a refusal meets the end of a --once module", refusalMeetsOnceEnd],
    ["1,000 visits typing at once", visitsTypingAtOnce],
]), WORK);
