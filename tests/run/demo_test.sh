#!/bin/bash
# `./run demo` in a real terminal (tmux): it opens the browser on the
# bundled catalogue, and leaving the browser with Esc (the module's normal
# status 1) ends the demo with 0, while a break (Ctrl-C, 130) is passed on.
# The demo builds into this build tree, where the two programs it needs are
# already up to date.
# Usage: demo_test.sh BUILD_DIR SOURCE_DIR
set -u
export LC_ALL=C.UTF-8
BUILD=$(cd "$1" && pwd)
SOURCE=$(cd "$2" && pwd)
command -v tmux >/dev/null || { echo "FAIL: tmux is missing"; exit 1; }
WORK=$(mktemp -d /tmp/zt_demo.XXXXXX)
runs=0
T="tmux -L zt-demo-$$-0 -f /dev/null"
cleanup() {
    local i
    for i in $(seq 0 "$runs"); do tmux -L "zt-demo-$$-$i" -f /dev/null kill-server 2>/dev/null; done
    rm -rf "$WORK"
}
trap cleanup EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# demo KEY EXPECTED: runs the demo, waits for the browser, presses KEY and
# expects the demo's status.
demo() {
    rm -f "$WORK/status"
    # Each run gets a tmux server of its own.
    $T kill-server 2>/dev/null
    runs=$((runs + 1))
    T="tmux -L zt-demo-$$-$runs -f /dev/null"
    $T new-session -d -x 80 -y 25 -s zt \; set -g escape-time 0 \; set -g status off
    $T respawn-pane -k -t zt "ZT_DEMO_BUILD_DIR='$BUILD' '$SOURCE/run' demo; echo \$? >'$WORK/status'; sleep 60"
    local i
    # The first screen, after ninja has found nothing to build (up to 60 s).
    for i in $(seq 600); do
        $T capture-pane -p -t zt | grep -qF '<N= 137>' && break
        sleep 0.1
    done
    $T capture-pane -p -t zt | grep -qF '<N= 137>' || { fail "$1: no browser screen: $($T capture-pane -p -t zt)"; return; }
    $T send-keys -t zt "$1"
    for i in $(seq 100); do
        [ -s "$WORK/status" ] && break
        sleep 0.1
    done
    [ "$(cat "$WORK/status" 2>/dev/null)" == "$2" ] ||
        fail "$1: expected status $2, got [$(cat "$WORK/status" 2>/dev/null)]: $($T capture-pane -p -t zt | grep -v '^$' | tail -3)"
}

demo Escape 0
demo C-c 130

[ "$failures" -eq 0 ] && echo "run demo: all checks passed"
exit $((failures > 0))
