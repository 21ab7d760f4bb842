#!/bin/bash
# quamo --serve under connection floods from one address (kiosk_flood_test.js).
# Usage: kiosk_flood_test.sh BUILD_DIR SOURCE_DIR
exec bash "$(dirname "$0")/run_node.sh" "$1" "$2" kiosk_flood_test.js quamo _ZANTOIN
