#!/bin/bash
# The drinks browser in real terminals (tmux) of the sizes users have: every
# line of the longest drinks on a 24-row terminal, the mark for lines cut on
# a 22-row one, the help's pointers down to the status row on a 22-row and a
# 50-row one, and the 80-column screen in the middle of a 132-column terminal.
# Usage: screen_sizes_tmux_test.sh BUILD_DIR SOURCE_DIR
set -u
export LC_ALL=C.UTF-8
source "$2/tests/support/checks.sh"
source "$SOURCE/tests/support/tmux.sh" sizes
DRINKS=$SOURCE/examples/drinks.txt
need_built quamo _ZANTOIN

WORK=$(mktemp -d /tmp/zt_sizes_tmux.XXXXXX)
trap 'tmux_kill_all; rm -rf "$WORK"' EXIT

row() { pane | sed -n "$1p"; }
# cells ROW COLUMN COUNT: COUNT characters of ROW from COLUMN (from 1).
cells() { local line; line=$(row "$1"); echo "${line:$(($2 - 1)):$3}"; }

# start COLUMNS ROWS ARGS: quamo with ARGS in a fresh tmux server's pane.
start() {
    tmux_session "$1" "$2" default-terminal xterm-256color
    $T respawn-pane -k -t zt "cd $WORK && $QUAMO $3; sleep 60"
    expect_screen "Short help: F1" "${1}x$2 start"
}
# show_drink TEXT: a search for TEXT, the drink's name on the screen.
show_drink() {
    $T send-keys -t zt Home
    $T send-keys -t zt -l "$1"
    expect_screen "Name:     $2" "search $1"
}

# --- 80x24: the nine lines of the longest drinks, the last one above the
# status row ---
start 80 24 "$DRINKS"
$T send-keys -t zt -l "#126"
expect_screen "Name:     Glögg" "drink 126"
[ "$(cells 23 35 16)" = "blanched almonds" ] || fail "80x24: Glögg's last line is not on row 23:
$(pane)"
$T send-keys -t zt Home
for drink in "zombie:Zombie:mint sprig" "singapore:Singapore Sling:pineapple slice and maraschino cherry" \
             "planter:Planter's Punch:maraschino cherry" "long island:Long Island Iced Tea:lemon slice"; do
    IFS=: read -r search name last <<<"$drink"
    show_drink "$search" "$name"
    [ "$(cells 23 35 ${#last})" = "$last" ] && [ "$(cells 22 35 1)" != " " ] || fail "80x24: $name's last line [$last] is not on row 23:
$(pane)"
done
row 24 | grep -qF " Short help: F1 " || fail "80x24: the status row is not row 24"

# --- 80x22: the Zombie's lines that do not fit end in the mark ---
start 80 22 "$DRINKS"
show_drink zombie Zombie
[ "$(cells 21 35 16)" = "... 3 more lines" ] || fail "80x22: no mark on the panel's last row:
$(pane)"
row 22 | grep -qF "<#=  51>" || fail "80x22: the status row is not row 22"
# The help's pointers end on the row above the status text here too.
$T send-keys -t zt F1
expect_screen " Press any key! " "80x22 help"
[ "$(cells 21 5 1)$(cells 21 14 1)$(cells 21 23 1)" = "││┌" ] || fail "80x22: the help's pointers do not reach row 21:
$(pane)"

# --- 80x50: the help's pointers reach the status row ---
start 80 50 "$DRINKS"
$T send-keys -t zt F1
expect_screen " Press any key! " "80x50 help"
for r in $(seq 24 49); do
    line=$(row "$r")
    for c in 5 14 23; do
        [ "${line:$((c - 1)):1}" = "│" ] || { fail "80x50: no pointer at row $r, column $c:
$(pane)"; break 2; }
    done
done
row 50 | grep -qF "<#=   1>" || fail "80x50: the status text is not on row 50"

# --- 132x43: the screen in the middle, the margins in its background ---
# A colour table whose every attribute has a blue background: a margin in
# the terminal's own colours would show as a change of background.
for i in $(seq 256); do echo 17; done >"$WORK/blue.colours"
start 132 43 "--colours $WORK/blue.colours $DRINKS"
line=$(row 2)
[ "${line:0:27}" = "$(printf '%26s' '')┌" ] && [ "${line:105:1}" = "┐" ] && [ "${#line}" = 106 ] ||
    fail "132x43: the frame's top is not in columns 27 to 106:
$(pane)"
row 43 | grep -qE '^ {26}└─ <#=   1>' || fail "132x43: the status row is not centred:
$(pane)"
[ "$($T display -p -t zt '#{cursor_x},#{cursor_y}')" = "38,2" ] || fail "132x43: the cursor is not in the Find field: $($T display -p -t zt '#{cursor_x},#{cursor_y}')"
margins=$($T capture-pane -p -e -t zt -S 2 -E 42)
grep -q $'\e\\[44m' <<<"$margins" || fail "132x43: no blue background"
grep -qE $'\e\\[(0|49|40)?m|\e\\[[0-9;]*;(49|40)m' <<<"$margins" && fail "132x43: a margin is not in the screen's background:
$(cat -v <<<"$margins" | head -5)"

finish "tmux screen size"
