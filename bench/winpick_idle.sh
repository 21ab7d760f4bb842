#!/usr/bin/env bash
# CPU use of winpick while the pointer rests, on a virtual X server: the
# share of one processor (user and system time) over a measuring window.
#   bash bench/winpick_idle.sh BUILD_DIR [SECONDS]
# Prints the figure; exits 1 when it reaches 2 %.
set -u
build="$(cd "${1:?build directory}" && pwd)"
seconds="${2:-5}"
winpick="$build/bin/winpick"
[ -x "$winpick" ] || { echo "winpick is not built"; exit 1; }
command -v Xvfb >/dev/null && command -v xdotool >/dev/null ||
    { echo "needs xvfb and xdotool"; exit 1; }

work="$(mktemp -d /tmp/winpick_idle.XXXXXX)"
xvfb_pid=""; picker_pid=""
cleanup() {
    [ -n "$picker_pid" ] && kill "$picker_pid" 2>/dev/null
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

Xvfb -displayfd 3 -screen 0 640x480x24 -nolisten tcp 3>"$work/display" >/dev/null 2>&1 &
xvfb_pid=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=":$(head -n1 "$work/display")"

cd "$work"
"$winpick" idle.txt </dev/null >/dev/null &
picker_pid=$!
timeout 10 xdotool search --sync --onlyvisible --name '^winpick$' >/dev/null
xdotool mousemove 200 200
sleep 1

# Time on a processor in nanoseconds (the scheduler's exact figure; tick
# sampling misjudges a process that wakes every millisecond).
cpu_ns() {
    if [ -r "/proc/$picker_pid/schedstat" ]; then awk '{print $1}' "/proc/$picker_pid/schedstat"
    else awk -v hz="$(getconf CLK_TCK)" '{printf "%d", ($14 + $15) * 1e9 / hz}' "/proc/$picker_pid/stat"
    fi
}
start_cpu="$(cpu_ns)"; start_ns="$(date +%s%N)"
sleep "$seconds"
end_cpu="$(cpu_ns)"; end_ns="$(date +%s%N)"
kill -0 "$picker_pid" || { echo "winpick ended early"; exit 1; }

percent="$(awk -v c=$((end_cpu - start_cpu)) -v ns=$((end_ns - start_ns)) \
    'BEGIN { printf "%.2f", 100 * c / ns }')"
echo "winpick at rest: ${percent} % of one processor over ${seconds} s"
xdotool key Return
wait "$picker_pid" 2>/dev/null; picker_pid=""
awk -v p="$percent" 'BEGIN { exit !(p < 2) }'
