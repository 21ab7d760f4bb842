#!/bin/bash
# `./run demo` in a real terminal (tmux): it opens the browser on the
# bundled catalogue, and leaving the browser with Esc (the module's normal
# status 1) ends the demo with 0, while a break (Ctrl-C, 130) is passed on.
# The demo builds into this build tree, where the two programs it needs are
# already up to date.
# Usage: demo_test.sh BUILD_DIR SOURCE_DIR
set -u
export LC_ALL=C.UTF-8
source "$2/tests/support/checks.sh"
source "$SOURCE/tests/support/tmux.sh" demo
WORK=$(mktemp -d /tmp/zt_demo.XXXXXX)
trap 'tmux_kill_all; rm -rf "$WORK"' EXIT

# demo KEY EXPECTED: runs the demo, waits for the browser, presses KEY and
# expects the demo's status.
demo() {
    rm -f "$WORK/status"
    tmux_session 80 25
    $T respawn-pane -k -t zt "ZT_DEMO_BUILD_DIR='$BUILD' '$SOURCE/run' demo; echo \$? >'$WORK/status'; sleep 60"
    # The first screen, after ninja has found nothing to build (up to 60 s).
    WAIT_MS=60000 wait_for '<N= 137>' || { fail "$1: no browser screen: $(pane)"; return; }
    $T send-keys -t zt "$1"
    poll_until 10000 file_filled "$WORK/status"
    [ "$(cat "$WORK/status" 2>/dev/null)" == "$2" ] ||
        fail "$1: expected status $2, got [$(cat "$WORK/status" 2>/dev/null)]: $(pane | grep -v '^$' | tail -3)"
}

demo Escape 0
demo C-c 130

finish "run demo"
