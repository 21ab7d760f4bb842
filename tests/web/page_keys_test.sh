#!/bin/bash
# The kiosk page's messages against the server's parser (page_keys_test.js).
# Usage: page_keys_test.sh BUILD_DIR SOURCE_DIR
exec bash "$(dirname "$0")/run_node.sh" "$1" "$2" page_keys_test.js key_message_probe
