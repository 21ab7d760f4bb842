#!/bin/bash
# The drinks browser in a real terminal (tmux): the screen, typing, the help
# screen, the Enter note, F8 Esc Esc with its return command, the
# client-mode idle limit on the real clock without burning the processor;
# the default 80x24 terminal, a paste, Ctrl-C, a catalogue error after the
# run and a locale without UTF-8.
# Usage: browser_tmux_test.sh BUILD_DIR SOURCE_DIR
set -u
# The terminal shows every glyph only in a UTF-8 locale.
export LC_ALL=C.UTF-8
source "$2/tests/support/checks.sh"
source "$SOURCE/tests/support/tmux.sh" browser
need_built quamo _ZANTOIN

WORK=$(mktemp -d /tmp/zt_browser_tmux.XXXXXX)
trap 'tmux_kill_all; rm -rf "$WORK"' EXIT

# start FIELD: runs quamo on FIELD in a fresh pane of 80 x HEIGHT (25)
# with the command prefix PREFIX (none); its status lands in $WORK/status,
# its process id in $WORK/pid, the bytes it sends in $WORK/sent.
start() {
    rm -f "$WORK/status" "$WORK/pid" "$WORK/sent"
    tmux_session 80 "${HEIGHT:-25}" default-terminal xterm-256color
    $T pipe-pane -t zt -o "cat >$WORK/sent"
    $T respawn-pane -k -t zt "cd $WORK && echo \$\$ >pid && ${PREFIX:-} $QUAMO $1; echo \$? >$WORK/status; sleep 60"
}
wait_status() {  # up to 10 s
    if poll_until 10000 file_filled "$WORK/status"; then cat "$WORK/status"; else echo none; fi
}

# --- A session on the bundled catalogue ---
start "$SOURCE/examples/drinks.txt"
expect_screen "Zanto In bar system / zt -99" "title"
expect_screen "┌────" "frame"
expect_screen "Name:     Dry Martini" "first drink"
$T send-keys -t zt -l "sour"
expect_screen "Find:     sour" "typed search"
expect_screen "Name:     Appletini" "search result (sour apple liqueur)"
$T send-keys -t zt NPage
expect_screen "Name:     Whiskey Sour" "PgDn to the next match"
$T send-keys -t zt F1
expect_screen "Browse drinks by PgDn and PgUp." "help screen"
expect_screen " Press any key! " "blinking note"
$T send-keys -t zt -l "x"
expect_screen " Short help: F1 " "panel back after the help"
expect_screen "Name:     Whiskey Sour" "help returns to the drink shown"
$T send-keys -t zt DC DC
expect_screen "Name:     Dry Martini" "Del clears the search"
$T send-keys -t zt Enter
expect_screen "*** BONGAUS! ***" "Enter note"
$T send-keys -t zt -l "x"
expect_screen "Name:     Dry Martini" "fresh pass after the note"
$T send-keys -t zt Down
$T send-keys -t zt -l "a"
expect_screen "ei ole ohjelmoitu!" "unbound key note"
$T send-keys -t zt -l "x"
expect_screen "Name:     Dry Martini" "fresh pass after the unbound key"
$T send-keys -t zt F8 Escape
sleep 0.2
$T send-keys -t zt Escape
[ "$(wait_status)" = 1 ] || fail "F8 Esc Esc: status $(cat "$WORK/status" 2>/dev/null)"
expect_screen "return command: ZANTOIN@" "return command"

# --- A plain Esc ends the browser at once ---
start "$SOURCE/examples/drinks.txt"
expect_screen "Name:     Dry Martini" "second start"
$T send-keys -t zt Escape
[ "$(wait_status)" = 1 ] || fail "Esc: status $(cat "$WORK/status" 2>/dev/null)"

# --- Tutor playback shows each played key's name in the key box ---
# The file's command s240 sets the delay to 240: the played Enter's name
# then stands for 4 x 240 ms, a busy loop that never reaches the terminal's
# own waits, so the screen must be shown before it.
printf '\001Ts240@\r' >"$WORK/enter.tutor"
start "--tutor-play $WORK/enter.tutor --tutor-display 1 $SOURCE/examples/drinks.txt"
expect_screen "Name:     Dry Martini" "tutor run start"
$T send-keys -t zt F1
expect_screen " Press any key! " "tutor run: help screen"
$T send-keys -t zt -l "+"  # ends the help's wait; '+' is the tutor's speed key
# Columns 62 to 73 of the bottom row, each glyph counted as one column.
key_box() { pane | sed -n 25p | LC_ALL=C sed 's/[\xc0-\xff][\x80-\xbf]*/?/g' | cut -c62-73; }
key_box_shows_enter() { [ "$(key_box)" = "       Enter" ]; }
poll_until 5000 key_box_shows_enter || fail "tutor key name not shown in the key box:
$(pane)"
expect_screen " Short help: F1 " "tutor run: the played Enter closes the help"
$T send-keys -t zt Escape
[ "$(wait_status)" = 1 ] || fail "tutor run: status $(cat "$WORK/status" 2>/dev/null)"

# --- Client mode: the idle limit ends the browser; the idle loop sleeps ---
{
    printf '*USER=CLIENT WAITTIME=3\n'
    grep -v '^\*' "$SOURCE/examples/drinks.txt"
} >"$WORK/client.txt"
start "$WORK/client.txt"
expect_screen "Name:     Dry Martini" "client mode start"
quamo_pid=$(cat "$WORK/pid" 2>/dev/null)
module_pid=$(pgrep -P "$quamo_pid" 2>/dev/null | head -1)
if [ -n "$module_pid" ] && [ -r "/proc/$module_pid/stat" ]; then
    ticks() { awk '{print $14 + $15}' "/proc/$module_pid/stat"; }
    t0=$(ticks)
    sleep 1.5
    t1=$(ticks)
    # 1.5 s of waiting may cost a few clock ticks, not a busy loop's 150.
    [ $((t1 - t0)) -le 8 ] || fail "the idle wait used $((t1 - t0)) ticks in 1.5 s"
