#!/bin/bash
# quamo's contract in headless runs: options and their errors, the field
# file, key scripts, the simulated clock, screen dumps, exit statuses and
# the return command.  Runs quamo with the probe module (and _ZANTOIN by
# hand when it is built).  Usage: headless_test.sh BUILD_DIR SOURCE_DIR
set -u
source "$2/tests/support/checks.sh"
BIN=$BUILD/bin
PROBE=$BIN/probe_module
T=$(mktemp -d /tmp/quamo_headless.XXXXXX)
trap 'rm -rf "$T"' EXIT

# quamo OPTIONS...: runs it with the probe; sets out, err, status.  A run
# that should have been refused but serves instead ends after 20 s.
run() {
    out=$(timeout 20 "$QUAMO" --module "$PROBE" "$@" 2>"$T/stderr")
    status=$?
    err=$(cat "$T/stderr")
}

printf '#1 Martini\n/ABC\n+gin\n' >"$T/field.txt"
cp "$T/field.txt" "$T/field.orig"

# --- Help and errors of quamo's own (status 4, naming file, line, column) ---
out=$("$QUAMO" --help); status=$?
expect_eq "$status" 0 "--help status"
expect_in "$out" "Usage: quamo [OPTIONS] FIELD" "--help text"
expect_in "$out" "<idle:S>" "--help names the key notation"
expect_eq "$(awk 'length > 79' <<<"$out")" "" "--help fits 80 columns"
"$QUAMO" --help >/dev/full 2>"$T/stderr"; status=$?
expect_eq "$status" 4 "--help to a full disk: status"
expect_in "$(cat "$T/stderr")" "quamo: cannot write to standard output" "--help to a full disk: message"
# Every --version tells the project's one version number.
version=$(sed -n 's/^project(zanto_in VERSION \([0-9.]*\).*/\1/p' "$2/CMakeLists.txt")
expect_eq "$("$QUAMO" --version)" "quamo $version" "quamo --version"
[ -x "$BIN/_ZANTOIN" ] && expect_eq "$("$BIN/_ZANTOIN" --version)" "_ZANTOIN $version" "_ZANTOIN --version"

printf 'ok\nab\xe2\x82\xac\n' >"$T/euro.txt"
printf '#%0120d\n' 0 >"$T/wide.txt"
printf '#%01000d\n' 0 >"$T/too_wide.txt"
printf '07 zz\n' >"$T/colours.bad"
printf '/K\xc3\xa4hvi\n* caf\xe9 noir\n' >"$T/mixed.txt"
printf '#\x84\n' >"$T/cp437.txt"
while IFS='|' read -r args expected; do
    # shellcheck disable=SC2086
    eval "run $args"
    expect_eq "$status" 4 "status of: $args"
    expect_in "$err" "$expected" "message of: $args"
done <<EOF2
$T/missing.txt|quamo: $T/missing.txt: cannot open
$T/euro.txt|quamo: $T/euro.txt:2:3: the character U+20AC
$T/mixed.txt|quamo: $T/mixed.txt:2:6: not UTF-8 (byte 0xE9) in a file that holds UTF-8: mend the byte, or give --encoding cp437
--encoding utf-8 $T/cp437.txt|quamo: $T/cp437.txt:1:2: not UTF-8 (byte 0x84); give --encoding cp437
--encoding koi8-r $T/field.txt|option --encoding: 'koi8-r' is not utf-8, cp437, cp1252, latin-1 or auto
--keys x --record-keys $T/rec.keys $T/field.txt|--record-keys records a run in the terminal
--serve '' $T/field.txt|option --serve needs an address
--serve 0 --video $T/video.bin $T/field.txt|--serve cannot be used with --video
--allow-host kiosk.bar $T/field.txt|--allow-host goes with --serve
--serve 0 --allow-host 'http://kiosk.bar' $T/field.txt|--allow-host 'http://kiosk.bar': not a host name or an IP address
--columns 100 $T/wide.txt|quamo: $T/wide.txt:1: the line has 120 text columns
$T/too_wide.txt|quamo: $T/too_wide.txt:1: the line has 1000 text columns
--columns 999 $T/field.txt|--columns: '999' is not a number from 1 to 998
--window-rows 0 $T/field.txt|--window-rows
--line 4 $T/field.txt|--line 4: $T/field.txt has 3 lines
--clock '2024-13-01 00:00:00' $T/field.txt|--clock
--keys '<Bogus>' $T/field.txt|quamo: --keys:1:1: unknown key <Bogus>
--colours $T/colours.bad $T/field.txt|quamo: $T/colours.bad:1:4: 'zz' is not a two-digit hex number
--set novalue --keys x $T/field.txt|--set: 'novalue' is not NAME=VALUE
--frobnicate $T/field.txt|unknown option '--frobnicate'
--keys x|no FIELD file given
--keys x $T/field.txt $T/field.txt|unexpected argument
EOF2
out=$("$QUAMO" --module "$T/nonexistent" --keys x "$T/field.txt" 2>&1); status=$?
expect_eq "$status" 4 "missing module status"
expect_in "$out" "cannot run the module $T/nonexistent" "missing module message"

