#!/bin/bash
# quamo --serve end to end in a real headless Chromium (kiosk_test.js).
# Usage: kiosk_chromium_test.sh BUILD_DIR SOURCE_DIR
exec bash "$(dirname "$0")/run_node.sh" "$1" "$2" kiosk_test.js --chromium quamo _ZANTOIN
