#!/bin/bash
# quamo --serve under connection floods from one address (kiosk_flood_test.js).
# Usage: kiosk_flood_test.sh BUILD_DIR SOURCE_DIR
set -u
BUILD=$(cd "$1" && pwd)
SOURCE=$(cd "$2" && pwd)
for f in "$BUILD/bin/quamo" "$BUILD/bin/_ZANTOIN"; do
    [ -x "$f" ] || { echo "FAIL: $f is not built"; exit 1; }
done
command -v node >/dev/null || { echo "FAIL: no node (./run test installs it)"; exit 1; }
exec node "$SOURCE/tests/web/kiosk_flood_test.js" "$BUILD" "$SOURCE"
