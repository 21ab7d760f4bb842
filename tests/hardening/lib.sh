# Shared helpers of the hardening checks (sourced, not run by itself).
# Sets BUILD, SOURCE, QUAMO and WORK (a fresh directory removed at exit);
# the tests' tmux servers, the commands in `cleanups` and WORK go, in this
# order, when the test ends.
# The terminal shows every glyph only in a UTF-8 locale.
export LC_ALL=C.UTF-8
source "$2/tests/support/checks.sh"
source "$SOURCE/tests/support/tmux.sh" harden
need_built quamo _ZANTOIN
WORK=$(mktemp -d /tmp/zt_harden.XXXXXX)
chmod 755 "$WORK"
cleanups=()
cleanup() {
    local c
    tmux_kill_all
    for c in "${cleanups[@]}"; do eval "$c"; done
    rm -rf "$WORK"
}
trap cleanup EXIT

# catalogue FILE COUNT [FIRST_LINE]: a field of COUNT drinks, FIRST_LINE
# (a specification line, say) above them.
catalogue() {
    local file=$1 count=$2 k
    {
        [ -n "${3:-}" ] && printf '%s\n' "$3"
        for k in $(seq "$count"); do
            printf '#%d\n/Drink number %d\n=A2 B1 C2 D2 E3\n+gin %d cl\n+dry vermouth\n-olive\n' "$k" "$k" "$k"
        done
    } >"$file"
}

# sum FILE: a checksum of the file, or "none" when it is missing.
sum() { if [ -f "$1" ]; then sha256sum "$1" | cut -d' ' -f1; else echo none; fi; }

# has_control FILE: true when the file holds an escape or another C0 control
# byte other than line feed and tab.
has_control() { LC_ALL=C grep -q $'[\x01-\x08\x0b-\x1f\x7f]' "$1"; }

# --- tmux: one server per run (tmux.sh) ---
# wait_for TEXT waits up to 10 s here.
WAIT_MS=10000
# start_pane DIR COMMAND...: runs quamo with the arguments in DIR in a fresh
# 80x25 tmux pane; `stty -a` is recorded there before (DIR/before) and after
# (DIR/after) the run and its status lands in DIR/status.
start_pane() {
    local dir=$1
    shift
    rm -f "$dir/before" "$dir/after" "$dir/status"
    local args="" a
    for a in "$@"; do args+=" $(printf '%q' "$a")"; done
    tmux_session 80 25 default-terminal xterm-256color set-clipboard on allow-rename on
    $T respawn-pane -k -t zt "cd $(printf '%q' "$dir") && stty -a >before && $QUAMO$args; echo \$? >status; stty -a >after; sleep 120"
}
# wait_file FILE: up to 10 s until FILE is there and not empty.
wait_file() { poll_until 10000 file_filled "$1"; }
# quamo_pid, module_pid: the processes of the run in the pane.
quamo_pid() { pgrep -P "$(pane_flag pane_pid)" -x quamo | head -1; }
module_pid() { local q; q=$(quamo_pid); [ -n "$q" ] && pgrep -P "$q" | head -1; }
# gone PID: up to 10 s until the process has ended.
gone() { poll_until 10000 process_gone "$1"; }
# terminal_sane NAME DIR: the pane's settings as before the run, the main
# screen back, the cursor shown, keypad modes off.
terminal_sane() {
    local name=$1 dir=$2
    wait_file "$dir/after" || { fail "$name: the run did not end"; return; }
    cmp -s "$dir/before" "$dir/after" || fail "$name: stty -a differs after the run:
$(diff "$dir/before" "$dir/after")"
    [ "$(pane_flag alternate_on)" = 0 ] || fail "$name: still on the alternate screen"
    [ "$(pane_flag cursor_flag)" = 1 ] || fail "$name: the cursor is hidden"
    [ "$(pane_flag keypad_cursor_flag)$(pane_flag keypad_flag)" = 00 ] || fail "$name: keypad mode left on"
}

# bounded SECONDS COMMAND...: runs COMMAND with a time limit and, in a build
# without the sanitizers (whose shadow memory needs a large address space),
# a limit of 1 GiB of address space, so that a blow-up fails the check
# instead of the machine.  Status 124 when the time ran out.
SANITIZED=0
grep -q '^ZT_SANITIZE:BOOL=ON' "$BUILD/CMakeCache.txt" 2>/dev/null && SANITIZED=1
bounded() {
    local seconds=$1
    shift
    if [ "$SANITIZED" = 1 ]; then timeout "$seconds" "$@"
    else (ulimit -v 1048576; exec timeout "$seconds" "$@")
    fi
}
