#!/bin/bash
# quamo --renumber: a catalogue with gaps, CRLF line ends, a code-page-437
# byte and no line end at its end renumbered, compared byte for byte (mode
# kept); --dry-run's diff is the one diff -u gives and patch applies; a
# symbolic link, a read-only file and a full disk leave the original whole;
# a hard-linked file and another user's file are written in place.
# Usage: renumber_test.sh BUILD_DIR SOURCE_DIR
set -u
BUILD=$(cd "$1" && pwd)
QUAMO=$BUILD/bin/quamo
T=$(mktemp -d /tmp/zt_renumber.XXXXXX)
mounted=""
trap '[ -n "$mounted" ] && umount "$mounted"; rm -rf "$T"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
expect_eq() { [ "$1" == "$2" ] || fail "$3: expected [$2], got [$1]"; }
same_bytes() { cmp -s "$1" "$2" || fail "$3: the bytes differ: $(cmp "$1" "$2" 2>&1)"; }

drink='/Gl\x94gg\r\n=A3 B6 C4 D16 E1\r\n+red wine\r\n'
printf "* gaps\r\n#1\r\n${drink}#4 was 4\r\n${drink}#\r\n${drink}# -7\r\n${drink}#5\r\n${drink}*end\r\n#9\r\n/Last\r\n=A1 B1 C1 D1 E1\r\n-x" >"$T/before"
printf "* gaps\r\n#1\r\n${drink}#2 was 4\r\n${drink}#3\r\n${drink}# 4\r\n${drink}#5\r\n${drink}*end\r\n#6\r\n/Last\r\n=A1 B1 C1 D1 E1\r\n-x" >"$T/after"

# --- Renumbered in place of the original, nothing else changed ---
cp "$T/before" "$T/c.txt"
chmod 640 "$T/c.txt"
out=$(cd "$T" && "$QUAMO" --renumber c.txt 2>&1); status=$?
expect_eq "$status" 0 "renumber: status"
expect_eq "$out" "4 numbers changed in c.txt" "renumber: the count"
same_bytes "$T/c.txt" "$T/after" "renumber"
expect_eq "$(stat -c %a "$T/c.txt")" 640 "renumber: the mode"
expect_eq "$("$QUAMO" --check "$T/c.txt" 2>&1; echo "status $?")" "status 0" "the renumbered file passes --check"
expect_eq "$(ls -A "$T" | grep -c '^\.c\.txt')" 0 "no temporary file left"
ino=$(stat -c %i "$T/c.txt")
expect_eq "$(cd "$T" && "$QUAMO" --renumber c.txt 2>&1)" "0 numbers changed in c.txt" "renumber again"
expect_eq "$(stat -c %i "$T/c.txt")" "$ino" "a file with nothing to change is not rewritten"

# --- --dry-run: the diff, the file left alone ---
cp "$T/before" "$T/d.txt"
out=$(cd "$T" && "$QUAMO" --renumber --dry-run d.txt; echo "status $?")
same_bytes "$T/d.txt" "$T/before" "--dry-run leaves the file"
expect_eq "$(tail -n +3 <<<"$out")" "$(diff -u "$T/before" "$T/after" | tail -n +3; echo "status 0")" "--dry-run: the hunks of diff -u"
expect_eq "$(head -2 <<<"$out")" "--- d.txt
+++ d.txt" "--dry-run: the file named"
(cd "$T" && "$QUAMO" --renumber --dry-run d.txt | patch -s -o d.patched d.txt) || fail "patch does not take the diff"
same_bytes "$T/d.patched" "$T/after" "--dry-run's diff applied"

# --- Files that are left whole (status 4, a message) ---
refused() {  # NAME FILE ORIGINAL [quamo prefix...]
    local name=$1 file=$2 original=$3
    shift 3
    out=$("$@" "$QUAMO" --renumber "$file" 2>&1); status=$?
    expect_eq "$status" 4 "$name: status ($out)"
    [[ "$out" == quamo:* ]] || fail "$name: no message: [$out]"
    same_bytes "$file" "$original" "$name: the original"
}
cp "$T/before" "$T/target.txt"
ln -s target.txt "$T/link.txt"
refused "symbolic link" "$T/link.txt" "$T/before"
[ -L "$T/link.txt" ] || fail "symbolic link: the link was replaced"
cp "$T/before" "$T/ro.txt"
chmod 444 "$T/ro.txt"
refused "read-only file" "$T/ro.txt" "$T/before"

# A full disk: a small tmpfs that holds the file but not a second copy
# (where mounting is allowed), and a file-size limit, which is allowed
# everywhere; either way the new file cannot be written whole.
{ for k in $(seq 2 1400); do printf '#%d\n/Drink\n=A1 B1 C1 D1 E1\n+gin\n' "$k"; done; } >"$T/big"
mkdir "$T/disk"
if mount -t tmpfs -o size=64k tmpfs "$T/disk" 2>/dev/null; then
    mounted=$T/disk
    cp "$T/big" "$T/disk/big.txt"
    refused "full disk" "$T/disk/big.txt" "$T/big"
    expect_eq "$(ls -A "$T/disk")" "big.txt" "full disk: no temporary file left"
else
    echo "note: tmpfs cannot be mounted here; the full disk is shown by the file-size limit alone"
fi
cp "$T/big" "$T/limited.txt"
refused "file-size limit" "$T/limited.txt" "$T/big" bash -c 'ulimit -f 8; exec "$@"' limit

# --- A hard-linked file is written in place: both names see the change ---
cp "$T/before" "$T/h1.txt"
ln "$T/h1.txt" "$T/h2.txt"
ino=$(stat -c %i "$T/h1.txt")
(cd "$T" && "$QUAMO" --renumber h1.txt >/dev/null 2>&1) || fail "hard link: status"
same_bytes "$T/h2.txt" "$T/after" "hard link: the other name"
expect_eq "$(stat -c %i "$T/h1.txt")" "$ino" "hard link: the same file"

# --- Another user's file (when this runs as root) is written in place too:
# its owner stays ---
if [ "$(id -u)" -eq 0 ]; then
    cp "$T/before" "$T/foreign.txt"
    chown nobody "$T/foreign.txt"
    (cd "$T" && "$QUAMO" --renumber foreign.txt >/dev/null 2>&1) || fail "another user's file: status"
    same_bytes "$T/foreign.txt" "$T/after" "another user's file"
    expect_eq "$(stat -c %U "$T/foreign.txt")" nobody "another user's file: its owner"
fi

[ "$failures" -eq 0 ] && echo "renumber: all checks passed"
exit $((failures > 0))
