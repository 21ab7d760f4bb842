#!/bin/bash
# The drinks browser end to end, headless: quamo starts _ZANTOIN on a field
# file with a key script and a simulated clock, and the last screen, its
# attribute bytes, the exit status and standard output are checked.
# Usage: browser_headless_test.sh BUILD_DIR SOURCE_DIR
set -u
source "$2/tests/support/checks.sh"
need_built quamo _ZANTOIN
T=$(mktemp -d /tmp/zt_browser_e2e.XXXXXX)
trap 'rm -rf "$T"' EXIT
expect_not_in() { ! grep -qF -- "$2" <<<"$1" || fail "$3: [$2] should not be in [$1]"; }

# An identity colour table, so that an attribute byte names the colour code.
for i in $(seq 0 255); do printf '%02x\n' "$i"; done >"$T/identity.colours"

# run FIELD KEYS [OPTIONS...]: sets status, out, err, screen (text) and
# attributes (the file's path); runs in $T so DRINKS.OUT lands there.
run() {
    local field=$1 keys=$2
    shift 2
    rm -f "$T/screen" "$T/attributes"
    out=$(cd "$T" && "$QUAMO" --keys "$keys" --clock "1999-03-03 09:05:07" \
        --colours "$T/identity.colours" --screen "$T/screen" --attributes "$T/attributes" \
        "$@" "$field" 2>"$T/stderr")
    status=$?
    err=$(cat "$T/stderr")
    screen=$(cat "$T/screen" 2>/dev/null)
}
row() { sed -n "${1}p" "$T/screen"; }
# attribute ROW COLUMN: the hex attribute byte of one cell (both from 1).
attribute() { sed -n "${1}p" "$T/attributes" | tr ' ' '\n' | sed -n "${2}p"; }

# A field of three drinks after a line for the specifications of the run.
make_field() {  # FILE SPECS
    {
        printf '*%s\n' "$2"
        printf '%s\n' '#1' '/Dry Martini' '=A2 B1 C2 D2 E3' '+gin' '+dry vermouth' '-olive'
        printf '%s\n' '#2' '/Gibson' '=A2 B1 C2 D2 E3' '+gin' '-cocktail onion'
        printf '%s\n' '#3' '/Tom Collins' '=A4 B2 C2 D6 E1' '+gin' '+lemon juice' '-lemon slice'
    } >"$1"
}
make_field "$T/plain.txt" ""
make_field "$T/client.txt" "USER=client WAITTIME=30"

# --- Start and Esc: the whole browser screen ---
run "$T/plain.txt" "<Esc>"
expect_eq "$status" 1 "Esc status"
expect_eq "$out" "" "Esc: no return command"
expect_in "$(row 1)" "      Zanto In bar system / zt -99" "title"
expect_in "$(row 2)" "┌──────" "frame top"
expect_in "$(row 3)" "│ Find:" "Find label"
expect_in "$(row 3)" "From:  Name, Booze, Decoration" "scope"
expect_in "$(row 5)" "Size:     shot | short drink | low ball | long drink" "Size group"
expect_in "$(row 15)" "Name:     Dry Martini" "current drink"
expect_in "$(row 16)" "Size:     short drink" "drink groups"
expect_in "$(row 16)" "gin" "booze column"
expect_in "$(row 25)" "└─ <#=   1> <N=   3> <M=   3> " "status text"
expect_in "$(row 25)" " Short help: F1 " "short help"
expect_eq "$(attribute 15 13)" "5e" "name in colour 94"
expect_eq "$(attribute 3 13)" "40" "Find field in colour 64"

# --- F8 Esc Esc leaves the return command; F8 Esc x starts a fresh pass ---
run "$T/plain.txt" "<F8><Esc><Esc>"
expect_eq "$status" 1 "F8 Esc Esc status"
expect_eq "$out" "return command: ZANTOIN@" "F8 Esc Esc return command"
run "$T/plain.txt" "gibson<F8><Esc>x<Esc>"
expect_eq "$status" 1 "F8 Esc x status"
expect_eq "$out" "" "F8 Esc x: no return command"
expect_in "$(row 15)" "Name:     Dry Martini" "F8 Esc x: the fresh pass shows the first drink"
expect_in "$(row 25)" "<M=   3>" "F8 Esc x: the search is gone"
run "$T/plain.txt" "gibson<F8><PgDn>"
expect_eq "$status" 3 "F8 PgDn: keys ran out"
expect_in "$(row 15)" "Name:     Gibson" "F8 PgDn keeps browsing"

