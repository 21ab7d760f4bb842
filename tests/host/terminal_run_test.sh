#!/bin/bash
# quamo in a real terminal (tmux): the host's screen before the module's own
# drawing, keys reaching the module, the exit status, and a sane terminal
# after the module ended normally and after it was killed.
# Usage: terminal_run_test.sh BUILD_DIR SOURCE_DIR
set -u
BIN=$1/bin
command -v tmux >/dev/null || { echo "tmux missing: skipped"; exit 0; }
T=$(mktemp -d /tmp/quamo_term.XXXXXX)
SOCKET=
runs=0
trap '[ -n "$SOCKET" ] && tmux -L $SOCKET kill-server 2>/dev/null; rm -rf "$T"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

printf '#1 Martini\n/ABC \xe2\x94\x80\xc3\xa4\n+gin\n' >"$T/field.txt"

# Starts quamo in a fresh 80x25 tmux session; records stty before and after.
start() {
    # A server of its own for each run: a fresh server on a socket that is
    # just being shut down can die under the new session.
    [ -n "$SOCKET" ] && tmux -L $SOCKET kill-server 2>/dev/null
    runs=$((runs + 1))
    SOCKET=quamo_run_$$_$runs
    tmux -L $SOCKET -f /dev/null new-session -d -x 80 -y 25 \
        "stty -a >$T/before; $BIN/quamo --module $BIN/probe_module $* $T/field.txt 2>$T/stderr; echo \$? >$T/status; stty -a >$T/after; sleep 30"
    tmux -L $SOCKET set -g escape-time 10 >/dev/null
    tmux -L $SOCKET set -g status off >/dev/null
    for _ in $(seq 50); do
        tmux -L $SOCKET capture-pane -p | grep -q QUAMO && return
        sleep 0.1
    done
}
wait_status() {
    for _ in $(seq 100); do [ -s "$T/status" ] && return; sleep 0.1; done
}

rm -f "$T/status"
start --set probe=keys
pane=$(tmux -L $SOCKET capture-pane -p)
grep -q '^     1  1 QUAMO ' <<<"$pane" || fail "header line: $pane"
grep -qF '     2 /ABC ─ä' <<<"$pane" || fail "edit window with glyphs: $pane"
tmux -L $SOCKET send-keys a F1 Up
for _ in $(seq 50); do
    grep -q '^097000059000072' <<<"$(tmux -L $SOCKET capture-pane -p)" && break
    sleep 0.1
done
grep -q '^097000059000072' <<<"$(tmux -L $SOCKET capture-pane -p)" || fail "keys as PC bytes"
tmux -L $SOCKET send-keys q
wait_status
[ "$(cat "$T/status")" == 1 ] || fail "normal end status $(cat "$T/status")"
cmp -s "$T/before" "$T/after" || fail "terminal settings after a normal end"

rm -f "$T/status"
start --set probe=keys
# The module quamo started: the probe with the block's address as its argument.
child=
for _ in $(seq 50); do
    child=$(pgrep -f "^$BIN/probe_module [0-9]+\$" | head -1)
    [ -n "$child" ] && break
    sleep 0.1
done
[ -n "$child" ] && kill -KILL "$child"
wait_status
[ "$(cat "$T/status")" == 2 ] || fail "killed module status $(cat "$T/status")"
grep -q "was killed" "$T/stderr" || fail "killed module message"
cmp -s "$T/before" "$T/after" || fail "terminal settings after the module was killed"

[ $failures -eq 0 ] || { echo "$failures failure(s)"; exit 1; }
echo "all terminal-run checks passed"
