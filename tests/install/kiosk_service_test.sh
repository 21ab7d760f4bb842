#!/bin/bash
# The kiosk service's command as systemd runs it: the unit's ExecStart line
# with the values of its defaults file (the port made a free one, since the
# machine may be shared), run directly as an unprivileged user with a fresh
# state directory as TMPDIR, serves the page and a visitor's module, and
# SIGTERM ends it within the unit's stop timeout, leaving no process and no
# directory in the state directory.  The build tree's quamo and catalogue
# stand for the installed ones.  Usage: kiosk_service_test.sh BUILD_DIR SOURCE_DIR
set -u
BUILD=$(cd "$1" && pwd)
SOURCE=$(cd "$2" && pwd)
UNIT=$SOURCE/packaging/zanto-in-kiosk.service
DEFAULTS=$SOURCE/packaging/zanto-in-kiosk.default
. "$SOURCE/tests/support/poll.sh"
T=$(mktemp -d /tmp/zt_service.XXXXXX)
chmod 755 "$T"
server=""
trap '[ -n "$server" ] && kill -KILL "$server" 2>/dev/null; exec 3>&- 2>/dev/null; rm -rf "$T"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
expect_eq() { [ "$1" == "$2" ] || fail "$3: expected [$2], got [$1]"; }

# The defaults, as the file sets them.
value() { sed -n "s/^$1=//p" "$DEFAULTS"; }
expect_eq "$(value KIOSK_ADDRESS)" "127.0.0.1:8080" "the default address"
expect_eq "$(value KIOSK_CATALOGUE)" "/usr/share/zanto-in/drinks.txt" "the default catalogue"
exec_start=$(sed -n 's/^ExecStart=//p' "$UNIT")
timeout=$(sed -n 's/^TimeoutStopSec=//p' "$UNIT")
[[ "$exec_start" == "/usr/bin/quamo --serve "* ]] || fail "ExecStart runs [$exec_start]"

# ${NAME} is one word, $NAME its value's words, as systemd expands them.
address=$(value KIOSK_ADDRESS)
line=${exec_start//'${KIOSK_ADDRESS}'/${address%:*}:0}
line=${line//'${KIOSK_CATALOGUE}'/$BUILD/share/zanto-in/drinks.txt}
line=${line//'$KIOSK_OPTIONS'/$(value KIOSK_OPTIONS)}
line=${line/#\/usr\/bin\/quamo/$BUILD/bin/quamo}
read -r -a command <<<"$line"

# Unprivileged: nobody when this runs as root, else the user running it.
state=$T/state
mkdir -m 700 "$state"
as_user=()
if [ "$(id -u)" -eq 0 ]; then
    chown nobody "$state"
    as_user=(setpriv --reuid=nobody --regid=nogroup --clear-groups --)
fi
: >"$T/out"
env TMPDIR="$state" "${as_user[@]}" "${command[@]}" >"$T/out" 2>"$T/err" &
server=$!
served() { grep -q 'serving the browser at' "$T/out"; }
poll_until 10000 served || { fail "not serving: $(cat "$T/err")"; exit 1; }
port=$(sed -n 's|.*http://127\.0\.0\.1:\([0-9]*\)/.*|\1|p' "$T/out")
expect_eq "$(stat -c %U "/proc/$server")" "$( [ "$(id -u)" -eq 0 ] && echo nobody || id -un)" "the server's user"

exec 4<>"/dev/tcp/127.0.0.1/$port"
printf 'GET / HTTP/1.1\r\nHost: 127.0.0.1:%s\r\nConnection: close\r\n\r\n' "$port" >&4
page=$(timeout 10 cat <&4)
exec 4>&-
grep -qi '<html' <<<"$page" || fail "no page at port $port: [${page:0:200}]"

# A visitor: its module runs in a directory below the state directory.
exec 3<>"/dev/tcp/127.0.0.1/$port"
printf 'GET /kiosk HTTP/1.1\r\nHost: 127.0.0.1:%s\r\nOrigin: http://127.0.0.1:%s\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n' "$port" "$port" >&3
module_runs() { pgrep -P "$server" >/dev/null; }
poll_until 10000 module_runs || fail "no visitor's module: $(cat "$T/err")"
modules=$(pgrep -P "$server" | xargs)
[ -n "$(find "$state" -mindepth 2 -type d)" ] || fail "no visitor's directory in the state directory"

kill -TERM "$server"
poll_until $((${timeout:-10} * 1000)) process_gone "$server" || fail "SIGTERM did not end the server in ${timeout}s"
wait "$server"
expect_eq "$?" 0 "the server's status after SIGTERM"
server=""
for pid in $modules; do process_gone "$pid" || fail "module $pid outlived the server"; done
expect_eq "$(ls -A "$state")" "" "the state directory after the end"
exec 3>&-

[ "$failures" -eq 0 ] && echo "kiosk service: all checks passed"
exit $((failures > 0))
