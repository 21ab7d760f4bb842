// What the web tests share: a check that counts failures, and waits for a
// condition rather than for a time, since on a loaded machine (a sanitized
// build beside other tests on two cores) every step may take seconds.
"use strict";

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

module.exports = { check, finish, sleep, until };
