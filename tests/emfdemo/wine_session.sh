# A Wine session of a run's own, for the scripts that run emfdemo.exe (its
# end-to-end test, the README's picture): a virtual X server on a free
# display, a Wine prefix and a HOME inside the run's folder, and one end
# that stops the program, the Wine server and the X server and removes the
# folder.  Source it with `work` set to the run's folder (from mktemp -d);
# `demo_pid` and `xvfb_pid` name the processes to stop.
#   wine_session_start   -> DISPLAY, WINEPREFIX, HOME set; 1 when Xvfb fails
#   wine_session_end     (the EXIT trap), also when nothing was started
. "$source_dir/tests/support/poll.sh"

wine_session_start() {
    export WINEPREFIX="$work/prefix" WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
    export HOME="$work/home" XDG_CACHE_HOME="$work/home/.cache" XDG_CONFIG_HOME="$work/home/.config"
    mkdir -p "$HOME"
    Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
    xvfb_pid=$!
    poll_until 10000 file_filled "$work/display" || { echo "Xvfb did not start" >&2; cat "$work/xvfb.log" >&2; return 1; }
    export DISPLAY=":$(head -n1 "$work/display")"
}

wine_session_end() {
    [ -n "${demo_pid:-}" ] && kill "$demo_pid" 2>/dev/null
    if [ -d "$work/prefix" ]; then
        timeout 30 wineserver -k 2>/dev/null
        timeout 30 wineserver -w 2>/dev/null
    fi
    [ -n "${xvfb_pid:-}" ] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
    rm -rf "$work"
}
