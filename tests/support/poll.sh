# Bounded waiting for the shell tests (sourced, not run by itself).
#
# poll_until MS COMMAND...: runs COMMAND every 20 ms until it succeeds
# (status 0) or MS milliseconds of real time have passed (status 1).  The
# time is read from the clock, not counted in rounds, so a slow COMMAND (a
# tmux capture on a loaded machine) does not stretch the limit.
poll_until() {
    local ms=$1 now end
    shift
    now=${EPOCHREALTIME/./}
    end=$((now / 1000 + ms))
    while :; do
        "$@" && return 0
        now=${EPOCHREALTIME/./}
        [ $((now / 1000)) -lt "$end" ] || return 1
        sleep 0.02
    done
}

# A few conditions that the tests wait for.
file_filled() { [ -s "$1" ]; }
process_gone() { ! kill -0 "$1" 2>/dev/null; }
