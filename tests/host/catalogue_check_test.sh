#!/bin/bash
# quamo --check: a table of faulty catalogues (one of each of the browser's
# faults, several in one file, CRLF and code-page-437 files, a file that
# cannot be read past a byte, more than 300 drinks) with the exact lines
# expected; the bundled catalogue passes; and for every fixture the first
# fault of --check is the one the browser shows (the browser's own message
# and line, which quamo repeats on standard error after the run).
# Usage: catalogue_check_test.sh BUILD_DIR SOURCE_DIR
set -u
source "$2/tests/support/checks.sh"
T=$(mktemp -d /tmp/zt_check.XXXXXX)
trap 'rm -rf "$T"' EXIT

FIRST=" (the browser shows this one first)"
NUMBER_HINT="(quamo --renumber numbers every drink in file order)"
LINE_HINT="but a group line holds five, A to E (Size, Dryness, Warmth, Group, Prepare)"
ORDER_HINT="the codes go A B C D E, in this order, upper case"
EMPTY_HINT="a drink has at least one booze (+) or decoration (-) line, right after its group line"
good='#1\n/Dry Martini\n=A2 B1 C2 D2 E3\n+gin\n-olive\n'

# check NAME CONTENT STATUS EXPECTED: CONTENT (printf escapes) in c.txt,
# checked; then the browser's first fault against the first line.
check() {
    local name=$1 expected=$4
    mkdir -p "$T/$name"
    printf "$2" >"$T/$name/c.txt"
    local out status
    out=$(cd "$T/$name" && "$QUAMO" --check c.txt 2>&1)
    status=$?
    expect_eq "$status" "$3" "$name: status"
    expect_eq "$out" "$expected" "$name: lines"
    [ "$3" == 1 ] || return
    # The browser (or quamo's reader, which the browser never gets past):
    # its message and line, without the column and what to change; the
    # notes that may follow it are quamo's.
    local browser first
    browser=$(cd "$T/$name" && "$QUAMO" --keys '<Esc>' c.txt 2>&1 >/dev/null)
    browser=$(head -1 <<<"$browser" | sed -E 's/^quamo: //; s/^(c\.txt:[0-9]+:)[0-9]+: /\1 /')
    first=$(head -1 <<<"$out" | sed -E 's/^(c\.txt:[0-9]+:)[0-9]+: /\1 /')
    [ "${browser%% *}" == "c.txt:" ] && first="c.txt: ${first#c.txt:*: }"
    [ -n "$browser" ] && [[ "$first" == "$browser"* ]] || fail "$name: the browser shows [$browser], --check first [$first]"
}

