#!/bin/bash
# Start-up of the drinks browser on crafted edit fields whose specifications
# are built to cost as much as they can: quamo reads the field, _ZANTOIN
# counts and reads the specifications (line 1's control column is marked, so
# the capacities are counted from the field), then the catalogue; then keys
# end the run.  Four kinds of field, each at 10,000, 100,000 and 1,000,000
# lines:
#
#   chain    every line " a=&&": each value continues into the next line and
#            so would carry the rest of the field along; the run fails with
#            "Too many specifications!"
#   specs    one specification a line, " nameN=valueN"
#   markers  a marker line "*.........." every other line, a specification
#            on the others; the run starts in the middle of the field
#   equals   '=' runs: forty '=' and a word, then "a=b=c=d=e=f" (every '='
#            of it starts a specification whose name reaches back)
#
# Reports the wall time and the peak memory (largest resident set of quamo
# and the module) per size, and both per line, which should stay flat.
#
# Usage: bench/crafted_specs.sh [BUILD_DIR]   (default: build)
set -eu
BUILD=$(cd "${1:-build}" && pwd)
QUAMO=$BUILD/bin/quamo
[ -x "$QUAMO" ] && [ -x "$BUILD/bin/_ZANTOIN" ] || { echo "build quamo and _ZANTOIN first" >&2; exit 1; }
[ -x /usr/bin/time ] || { echo "needs GNU time (/usr/bin/time, Debian package time)" >&2; exit 1; }
WORK=$(mktemp -d /tmp/zt_crafted.XXXXXX)
trap 'rm -rf "$WORK"' EXIT
RUNS=${RUNS:-3}

# make_field KIND LINES FILE
make_field() {
    awk -v kind="$1" -v total="$2" 'BEGIN {
        run = sprintf("%40s", ""); gsub(/ /, "=", run)
        print "x crafted field: " kind
        for (n = 2; n <= total; n++) {
            if (kind == "chain") print " a=&&"
            else if (kind == "specs") printf " name%d=value%d\n", n, n
            else if (kind == "markers") { if (n % 2) printf " a%d=%d\n", n, n; else print "*.........." }
            else printf " %sx a=b=c=d=e=f\n", run
        }
    }' >"$3"
}

# measure FILE LINE: the best wall time (ms) and the peak memory (KB) of
# RUNS runs, as "TIME_MS PEAK_KB STATUS".
measure() {
    local best_ms="" peak=0 status=0 i out
    for i in $(seq "$RUNS"); do
        /usr/bin/time -o "$WORK/time.txt" -f "%e %M" timeout 120 "$QUAMO" --keys "<Esc><Esc><Esc>" \
            --line "$2" --screen "$WORK/screen.txt" "$1" >/dev/null 2>&1 || true
        out=$(tail -1 "$WORK/time.txt")
        local seconds=${out% *} kb=${out#* }
        local ms
        ms=$(awk -v s="$seconds" 'BEGIN { printf "%d", s * 1000 }')
        if [ -z "$best_ms" ] || [ "$ms" -lt "$best_ms" ]; then best_ms=$ms; fi
        [ "$kb" -gt "$peak" ] && peak=$kb
    done
    grep -q "Too many specifications!" "$WORK/screen.txt" && status="too-many" || status="loaded"
    echo "$best_ms $peak $status"
}

echo "start-up on crafted specifications: quamo + module start + specifications + catalogue"
printf '%-8s %10s %10s %14s %12s %16s  %s\n' kind lines "time (ms)" "per line (us)" "peak (MB)" "peak/line (B)" specifications
for kind in chain specs markers equals; do
    for lines in 10000 100000 1000000; do
        make_field "$kind" "$lines" "$WORK/field.txt"
        line=1
        [ "$kind" = markers ] && line=$((lines / 2 + 1))
        read -r t kb status < <(measure "$WORK/field.txt" "$line")
        awk -v k="$kind" -v n="$lines" -v t="$t" -v kb="$kb" -v s="$status" 'BEGIN {
            printf "%-8s %10d %10d %14.2f %12.1f %16.0f  %s\n", k, n, t, t * 1000 / n, kb / 1024, kb * 1024 / n, s }'
    done
done