# --encoding decides by hand: the same bytes as code page 437, or as UTF-8
# (the probe reports the edit field's bytes).
while read -r encoding file bytes; do
    run --keys x --encoding "$encoding" --set probe=report="$T/report" "$T/$file"
    expect_eq "$status" 1 "--encoding $encoding status"
    LC_ALL=C grep -qaF "line_1=[$(printf "$bytes")" "$T/report" || fail "--encoding $encoding $file: line 1"
done <<'EOF2'
cp437 mixed.txt /K\xc3\xa4hvi
auto cp437.txt #\x84
utf-8 field.txt #1 Martini
EOF2

# A file of another editor's code page: its letters as code page 437 (the
# edit window shows them), a character code page 437 lacks as '?', and a
# note that counts them and names the first.  € is in code page 1252 only;
# at 0x80 ISO 8859-1 has a control, no character.
printf '#1 Pi\xf1a Colada\n/cr\xe8me \x80 \xd8\n' >"$T/ansi.txt"
while IFS='|' read -r encoding last note; do
    run --keys x --encoding "$encoding" --set probe=status=1 --screen "$T/ansi.screen" "$T/ansi.txt"
    expect_eq "$status" 1 "--encoding $encoding status"
    expect_eq "$(sed -n 2,3p "$T/ansi.screen")" "     1 #1 Piña Colada
     2 $last" "--encoding $encoding: the edit window"
    expect_in "$err" "quamo: $T/ansi.txt: 2 characters have no code page 437 byte and became '?'; $note" \
        "--encoding $encoding: the note"
done <<'EOF2'
cp1252|/crème ? ?|the first is '€' (U+20AC) on line 2, column 8
windows-1252|/crème ? ?|the first is '€' (U+20AC) on line 2, column 8
latin-1|/crème ? ?|the first is the byte 0x80 on line 2, column 8
EOF2
# Read as code page 437 by the automatic choice, the file gets a note after
# the run on how to name its encoding; named by hand, or UTF-8, none.
run --keys x --set probe=status=1 "$T/ansi.txt"
expect_in "$err" "quamo: $T/ansi.txt: read as code page 437, since it is not UTF-8 (line 1 holds" "auto-mode note"
expect_in "$err" "wants --encoding cp1252, an ISO 8859-1 file --encoding latin-1" "auto-mode note names the encodings"
for args in "--encoding cp437 $T/ansi.txt" "$T/field.txt" "$T/mixed.txt --encoding cp437"; do
    # shellcheck disable=SC2086
    run --keys x --set probe=status=1 $args
    expect_eq "$err" "" "no note for $args"
done

# --- The block as the module sees it ---
run --keys x --line 2 --set probe=report="$T/report" --set alarm=14:30:00 "$T/field.txt"
expect_eq "$status" 1 "report status"
report=$(cat "$T/report" 2>/dev/null)
for line in line_length=101 line_count=3 field_rows=3 window_rows=23 window_columns=72 field_columns=100 \
    cursor_column=1 left_column=1 header_name=field.txt system_title=QUAMO tutor_mode=0 speed_factor=200 \
    loop_calibration_set=1 display_off=0 sound_on=1 alarm_given=0 message_colour=32 "key_name_144=F1" \
    "key_name_6=PgDn" "key_name_65=[ ]" "return_command=[]" "companion_line_of_1=0" host_message_colour=32 \
    "system_parameters=probe=report=$T/report;alarm=14:30:00;" "line_1=[#1 Martini" "last_line=[+gin"; do
    expect_in "$report" "$line" "report"
