#!/bin/bash
# Every kind of end of a terminal run (tmux): the module killed with
# SIGTERM, SIGINT, SIGHUP and SIGKILL while the browser waits for a key,
# while the help screen blinks and while an export is being written; quamo
# itself killed with SIGTERM; the terminal closed under it; the terminal
# made smaller than 80x25 and back.  After each the terminal is as before
# (stty -a, main screen, cursor, keypad), the field file is unchanged, no
# process is left and an earlier DRINKS.OUT is not lost.
# Usage: signals_test.sh BUILD_DIR SOURCE_DIR
set -u
source "$(dirname "$0")/lib.sh"

catalogue "$WORK/drinks.txt" 300
catalogue "$WORK/export.txt" 300 " EXPORT=1"
field_sum=$(sum "$WORK/drinks.txt")
export_sum=$(sum "$WORK/export.txt")

# until_blocked PID: up to 10 s until the process sleeps in a write to a pipe.
blocked() { case "$(cat "/proc/$1/wchan" 2>/dev/null)" in *pipe_write) return 0 ;; esac; return 1; }
until_blocked() { poll_until 10000 blocked "$1"; }
# find_module: the run's module, in $m, once it is there.
find_module() { m=$(module_pid); [ -n "$m" ]; }

# end_with STATE SIGNAL: starts a run, brings it into STATE (keys, help or
# export), sends SIGNAL to the module and checks how the run ended.
end_with() {
    local state=$1 sig=$2 name="SIG$2 $1" dir="$WORK/run-$1-$2" field=drinks.txt reader=""
    mkdir -p "$dir"
    if [ "$state" = export ]; then
        # The export writes into a pipe that is opened but never read, so
        # the module is caught in the middle of it.
        field=export.txt
        mkfifo "$dir/DRINKS.OUT"
        sleep 120 <"$dir/DRINKS.OUT" &
        reader=$!
    fi
    start_pane "$dir" "$WORK/$field"
    if [ "$state" = export ]; then
        local m=""
        poll_until 5000 find_module
        until_blocked "$m" || fail "$name: the export did not block in its pipe"
    else
        wait_for "Short help: F1" || fail "$name: no browser screen: $(pane)"
        if [ "$state" = help ]; then
            $T send-keys -t zt F1
            wait_for "Browse drinks by PgDn and PgUp." || fail "$name: no help screen"
            wait_for " Press any key! " || fail "$name: no blinking note"
        fi
    fi
    local module
    module=$(module_pid)
    [ -n "$module" ] || { fail "$name: no module process"; return; }
    kill -s "$sig" "$module"
    wait_file "$dir/status" || fail "$name: quamo did not end"
    [ "$(cat "$dir/status" 2>/dev/null)" = 2 ] || fail "$name: status $(cat "$dir/status" 2>/dev/null), expected 2"
    gone "$module" || fail "$name: the module is still running"
    terminal_sane "$name" "$dir"
    if [ -n "$reader" ]; then
        [ -p "$dir/DRINKS.OUT" ] || fail "$name: DRINKS.OUT is no longer the pipe"
        kill "$reader" 2>/dev/null
        wait "$reader" 2>/dev/null
    fi
    [ "$(ls "$dir" | grep -v -e '^before$' -e '^after$' -e '^status$' -e '^DRINKS.OUT$')" = "" ] ||
        fail "$name: left behind: $(ls "$dir")"
}

for state in keys help export; do
    for sig in TERM INT HUP KILL; do end_with "$state" "$sig"; done
done
[ "$(sum "$WORK/drinks.txt")$(sum "$WORK/export.txt")" = "$field_sum$export_sum" ] || fail "a field file changed"

# An export killed while it writes a regular file leaves the earlier file
# whole: the new one only replaces it once complete.
dir="$WORK/run-export-file"
mkdir -p "$dir"
echo "earlier export" >"$dir/DRINKS.OUT"
for attempt in 1 2 3; do
    start_pane "$dir" "$WORK/export.txt"
    # Stop the module as soon as it exists: it has attached, maybe begun the export.
    m=""
    poll_until 1000 find_module
    [ -n "$m" ] && kill -KILL "$m"
    wait_file "$dir/status"
    content=$(cat "$dir/DRINKS.OUT")
    [ "$content" = "earlier export" ] || grep -qF "[DrinkID(300)][Drink]" "$dir/DRINKS.OUT" ||
        fail "SIGKILL during an export: DRINKS.OUT is cut: $(wc -c <"$dir/DRINKS.OUT") bytes"
    terminal_sane "SIGKILL during an export to a file" "$dir"
    rm -f "$dir"/DRINKS.OUT.??????
done

# quamo itself ended with SIGTERM: it passes the signal on to the module.
dir="$WORK/run-quamo-term"
mkdir -p "$dir"
start_pane "$dir" "$WORK/drinks.txt"
wait_for "Short help: F1" || fail "quamo SIGTERM: no browser screen"
module=$(module_pid)
kill -TERM "$(quamo_pid)"
wait_file "$dir/status" || fail "quamo SIGTERM: quamo did not end"
[ -n "$module" ] && { gone "$module" || fail "quamo SIGTERM: the module is still running"; }
terminal_sane "quamo SIGTERM" "$dir"

# The terminal closed under the run: both processes end, without spinning.
dir="$WORK/run-closed"
mkdir -p "$dir"
start_pane "$dir" "$WORK/drinks.txt"
wait_for "Short help: F1" || fail "closed terminal: no browser screen"
quamo=$(quamo_pid)
module=$(module_pid)
$T kill-pane -t zt
for p in $quamo $module; do gone "$p" || fail "closed terminal: process $p is still running"; done
[ "$(sum "$WORK/drinks.txt")" = "$field_sum" ] || fail "closed terminal: the field file changed"

# The terminal made smaller than the screen and back: a note meanwhile, the
# browser screen again afterwards, and a normal end.
dir="$WORK/run-resize"
mkdir -p "$dir"
start_pane "$dir" "$WORK/drinks.txt"
wait_for "Short help: F1" || fail "resize: no browser screen"
$T resize-window -t zt -x 60 -y 20
wait_for "The terminal is too small" || fail "resize: no note on a 60x20 terminal: $(pane)"
$T resize-window -t zt -x 80 -y 24
wait_for "The terminal is too small" || fail "resize: no note on an 80x24 terminal"
$T resize-window -t zt -x 80 -y 25
wait_for "Short help: F1" || fail "resize: the browser screen did not come back: $(pane)"
wait_for "Name:     Drink number 1" || fail "resize: the drink panel did not come back"
$T send-keys -t zt Escape
wait_file "$dir/status" || fail "resize: Esc did not end the run"
[ "$(cat "$dir/status" 2>/dev/null)" = 1 ] || fail "resize: status $(cat "$dir/status" 2>/dev/null)"
terminal_sane "resize" "$dir"

finish "end-of-run"
