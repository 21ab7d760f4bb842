#!/bin/bash
# quamo --serve against the kiosk's own protocol over raw sockets
# (kiosk_protocol_test.js).
# Usage: kiosk_protocol_test.sh BUILD_DIR SOURCE_DIR
exec bash "$(dirname "$0")/run_node.sh" "$1" "$2" kiosk_protocol_test.js quamo _ZANTOIN