# --- Enter with and without a current drink ---
run "$T/plain.txt" "<Enter>"
expect_eq "$status" 3 "Enter: waits for a key after the note"
expect_in "$screen" " *** BONGAUS! ***" "Enter note"
expect_not_in "$screen" "Zanto" "Enter clears the browser screen"
run "$T/plain.txt" "<Enter>x<Esc>"
expect_eq "$status" 1 "Enter, key, Esc status"
run "$T/plain.txt" "zzz<Enter>"
expect_eq "$status" 3 "Enter without a drink"
expect_not_in "$screen" "BONGAUS" "Enter without a drink does nothing"
expect_in "$(row 25)" "<#=    > <N=   3> <M=   0>" "no match status text"
run "$T/client.txt" "<Enter>"
expect_not_in "$screen" "BONGAUS" "Enter in client mode does nothing"

# --- Unbound keys in the group area ---
run "$T/plain.txt" "<Down>a"
expect_eq "$status" 3 "unbound key waits for a key"
expect_in "$screen" " *** näppäintä 65 ei ole ohjelmoitu! ***" "unbound key note"
run "$T/plain.txt" "<Down><A-F1>"
expect_in "$screen" " *** näppäintä 72 ei ole ohjelmoitu! ***" "Alt-F1 in the group area"
run "$T/plain.txt" "<Down>ax<Esc>"
expect_eq "$status" 1 "unbound key, then a fresh pass"
run "$T/client.txt" "<Down>a"
expect_eq "$status" 3 "unbound key in client mode"
expect_not_in "$screen" "ei ole ohjelmoitu" "client mode ignores unbound keys"

# --- The client-mode idle limit and WAITTIME ---
while IFS='|' read -r specs idle expected_status; do
    make_field "$T/wait.txt" "USER=CLIENT $specs"
    run "$T/wait.txt" "<idle:$idle>x"
    expect_eq "$status" "$expected_status" "[$specs] after $idle idle seconds"
done <<EOF
WAITTIME=30|30|3
WAITTIME=30|31|1
WAITTIME=0|120|3
WAITTIME=0|121|1
WAITTIME=-5|121|1
WAITTIME=abc|120|3
WAITTIME=abc|121|1
WAITTIME=45x|45|3
WAITTIME=45x|46|1
|121|1
EOF
# Every key starts a new idle period.
run "$T/client.txt" "<idle:25>a<idle:25>b<idle:25>c"
expect_eq "$status" 3 "keys within the limit"
expect_in "$(row 3)" "Find:     abc" "keys typed in client mode"
# Without client mode the reader waits on.
run "$T/plain.txt" "<idle:3600>x"
expect_eq "$status" 3 "no idle limit outside client mode"
expect_in "$(row 3)" "Find:     x" "key after an hour"

# --- The header's clock stands where the clock was at the last key ---
while IFS='|' read -r field keys clock; do
    run "$T/$field" "$keys"
    expect_in "$(row 1)" "Wed Mar 03 $clock 1999" "header clock after [$keys]"
done <<EOF
plain.txt|g<idle:3><Esc>|09:05:10
plain.txt|<idle:2.4>g<Esc>|09:05:09
plain.txt|g<Esc>|09:05:07
client.txt|<idle:25>a<idle:1.6><Esc>|09:05:34
EOF

# --- HTML: check-only runs ---
make_field "$T/html.txt" "HTML=whatever"
run "$T/html.txt" "x"
expect_eq "$status" 1 "HTML with a good catalogue"
expect_not_in "$screen" "Zanto" "HTML shows no browser"
printf '%s\n' '*HTML=1' '#1' '/A' '=A2 B1 C2 D2 E3' '+gin' '#3' '/B' '=A2 B1 C2 D2 E3' '+gin' >"$T/bad.txt"
run "$T/bad.txt" "x"
expect_eq "$status" 255 "HTML with a faulty catalogue"
expect_in "$screen" "Invalid drink number (3)!" "catalogue message"
printf '%s\n' '* nothing here' >"$T/empty.txt"
run "$T/empty.txt" "x"
expect_eq "$status" 255 "no drinks"
expect_in "$screen" "Not enough alcohol!" "no drinks message"

