#!/bin/bash
# The kiosk page's layout, cursor, key bar and banners in a real headless
# Chromium (kiosk_page_test.js).
# Usage: kiosk_page_test.sh BUILD_DIR SOURCE_DIR
set -u
BUILD=$(cd "$1" && pwd)
SOURCE=$(cd "$2" && pwd)
HERE=$SOURCE/tests/web
for f in "$BUILD/bin/quamo" "$BUILD/bin/_ZANTOIN" "$BUILD/bin/probe_module"; do
    [ -x "$f" ] || { echo "FAIL: $f is not built"; exit 1; }
done
[ -x "${CHROMIUM:-/usr/bin/chromium}" ] || { echo "FAIL: no Chromium at ${CHROMIUM:-/usr/bin/chromium}"; exit 1; }
[ -d "$HERE/node_modules/puppeteer-core" ] ||
    { echo "FAIL: the npm packages of tests/web are not installed (./run test installs them)"; exit 1; }
exec node "$HERE/kiosk_page_test.js" "$BUILD" "$SOURCE"
