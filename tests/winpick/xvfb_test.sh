#!/usr/bin/env bash
# winpick end to end on a virtual X server: xdotool moves the mouse, clicks
# and types as a user would; the output file, standard output, the exit
# status and the pointer image the server shows are checked.
#   bash xvfb_test.sh BUILD_DIR SOURCE_DIR
set -u
build="$(cd "${1:?build directory}" && pwd)"
source "${2:?source directory}/tests/support/poll.sh"
bin="$build/bin"
winpick="$bin/winpick"
probe="$bin/winpick_cursor_probe"

if [ ! -x "$winpick" ]; then
    echo "SKIP: $winpick is not built (no Xlib)"
    exit 0
fi

# Xvfb and xdotool, installed when missing (waiting for another install).
missing=()
command -v Xvfb >/dev/null || missing+=(xvfb)
command -v xdotool >/dev/null || missing+=(xdotool)
if [ "${#missing[@]}" -gt 0 ]; then
    sudo_=""; [ "$(id -u)" -eq 0 ] || sudo_="sudo"
    $sudo_ env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 update -q >/dev/null
    $sudo_ env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 \
        install -y -q --no-install-recommends "${missing[@]}" >/dev/null || exit 1
fi

work="$(mktemp -d /tmp/winpick_e2e.XXXXXX)"
xvfb_pid=""
picker_pid=""
cleanup() {
    [ -n "$picker_pid" ] && kill "$picker_pid" 2>/dev/null
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

# Our own server of the given size on a free display number (Xvfb picks it
# and tells us); a server started before is ended first.
start_server() {  # WIDTHxHEIGHT
    if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null; wait "$xvfb_pid" 2>/dev/null; fi
    rm -f "$work/display"
    Xvfb -displayfd 3 -screen 0 "$1x24" -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
    xvfb_pid=$!
    poll_until 10000 file_filled "$work/display" || { echo "Xvfb did not start"; cat "$work/xvfb.log"; exit 1; }
    export DISPLAY=":$(head -n1 "$work/display")"
}
start_server 640x480
cd "$work"

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
check() {  # NAME EXPECTED ACTUAL
    if [ "$2" == "$3" ]; then echo "ok: $1"; else fail "$1: expected [$2], got [$3]"; fi
}
file_text() { if [ -e "$1" ]; then cat "$1"; else echo "<none>"; fi; }

# Starts winpick with the arguments; waits until its grabs are in place
# (its coordinate window is mapped after them).
start() {
    "$winpick" "$@" >"$work/stdout" </dev/null &
    picker_pid=$!
    if ! timeout 10 xdotool search --sync --onlyvisible --name '^winpick$' >/dev/null; then
        fail "winpick $* did not map its window (stdout: [$(cat "$work/stdout")])"
    fi
}
running() { [ -n "$picker_pid" ] && kill -0 "$picker_pid" 2>/dev/null; }
not_running() { ! running; }
# Waits for winpick to end; its exit status must be 0.
finish() {  # NAME
    poll_until 5000 not_running
    if running; then
        fail "$1: still running"
        kill "$picker_pid"; wait "$picker_pid" 2>/dev/null
    else
        wait "$picker_pid"; check "$1: exit status" 0 $?
    fi
    picker_pid=""
}
cursor() { "$probe"; }
cursor_hot() { "$probe" | head -n1; }
target_row_8() { "$probe" | sed -n 10p; }
# Checks of the pointer image; skipped when the probe (Xfixes) is not built.
check_cursor() {  # NAME EXPECTED COMMAND
    if [ -x "$probe" ]; then check "$1" "$2" "$($3)"; else echo "skip: $1 (no cursor probe)"; fi
}

default_cursor="$([ -x "$probe" ] && cursor)"

# --- buttons and positions ------------------------------------------------
rm -f windows.txt
start
check_cursor "cross-hair shown" "16x16 hot 8,7
........#.......
.......#o#......
.......#o#......
.......#o#......
.......#o#......
........#.......
..####.....####.
.#oooo#...#oooo#
..####.....####.
........#.......
.......#o#......
.......#o#......
.......#o#......
.......#o#......
........#.......
................" cursor
check "start position 10 from the bottom" "x:10 y:470" "$(xdotool getmouselocation | cut -d' ' -f1-2)"
# The coordinate window sits at the top-left corner and gets its text once
# the pointer moves.
window="$(xdotool search --onlyvisible --name '^winpick$' | head -n1)"
check "coordinate window at the corner" "0 0" \
    "$(xwininfo -id "$window" | awk '/Absolute upper-left X/ {x=$NF} /Absolute upper-left Y/ {y=$NF} END {print x, y}')"
if command -v import >/dev/null; then
    sleep 0.2
    before="$(import -window "$window" -format '%#' info:)"
    check "coordinates drawn" 1 "$(import -window "$window" -format '%[fx:maxima]' info:)"
    xdotool mousemove 50 60
    sleep 0.3
    after="$(import -window "$window" -format '%#' info:)"
    [ "$before" != "$after" ] && echo "ok: coordinates redrawn after a move" ||
        fail "coordinates not redrawn after a move"
fi
xdotool mousemove 5 473 click 3
finish "right button"
check "right button at 5, 7 above the bottom" "2 5  7" "$(file_text windows.txt)"
check "no line end" 6 "$(stat -c %s windows.txt)"
check_cursor "cursor restored after the end" "$default_cursor" cursor

start pos.txt
xdotool mousemove 320 380 click 1
finish "left button"
check "named file" "1 320  100" "$(file_text pos.txt)"

rm -f pos.txt
start pos.txt
xdotool mousemove 10 20 mousedown 1 mousedown 3 mouseup 1 mouseup 3
finish "both buttons"
check "both buttons" "3 10  460" "$(file_text pos.txt)"

rm -f pos.txt
start pos.txt
xdotool mousemove 30 40 click 2
sleep 0.3
running || fail "the middle button ended the program"
check "middle button writes nothing" "<none>" "$(file_text pos.txt)"
xdotool click 1
finish "after the middle button"
check "left after middle" "1 30  440" "$(file_text pos.txt)"

for args in "100 50|1 100  50" "7 0|1 7  0" "100|1 10  10" "-20 900|1 0  480"; do
    rm -f out.txt
    start out.txt ${args%%|*}
    xdotool click 1
    finish "start at ${args%%|*}"
    check "start at ${args%%|*}" "${args#*|}" "$(file_text out.txt)"
done

# Quick clicks straight after the start are never lost.
for i in 1 2 3 4 5; do
    rm -f quick.txt
    start quick.txt
    xdotool mousemove $((i * 50)) 100 click 1
    finish "quick click $i"
    check "quick click $i" "1 $((i * 50))  380" "$(file_text quick.txt)"
done

# --- keys -----------------------------------------------------------------
rm -f pos.txt
start pos.txt
xdotool key w
sleep 0.2
check_cursor "w: target pointer" "16x16 hot 8,8" cursor_hot
check_cursor "target picture row 8" ".#oooo#...#oooo#" target_row_8
xdotool mousemove 200 200
sleep 0.3
check_cursor "target stays while the loop runs" "16x16 hot 8,8" cursor_hot
xdotool key shift
sleep 0.1
running || fail "Shift alone ended the program"
xdotool key Next
sleep 0.2
check_cursor "PgDn: cross-hair" "16x16 hot 8,7" cursor_hot
xdotool key W
sleep 0.2
xdotool click 1
finish "click with the target pointer"
check "target then click" "1 200  280" "$(file_text pos.txt)"

for key in Return ctrl+o shift+Tab KP_Enter; do
    rm -f pos.txt
    start pos.txt
    xdotool key "$key"
    finish "key $key"
    check "key $key writes no file" "<none>" "$(file_text pos.txt)"
    check "key $key shows nothing" "" "$(cat "$work/stdout")"
done

# --- failures -------------------------------------------------------------
start "$work/missing/out.txt"
xdotool click 1
said_cant_open() { grep -q "Cant open" "$work/stdout"; }
poll_until 5000 said_cant_open
check "unwritable file message" "Cant open output file" "$(cat "$work/stdout")"
sleep 0.2
running || fail "did not wait for a key after the message"
xdotool key a
finish "unwritable file"

out="$(DISPLAY=:31999 "$winpick" nodisplay.txt </dev/null)"; status=$?
check "missing display message" "Needs a graphical mode" "$out"
check "missing display status" 0 "$status"
check "missing display writes no file" "<none>" "$(file_text nodisplay.txt)"
DISPLAY=:31999 "$winpick" nodisplay.txt </dev/null >"$work/nodisplay.out"
check "missing display message ends its line" "$(printf 'Needs a graphical mode\n' | od -c)" "$(od -c <"$work/nodisplay.out")"

# --help and --version as the first argument are options, not file names.
out="$("$winpick" --help)"; status=$?
check "--help status" 0 "$status"
check "--help usage line" "Usage: winpick [FILE [X HEIGHT [INTERVAL]]]" "$(head -1 <<<"$out")"
check "--help writes no file" "<none>" "$(file_text -- --help)"
check "--help fits 80 columns" "" "$(awk 'length > 79' <<<"$out")"
check "--version" "winpick $(sed -n 's/^project(zanto_in VERSION \([0-9.]*\).*/\1/p' "$2/CMakeLists.txt")" "$("$winpick" --version)"
"$winpick" --help >/dev/full 2>"$work/full.err"; status=$?
check "--help to a full disk: status" 4 "$status"
grep -q "winpick: cannot write" "$work/full.err" || fail "--help to a full disk: no message"

# Another program holds the grabs: no mouse, nothing shown, one line read.
start first.txt
mkfifo "$work/line"
exec 7<>"$work/line"
"$winpick" second.txt <&7 >"$work/stdout2" &
second=$!
sleep 2
kill -0 "$second" 2>/dev/null || fail "without the mouse it did not wait for a line"
echo >&7
poll_until 5000 process_gone "$second"
if kill -0 "$second" 2>/dev/null; then fail "no mouse: still running"; kill "$second"; fi
wait "$second"; check "no mouse: exit status" 0 $?
exec 7>&-
check "no mouse: nothing shown" "" "$(cat "$work/stdout2")"
check "no mouse: no file" "<none>" "$(file_text second.txt)"
xdotool key ctrl+o
finish "the grabbing instance"

# --- a wide screen: a shorter coordinate text leaves no old digits -------
# The text at 500,500 after one at 1500,100 must look as in a run that went
# straight to 500,500.
if command -v import >/dev/null; then
    start_server 1920x1080
    coordinates() {  # the pixels of the coordinate window
        # Without a window id import waits for a click: the window is
        # looked for first, both steps with a time limit.
        local window
        window=$(timeout 10 xdotool search --sync --onlyvisible --name '^winpick$' 2>/dev/null | head -n1)
        [ -n "$window" ] || { echo "no window"; return; }
        timeout 10 import -window "$window" -format '%#' info:
    }
    start wide.txt 1500 980
    sleep 0.3
    xdotool mousemove 500 500
    sleep 0.3
    after_long="$(coordinates)"
    xdotool key Return
    finish "wide screen, moved"
    start wide.txt 500 580
    sleep 0.3
    straight="$(coordinates)"
    xdotool key Return
    finish "wide screen, straight"
    check "wide screen: shorter text after a longer one" "$straight" "$after_long"
fi

if [ "$failures" -gt 0 ]; then echo "$failures failure(s)"; exit 1; fi
echo "all passed"
