#!/bin/bash
# Start-up of the drinks browser against the size of the edit field: quamo
# reads the field file, starts _ZANTOIN, which reads its specifications and
# the catalogue and draws the browser; then Esc.  Fields of 10,000, 100,000
# and 1,000,000 lines of 100 columns (300 drinks, the rest comment lines).
# Reports the best of a few runs per size, the time per line and per line
# added since the previous size (which should stay flat: linear growth), and
# the 1,000,000-line run against `grep -c '^#'` and `wc -l` on the same
# file, and the start-up on the bundled catalogue.  A headless run of
# 20,000 keys at 300 drinks gives the keys per second of the whole program.
#
# Usage: bench/startup.sh [BUILD_DIR]   (default: build)
set -eu
BUILD=$(cd "${1:-build}" && pwd)
QUAMO=$BUILD/bin/quamo
[ -x "$QUAMO" ] && [ -x "$BUILD/bin/_ZANTOIN" ] || { echo "build quamo and _ZANTOIN first" >&2; exit 1; }
WORK=$(mktemp -d /tmp/zt_startup.XXXXXX)
trap 'rm -rf "$WORK"' EXIT
RUNS=${RUNS:-3}

# make_field LINES FILE
make_field() {
    awk -v total="$1" 'BEGIN {
        filler = sprintf("%-99s", "* comment line: shaken, not stirred; a twist of lemon peel; ice")
        n = 0
        for (d = 1; d <= 300 && n + 9 <= total; d++) {
            printf "#%d\n/Drink number %d\n=A%d B%d C%d D%d E%d\n", d, d, 1 + d % 4, 1 + d % 7, 1 + d % 4, 1 + d % 21, 1 + d % 4
            printf "+4 cl gin\n+2 cl fresh lemon juice\n+1 cl sugar syrup\n-lemon twist\n-maraschino cherry\n* ----\n"
            n += 9
        }
        for (; n < total; n++) print "*" substr(filler, 1, 99)
    }' >"$2"
}

now_ns() { date +%s%N; }

# best_of COMMAND...: the shortest wall time in ns of RUNS runs; standard
# output goes to $OUT (default /dev/null).
best_of() {
    local best=0 i t0 t1 t
    for i in $(seq "$RUNS"); do
        t0=$(now_ns)
        "$@" >"${OUT:-/dev/null}" 2>&1 || true
        t1=$(now_ns)
        t=$((t1 - t0))
        if [ "$best" -eq 0 ] || [ "$t" -lt "$best" ]; then best=$t; fi
    done
    echo "$best"
}

ms() { awk -v ns="$1" 'BEGIN { printf "%.1f", ns / 1e6 }'; }

# "added line" is the cost of each line beyond the previous size: the fixed
# cost of starting two programs drops out, and linear growth keeps it flat.
echo "start-up: quamo + module start + specifications + catalogue + Esc"
printf '%12s %12s %16s %18s\n' "lines" "time (ms)" "per line (ns)" "added line (ns)"
last=0 last_lines=0
for lines in 10000 100000 1000000; do
    make_field "$lines" "$WORK/field.txt"
    t=$(best_of "$QUAMO" --keys "<Esc>" "$WORK/field.txt")
    added=-
    [ "$last_lines" -gt 0 ] && added=$(awk -v a="$t" -v b="$last" -v n="$((lines - last_lines))" 'BEGIN { printf "%.1f", (a - b) / n }')
    printf '%12d %12s %16s %18s\n' "$lines" "$(ms "$t")" "$(awk -v t="$t" -v n="$lines" 'BEGIN { printf "%.1f", t / n }')" "$added"
    last=$t last_lines=$lines
done
# grep's count goes to a file: with its output on /dev/null grep stops at
# the first match and reads only the start of the file.
g=$(OUT="$WORK/grep.out" best_of grep -c '^#' "$WORK/field.txt")
echo "grep -c '^#' on the 1,000,000-line field: $(ms "$g") ms (counted $(cat "$WORK/grep.out"))"
w=$(OUT="$WORK/wc.out" best_of wc -l "$WORK/field.txt")
echo "wc -l on the 1,000,000-line field: $(ms "$w") ms"
awk -v a="$last" -v b="$g" 'BEGIN { printf "ratio start-up / grep -c: %.2f (goal: at most 2.5)\n", a / b }'
awk -v a="$last" -v b="$w" 'BEGIN { printf "ratio start-up / wc -l: %.2f\n", a / b }'

# The bundled catalogue: the fixed cost of a start.
b=$(best_of "$QUAMO" --keys "<Esc>" "$(dirname "$0")/../examples/drinks.txt")
echo "start-up on the bundled catalogue: $(ms "$b") ms"

# Keys per second of a whole headless run at 300 drinks.
make_field 3000 "$WORK/keys_field.txt"
round='gin<PgDn><PgDn><PgDn><PgUp><BS><BS><BS><Down> <Right> <Down> <PgDn><PgDn><Del><Up><Del><Up><Tab>s<BS>'
per_round=25
rounds=800
script=""
for i in $(seq "$rounds"); do script+=$round; done
script+="<Esc>"
keys=$((per_round * rounds + 1))
t=$(best_of "$QUAMO" --keys "$script" --clock "1999-03-03 09:05:07" "$WORK/keys_field.txt")
awk -v t="$t" -v k="$keys" 'BEGIN { printf "headless run: %d keys in %.1f ms: %.0f keys/s (goal: above 20,000)\n", k, t / 1e6, k / (t / 1e9) }'
