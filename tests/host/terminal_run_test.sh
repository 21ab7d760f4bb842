#!/bin/bash
# quamo in a real terminal (tmux): the host's screen before the module's own
# drawing, keys reaching the module, the exit status, and a sane terminal
# after the module ended normally and after it was killed.
# Usage: terminal_run_test.sh BUILD_DIR SOURCE_DIR
set -u
# The terminal shows every glyph only in a UTF-8 locale.
export LC_ALL=C.UTF-8
BIN=$1/bin
source "$2/tests/support/poll.sh"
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
    poll_until 5000 pane_shows QUAMO
}
pane_shows() { tmux -L $SOCKET capture-pane -p | grep -q -- "$1"; }
wait_status() { poll_until 10000 file_filled "$T/status"; }

rm -f "$T/status"
start --set probe=keys
pane=$(tmux -L $SOCKET capture-pane -p)
grep -q '^     1  1 QUAMO ' <<<"$pane" || fail "header line: $pane"
grep -qF '     2 /ABC ─ä' <<<"$pane" || fail "edit window with glyphs: $pane"
tmux -L $SOCKET send-keys a F1 Up
poll_until 5000 pane_shows '^097000059000072' || fail "keys as PC bytes"
tmux -L $SOCKET send-keys q
wait_status
[ "$(cat "$T/status")" == 1 ] || fail "normal end status $(cat "$T/status")"
cmp -s "$T/before" "$T/after" || fail "terminal settings after a normal end"

rm -f "$T/status"
start --set probe=keys
# The module quamo started: the probe with the block's address as its argument.
find_child() { child=$(pgrep -f "^$BIN/probe_module [0-9]+\$" | head -1); [ -n "$child" ]; }
poll_until 5000 find_child && kill -KILL "$child"
wait_status
[ "$(cat "$T/status")" == 2 ] || fail "killed module status $(cat "$T/status")"
grep -q "was killed" "$T/stderr" || fail "killed module message"
cmp -s "$T/before" "$T/after" || fail "terminal settings after the module was killed"

# Runs quamo in a fresh tmux session of WIDTH x HEIGHT with the command
# prefix ENV (e.g. "env -u TERM") and waits for its status.
run_sized() {  # WIDTH HEIGHT ENV ARGS...
    local width=$1 height=$2 prefix=$3
    shift 3
    [ -n "$SOCKET" ] && tmux -L $SOCKET kill-server 2>/dev/null
    runs=$((runs + 1))
    SOCKET=quamo_run_$$_$runs
    rm -f "$T/status" "$T/report"
    tmux -L $SOCKET -f /dev/null new-session -d -x "$width" -y "$height" \
        "$prefix $BIN/quamo --module $BIN/probe_module $* $T/field.txt 2>$T/stderr; echo \$? >$T/status; sleep 30"
    wait_status
}

# The edit window fills the terminal: its rows - 2, at most 58.
while read -r width height rows; do
    run_sized "$width" "$height" "" --set probe=report=$T/report
    [ "$(cat "$T/status")" == 1 ] || fail "${width}x$height: status $(cat "$T/status") $(cat "$T/stderr")"
    grep -qx "window_rows=$rows" "$T/report" || fail "${width}x$height: not window_rows=$rows"
done <<EOF2
80 24 22
80 50 48
132 70 58
80 22 20
EOF2
run_sized 80 24 "" --window-rows 10 --set probe=report=$T/report
grep -qx "window_rows=10" "$T/report" || fail "--window-rows is kept in a larger terminal"

# Too narrow or too low: refused with the size it needs and --window-rows.
for size in "79 24" "80 21"; do
    run_sized $size "" --set probe=report=$T/report
    [ "$(cat "$T/status")" == 4 ] || fail "$size: status $(cat "$T/status")"
    grep -q "^quamo: the terminal has ${size% *} columns and ${size#* } rows; the browser needs at least 80 columns and 22 rows.*--window-rows" \
        "$T/stderr" || fail "$size: message $(cat "$T/stderr")"
    [ -e "$T/report" ] && fail "$size: the module was started"
done

# Shown in the terminal it is about, the refusal breaks its lines at blanks:
# read back line by line it is the one-line message, with no word cut.
[ -n "$SOCKET" ] && tmux -L $SOCKET kill-server 2>/dev/null
runs=$((runs + 1))
SOCKET=quamo_run_$$_$runs
rm -f "$T/status"
tmux -L $SOCKET -f /dev/null new-session -d -x 79 -y 24 \
    "$BIN/quamo --module $BIN/probe_module $T/field.txt 2>$T/stderr; clear;
     $BIN/quamo --module $BIN/probe_module $T/field.txt; echo \$? >$T/status; sleep 30"
wait_status
shown=$(tmux -L $SOCKET capture-pane -p | grep -v '^$' | paste -sd' ')
[ "$shown" == "$(cat "$T/stderr")" ] || fail "79x24 refusal as shown: [$shown]"

# A recording that cannot be written is refused before the run.
run_sized 80 25 "" --record-keys "$T/no/such/dir/run.keys" --set probe=report=$T/report
[ "$(cat "$T/status")" == 4 ] || fail "--record-keys into a missing directory: status $(cat "$T/status")"
grep -qF "quamo: $T/no/such/dir/run.keys" "$T/stderr" || fail "--record-keys message: $(cat "$T/stderr")"

# A terminal type that cannot drive the screen is quamo's own error.
while IFS='|' read -r prefix expected; do
    run_sized 80 25 "$prefix" --set probe=report=$T/report
    [ "$(cat "$T/status")" == 4 ] || fail "$prefix: status $(cat "$T/status")"
    grep -qF "quamo: $expected (try TERM=xterm-256color)" "$T/stderr" || fail "$prefix: message $(cat "$T/stderr")"
done <<'EOF2'
env -u TERM|TERM is not set
env TERM=|TERM is not set
env TERM=no-such-terminal|the terminal type "no-such-terminal" is unknown
env TERM=dumb|the terminal type "dumb" cannot place the cursor
EOF2

[ $failures -eq 0 ] || { echo "$failures failure(s)"; exit 1; }
echo "all terminal-run checks passed"
