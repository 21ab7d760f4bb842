#!/bin/bash
# The module never outlives its host, and survives being stopped (tmux):
#  - quamo started from an interactive shell and killed with SIGKILL: the
#    module is gone within two seconds and the shell has its terminal back;
#    the pane killed afterwards leaves no process;
#  - the terminal closed under a run that no hang-up signal reaches (quamo
#    in a session of its own): the module sees the hang-up on its input,
#    ends as on SIGHUP, and no process is left or spins;
#  - the module stopped with SIGSTOP while its terminal is set back to
#    cooked mode and written over, then continued: raw mode again, the
#    whole screen repainted, keys work, Esc ends the run normally;
#  - the module stopped with SIGTSTP: the terminal is given back while it
#    is stopped (settings as before the run, the main screen), and
#    SIGCONT brings the browser back;
#  - quamo ended with SIGTERM while its module is stopped: the module is
#    continued to act on the signal; one that ignores it is killed after
#    the grace time; quamo reports status 2 either way.
# Usage: host_death_test.sh BUILD_DIR SOURCE_DIR
set -u
source "$(dirname "$0")/lib.sh"

catalogue "$WORK/drinks.txt" 20

# ticks PID: processor time used so far (user + system clock ticks).
ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat" 2>/dev/null || echo 0; }

# A process that outlives the check is ended with it.
leftover() { cleanups+=("kill -KILL $* 2>/dev/null"); }

# gone_within MS PID: true when the process has ended within MS ms.
gone_within() { poll_until "$1" process_gone "$2"; }
# stopped PID: the process is stopped now.
stopped() { [ "$(awk '{ print $3 }' "/proc/$1/stat")" = T ]; }

# shell_run DIR: an interactive shell (with job control) in a fresh pane
# runs quamo on the catalogue in DIR, recording `stty -a` before and after
# and the status, as start_pane does; once the browser shows, $quamo and
# $module are its processes.
shell_run() {
    local dir=$1
    mkdir -p "$dir"
    tmux_server
    rm -f "$dir/before" "$dir/after" "$dir/status"
    $T new-session -d -x 80 -y 25 -s zt -c "$dir" "exec env PS1='shell> ' bash --norc --noprofile -i" \
        \; set -g escape-time 0 \; set -g status off \; set -g default-terminal xterm-256color
    wait_for "shell>" || fail "$dir: no prompt"
    $T send-keys -t zt "stty -a >before; $QUAMO $(printf '%q' "$WORK/drinks.txt"); echo \$? >status; stty -a >after" Enter
    wait_for "Short help: F1" || fail "$dir: no browser screen: $(pane)"
    quamo=$(pgrep -P "$(pane_flag pane_pid)" -x quamo | head -1)
    module=$( [ -n "$quamo" ] && pgrep -P "$quamo" | head -1)
    leftover $module
}

# pane_run NAME DIR: quamo on the catalogue in a fresh pane, recorded in
# DIR as start_pane does; once the browser shows, $module is its module.
pane_run() {
    local name=$1 dir=$2
    mkdir -p "$dir"
    start_pane "$dir" "$WORK/drinks.txt"
    wait_for "Short help: F1" || fail "$name: no browser screen: $(pane)"
    module=$(module_pid)
    leftover $module
}

# escape_ends NAME DIR: Esc ends the run in the pane normally (status 1)
# and the terminal is as before.
escape_ends() {
    $T send-keys -t zt Escape
    wait_file "$2/status" || fail "$1: Esc did not end the run"
    [ "$(cat "$2/status" 2>/dev/null)" = 1 ] || fail "$1: status $(cat "$2/status" 2>/dev/null), expected 1: $(pane)"
    terminal_sane "$1" "$2"
}

# --- quamo killed from an interactive shell ---
dir="$WORK/run-shell"
shell_run "$dir"
if [ -z "$quamo" ] || [ -z "$module" ]; then
    fail "shell: no quamo ($quamo) or module ($module)"
else
    kill -KILL "$quamo"
    gone_within 2000 "$module" || fail "shell: the module outlived quamo by two seconds"
    wait_file "$dir/after" || fail "shell: the shell does not go on"
    [ "$(pane_flag alternate_on)" = 0 ] || fail "shell: still on the alternate screen"
    pane_pid=$(pane_flag pane_pid)
    $T kill-pane -t zt
    gone_within 5000 "$pane_pid" || fail "shell: the shell outlived its pane"
    kill -0 "$module" 2>/dev/null && fail "shell: the module is left after the pane was killed"
fi

# --- the terminal closed under a run in a session of its own ---
dir="$WORK/run-setsid"
mkdir -p "$dir"
start_pane "$dir" --version
$T respawn-pane -k -t zt "cd $(printf '%q' "$dir") && setsid -w $QUAMO $(printf '%q' "$WORK/drinks.txt"); sleep 120"
wait_for "Short help: F1" || fail "setsid: no browser screen: $(pane)"
quamo=$(pgrep -f "^$QUAMO $WORK/drinks.txt" | head -1)
module=$( [ -n "$quamo" ] && pgrep -P "$quamo" | head -1)
leftover $quamo $module
if [ -z "$quamo" ] || [ -z "$module" ]; then
    fail "setsid: no quamo ($quamo) or module ($module)"