done
tl=$(sed -n 's/^top_line=//p' <<<"$report"); cr=$(sed -n 's/^cursor_row=//p' <<<"$report")
expect_eq "$((tl + cr - 1))" 2 "top_line + cursor_row - 1 is --line"
# The cursor stands on the current line's first text column (row 3, column 9).
expect_in "$report" "cursor=3,9" "cursor on the current line"

run --keys x --lines 40 --columns 150 --window-rows 10 --set probe=report="$T/report" "$T/field.txt"
report=$(cat "$T/report")
for line in line_length=151 line_count=40 field_rows=40 window_rows=10 "last_line=[ "; do
    expect_in "$report" "$line" "--lines/--columns/--window-rows"
done

cp "$T/field.txt" "$T/play.tut"
run --keys x --tutor-play "$T/play.tut" --set probe=report="$T/report" "$T/field.txt"
report=$(cat "$T/report")
for line in tutor_mode=2 "tutor_file_name=$T/play.tut" tutor_file_position=0 tutor_delay=5 tutor_key_display=1; do
    expect_in "$report" "$line" "--tutor-play"
done
run --keys x --tutor-record "$T/new.tut" --set probe=report="$T/report" "$T/field.txt"
report=$(cat "$T/report")
expect_in "$report" tutor_mode=1 "--tutor-record mode"
[ -f "$T/new.tut" ] || fail "--tutor-record creates the tutor file"

# --- Exit statuses ---
for pair in "status=0 0" "status=1 1" "status=-1 255" "status=7 7"; do
    set -- $pair
    run --keys x --set probe=$1 "$T/field.txt"
    expect_eq "$status" "$2" "module $1"
done
run --keys x --set probe=crash --screen "$T/crash.screen" "$T/field.txt"
expect_eq "$status" 2 "crash status"
expect_in "$err" "quamo: the module crashed" "crash message"
[ -s "$T/crash.screen" ] || fail "the screen is written after a crash"
# A dump that cannot be written is an error of quamo's own, whatever the
# module did; one to a device is refused before the run.
for dump in --screen --attributes; do
    run --keys x --set probe=status=1 $dump /dev/full "$T/field.txt"
    expect_eq "$status" 4 "$dump to a full disk: status"
    expect_in "$err" "quamo: /dev/full: is not a regular file" "$dump to a full disk: message"
done

run --keys x --set probe=return=ZANTOIN@ "$T/field.txt"
expect_eq "$out" "return command: ZANTOIN@" "return command"
run --keys x --set probe=status=1 "$T/field.txt"
expect_eq "$out" "" "no return command, nothing on standard output"

# --- Key scripts: every named key arrives as its PC bytes ---
script='a<lt><0><255><Esc><Enter><Tab><S-Tab><BS><F1><F10><F11><F12><S-F1><S-F12><C-F1><C-F12><A-F1><A-F12>'
script+='<Home><End><PgUp><PgDn><Up><Down><Left><Right><Ins><Del><C-End><A-Up><A-Down><A-Left><A-Right><C-A><C-Z>äÄq'
run --keys "$script" --set probe=keys --screen "$T/keys.screen" --attributes "$T/keys.attr" "$T/field.txt"
expect_eq "$status" 1 "keys status"
expected='97 60 0 255 27 13 9 0 15 8 0 59 0 68 0 133 0 134 0 84 0 136 0 94 0 138 0 104 0 140 0 71 0 79 0 73 0 81 0 72 0 80 0 75 0 77 0 82 0 83 0 117 0 152 0 160 0 155 0 157 1 26 132 142'
expected=$(printf '%03d' $expected)
shown=$(sed -n 2,4p "$T/keys.screen" | tr -d '\n')
expect_eq "${shown:0:${#expected}}" "$expected" "named keys as PC bytes"

# Screen dump: window_rows + 2 lines, UTF-8, no trailing blanks; the host's header line.
expect_eq "$(wc -l <"$T/keys.screen")" 25 "screen lines"
grep -q ' $' "$T/keys.screen" && fail "trailing blanks in the screen dump"
expect_in "$(head -1 "$T/keys.screen")" "1  1 QUAMO" "header line in the dump"
expect_eq "$(wc -l <"$T/keys.attr")" 25 "attribute lines"
bad=$(grep -cvE '^[0-9a-f]{2}( [0-9a-f]{2}){79}$' "$T/keys.attr")
expect_eq "$bad" 0 "attribute line format"
expect_eq "$(head -c 2 "$T/keys.attr")" 30 "header attribute"