# --- The space-bar stop: quamo's pause_on_space 1 stands (no tutor run) ---
# A blank typed during a message brings the prompt on the row after it; N
# ends the module with status 1, any other key writes Y and goes on.
make_field "$T/report.txt" "SPXXXX=1"
printf '%s\n' ' no drinks here' >"$T/nodrinks.txt"
empty_find="│ Find:$(printf '%39s' '')From:"
while IFS='|' read -r field message; do
    run "$T/$field" " N"
    expect_eq "$status" 1 "space-bar stop, N: status ($message)"
    expect_in "$(row 3)" "$message" "space-bar stop, N: the message"
    expect_eq "$(row 4)" "Continue operation (Y/N)?" "space-bar stop, N: the prompt ($message)"
    run "$T/$field" " x"
    expect_eq "$status" 3 "space-bar stop, x: the message waits for its key ($message)"
    expect_eq "$(row 4)" "Continue operation (Y/N)? Y" "space-bar stop, x: goes on ($message)"
    expect_in "$screen" "Press any key!" "space-bar stop, x: the message ends ($message)"
done <<EOF
nodrinks.txt|Not enough alcohol!
report.txt|Spec allocated: specmax=
EOF
# An extended key that dismisses the report is taken whole: nothing of it
# reaches the Find field.
for key in "<PgDn>" "<Right>" "<F1>"; do
    run "$T/report.txt" "$key"
    expect_eq "$status" 3 "report dismissed by $key: the browser waits"
    expect_in "$(row 3)" "$empty_find" "report dismissed by $key: Find field empty"
done
# A tutor pause (any key during playback) resumed by Right: playback goes on
# with the file's next byte, which closes the help, and no scan code is left.
printf 'A' >"$T/pause.tutor"
run "$T/plain.txt" "<F1>x<Right><Esc>" --tutor-play "$T/pause.tutor"
expect_eq "$status" 1 "tutor pause resumed by Right: status"
expect_in "$(row 3)" "$empty_find" "tutor pause resumed by Right: Find field empty"
expect_in "$(row 25)" " Short help: F1 " "tutor pause resumed by Right: the help closed"

# --- The last error message outlives the screen: quamo repeats it on
# standard error as FIELD:LINE: MESSAGE (FIELD: MESSAGE without a line) ---
while IFS='|' read -r lines options expected; do
    printf "$lines" >"$T/faulty.txt"
    # shellcheck disable=SC2086
    run "$T/faulty.txt" "x" $options
    expect_eq "$status" 255 "status of: $expected"
    expect_eq "$err" "$T/faulty.txt$expected" "standard error of: $expected"
done <<'EOF2'
* nothing here\n||: Not enough alcohol!
#1\n/A\n=A2 B1 C2 D2 E3\n+gin\n#3\n||:5: Invalid drink number (3)!
#1\n*Bloody Mary\n=A2 B1 C2 D2 E3\n+gin\n||:2: Invalid name line (*Bloody Mary)! (id=1)
#1\n/Dry Martini\n=A2 B1 C2 D2\n+gin\n||:3: Invalid group line (/Dry Martini)! (id=1)
#1\n/Dry Martini\n=A2 C1 B2 D2 E3\n+gin\n||:3: Invalid group line (/Dry Martini) (id=1)
comment\n#1\n/Dry Martini\n=A9 B1 C2 D2 E3\n+gin\n||:4: Invalid group number (/Dry Martini)! (id=1)
#1\n/Dry Martini\n=A2 B1 C2 D2 E3\ngin\n||:4: Empty drink (/Dry Martini)! (id=1)
#1\n/Dry Martini\n||:3: Invalid group line (/Dry Martini)! (id=1)
#1\n/A\033[2J\a\n=A2 B1 C2 D2\n+gin\n||:3: Invalid group line (/A←[2J•)! (id=1)
 A=1 B=2 C=3 D=4 E=5\n#1\n/A\n=A2 B1 C2 D2 E3\n+gin\n|--set specmax=1|:1: Too many specifications!
*HTML=1\n#1\n/A\n=A2 B1 C2 D2 E3\n-olive\n#2\n/B\n=A2 B1 C2 D2 E0\n+gin\n||:8: Invalid group number (/B)! (id=2)
EOF2
run "$T/plain.txt" "<Esc>"
expect_eq "$err" "" "a normal end: nothing on standard error"

