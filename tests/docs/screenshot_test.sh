#!/bin/bash
# The README's pictures are made as docs/screenshots.sh makes them: one
# rendered here must be the whole 25-row screen at 8 x 16 pixels a cell
# (640 x 400) and show the screen, not a blank picture.
# Usage: screenshot_test.sh BUILD_DIR SOURCE_DIR
set -u
T=$(mktemp -d /tmp/zt_screenshot.XXXXXX)
trap 'rm -rf "$T"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
expect_eq() { [ "$1" == "$2" ] || fail "$3: expected [$2], got [$1]"; }

bash "$2/docs/screenshots.sh" "$1" "$T" browser-search || fail "docs/screenshots.sh browser-search"
png=$T/browser-search.png
expect_eq "$(/usr/bin/identify -format '%m %w x %h' "$png" 2>&1)" "PNG 640 x 400" "picture format and size"
# The screen's colours: black, the text, the frame, labels, highlights...
colours=$(/usr/bin/identify -format '%k' "$png" 2>/dev/null)
[ "${colours:-0}" -ge 6 ] || fail "only ${colours:-0} colours: a blank picture?"
# The frame's corner and line in cells (2, 1) and (2, 2) are drawn.
lit=$(/usr/bin/convert "$png" -crop 16x16+0+16 -colorspace gray -format '%[fx:mean>0]' info: 2>/dev/null)
expect_eq "$lit" 1 "the frame's corner is drawn"

[ "$failures" -eq 0 ] && echo "screenshot: all checks passed"
exit $((failures > 0))
