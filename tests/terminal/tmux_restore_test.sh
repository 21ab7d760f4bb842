#!/bin/bash
# The terminal is given back after every kind of end: a normal end, SIGINT,
# SIGTERM, SIGHUP (status 128 + signal, open files flushed) and SIGKILL
# (the host's guard restores it).  Also: notes appear on the emulated
# screen, raw standard output is held back until the screen is left, and a
# too-small terminal gets a note until it is enlarged.
# Usage: tmux_restore_test.sh BUILD_DIR SOURCE_DIR
set -u
# The terminal shows every glyph only in a UTF-8 locale.
export LC_ALL=C.UTF-8
BUILD=${1:?build directory}
PROBE=$BUILD/bin/term_probe
GUARD=$BUILD/bin/guard_probe
[ -x "$PROBE" ] || { echo "no $PROBE"; exit 1; }
command -v tmux >/dev/null || { echo "tmux is missing"; exit 1; }

WORK=$(mktemp -d)
SESSIONS=()
cleanup() {
    for s in "${SESSIONS[@]}"; do tmux -L "$s" kill-server 2>/dev/null; done
    rm -rf "$WORK"
}
trap cleanup EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
source "$2/tests/support/poll.sh"

file_has() { grep -q "$2" "$1" 2>/dev/null; }
wait_file() { poll_until 5000 file_has "$1" "$2"; }  # FILE PATTERN: up to 5 s

# Starts the probe (through COMMAND_PREFIX, if any) in a fresh 80 x HEIGHT
# tmux session; the pane's shell records stty -a before and after.
start() {  # NAME HEIGHT PROBE-ARGS...
    NAME=$1 HEIGHT=$2; shift 2
    local socket=term-restore-$$-$NAME
    SESSIONS+=("$socket")
    T="tmux -L $socket -f /dev/null"
    $T new-session -d -x 80 -y "$HEIGHT" -s probe \; set -g escape-time 0 \; set -g status off
    local args="" a
    for a in "$@"; do args+=" $(printf '%q' "$a")"; done
    $T respawn-pane -k -t probe "echo SHELL-MARKER; stty -a > $WORK/$NAME.before; \
        ${PREFIX:-} $PROBE --log $WORK/$NAME.log$args; echo status=\$? > $WORK/$NAME.status; \
        stty -a > $WORK/$NAME.after; sleep 60"
    wait_file "$WORK/$NAME.log" '^ready' || { fail "$NAME: the probe did not start"; return 1; }
    PID=$(sed -n 's/^ready //p' "$WORK/$NAME.log")
}

# Waits for the end and checks the terminal: the same settings as before,
# the alternate screen and keypad mode left, the cursor shown.
check_end() {  # expected-status
    wait_file "$WORK/$NAME.status" status || { fail "$NAME: the probe did not end"; return; }
    wait_file "$WORK/$NAME.after" speed
    local status
    status=$(sed -n 's/^status=//p' "$WORK/$NAME.status")
    [ "$status" = "$1" ] || fail "$NAME: status $status, expected $1"
    # The first line holds the size, which a resize changes.
    cmp -s <(tail -n +2 "$WORK/$NAME.before") <(tail -n +2 "$WORK/$NAME.after") ||
        fail "$NAME: stty -a differs: $(diff "$WORK/$NAME.before" "$WORK/$NAME.after" | tr '\n' ' ')"
    local flags
    flags=$($T display -p -t probe '#{alternate_on} #{cursor_flag} #{keypad_flag} #{keypad_cursor_flag}')
    [ "$flags" = "0 1 0 0" ] || fail "$NAME: alternate/cursor/keypad flags are [$flags], expected [0 1 0 0]"
    $T capture-pane -p -t probe | grep -q SHELL-MARKER || fail "$NAME: the shell's screen is not back"
}

# A normal end; notes on the emulated screen; raw output held back.
start normal 25 --note 'a note' --raw RAW-OUTPUT --pending "$WORK/normal.pending"
sleep 0.3
screen=$($T capture-pane -p -t probe)
# The note went to the bottom row at the cursor; its line feed scrolled
# the screen up one row.
[ "$(sed -n 24p <<<"$screen")" = "a note" ] || fail "normal: the note is not on row 24: [$(sed -n 24p <<<"$screen")]"
[ -z "$(sed -n 25p <<<"$screen")" ] || fail "normal: row 25 is not blank after the note's line feed"
grep -q RAW-OUTPUT <<<"$screen" && fail "normal: raw standard output reached the screen"
$T send-keys -t probe Q Q Q
check_end 0
grep -q 'pending line' "$WORK/normal.pending" || fail "normal: unflushed file lost"
$T capture-pane -p -t probe | grep -q RAW-OUTPUT || fail "normal: raw standard output not shown after the end"

