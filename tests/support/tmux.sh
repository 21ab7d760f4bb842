# Real terminals for the shell tests (sourced after checks.sh with a NAME,
# not run by itself): each run gets a tmux server of its own on a private
# socket, zt-NAME-PID-N, so that it starts from a fresh terminal and meets
# neither a test running beside it nor the user's own tmux.  A test ends
# every server it started with tmux_kill_all (in its EXIT trap).
TMUX_SERVERS=zt-$1-$$
TMUX_RUNS=0
T=""

# tmux_server: ends the last run's server; T is then the tmux command of a
# fresh one.
tmux_server() {
    command -v tmux >/dev/null || { echo "FAIL: tmux is missing"; exit 1; }
    [ -n "$T" ] && $T kill-server 2>/dev/null
    TMUX_RUNS=$((TMUX_RUNS + 1))
    T="tmux -L $TMUX_SERVERS-$TMUX_RUNS -f /dev/null"
}
# tmux_kill_all: ends every server of this test and removes their sockets,
# which a killed server leaves behind.
tmux_kill_all() {
    local i
    for ((i = 1; i <= TMUX_RUNS; i++)); do tmux -L "$TMUX_SERVERS-$i" -f /dev/null kill-server 2>/dev/null; done
    rm -f "${TMUX_TMPDIR:-/tmp}/tmux-$(id -u)/$TMUX_SERVERS-"*
}

# tmux_session COLUMNS ROWS [OPTION VALUE]...: session zt of that size on a
# fresh server, with no wait after Esc, no status line and the global
# options given; its pane runs a shell until respawned.
tmux_session() {
    local columns=$1 rows=$2 options=()
    shift 2
    while [ $# -ge 2 ]; do
        options+=(";" set -g "$1" "$2")
        shift 2
    done
    tmux_server
    $T new-session -d -x "$columns" -y "$rows" -s zt \; set -g escape-time 0 \; set -g status off "${options[@]}"
}

pane() { $T capture-pane -p -t zt; }
pane_flag() { $T display -p -t zt "#{$1}"; }
# pane_shows TEXT: the pane shows TEXT now.
pane_shows() { pane | grep -qF -- "$1"; }
# wait_for TEXT: up to WAIT_MS (5000) ms until the pane shows TEXT.
wait_for() { poll_until "${WAIT_MS:-5000}" pane_shows "$1"; }
# expect_screen TEXT WHAT: a failure of WHAT, with the pane, unless the pane
# comes to show TEXT.
expect_screen() { wait_for "$1" || fail "$2: [$1] not on the screen:
$(pane)"; }
