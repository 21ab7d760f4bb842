#!/usr/bin/env bash
# The README's pictures, from real runs: the browser headless on the
# bundled catalogue, its video memory (quamo --video) drawn by ansilove in
# the PC's VGA font and colours, 8 x 16 pixels a cell; and emfdemo's window
# under Wine on a virtual X server of its own, taken with ImageMagick.
#   docs/screenshots.sh BUILD_DIR OUT_DIR [PICTURE...]
# PICTURE is one of browser-start, browser-search, browser-selection,
# browser-help, emfdemo (default: all); each is written as OUT_DIR/PICTURE.png.
set -u
build="$(cd "${1:?build directory}" && pwd)"
mkdir -p "${2:?output directory}"
out="$(cd "$2" && pwd)"
shift 2
source_dir="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
catalogue="$source_dir/examples/drinks.txt"
[ $# -gt 0 ] || set -- browser-start browser-search browser-selection browser-help emfdemo

work="$(mktemp -d /tmp/zt_screenshots.XXXXXX)"
xvfb_pid=""
demo_pid=""
. "$source_dir/tests/emfdemo/wine_session.sh"
trap wine_session_end EXIT
trap 'exit 1' INT TERM HUP
failed=0
say() { printf '%s\n' "$*" >&2; }

# A headless run of the browser from the key script, its last screen drawn.
# The help screen waits for a key, so its script runs out there (status 3).
browser() {  # NAME KEYS [EXPECTED_STATUS]
    (cd "$work" && "$build/bin/quamo" --keys "$2" --clock "1999-03-03 21:05:07" \
        --video "$work/$1.bin" "$catalogue" >/dev/null 2>"$work/$1.err")
    local status=$?
    if [ "$status" -ne "${3:-1}" ]; then
        say "$1: quamo ended with $status: $(cat "$work/$1.err")"
        return 1
    fi
    ansilove -q -c 80 -o "$out/$1.png" "$work/$1.bin" >"$work/$1.ansilove" 2>&1 ||
        { say "$1: ansilove failed: $(cat "$work/$1.ansilove")"; return 1; }
}

# emfdemo's window without K.EMF: the red circle and the text, scaled.
emfdemo() {
    local demo="$build/bin/emfdemo.exe" window="" previous="" signature
    [ -f "$demo" ] || { say "emfdemo: $demo is not built (no mingw-w64)"; return 1; }
    mkdir -p "$work/run"
    wine_session_start || return 1
    timeout 120 wineboot -i >"$work/wineboot.log" 2>&1 || { say "emfdemo: wineboot failed"; return 1; }
    (cd "$work/run" && exec wine "$demo") >"$work/demo.out" 2>&1 &
    demo_pid=$!
    window="$(timeout 30 xdotool search --sync --onlyvisible --name '^Metatiedostot' 2>/dev/null | head -n1)"
    [ -n "$window" ] || { say "emfdemo: no window"; return 1; }
    # Two shots in a row that are the same picture: the window is drawn.
    for _ in $(seq 60); do
        /usr/bin/import -window "$window" "$work/emfdemo.png" 2>/dev/null
        signature="$(/usr/bin/convert "$work/emfdemo.png" -format '%#' info: 2>/dev/null)"
        if [ -n "$signature" ] && [ "$signature" == "$previous" ]; then
            cp "$work/emfdemo.png" "$out/emfdemo.png"
            return 0
        fi
        previous="$signature"
        sleep 0.2
    done
    say "emfdemo: no steady picture of the window"
    return 1
}

for picture in "$@"; do
    case "$picture" in
    browser-start) browser "$picture" '<Esc>' ;;
    browser-search) browser "$picture" 'sloe gin<Esc>' ;;
    # long drink in Size, fizz and collins in Group, then the next match.
    browser-selection) browser "$picture" '<Down><End> <Down><Down><Down><Right><Right><Right><Right>  <PgDn><Esc>' ;;
    browser-help) browser "$picture" 'fizz<F1>' 3 ;;
    emfdemo) emfdemo ;;
    *) say "unknown picture '$picture'"; false ;;
    esac || failed=1
    [ -f "$out/$picture.png" ] && say "$out/$picture.png"
done
exit "$failed"
