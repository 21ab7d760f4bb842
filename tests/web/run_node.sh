#!/bin/bash
# Runs one of the Node tests of this folder once what it needs is there:
# the programs of the build it names, node, and for a test in Chromium the
# browser and the npm packages that drive it.  A missing one fails the test
# with what to install, rather than a stack trace.
# Usage: run_node.sh BUILD_DIR SOURCE_DIR SCRIPT [--chromium] [PROGRAM...]
# (SCRIPT a file of tests/web, PROGRAM a name in BUILD_DIR/bin)
set -u
BUILD=$(cd "$1" && pwd)
SOURCE=$(cd "$2" && pwd)
HERE=$SOURCE/tests/web
SCRIPT=$3
shift 3
chromium=0
if [ "${1:-}" = --chromium ]; then
    chromium=1
    shift
fi
for program in "$@"; do
    [ -x "$BUILD/bin/$program" ] || { echo "FAIL: $BUILD/bin/$program is not built"; exit 1; }
done
command -v node >/dev/null || { echo "FAIL: no node (./run test installs it)"; exit 1; }
if [ $chromium = 1 ]; then
    [ -x "${CHROMIUM:-/usr/bin/chromium}" ] || { echo "FAIL: no Chromium at ${CHROMIUM:-/usr/bin/chromium}"; exit 1; }
    [ -d "$HERE/node_modules/puppeteer-core" ] ||
        { echo "FAIL: the npm packages of tests/web are not installed (./run test installs them)"; exit 1; }
fi
exec node "$HERE/$SCRIPT" "$BUILD" "$SOURCE"
