#!/bin/bash
# Pastes into the browser in a real terminal (tmux): pastes of 4 KB to 1 MB,
# bracketed and not, fill the Find field and drop the rest, and the module
# stays and takes keys again at once; a paste that carries the paste-end
# marker cannot make the rest of its text act as keys.
# Usage: paste_test.sh BUILD_DIR SOURCE_DIR
set -u
. "$(dirname "$0")/lib.sh"

FULL="Find:     gin gin gin gin gin gin gin gin "
# find_line: the Find field's row of the screen.
find_line() { pane | grep -F "Find:" | head -1; }

for size in 4096 9000 50000 1048576; do
    head -c "$size" < <(yes 'gin' | tr '\n' ' ') >"$WORK/paste"
    for mode in plain bracketed; do
        name="$size bytes, $mode"
        start_pane "$WORK" "$SOURCE/examples/drinks.txt"
        wait_for "Short help: F1" || { fail "$name: no browser screen: $(pane)"; continue; }
        module=$(module_pid)
        $T load-buffer -b zt-paste "$WORK/paste"
        flag=""
        [ "$mode" = bracketed ] && flag=-p
        began=$(date +%s%N)
        $T paste-buffer $flag -b zt-paste -t zt
        # Keys typed after the paste act once it has been taken: each
        # Backspace is sent after a pause a person would make.
        taken=""
        for _ in $(seq 40); do
            sleep 0.25
            $T send-keys -t zt BSpace
            find_line | grep -qF "$FULL" || { taken=yes; break; }
        done
        ms=$(( ($(date +%s%N) - began) / 1000000 ))
        echo "$name: a key acts again after $ms ms"
        [ -n "$taken" ] || fail "$name: a key after the paste did not act within 10 s: $(find_line)"
        find_line | grep -qF "Find:     gin gin gin gin gin gin gin gi" ||
            fail "$name: the field does not hold the paste's start: $(find_line)"
        [ -s "$WORK/status" ] && fail "$name: the run ended with status $(cat "$WORK/status")"
        kill -0 "$module" 2>/dev/null || fail "$name: the module is gone"
    done
done

# The paste-end marker inside pasted text: what follows it in the same
# burst is still pasted text, so the line end does not choose a drink; a
# key after a pause acts.
start_pane "$WORK" "$SOURCE/examples/drinks.txt"
wait_for "Short help: F1" || fail "marker: no browser screen: $(pane)"
printf 'x\033[201~\r\033[201~' >"$WORK/marker"
$T load-buffer -b zt-marker "$WORK/marker"
$T paste-buffer -p -b zt-marker -t zt
wait_for "Find:     x " || fail "marker: the pasted x was not typed: $(find_line)"
sleep 0.5
pane | grep -qF "BONGAUS" && fail "marker: the line end after the marker chose a drink"
$T send-keys -t zt BSpace
wait_for "Find:      " || fail "marker: Backspace after a pause did not act: $(find_line)"
$T send-keys -t zt Enter
wait_for "BONGAUS" || fail "marker: Enter after a pause did not act: $(pane)"

finish paste