check number "${good}#3\n/Sour\n=A2 B2 C2 D4 E2\n+gin\n#3\n/Fizz\n=A4 B2 C2 D5 E2\n+gin\n" 1 \
"c.txt:6:2: Invalid drink number (3)!: 3, but this is drink 2 of the file: number it 2 $NUMBER_HINT$FIRST"
check name "${good}#2\n*Bloody Mary\n=A4 B7 C2 D20 E1\n+vodka\n" 1 \
"c.txt:7:1: Invalid name line (*Bloody Mary)! (id=2): the line after a # line is the drink's name: put / in its control column$FIRST"
check name_missing "#1\n=A2 B1 C2 D2 E3\n+gin\n" 1 \
"c.txt:2:1: Invalid name line (=A2 B1 C2 D2 E3)! (id=1): the drink has no name line: put a line with / and the drink's name after its # line$FIRST"
check four_codes "#1\n/Dry Martini\n=A2 B1 C2 D2  \n+gin\n" 1 \
"c.txt:3:13: Invalid group line (/Dry Martini)! (id=1): 4 codes, $LINE_HINT$FIRST"
check no_group_line "#1\n/Dry Martini\n*A2 B1 C2 D2 E3\n+gin\n" 1 \
"c.txt:3:1: Invalid group line (/Dry Martini)! (id=1): the second line after the # line holds the drink's five codes: put = in its control column$FIRST"
check letter "#1\n/Sour\n=A2 C1 B2 D2 E3\n+gin\n" 1 \
"c.txt:3:5: Invalid group line (/Sour) (id=1): C1, but the second code is B (Dryness) and a number; $ORDER_HINT$FIRST"
check group_number "#1\n/Espresso Martini\n=A2,B9, C2 D22 E3\n+vodka\n" 1 \
"c.txt:3:6: Invalid group number (/Espresso Martini)! (id=1): B9, but Dryness has items 1 to 7$FIRST
c.txt:3:13: Invalid group number (/Espresso Martini)! (id=1): D22, but Group has items 1 to 21"
check bare_letter "#1\n/Shot\n=A B1 C2 D2 E3\n-lemon\n" 1 \
"c.txt:3:3: Invalid group number (/Shot)! (id=1): A, but Size has items 1 to 4$FIRST"
check empty "#1\n/Dry Martini\n=A2 B1 C2 D2 E3\n* served cold\n+gin\n" 1 \
"c.txt:4:1: Empty drink (/Dry Martini)! (id=1): $EMPTY_HINT$FIRST"
check cut_off "#1\n/Dry Martini\n=A2 B1 C2 D2 E3" 1 \
"c.txt:4:1: Empty drink (/Dry Martini)! (id=1): $EMPTY_HINT$FIRST"
check no_drinks "* just a comment\n" 1 \
"c.txt:1:1: Not enough alcohol!: no line has # in its control column; each drink starts with one$FIRST"
# Several faults of several drinks, in the browser's order.
check several "${good}#2\n/Flip\n=a1 B1 C1 D7 E2\n#4\n*Cobbler\n=A2 B5 C2 D10 E2\n+sherry\n" 1 \
"c.txt:8:2: Invalid group line (/Flip) (id=2): a1, but the first code is A (Size) and a number; $ORDER_HINT$FIRST
c.txt:9:1: Empty drink (/Flip)! (id=2): $EMPTY_HINT
c.txt:9:2: Invalid drink number (4)!: 4, but this is drink 3 of the file: number it 3 $NUMBER_HINT
c.txt:10:1: Invalid name line (*Cobbler)! (id=4): the line after a # line is the drink's name: put / in its control column"
# CRLF line ends: the same lines and columns, no carriage return shown.
check crlf "#1\r\n/Dry Martini\r\n=A2 B1 C2 D2 E3\r\n+gin\r\n#2\r\n/Sling\r\n=A4 B2 C2 D1 E5\r\n+gin\r\n" 1 \
"c.txt:7:15: Invalid group number (/Sling)! (id=2): E5, but Prepare has items 1 to 4$FIRST"
# Code page 437 (no UTF-8 in it): the name's byte shown as its glyph.
check cp437 "#1\n/Gl\x94gg\n=A3 B6 C5 D16 E1\n+red wine\n" 1 \
"c.txt:3:9: Invalid group number (/Glögg)! (id=1): C5, but Warmth has items 1 to 4$FIRST"
# A byte that is not UTF-8 in a UTF-8 file: the reader stops there.
check not_utf8 "#1\n/Gl\xc3\xb6gg\n=A3 B6 C5 D16 E1\n+caf\xe9\n" 1 \
"c.txt:4:5: not UTF-8 (byte 0xE9) in a file that holds UTF-8: mend the byte, or give --encoding cp437 to read the whole file as code page 437
c.txt: note: the file is not read past this fault, so nothing after it is checked"
check sound "$good" 0 ""

# More than 300 drinks: a note, not a fault; the 301st is not checked.
{
    for k in $(seq 300); do printf '#%d\n/Drink %d\n=A1 B1 C1 D1 E1\n+gin\n' "$k" "$k"; done
    printf '#7\n/Extra\n'
} >"$T/many.txt"
out=$("$QUAMO" --check "$T/many.txt" 2>&1); status=$?
expect_eq "$status" 0 "301 drinks: status"
expect_eq "$out" "$T/many.txt:1201:1: note: 301 drinks; the browser reads the first 300 and passes over this one and those after it" \
    "301 drinks: the note"

# The bundled catalogue is sound: nothing, or the summary with --verbose.
expect_eq "$("$QUAMO" --check "$SOURCE/examples/drinks.txt" 2>&1; echo "status $?")" "status 0" "bundled catalogue"
expect_eq "$(cd "$SOURCE/examples" && "$QUAMO" --check --verbose drinks.txt 2>&1)" \
    "drinks.txt: sound: 137 drinks, $(wc -l <"$SOURCE/examples/drinks.txt") lines" "bundled catalogue, --verbose"

# Errors of quamo's own: status 4, nothing on standard output.
out=$("$QUAMO" --check "$T/missing.txt" 2>"$T/err"); status=$?
expect_eq "$status/$out" "4/" "a missing file: status and output"
[ -s "$T/err" ] || fail "a missing file: no message"
"$QUAMO" --check "$T/number/c.txt" >/dev/full 2>"$T/err"; status=$?
expect_eq "$status" 4 "a full standard output: status"

finish "catalogue check"
