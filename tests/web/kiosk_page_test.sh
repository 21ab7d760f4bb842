#!/bin/bash
# The kiosk page's layout, cursor, key bar and banners in a real headless
# Chromium (kiosk_page_test.js).
# Usage: kiosk_page_test.sh BUILD_DIR SOURCE_DIR
exec bash "$(dirname "$0")/run_node.sh" "$1" "$2" kiosk_page_test.js --chromium quamo _ZANTOIN probe_module
