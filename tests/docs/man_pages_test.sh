#!/bin/bash
# The manual pages: mandoc's lint and groff (as man runs it) report
# nothing, and each program's page names exactly the options its --help
# lists; the README names no option that no --help lists.
# Usage: man_pages_test.sh BUILD_DIR SOURCE_DIR
set -u
BIN=$1/bin
MAN=$2/docs/man
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

for page in "$MAN"/quamo.1 "$MAN"/winpick.1 "$MAN"/zanto-in.7; do
    [ -f "$page" ] || { fail "$page is missing"; continue; }
    out=$(mandoc -T lint -W warning "$page" 2>&1) || fail "mandoc -T lint: $out"
    [ -z "$out" ] || fail "mandoc -T lint: $out"
    out=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z "$page" 2>&1 >/dev/null)
    [ -z "$out" ] || fail "groff warnings in $page: $out"
done

# The long options a text names, one a line.
options_of() { grep -oE -- '(^|[^[:alnum:]-])--[a-z][a-z-]*' | grep -oE -- '--[a-z][a-z-]*' | sort -u; }

all_help=""
for program in quamo winpick; do
    [ -x "$BIN/$program" ] || { echo "$program is not built: its options are not compared"; continue; }
    help=$(env -u DISPLAY "$BIN/$program" --help 2>/dev/null) || help=""
    if ! grep -q '^Usage:' <<<"$help"; then
        echo "$program has no --help: its options are not compared"
        continue
    fi
    in_help=$(options_of <<<"$help")
    all_help+="$in_help"$'\n'
    # The examples' lines of other programs (systemctl, journalctl) aside.
    in_page=$(mandoc -T utf8 "$MAN/$program.1" | col -b | grep -vE '^[[:space:]]*# (systemctl|journalctl) ' | options_of)
    only_help=$(comm -23 <(echo "$in_help") <(echo "$in_page"))
    only_page=$(comm -13 <(echo "$in_help") <(echo "$in_page"))
    [ -z "$only_help" ] || fail "$program.1 lacks options of --help:" $only_help
    [ -z "$only_page" ] || fail "$program.1 names options --help does not:" $only_page
done

# Options in the README's inline code (`--name ...`).
if [ -n "$all_help" ]; then
    in_readme=$(grep -oE '`--[a-z][a-z-]*' "$2/README.md" | tr -d '`' | sort -u)
    unknown=$(comm -23 <(echo "$in_readme") <(sort -u <<<"$all_help"))
    [ -z "$unknown" ] || fail "README.md names options no --help lists:" $unknown
fi

# The record example keeps its two blanks when rendered.
rendered=$(LC_ALL=C.UTF-8 MANWIDTH=80 man -l -Tutf8 "$MAN/winpick.1" 2>/dev/null | col -b)
grep -qF "2 5  7" <<<"$rendered" || fail "winpick(1) renders the record example without its two blanks"

# A setting written as the README's table shows it takes effect; the same
# words at the start of a line are a line with that control column.
if [ -x "$BIN/quamo" ]; then
    T=$(mktemp -d /tmp/zt_settings.XXXXXX)
    QUAMO=$(cd "$BIN" && pwd)/quamo
    shown=$(grep -oE '^\| `\*EXPORT=1`' "$2/README.md" | grep -oE '\*EXPORT=1')
    [ -n "$shown" ] || fail "README's settings table does not show *EXPORT=1"
    for line in "$shown" "EXPORT=1"; do
        rm -f "$T/DRINKS.OUT"
        printf '%s\n#1\n/Dry Martini\n=A2 B1 C2 D2 E3\n+gin\n' "$line" >"$T/field.txt"
        (cd "$T" && "$QUAMO" --keys '<Esc>' field.txt >/dev/null 2>&1)
        if [ "$line" == "EXPORT=1" ]; then
            [ -e "$T/DRINKS.OUT" ] && fail "a plain EXPORT=1 line exported"
        else
            [ -s "$T/DRINKS.OUT" ] || fail "$line on line 1 wrote no DRINKS.OUT"
        fi
    done
    rm -rf "$T"
fi

[ "$failures" -eq 0 ] && echo "manual pages: all checks passed"
exit $((failures > 0))