# --- More drinks than the browser reads: quamo says so after the run ---
for n in 300 301; do
    for i in $(seq "$n"); do printf '#%d\n/Drink %d\n=A1 B1 C1 D1 E1\n+gin\n' "$i" "$i"; done >"$T/many.txt"
    run "$T/many.txt" "<Esc>"
    expect_eq "$status" 1 "$n drinks: status"
    expect_in "$(row 25)" "<N= 300>" "$n drinks: N"
    expected=""
    [ "$n" -gt 300 ] && expected="quamo: $T/many.txt holds $n drinks; the browser reads the first 300"
    expect_eq "$err" "$expected" "$n drinks: the note on standard error"
done

# --- The help screen: its lines and the colour cycle of the blinking note ---
run "$T/plain.txt" "<F1>"
expect_eq "$status" 3 "help waits"
expect_in "$(row 15)" "│ Browse drinks by PgDn and PgUp. Limit text search by Tab. Move between" "help line 1"
expect_in "$(row 19)" "│ Reset selections by Space bar, Del, Home and Backspace. Exit by Esc." "help line 5"
expect_in "$(row 21)" "│   ┌───── # = id number of the current drink" "help line 7"
expect_in "$(row 23)" "│   │        │        ┌───── M = number of matching drinks" "help line 9"
expect_eq "$(row 24)" "$(printf '│   │        │        │%56s│' '')" "help line 10"
expect_in "$(row 25)" " Press any key! " "blinking note"
expect_eq "$(attribute 20 40)" "39" "help panel in colour 57"
# One blink per help screen when its key is already waiting: the n-th help
# screen shows the n-th colour of the cycle.
while read -r n colour; do
    keys=$(for _ in $(seq 2 "$n"); do printf '<F1>k'; done)
    run "$T/plain.txt" "$keys<F1>"
    expect_eq "$(attribute 25 62)" "$colour" "colour of help screen $n"
done <<EOF
1 33
3 31
4 8f
6 8e
11 36
EOF
run "$T/plain.txt" "<PgDn><F1>k<Esc>"
expect_eq "$status" 1 "help closes with a key"
expect_in "$(row 15)" "Name:     Gibson" "help returns to the drink shown"
run "$T/plain.txt" "<PgUp><PgUp><F1>k"
expect_in "$(row 15)" "Name:     Gibson" "help returns to the drink shown (backward)"

# --- Search hits on the wrapped part of a long booze line ---
# Booze lines start at column 35 and wrap after 46 characters: the first
# hit starts at column 80 and crosses the wrap, the second starts past it
# (column 85, that is row 18, column 5); both show in colour 64.
{
    printf '%s\n' '#1' '/Punch' '=A4 B5 C2 D11 E2'
    printf '+%sgin%s\n' "$(printf 'w%.0s' $(seq 45))" "www"
    printf '+%sgin%s\n' "$(printf 'w%.0s' $(seq 50))" "www"
} >"$T/wrapped.txt"
run "$T/wrapped.txt" "gin"
for cell in "16 80" "17 1" "17 2" "18 5" "18 6" "18 7"; do
    # shellcheck disable=SC2086
    expect_eq "$(attribute $cell)" "40" "wrapped hit at $cell in colour 64"
done
expect_eq "$(attribute 16 79)" "33" "booze text before the hit in colour 51"

# --- Number mode and Tab ---
run "$T/plain.txt" "#"
expect_in "$(row 3)" "From:  Drink number" "# starts number mode"
run "$T/plain.txt" "#<Tab>"
expect_in "$(row 3)" "From:  Drink number" "Tab keeps number mode"
run "$T/plain.txt" "#<A-F4><Tab>"
expect_in "$(row 3)" "From:  Name, Booze, Decoration" "Tab after number mode ended"