else
    fail "could not find the module's process"
fi
started=$(date +%s)
status=$(wait_status)
[ "$status" = 1 ] || fail "idle limit: status $status"
elapsed=$(($(date +%s) - started))
[ "$elapsed" -le 6 ] || fail "idle limit took $elapsed s more"

# --- First use: the default 80x24 terminal, Ctrl-C, a paste ---
HEIGHT=24 start "$SOURCE/examples/drinks.txt"
expect_screen "Name:     Dry Martini" "80x24 start"
pane | sed -n 24p | grep -qF " Short help: F1 " || fail "80x24: the status row is not the terminal's last row:
$(pane)"
# A paste types its characters; its line end is not Enter.
$T set-buffer -b zt-paste $'gin\nsour\n'
$T paste-buffer -p -b zt-paste -t zt
expect_screen "Find:     ginsour" "a paste types its characters"
sleep 0.2
pane | grep -qF "BONGAUS" && fail "a line end in a paste acted as Enter"
# Ctrl-C breaks the module: the terminal comes back, quamo says why, 130.
$T send-keys -t zt C-c
[ "$(wait_status)" = 130 ] || fail "Ctrl-C: status $(cat "$WORK/status" 2>/dev/null)"
expect_screen "quamo: the module was interrupted (Ctrl-C)" "Ctrl-C message"
[ "$($T display -p -t zt '#{alternate_on}')" = 0 ] || fail "Ctrl-C: the alternate screen was not left"
[ "$(grep -ao '\[?2004[hl]' "$WORK/sent" | tail -1)" = "[?2004l" ] || fail "Ctrl-C: bracketed paste left on"

# --- A catalogue error stays readable after the screen is gone ---
printf '#1\n/Dry Martini\n=A9 B1 C2 D2 E3\n+gin\n' >"$WORK/faulty.txt"
start "$WORK/faulty.txt"
expect_screen "Invalid group number (/Dry Martini)! (id=1)" "catalogue error on the PC screen"
expect_screen "Press any key!" "catalogue error: key wait"
$T send-keys -t zt -l "x"
[ "$(wait_status)" = 255 ] || fail "catalogue error: status $(cat "$WORK/status" 2>/dev/null)"
$T capture-pane -p -J -t zt | grep -qF "$WORK/faulty.txt:3: Invalid group number (/Dry Martini)! (id=1)" ||
    fail "catalogue error after the run: $(pane)"

# --- A browsing run recorded in the terminal replays headless to the same
# screen (the header's clock aside: the run's runs on real time) ---
CLOCK="1999-03-03 09:05:07"
start "--clock '$CLOCK' --record-keys $WORK/run.keys --screen $WORK/run.screen --attributes $WORK/run.attr $SOURCE/examples/drinks.txt"
expect_screen "Name:     Dry Martini" "recording: start"
$T send-keys -t zt -l "gin"
$T send-keys -t zt NPage
expect_screen "Find:     gin" "recording: typed"
sleep 1.3
$T send-keys -t zt BSpace BSpace BSpace Down Right Space NPage F1
expect_screen " Press any key! " "recording: help"
sleep 1.1
$T send-keys -t zt -l "x"
expect_screen " Short help: F1 " "recording: help closed"
$T send-keys -t zt Escape
[ "$(wait_status)" = 1 ] || fail "recording: status $(cat "$WORK/status" 2>/dev/null)"
grep -q '^gin<PgDn><idle:[0-9.]*>$' "$WORK/run.keys" || fail "recording: the script: $(cat "$WORK/run.keys")"
grep -q '<F1><idle:[0-9.]*>$' "$WORK/run.keys" || fail "recording: the pause in the help: $(cat "$WORK/run.keys")"
"$QUAMO" --keys-file "$WORK/run.keys" --clock "$CLOCK" --screen "$WORK/replay.screen" \
    --attributes "$WORK/replay.attr" "$SOURCE/examples/drinks.txt"
replay_status=$?
[ "$replay_status" = 1 ] || fail "replay: status $replay_status"
unclocked() { sed '1s/[0-9][0-9]:[0-9][0-9]:[0-9][0-9]/hh:mm:ss/' "$1"; }
[ "$(unclocked "$WORK/run.screen")" = "$(unclocked "$WORK/replay.screen")" ] ||
    fail "replay: another screen: $(diff "$WORK/run.screen" "$WORK/replay.screen")"
cmp -s "$WORK/run.attr" "$WORK/replay.attr" || fail "replay: other colours"

# --- A locale without UTF-8: ASCII and the terminal's line-drawing set ---
PREFIX="LC_ALL=C" start "$SOURCE/examples/drinks.txt"
expect_screen "Zanto In bar system / zt -99" "C locale: title"
# tmux shows a cell of the line-drawing set by its letter: l corner, q line.
expect_screen "lqqqqqqqqq" "C locale: the frame from the line-drawing set"
$T send-keys -t zt -l "colada"
expect_screen "Name:     Pina Colada" "C locale: n-tilde as its plain letter"
$T send-keys -t zt Escape
[ "$(wait_status)" = 1 ] || fail "C locale: status $(cat "$WORK/status" 2>/dev/null)"
LC_ALL=C grep -q $'[\x80-\xff]' "$WORK/sent" && fail "C locale: bytes above 127 were sent to the terminal"
LC_ALL=C grep -q $'\e(0' "$WORK/sent" || fail "C locale: the line-drawing set was not switched on"

finish "tmux browser"
