#!/bin/bash
# quamo and the module on bad input, headless: field files that are a
# directory, unreadable, empty, binary, with a 2,000-character line, with
# CR LF, or very long; standard input that is not a terminal; control bytes
# in what quamo quotes back; and DRINKS.OUT read-only, a directory, or on a
# full disk or past a file-size limit.  Every run ends with its status and
# message, the field file is never changed and an earlier DRINKS.OUT is
# never lost.
# Usage: bad_input_test.sh BUILD_DIR SOURCE_DIR
# ZT_HARDEN_LINES sets the lines of the long field (default 200000; the full
# check uses 2000000).
set -u
source "$(dirname "$0")/lib.sh"
cd "$WORK"

# run NAME FIELD STATUS TEXT [quamo options...]: runs quamo headless on FIELD
# (Esc ends the browser) and checks its status and that TEXT is on the last
# screen or in its messages; the field file must stay as it was.
run() {
    local name=$1 field=$2 want=$3 text=$4
    shift 4
    local before status
    before=$(sum "$field")
    "$QUAMO" --keys "${KEYS-<Esc>}" --clock "2026-01-02 03:04:05" --screen "$WORK/screen" "$@" "$field" \
        >"$WORK/out" 2>"$WORK/err" </dev/null
    status=$?
    [ "$status" = "$want" ] || fail "$name: status $status, expected $want: $(cat "$WORK/err")"
    if [ -n "$text" ] && ! grep -qF -- "$text" "$WORK/screen" "$WORK/err" 2>/dev/null; then
        fail "$name: [$text] neither on the screen nor in the messages: $(cat "$WORK/err")"
    fi
    [ "$(sum "$field")" = "$before" ] || fail "$name: the field file changed"
    if has_control "$WORK/err"; then fail "$name: control bytes in quamo's messages"; fi
}

# --- Field files ---
mkdir fielddir
run "a directory" fielddir 4 "fielddir: is a directory" 2>/dev/null

# An endless device as the field or as the colour file: refused, not read
# until memory runs out.
timeout 60 "$QUAMO" --keys "<Esc>" /dev/zero >out 2>err </dev/null
[ $? = 4 ] && grep -qF "/dev/zero: is not a regular file" err || fail "endless field: $(cat err)"

catalogue drinks.txt 3
timeout 60 "$QUAMO" --keys "<Esc>" --colours /dev/zero drinks.txt >out 2>err </dev/null
[ $? = 4 ] && grep -qF "/dev/zero: is not a regular file" err || fail "endless colour file: $(cat err)"
cp drinks.txt unreadable.txt
chmod 000 unreadable.txt
if [ "$(id -u)" = 0 ]; then
    # Root reads any file: the check runs as nobody.
    if command -v setpriv >/dev/null && id nobody >/dev/null 2>&1; then
        chmod 755 "$WORK"
        before=$(sum unreadable.txt)
        setpriv --reuid=nobody --regid="$(id -g nobody)" --clear-groups \
            "$QUAMO" --keys "<Esc>" "$WORK/unreadable.txt" >out 2>err </dev/null
        status=$?
        [ "$status" = 4 ] || fail "unreadable: status $status"
        grep -qF "unreadable.txt: cannot open: Permission denied" err || fail "unreadable: $(cat err)"
        [ "$(sum unreadable.txt)" = "$before" ] || fail "unreadable: the file changed"
    else
        echo "unreadable field file: skipped (no setpriv or no user nobody)"
    fi
else
    run "unreadable" unreadable.txt 4 "cannot open: Permission denied"
fi

: >empty.txt
KEYS="" run "empty" empty.txt 3 "Not enough alcohol!"

# Every byte value, in short lines: bytes that are not UTF-8 beside some
# that form UTF-8 by chance, so refused, naming the first bad byte; read as
# code page 437 when asked.
python3 -c '
import random, sys
random.seed(7)
b = bytes(range(256)) * 20
b = bytes(random.sample(b, len(b)))
sys.stdout.buffer.write(b"\n".join(b[i:i + 60] for i in range(0, len(b), 60)))' >binary.bin
run "binary" binary.bin 4 "binary.bin:1:3: not UTF-8 (byte 0x8B)"
KEYS="" run "binary as code page 437" binary.bin 3 "Press any key!" --encoding cp437

# A 2,000-character line is more than a line holds.
{ printf '#1\n/'; head -c 1999 /dev/zero | tr '\0' n; printf '\n=A1 B1 C1 D1 E1\n+gin\n'; } >long_line.txt
run "a 2,000-character line" long_line.txt 4 "long_line.txt:2: the line has 1999 text columns"
run "a 2,000-character line with --columns" long_line.txt 4 "more than the 998 of --columns" --columns 998

# CR LF line ends: the CRs are not part of the lines.
printf '#1\r\n/Crlf Sour\r\n=A2 B1 C2 D2 E3\r\n+gin\r\n' >crlf.txt
run "CR LF" crlf.txt 1 "Name:     Crlf Sour"
grep -q 'Crlf Sour.*♪' "$WORK/screen" && fail "CR LF: a CR shown as a glyph"

