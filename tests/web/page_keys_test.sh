#!/bin/bash
# The kiosk page's messages against the server's parser (page_keys_test.js).
# Usage: page_keys_test.sh BUILD_DIR SOURCE_DIR
set -u
BUILD=$(cd "$1" && pwd)
SOURCE=$(cd "$2" && pwd)
[ -x "$BUILD/bin/key_message_probe" ] || { echo "FAIL: $BUILD/bin/key_message_probe is not built"; exit 1; }
exec node "$SOURCE/tests/web/page_keys_test.js" "$BUILD" "$SOURCE"
