#!/bin/bash
# quamo --video: the last screen as the PC's video memory holds it, rows of
# 80 cells, each a code-page-437 character byte and the attribute byte that
# the colour table gives the cell's colour code.  The same run's --screen
# and --attributes dumps must tell the same screen.
# Usage: video_dump_test.sh BUILD_DIR SOURCE_DIR
set -u
QUAMO=$1/bin/quamo
CATALOGUE=$2/examples/drinks.txt
T=$(mktemp -d /tmp/quamo_video.XXXXXX)
trap 'rm -rf "$T"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
expect_eq() { [ "$1" == "$2" ] || fail "$3: expected [$2], got [$1]"; }

# A colour table that gives every code itself as its attribute byte, so
# each cell's attribute shows the colour code it was drawn in.
for i in $(seq 0 255); do printf '%02x\n' "$i"; done >"$T/identity.colours"

# window rows, keys: one screen of each size, with hits and a selection.
while read -r rows keys; do
    "$QUAMO" --keys "$keys" --clock "1999-03-03 09:05:07" --window-rows "$rows" \
        --colours "$T/identity.colours" --video "$T/video" --screen "$T/screen" \
        --attributes "$T/attributes" "$CATALOGUE" >/dev/null 2>"$T/err"
    expect_eq "$?" 1 "status, $rows rows"
    expect_eq "$(stat -c %s "$T/video")" $(((rows + 2) * 160)) "bytes, $rows rows"
    # Characters: the even bytes, decoded from code page 437.
    od -An -v -tu1 -w160 "$T/video" | while read -r -a cell; do
        for ((c = 0; c < 160; c += 2)); do printf "\\$(printf %03o "${cell[c]}")"; done
        printf '\n'
    done | iconv -f CP437 -t UTF-8 | sed 's/ *$//' >"$T/video_chars"
    cmp -s "$T/video_chars" "$T/screen" || fail "characters differ from --screen, $rows rows"
    # Attributes: the odd bytes, as --attributes writes them.
    od -An -v -tx1 -w160 "$T/video" | while read -r -a cell; do
        line=""
        for ((c = 1; c < 160; c += 2)); do line+="${line:+ }${cell[c]}"; done
        echo "$line"
    done >"$T/video_attributes"
    cmp -s "$T/video_attributes" "$T/attributes" || fail "attributes differ from --attributes, $rows rows"
done <<EOF2
23 gin<Down> <Esc>
20 <F1><Esc><Esc>
EOF2

# Cells of a 25-row screen: the title "In" (row 1,
# column 58) in colour 47, the frame corner (row 2, column 1) in colour 51.
"$QUAMO" --keys '<Esc>' --colours "$T/identity.colours" --video "$T/video" "$CATALOGUE" >/dev/null 2>&1
cell() { od -An -tu1 -j $((($1 - 1) * 160 + ($2 - 1) * 2)) -N 2 "$T/video" | xargs; }
expect_eq "$(cell 1 58)" "73 47" "row 1, column 58: 'I' in colour 47"
expect_eq "$(cell 2 1)" "218 51" "row 2, column 1: the corner in colour 51"

# An unwritable file is an error of quamo's own (status 4), like the other dumps.
"$QUAMO" --keys '<Esc>' --video "$T/no/such/dir/video" "$CATALOGUE" >/dev/null 2>"$T/err"
expect_eq "$?" 4 "status with an unwritable --video file"
grep -qF "$T/no/such/dir/video: cannot write" "$T/err" || fail "unwritable --video file not reported: $(cat "$T/err")"

[ "$failures" -eq 0 ] && echo "video dump: all checks passed"
exit $((failures > 0))
