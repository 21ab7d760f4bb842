#!/bin/bash
# Crafted specifications cost time and memory linear in the field: with
# line 1's control column marked (capacities counted from the field),
#  - 150,000 lines " a=&&", each value continuing into the next line and so
#    carrying the rest of the field along, fail at once with "Too many
#    specifications!";
#  - 150,000 lines " & a=&", where every value passes over the lone '&' of
#    all the lines after it, load, and the browser comes up;
#  - the same chain without the mark (default capacities) fails as fast.
# Each run is bounded in time and (without the sanitizers) in memory.
# Usage: crafted_specs_test.sh BUILD_DIR SOURCE_DIR
set -u
source "$(dirname "$0")/lib.sh"
cd "$WORK"

LINES=150000
catalogue drinks.txt 3
awk -v n="$LINES" 'BEGIN { print "x chain"; for (i = 1; i < n; i++) print " a=&&" }' >chain.txt
awk -v n="$LINES" 'BEGIN { print "  chain, default capacities"; for (i = 1; i < n; i++) print " a=&&" }' >chain_unmarked.txt
{ awk -v n="$LINES" 'BEGIN { print "x runs"; for (i = 1; i < n; i++) print " & a=&" }'; cat drinks.txt; } >runs.txt

# crafted NAME FIELD STATUS TEXT: the run ends within the limits with STATUS
# and TEXT on its last screen.
crafted() {
    local name=$1 field=$2 want_status=$3 text=$4 status
    bounded 60 "$QUAMO" --keys "<Esc><Esc><Esc>" --screen "$name.screen" "$field" >"$name.out" 2>"$name.err" </dev/null
    status=$?
    [ "$status" = 124 ] && { fail "$name: still running after 60 s"; return; }
    [ "$status" = "$want_status" ] || fail "$name: status $status, expected $want_status: $(cat "$name.err")"
    grep -qF "$text" "$name.screen" 2>/dev/null || fail "$name: no \"$text\" on the screen: $(cat "$name.screen" 2>/dev/null)"
}

crafted chain chain.txt 255 "Too many specifications!"
crafted chain_unmarked chain_unmarked.txt 255 "Too many specifications!"
crafted runs runs.txt 1 "Short help: F1"

finish "crafted-specification"