# --- The export file ---
{
    printf '%s\n' '*EXPORT=1 HTML=1'
    printf '%s\n' '#1' '/Dry Martini' '=A2 B1 C2 D2 E3' '+gin' '+dry vermouth' '-olive'
    printf '%s\n' '#2' '/100% Agave Sour' '=A1 B7 C4 D21 E4' '-salt rim' '-lime wedge, ä'
} >"$T/export.txt"
group_lines() {
    printf ' [Groups]\n'
    printf ' [GroupName1]Size:   [/GroupName1] [Group1]%s[/Group1]\n' "$1"
    printf ' [GroupName2]Dryness:[/GroupName2] [Group2]%s[/Group2]\n' "$2"
    printf ' [GroupName3]Warmth: [/GroupName3] [Group3]%s[/Group3]\n' "$3"
    printf ' [GroupName4]Group:  [/GroupName4] [Group4]%s[/Group4]\n' "$4"
    printf ' [GroupName5]Prepare:[/GroupName5] [Group5]%s[/Group5]\n' "$5"
    printf ' [/Groups]\n'
}
{
    printf ' / Zanto In drinks - code file for PRINT\n'
    printf '[DrinkID(1)][Drink]\n [DrinkName]Dry Martini[/DrinkName]\n'
    printf ' [Boozes]\n [Booze]gin[/Booze]\n [Booze]dry vermouth[/Booze]\n [/Boozes]\n'
    printf ' [Decorations]\n [Decoration]olive[/Decoration]\n [/Decorations]\n'
    group_lines "short drink" "dry" "cold" "martini" "stir"
    printf ' [/Drink]\n / --- \n'
    printf '[DrinkID(2)][Drink]\n [DrinkName]100%% Agave Sour[/DrinkName]\n'
    printf ' [Boozes]\n [/Boozes]\n'
    printf ' [Decorations]\n [Decoration]salt rim[/Decoration]\n'
    printf ' [Decoration]lime wedge, \x84[/Decoration]\n [/Decorations]\n'
    group_lines "shot" "spicy" "hot" "non-alcoholic" "blend"
    printf ' [/Drink]\n / --- \n'
} >"$T/expected.out"
rm -rf "$T/DRINKS.OUT"
run "$T/export.txt" "x"
expect_eq "$status" 1 "export status"
if cmp -s "$T/DRINKS.OUT" "$T/expected.out"; then :; else
    fail "DRINKS.OUT differs: $(diff <(od -c "$T/expected.out") <(od -c "$T/DRINKS.OUT") | head -20)"
fi
# A DRINKS.OUT that cannot be opened: the message and a key wait, no change.
rm -rf "$T/DRINKS.OUT"
mkdir "$T/DRINKS.OUT"
run "$T/export.txt" "k"
expect_eq "$status" 1 "export open failure status"
expect_in "$screen" "Could not open DRINKS.OUT for writing!" "export open failure message"
rmdir "$T/DRINKS.OUT" || fail "the directory in the way was changed"
if [ "$(id -u)" -ne 0 ]; then
    printf 'old\n' >"$T/DRINKS.OUT"
    chmod 444 "$T/DRINKS.OUT"
    run "$T/export.txt" "k"
    expect_in "$screen" "Could not open DRINKS.OUT for writing!" "read-only DRINKS.OUT"
    expect_eq "$(cat "$T/DRINKS.OUT")" "old" "read-only DRINKS.OUT unchanged"
    rm -f "$T/DRINKS.OUT"
fi
# A symbolic link in its place is never followed.
ln -s "$T/elsewhere.txt" "$T/DRINKS.OUT"
run "$T/export.txt" "k"
expect_in "$screen" "Could not open DRINKS.OUT for writing!" "symbolic link at DRINKS.OUT"
[ -e "$T/elsewhere.txt" ] && fail "symbolic link at DRINKS.OUT: its target was written"
rm -f "$T/DRINKS.OUT"

# --- The bundled catalogue loads and browses ---
run "$SOURCE/examples/drinks.txt" "<Esc>"
expect_eq "$status" 1 "bundled catalogue"
n=$(grep -c '^#' "$SOURCE/examples/drinks.txt")
[ "$n" -ge 100 ] || fail "the bundled catalogue has only $n drinks"
expect_in "$(row 25)" "$(printf '<N=%4d> <M=%4d>' "$n" "$n")" "bundled catalogue counts"
run "$SOURCE/examples/drinks.txt" "mojito"
expect_in "$(row 15)" "Name:     Mojito" "search in the bundled catalogue"

# --- Started by hand ---
out=$("$BUILD/bin/_ZANTOIN" 2>&1); status=$?
expect_eq "$status" 0 "no argument"
expect_eq "$out" "Use this program as a QUAMO 98 module only!" "no argument message"
out=$("$BUILD/bin/_ZANTOIN" 12345 2>&1); status=$?
expect_eq "$status" 255 "not a host block"
expect_in "$out" "is not the address of a host block" "not a host block message"

finish "browser"