else
    $T kill-pane -t zt
    for p in "$module" "$quamo"; do
        before=$(ticks "$p")
        gone_within 3000 "$p" ||
            fail "setsid: process $p still runs after the terminal closed ($(( $(ticks "$p") - before )) ticks in 3 s)"
    done
fi

# --- stopped with SIGSTOP, the terminal changed meanwhile, continued ---
dir="$WORK/run-stop"
pane_run stop "$dir"
tty=$(pane_flag pane_tty)
kill -STOP "$module"
stty -F "$tty" sane
printf '\033[2J\033[HWRITTEN OVER\n' >"$tty"
wait_for "WRITTEN OVER" || fail "stop: the terminal could not be written over"
kill -CONT "$module"
wait_for "Short help: F1" || fail "stop: no repaint after SIGCONT: $(pane)"
pane | grep -q "WRITTEN OVER" && fail "stop: the screen was not repainted whole"
$T send-keys -t zt g i n
wait_for "Find:     gin" || fail "stop: typed keys do not reach the browser: $(pane)"
pane | grep -q "^gin" && fail "stop: keys are echoed (cooked mode)"
escape_ends stop "$dir"

# --- stopped with SIGTSTP: the terminal given back meanwhile ---
# (From a shell with job control: the stop signals stop nothing in a
# process group that no shell could continue.)
dir="$WORK/run-tstp"
shell_run "$dir"
tty=$(pane_flag pane_tty)
kill -TSTP "$module"
poll_until 5000 stopped "$module" || fail "tstp: the module did not stop"
stty -F "$tty" -a >"$dir/stopped"
cmp -s <(tail -n +2 "$dir/before") <(tail -n +2 "$dir/stopped") ||
    fail "tstp: the terminal's settings while stopped differ from before the run: $(diff "$dir/before" "$dir/stopped")"
[ "$(pane_flag alternate_on)" = 0 ] || fail "tstp: the alternate screen stayed while stopped"
kill -CONT "$module"
wait_for "Short help: F1" || fail "tstp: no browser after SIGCONT: $(pane)"
[ "$(pane_flag alternate_on)" = 1 ] || fail "tstp: not on the alternate screen after SIGCONT"
# Bracketed paste is on again: a pasted line end is not Enter.
$T set-buffer -b tstp-paste $'gin\n'
$T paste-buffer -p -b tstp-paste -t zt
wait_for "Find:     gin" || fail "tstp: the paste after SIGCONT was not typed: $(pane)"
sleep 0.2
pane | grep -qF "BONGAUS" && fail "tstp: a pasted line end acted as Enter after SIGCONT"
escape_ends tstp "$dir"

# --- quamo ended while its module is stopped ---
dir="$WORK/run-term-stopped"
pane_run "stopped module" "$dir"
kill -STOP "$module"
kill -TERM "$(quamo_pid)"
poll_until 3000 file_filled "$dir/status" || fail "stopped module: quamo did not end within 3 s of SIGTERM"
[ "$(cat "$dir/status" 2>/dev/null)" = 2 ] || fail "stopped module: status $(cat "$dir/status" 2>/dev/null), expected 2"
gone "$module" || { fail "stopped module: the module is still there"; kill -KILL "$module"; }
terminal_sane "stopped module" "$dir"

# A module that ignores the signal is killed after the grace time.
printf '#!/bin/sh\ntrap "" TERM INT HUP\nexec sleep 600\n' >"$WORK/stubborn"
chmod +x "$WORK/stubborn"
"$QUAMO" --module "$WORK/stubborn" --keys "<Esc>" "$WORK/drinks.txt" >"$WORK/stubborn.out" 2>"$WORK/stubborn.err" &
quamo=$!
find_stubborn() { stubborn=$(pgrep -P "$quamo" | head -1); [ -n "$stubborn" ]; }
poll_until 5000 find_stubborn
leftover $quamo $stubborn
sleep 0.2
started=$(date +%s%N)
kill -TERM "$quamo"
if ! poll_until 10000 process_gone "$quamo"; then
    fail "stubborn module: quamo still waits 10 s after SIGTERM"
else
    wait "$quamo"
    status=$?
    took=$((($(date +%s%N) - started) / 1000000))
    [ "$status" = 2 ] || fail "stubborn module: status $status, expected 2"
    grep -q "was killed (signal 9" "$WORK/stubborn.err" || fail "stubborn module: no kill reported: $(cat "$WORK/stubborn.err")"
    [ "$took" -ge 1900 ] || fail "stubborn module: killed after $took ms, before the grace time"
fi
[ -n "$stubborn" ] && { kill -0 "$stubborn" 2>/dev/null && fail "stubborn module: still running"; }

finish "host-death"
