#!/bin/bash
# quamo --serve against hostile clients on raw sockets (kiosk_network_test.js).
# Usage: kiosk_network_test.sh BUILD_DIR SOURCE_DIR
exec bash "$(dirname "$0")/run_node.sh" "$1" "$2" kiosk_network_test.js quamo _ZANTOIN