# The end signals: restored, status 128 + signal, files flushed.
for sig in INT TERM HUP; do
    start "sig$sig" 25 --pending "$WORK/sig$sig.pending"
    kill -s "$sig" "$PID"
    case $sig in INT) expected=130 ;; TERM) expected=143 ;; HUP) expected=129 ;; esac
    check_end "$expected"
    grep -q 'pending line' "$WORK/sig$sig.pending" || fail "sig$sig: unflushed file lost"
done

# SIGKILL: only the parent can put the terminal back.
if [ -x "$GUARD" ]; then
    PREFIX=$GUARD start kill 25
    kill -s KILL "$PID"
    check_end 2
else
    fail "no $GUARD"
fi

# A terminal too small for the screen gets a note; enlarging it redraws.
start small 20
screen=$($T capture-pane -p -t probe)
grep -q 'too small' <<<"$screen" || fail "small: no note in a 80x20 terminal: [$(head -2 <<<"$screen")]"
grep -q '╔' <<<"$screen" && fail "small: the screen was drawn garbled into a small terminal"
# The note is broken at blanks: its rows joined by blanks give it whole.
$T resize-window -t probe -x 37 -y 20
sleep 0.5
joined=$($T capture-pane -p -t probe | sed 's/ *$//' | grep -v '^$' | paste -sd ' ')
expected="The terminal is too small: this screen needs 80 columns and 25 rows, the terminal has 37 columns and 20 rows. Please enlarge it, or start with --window-rows R for a screen of R + 2 rows."
[ "$joined" == "$expected" ] || fail "small: note not broken at blanks: [$joined]"
$T resize-window -t probe -x 80 -y 25
sleep 0.5
screen=$($T capture-pane -p -t probe)
grep -q '^    └┴┬├─┼╞╟╚╔╩╦╠═╬╧' <<<"$screen" || fail "small: no redraw after the resize"
grep -q 'too small' <<<"$screen" && fail "small: the note stayed after the resize"
$T send-keys -t probe Q Q Q
check_end 0

# Through the host and the real module: a normal end with Esc, and a kill.
QUAMO=$BUILD/bin/quamo
FIELD=$2/examples/drinks.txt
if [ -x "$QUAMO" ] && [ -x "$BUILD/bin/_ZANTOIN" ] && [ -f "$FIELD" ]; then
    for how in esc kill; do
        NAME=quamo-$how
        socket=term-restore-$$-$NAME
        SESSIONS+=("$socket")
        T="tmux -L $socket -f /dev/null"
        on_alternate() { [ "$($T display -p -t probe '#{alternate_on}')" = 1 ]; }
        $T new-session -d -x 80 -y 25 -s probe \; set -g escape-time 0 \; set -g status off
        $T respawn-pane -k -t probe "echo SHELL-MARKER; stty -a > $WORK/$NAME.before; \
            $QUAMO $FIELD; echo status=\$? > $WORK/$NAME.status; stty -a > $WORK/$NAME.after; sleep 60"
        poll_until 5000 on_alternate
        sleep 0.3
        [ "$($T display -p -t probe '#{alternate_on}')" = 1 ] || fail "$NAME: the module's screen did not appear"
        if [ $how = esc ]; then
            $T send-keys -t probe Escape
            check_end 1
        else
            host=$(pgrep -P "$($T display -p -t probe '#{pane_pid}')" -x quamo)
            module=$(pgrep -P "${host:-0}" -x _ZANTOIN)
            if [ -n "$module" ]; then kill -s KILL "$module"; else fail "$NAME: no module process to kill"; fi
            check_end 2
        fi
    done
else
    echo "quamo or _ZANTOIN not built: the runs through the host are skipped"
fi

[ "$failures" -eq 0 ] && echo "tmux restore: all passed"
[ "$failures" -eq 0 ]
