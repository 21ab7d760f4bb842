#!/usr/bin/env bash
# Cost at rest, measured on real processes:
#  - the kiosk with VISITORS client-mode visitors connected over WebSocket
#    and idle: processor time of the server and its modules over SECONDS
#    (/proc/PID/stat ticks and the scheduler's nanoseconds) and the wake-ups
#    a second of each module (its context switches);
#  - the terminal run with the help screen shown (in tmux): the same for
#    the module.
#   bash bench/idle.sh BUILD_DIR [SECONDS] [VISITORS]
# Needs node with the ws package (npm ci in tests/web) and tmux.
set -u
build="$(cd "${1:?build directory}" && pwd)"
seconds="${2:-20}"
visitors="${3:-16}"
source_dir="$(cd "$(dirname "$0")/.." && pwd)"
quamo="$build/bin/quamo"
[ -x "$quamo" ] || { echo "quamo is not built"; exit 1; }
export NODE_PATH="$source_dir/tests/web/node_modules"
# Without its tools the benchmark says so and is left out.
[ -d "$NODE_PATH/ws" ] || { echo "idle.sh: skipped, needs tests/web/node_modules (npm ci in tests/web)"; exit 0; }
command -v tmux >/dev/null || { echo "idle.sh: skipped, needs tmux"; exit 0; }

work="$(mktemp -d /tmp/quamo_idle.XXXXXX)"
server_pid=""; client_pid=""; socket="quamo_idle_$$"
cleanup() {
    [ -n "$client_pid" ] && kill "$client_pid" 2>/dev/null
    [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null && wait "$server_pid" 2>/dev/null
    tmux -L "$socket" kill-server 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
hz="$(getconf CLK_TCK)"

# ticks PID...: user and system ticks of the processes, summed.
ticks() { for p in "$@"; do awk '{print $14 + $15}' "/proc/$p/stat" 2>/dev/null; done | awk '{s += $1} END {print s + 0}'; }
# cpu_ns PID...: their time on a processor in nanoseconds.
cpu_ns() { for p in "$@"; do awk '{print $1}' "/proc/$p/schedstat" 2>/dev/null; done | awk '{s += $1} END {printf "%d\n", s}'; }
# switches PID: its context switches so far (each one a wake-up at rest).
switches() {
    awk '/^(non)?voluntary_ctxt_switches/ {s += $2} END {print s + 0}' "/proc/$1/status" 2>/dev/null
}

# measure NAME PID...: prints the figures of the processes over the window;
# the modules' wake-ups are those of every PID but the first when NAME is
# "kiosk", of the only one otherwise.
measure() {
    local name=$1; shift
    local modules=("$@")
    [ "$name" = kiosk ] && modules=("${@:2}")
    local t0 n0 w0=() t1 n1 start end
    t0=$(ticks "$@"); n0=$(cpu_ns "$@")
    for p in "${modules[@]}"; do w0+=("$(switches "$p")"); done
    start=$(date +%s%N)
    sleep "$seconds"
    end=$(date +%s%N)
    t1=$(ticks "$@"); n1=$(cpu_ns "$@")
    local i=0 wakes=()
    for p in "${modules[@]}"; do wakes+=($(( $(switches "$p") - w0[i] ))); i=$((i + 1)); done
    printf '%s\n' "${wakes[@]}" | awk -v name="$name" -v t=$((t1 - t0)) -v ns=$((n1 - n0)) \
        -v wall=$((end - start)) -v hz="$hz" -v n="${#modules[@]}" '
        { s += $1; if ($1 > max) max = $1 }
        END {
            secs = wall / 1e9
            printf "%s: %d ticks in %.0f s, %.3f %% of a core (scheduler: %.3f %%); ", name, t, secs, 100 * t / hz / secs, 100 * ns / wall
            printf "wake-ups a second per module: %.2f mean, %.2f most (%d module%s)\n", s / n / secs, max / secs, n, n == 1 ? "" : "s"
        }'
}

# --- The kiosk: client-mode visitors at rest ---
{ echo "*USER=CLIENT WAITTIME=3600"; cat "$source_dir/examples/drinks.txt"; } >"$work/field.txt"
"$quamo" --serve 127.0.0.1:0 --max-visitors "$visitors" "$work/field.txt" >"$work/server.log" 2>&1 &
server_pid=$!
url=""
for _ in $(seq 100); do
    url=$(grep -o 'http://127\.0\.0\.1:[0-9]*' "$work/server.log" | head -1) && [ -n "$url" ] && break
    sleep 0.1
done
[ -n "$url" ] || { echo "the server did not start"; cat "$work/server.log"; exit 1; }
node -e '
const WebSocket = require("ws");
const [url, count] = [process.argv[1], Number(process.argv[2])];
let ready = 0;
for (let i = 0; i < count; ++i) {
    // Four visitors from each loopback address: the server lets few
    // connections come from one address.
    const s = new WebSocket(url.replace("http:", "ws:") + "/kiosk",
                            { origin: url, localAddress: "127.0.0." + (2 + (i >> 2)) });
    s.once("message", () => { if (++ready === count) console.log("ready"); });
    s.on("error", (e) => { console.error(String(e)); process.exit(1); });
}
setInterval(() => {}, 1 << 30);
' "$url" "$visitors" >"$work/client.out" 2>&1 &
client_pid=$!
for _ in $(seq 200); do grep -q ready "$work/client.out" && break; sleep 0.1; done
grep -q ready "$work/client.out" || { echo "the visitors did not connect"; cat "$work/client.out"; exit 1; }
sleep 2  # the first screens drawn and sent
mapfile -t modules < <(pgrep -P "$server_pid")
[ "${#modules[@]}" -eq "$visitors" ] || { echo "expected $visitors modules, found ${#modules[@]}"; exit 1; }
measure kiosk "$server_pid" "${modules[@]}"
kill "$client_pid"; client_pid=""
kill "$server_pid"; wait "$server_pid" 2>/dev/null; server_pid=""

# --- The terminal run with the help screen shown ---
tmux -L "$socket" new-session -d -x 80 -y 25 "'$quamo' '$source_dir/examples/drinks.txt'"
# descendants PID: every process below it.
descendants() { local c; for c in $(pgrep -P "$1"); do echo "$c"; descendants "$c"; done; }
module=""
for _ in $(seq 100); do
    for p in $(descendants "$(tmux -L "$socket" list-panes -F '#{pane_pid}' | head -1)"); do
        [ "$(cat "/proc/$p/comm" 2>/dev/null)" = _ZANTOIN ] && module=$p
    done
    [ -n "$module" ] && break
    sleep 0.1
done
[ -n "$module" ] || { echo "the terminal run did not start"; exit 1; }
sleep 1
tmux -L "$socket" send-keys F1
sleep 2
measure "help screen (terminal)" "$module"
