#!/bin/bash
# quamo --serve against the kiosk's own protocol over raw sockets
# (kiosk_protocol_test.js).
# Usage: kiosk_protocol_test.sh BUILD_DIR SOURCE_DIR
set -u
BUILD=$(cd "$1" && pwd)
SOURCE=$(cd "$2" && pwd)
for f in "$BUILD/bin/quamo" "$BUILD/bin/_ZANTOIN"; do
    [ -x "$f" ] || { echo "FAIL: $f is not built"; exit 1; }
done
command -v node >/dev/null || { echo "FAIL: no node (./run test installs it)"; exit 1; }
exec node "$SOURCE/tests/web/kiosk_protocol_test.js" "$BUILD" "$SOURCE"