# A long field: 300 drinks (all that are loaded) and comment lines after them.
lines=${ZT_HARDEN_LINES:-200000}
catalogue big.txt 300
python3 -c "
import sys
w = sys.stdout.write
for n in range(1800, $lines):
    w('* comment %d with words=and values\n' % n)" >>big.txt
[ "$(wc -l <big.txt)" = "$lines" ] || fail "long field: $(wc -l <big.txt) lines made"
KEYS="<End><PgDn><Esc>" run "$lines lines" big.txt 1 "<N= 300> <M= 300>"

# quamo itself under a file-size limit too small for its shared memory.
(ulimit -f 1; run "quamo under a file-size limit" drinks.txt 4 "cannot create the host memory: File too large"
 exit $failures)
failures=$((failures + $?))

# --- Standard input and output not a terminal (no key script) ---
before=$(sum drinks.txt)
"$QUAMO" drinks.txt </dev/null >out 2>err
status=$?
[ "$status" = 4 ] || fail "input not a terminal: status $status"
grep -qF "standard input and output must be a terminal" err || fail "input not a terminal: $(cat err)"
echo x | "$QUAMO" drinks.txt >out 2>err
[ $? = 4 ] || fail "input from a pipe: status"
[ "$(sum drinks.txt)" = "$before" ] || fail "input not a terminal: the field file changed"
# The module started by hand with a bad or no argument says so and ends.
"$BUILD/bin/_ZANTOIN" </dev/null >out 2>err
[ $? = 0 ] && grep -qF "Use this program as a QUAMO 98 module only!" out || fail "module without argument: $(cat out err)"
"$BUILD/bin/_ZANTOIN" $'12\e[2J' </dev/null >out 2>err
[ $? = 255 ] || fail "module with a bad argument: status"
if has_control err; then fail "module with a bad argument: control bytes in its message"; fi

# --- Control bytes quoted back by quamo are shown, not sent ---
run "escape in a key name" drinks.txt 4 'unknown key <\x1B[2J\x1B]0;title\x07>' --keys $'<\e[2J\e]0;title\a>'
printf '#1\n/Drink \xc2\x9b31m\n' >c1.txt
run "C1 control in a field file" c1.txt 4 "U+009B '\\x9B' has no code page 437 byte"
printf '07 \e[2J' >colours.txt
run "escape in a colour file" drinks.txt 4 "'\\x1B[2J' is not a two-digit hex number" --colours colours.txt

# --- DRINKS.OUT ---
catalogue export.txt 300 " EXPORT=1"
mkdir out_dir && cd out_dir

# Read-only: refused, the file as it was.
echo "earlier export" >DRINKS.OUT
chmod 444 DRINKS.OUT
KEYS="" run "read-only DRINKS.OUT" ../export.txt 3 "Could not open DRINKS.OUT for writing!"
[ "$(cat DRINKS.OUT)" = "earlier export" ] || fail "read-only DRINKS.OUT changed"
rm -f DRINKS.OUT

# A directory in its place.
mkdir DRINKS.OUT
KEYS="" run "DRINKS.OUT a directory" ../export.txt 3 "Could not open DRINKS.OUT for writing!"
[ -d DRINKS.OUT ] || fail "DRINKS.OUT directory gone"
rmdir DRINKS.OUT

# A file-size limit cuts the export short: the earlier file stays, nothing
# is left over.  The limit is the module's alone (quamo's shared memory is a
# file too).
echo "earlier export" >DRINKS.OUT
printf '#!/bin/bash\nulimit -f 40\nexec "%s" "$@"\n' "$BUILD/bin/_ZANTOIN" >"$WORK/limited_module"
chmod +x "$WORK/limited_module"
KEYS="" run "file-size limit" ../export.txt 3 "Could not write DRINKS.OUT completely!" --module "$WORK/limited_module"
[ "$(cat DRINKS.OUT)" = "earlier export" ] || fail "file-size limit: the earlier DRINKS.OUT is lost"
[ "$(ls | grep -vc '^DRINKS.OUT$')" = 0 ] || fail "file-size limit: left over: $(ls)"

# The same export completes without the limit and replaces the file.
"$QUAMO" --keys "<Esc>" ../export.txt >/dev/null 2>&1 </dev/null
grep -qF "[DrinkID(300)][Drink]" DRINKS.OUT || fail "export without a limit is incomplete"
cd ..

# A full disk: a small file system of its own, where one can be mounted.
mkdir full
if mount -t tmpfs -o size=64k tmpfs full 2>/dev/null; then
    cleanups+=("umount '$WORK/full' 2>/dev/null")
    cd full
    echo "earlier export" >DRINKS.OUT
    KEYS="" run "full disk" ../export.txt 3 "Could not write DRINKS.OUT completely!"
    [ "$(cat DRINKS.OUT)" = "earlier export" ] || fail "full disk: the earlier DRINKS.OUT is lost"
    [ "$(ls | grep -vc '^DRINKS.OUT$')" = 0 ] || fail "full disk: left over: $(ls)"
    cd ..
    umount full
else
    echo "full disk: skipped (no tmpfs mount here; the file-size limit stands in)"
fi

finish "bad-input"