run --keys x --set probe=status=1 --screen "$T/host.screen" "$T/field.txt"
expect_eq "$(sed -n 2p "$T/host.screen")" "     1 #1 Martini" "edit window in the dump"
expect_eq "$(sed -n 4p "$T/host.screen")" "     3 +gin" "edit window in the dump"
expect_eq "$(sed -n 5p "$T/host.screen")" "" "blank rows after the field"

# Glyphs: bytes of the field reach the dump as their code page 437 glyphs
# (read as code page 437 by hand: \xcd\x84 would be a UTF-8 character).
printf '#\x01\x1b\x7f\xc4\xcd\x84\n' >"$T/bytes.txt"
run --keys x --set probe=status=1 --screen "$T/bytes.screen" --encoding cp437 "$T/bytes.txt"
expect_in "$(sed -n 2p "$T/bytes.screen")" "#☺←⌂─═ä" "glyphs in the screen dump"

# --- Keys that run out: the module ends at its next wait, cleanly ---
run --keys 'ab' --set probe=keys --screen "$T/out.screen" "$T/field.txt"
expect_eq "$status" 3 "keys ran out status"
expect_in "$err" "key script ran out" "keys ran out message"
expect_in "$(sed -n 2p "$T/out.screen")" "097098" "keys before the end were read"
run --keys '' --set probe=file="$T/flushed.txt" "$T/field.txt"
expect_eq "$status" 3 "file probe status"
expect_eq "$(cat "$T/flushed.txt" 2>/dev/null)" "written before the end" "open files are flushed at the end"

# --- Simulated clock: a ten-minute wait passes in no real time ---
start=$(date +%s)
run --keys '<idle:600>q' --clock "2024-01-02 03:04:05" --set probe=wait --screen "$T/clock.screen" "$T/field.txt"
expect_eq "$status" 1 "clock status"
expect_in "$(sed -n 2p "$T/clock.screen")" "key=1 Tue Jan 02 03:14:05 2024" "clock after ten idle minutes"
[ $(( $(date +%s) - start )) -lt 60 ] || fail "the simulated wait took real time"
run --keys '<idle:5>q' --clock "2024-01-02 03:04:05" --set probe=wait --screen "$T/clock.screen" "$T/field.txt"
expect_in "$(sed -n 2p "$T/clock.screen")" "key=1 Tue Jan 02 03:04:10 2024" "clock after five idle seconds"
expect_in "$(head -1 "$T/clock.screen")" "Tue Jan 02 03:04:05 2024" "the host's header shows the clock"

# --- Standard-output notes appear on the emulated screen ---
run --keys q --set probe=note --screen "$T/note.screen" "$T/field.txt"
expect_eq "$(sed -n 3p "$T/note.screen" | cut -c5-12)" "note one" "first note at the cursor"
expect_eq "$(sed -n 4p "$T/note.screen" | cut -c1-8)" "note two" "a line feed starts the next row at column 1"

# --- A module killed from outside ---
"$QUAMO" --module "$PROBE" --keys '<idle:100000>' --set probe=wait "$T/field.txt" 2>"$T/stderr" &
qpid=$!
find_child() { child=$(pgrep -P $qpid); }
poll_until 5000 find_child
[ -n "${child:-}" ] && kill -KILL "$child"
wait $qpid; status=$?
expect_eq "$status" 2 "killed module status"
expect_in "$(cat "$T/stderr")" "was killed" "killed module message"

# --- The field file is only read ---
cmp -s "$T/field.txt" "$T/field.orig" || fail "the field file was changed"

# --- Modules started by hand ---
for module in "$PROBE" "$BIN/_ZANTOIN"; do
    [ -x "$module" ] || continue
    for arg in 12345 abc 4294967295 -1; do
        "$module" "$arg" >/dev/null 2>"$T/stderr"; status=$?
        expect_eq "$status" 255 "$(basename "$module") $arg status"
        [ -s "$T/stderr" ] || fail "$(basename "$module") $arg: no message on standard error"
    done
done
if [ -x "$BIN/_ZANTOIN" ]; then
    out=$("$BIN/_ZANTOIN"); status=$?
    expect_eq "$status" 0 "_ZANTOIN without argument"
    expect_eq "$out" "Use this program as a QUAMO 98 module only!" "_ZANTOIN usage line"
fi

finish "headless"
