#!/usr/bin/env bash
# emfdemo end to end: the Windows program runs under Wine on a virtual X
# server of its own, in a Wine prefix made for the run.  Screenshots of its
# window are measured, K2.EMF is read back record by record (and opened by
# Inkscape as an independent reader), xdotool resizes and closes the window,
# and Wine's relay trace of the metafile calls counts the picture handles
# the program holds after each paint.
#   bash wine_test.sh BUILD_DIR SOURCE_DIR
set -u
build="$(cd "${1:?build directory}" && pwd)"
source_dir="$(cd "${2:?source directory}" && pwd)"
bin="$build/bin"

# --- tools, installed when missing (waiting for another install) ----------
missing=()
command -v x86_64-w64-mingw32-g++ >/dev/null || missing+=(g++-mingw-w64-x86-64)
command -v wine >/dev/null && [ -x /usr/lib/wine/wine64 ] || missing+=(wine wine64)
command -v Xvfb >/dev/null || missing+=(xvfb)
command -v xdotool >/dev/null || missing+=(xdotool)
[ -x /usr/bin/convert ] && [ -x /usr/bin/import ] || missing+=(imagemagick)
command -v inkscape >/dev/null || missing+=(inkscape)
if [ "${#missing[@]}" -gt 0 ]; then
    sudo_=""; [ "$(id -u)" -eq 0 ] || sudo_="sudo"
    echo "installing ${missing[*]}"
    $sudo_ env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 update -q >/dev/null
    $sudo_ env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 \
        install -y -q --no-install-recommends "${missing[@]}" >/dev/null || exit 1
fi
# ImageMagick itself: the first convert on PATH may be something else.
convert=/usr/bin/convert
import=/usr/bin/import

# --- a folder, a Wine prefix and a display of the run's own ---------------
work="$(mktemp -d /tmp/emfdemo_e2e.XXXXXX)"
xvfb_pid=""
demo_pid=""
. "$source_dir/tests/emfdemo/wine_session.sh"
trap wine_session_end EXIT
trap 'exit 1' INT TERM HUP
wine_session_start || exit 1

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
check() {  # NAME EXPECTED ACTUAL
    if [ "$2" == "$3" ]; then echo "ok: $1"; else fail "$1: expected [$2], got [$3]"; fi
}
within() {  # NAME VALUE LOW HIGH
    if awk -v v="$2" -v lo="$3" -v hi="$4" 'BEGIN { exit !(v >= lo && v <= hi) }'; then
        echo "ok: $1 ($2)"
    else
        fail "$1: $2 is not within $3 .. $4"
    fi
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.4f", a / b }'; }

# --- the programs: from the build, or built here when the build had no
# cross compiler when it was configured -------------------------------------
mkdir -p "$work/bin"
program() {  # NAME -> path of the built program, building it when missing
    local built="$bin/$1"
    if [ -x "$built" ] || [ -f "$built" ]; then echo "$built"; return; fi
    built="$work/bin/$1"
    case "$1" in
    emfdemo.exe)
        x86_64-w64-mingw32-g++ -std=c++17 -O2 -Wall -Wextra -static -mwindows -o "$built" \
            "$source_dir/emfdemo/emfdemo.cpp" ;;
    emfdemo_probe.exe)
        x86_64-w64-mingw32-g++ -std=c++17 -O2 -Wall -Wextra -static -o "$built" \
            "$source_dir/tests/emfdemo/win32_probe.cpp" -lgdi32 ;;
    emfdemo_reader)
        g++ -std=c++20 -O2 -Wall -Wextra -o "$built" "$source_dir/tests/emfdemo/emf_reader.cpp" ;;
    esac
    echo "$built"
}
demo="$(program emfdemo.exe)"
probe="$(program emfdemo_probe.exe)"
reader="$(program emfdemo_reader)"
for p in "$demo" "$probe" "$reader"; do
    [ -f "$p" ] || { echo "could not build $p"; exit 1; }
done

timeout 120 wineboot -i >"$work/wineboot.log" 2>&1 || { echo "wineboot failed"; cat "$work/wineboot.log"; exit 1; }
# A server that stays up between the runs keeps every start warm.
wineserver -p
# The relay trace, when it is switched on, shows only the metafile handles.
timeout 30 wine reg add 'HKCU\Software\Wine\Debug' /v RelayInclude /t REG_SZ /f \
    /d 'gdi32.GetEnhMetaFileA;gdi32.CloseEnhMetaFile;gdi32.DeleteEnhMetaFile' >/dev/null 2>&1

# --- screenshots ----------------------------------------------------------
# Pixels near COLOUR in a picture: "COUNT W H X Y" of their bounding box.
colour_box() {  # FILE COLOUR FUZZ
    "$convert" "$1" -alpha off -fuzz "$3" -fill black +opaque "$2" -fuzz 0 -fill white +opaque black \
        -bordercolor black -border 1 -format '%[fx:round(mean*w*h)] %@' info: 2>/dev/null |
        awk '{ split($2, g, /[x+]/); print $1, g[1], g[2], g[3] - 1, g[4] - 1 }'
}
pixel() {  # FILE X Y -> "R,G,B"
    "$convert" "$1" -format "%[fx:round(255*p{$2,$3}.r)],%[fx:round(255*p{$2,$3}.g)],%[fx:round(255*p{$2,$3}.b)]" info:
}
red="rgb(255,0,0)"
olive="rgb(100,140,73)"
blue="rgb(0,0,255)"

window=""
width=0
height=0
# Takes a screenshot once the window has the size WxH (any size when not
# given) and two shots in a row are the same picture.
shoot() {  # FILE [W H]
    local previous="" signature
    for _ in $(seq 60); do
        eval "$(xdotool getwindowgeometry --shell "$window" 2>/dev/null | grep -E '^(WIDTH|HEIGHT)=')"
        width="${WIDTH:-0}" height="${HEIGHT:-0}"
        if [ $# -lt 3 ] || { [ "$width" -eq "$2" ] && [ "$height" -eq "$3" ]; }; then
            "$import" -window "$window" "$1" 2>/dev/null
            signature="$("$convert" "$1" -format '%#' info: 2>/dev/null)"
            [ -n "$signature" ] && [ "$signature" == "$previous" ] && return 0
            previous="$signature"
        fi
        sleep 0.15
    done
    fail "no steady picture of ${2:-?}x${3:-?} (window ${width}x${height})"
    return 1
}

# Starts emfdemo in the folder RUN_DIR and waits for its window.
start() {  # RUN_DIR [relay]
    local debug=-all
    [ "${2:-}" == relay ] && debug=-all,+relay
    (cd "$1" && WINEDEBUG=$debug exec wine "$demo") >"$work/demo.out" 2>"$work/demo.err" &
    demo_pid=$!
    window="$(timeout 30 xdotool search --sync --onlyvisible --name '^Metatiedostot' 2>/dev/null | head -n1)"
    [ -n "$window" ] || { fail "emfdemo did not show its window"; cat "$work/demo.err"; return 1; }
}
# Closes the window with Alt+F4 as a user would; the program must end with 0.
close() {  # NAME
    timeout 5 xdotool windowfocus --sync "$window" 2>/dev/null
    xdotool key --clearmodifiers alt+F4
    poll_until 10000 process_gone "$demo_pid"
    if kill -0 "$demo_pid" 2>/dev/null; then
        fail "$1: still running after Alt+F4"
        kill "$demo_pid"; wait "$demo_pid" 2>/dev/null
    else
        wait "$demo_pid"; check "$1: exit code" 0 $?
    fi
    demo_pid=""
}
resize() { xdotool windowsize "$window" "$1" "$2"; }

# --- K2.EMF record by record ----------------------------------------------
# Checks that the lines of the reader's dump match the patterns in order.
records_in_order() {  # NAME DUMP PATTERN...
    local name="$1" dump="$2"; shift 2
    local line=0 found pattern
    for pattern in "$@"; do
        found="$(tail -n +"$((line + 1))" "$dump" | grep -n -m1 -E "$pattern" | cut -d: -f1)"
        if [ -z "$found" ]; then
            fail "$name: no record /$pattern/ after line $line"; cat "$dump"; return
        fi
        line=$((line + found))
    done
    echo "ok: $name"
}
# The circle and the text; Wine stores a box's right and bottom one less.
drawn=(
    '^CREATEBRUSHINDIRECT [0-9]+ object=[0-9]+ style=0 colour=000000FF$'
    '^SELECTOBJECT '
    '^ELLIPSE 24 box=200,200,(800|799),(800|799)$'
    '^EXTCREATEFONTINDIRECTW [0-9]+ object=[0-9]+ height=70 width=0 escapement=0 orientation=0 weight=400 italic=0 underline=0 strikeout=0 charset=0 out=0 clip=0 quality=2 pitchfamily=20 face=Arial$'
    '^SELECTOBJECT '
    '^SETTEXTCOLOR 12 colour=00498C64$'
    '^SETBKMODE 12 mode=1$'
    '^EXTTEXTOUT[AW] [0-9]+ reference=500,500 chars=15 text=Näyttökoe 2000!$'
    '^EOF 20$'
)
read_back() {  # NAME FILE DUMP
    if "$reader" "$2" >"$3" 2>"$3.err"; then echo "ok: $1: well formed"; else fail "$1: $(cat "$3.err")"; fi
}

# --- handles, from the relay trace of the metafile calls ------------------
# Prints "paints=N recorded=MIN..MAX source=MIN..MAX left=L": the recorded
# (K2.EMF) and source (K.EMF) handles alive at the end of each paint, and
# the handles still alive when the program ended.
handle_counts() {  # TRACE
    awk '
    function alive(kind,   h, n) { n = 0; for (h in live) if (live[h] == kind) n++; return n }
    /Call gdi32\.GetEnhMetaFileA\(/ { kind = ($0 ~ /"K2\.EMF"/) ? "recorded" : "source" }
    /Ret  gdi32\.GetEnhMetaFileA\(\)/ {
        h = $0; sub(/.*retval=/, "", h); sub(/ .*/, "", h)
        if (h !~ /^0+$/) live[h] = kind
        if (kind == "recorded") { paints++; painting = 1 }
    }
    /Ret  gdi32\.CloseEnhMetaFile\(\)/ {
        h = $0; sub(/.*retval=/, "", h); sub(/ .*/, "", h)
        if (h !~ /^0+$/) live[h] = "recorded"
    }
    /Call gdi32\.DeleteEnhMetaFile\(/ {
        h = $0; sub(/.*DeleteEnhMetaFile\(/, "", h); sub(/\).*/, "", h)
        delete live[h]
        if (painting) {
            r = alive("recorded"); s = alive("source"); painting = 0
            if (paints == 1 || r < rmin) rmin = r; if (paints == 1 || r > rmax) rmax = r
            if (paints == 1 || s < smin) smin = s; if (paints == 1 || s > smax) smax = s
        }
    }
    END { n = 0; for (h in live) n++
          printf "paints=%s recorded=%d..%d source=%d..%d left=%d\n", (paints >= 5 ? "5+" : paints), rmin, rmax, smin, smax, n }
    ' "$1"
}

# --- the source picture ---------------------------------------------------
mkdir -p "$work/source"
(cd "$work/source" && timeout 30 wine "$probe" record K.EMF) >/dev/null 2>&1
check "K.EMF recorded" 0 $?
read_back "K.EMF" "$work/source/K.EMF" "$work/k.txt"
records_in_order "K.EMF holds the blue rectangle" "$work/k.txt" \
    '^CREATEBRUSHINDIRECT .* colour=00FF0000$' '^RECTANGLE 24 box=10,10,(310|309),(110|109)$'

# --- without K.EMF --------------------------------------------------------
run="$work/plain"
mkdir -p "$run"
start "$run" relay
check "title in code page 1252" "Metatiedostot päällekkäin" "$(xdotool getwindowname "$window")"
check "K2.EMF written at window creation" yes "$([ -s "$run/K2.EMF" ] && echo yes || echo no)"
shoot "$work/plain.png"
check "window class and size" "size=400x420 overlapped=yes class_style=hredraw|vredraw" \
    "$(timeout 30 wine "$probe" window 2>/dev/null | tr -d '\r')"
read -r n w h x y < <(colour_box "$work/plain.png" "$red" 5%)
within "red circle shown (pixels)" "$n" 1000 1000000
within "circle at the left edge" "$x" 0 3
within "circle at the top edge" "$y" 0 3
within "circle down to the bottom edge" "$((y + h))" "$((height - 3))" "$height"
within "circle width / client width" "$(ratio "$w" "$width")" 0.55 0.9
plain_aspect="$(ratio "$(ratio "$w" "$h")" "$(ratio "$width" "$height")")"
circle_middle=$((x + w / 2))
read -r n w h x y < <(colour_box "$work/plain.png" "$olive" 12%)
within "olive-green text shown (pixels)" "$n" 50 100000
within "text starts at the circle's centre" "$(ratio "$((x - circle_middle))" "$width")" -0.03 0.06
within "text top in the lower half" "$(ratio "$y" "$height")" 0.45 0.7
within "text reaches the right edge" "$(ratio "$((x + w))" "$width")" 0.85 1

# A wide, low window stretches the picture horizontally.
resize 700 200
shoot "$work/wide.png" 700 200
read -r n w h x y < <(colour_box "$work/wide.png" "$red" 5%)
within "wide: circle at the top edge" "$y" 0 3
within "wide: circle down to the bottom edge" "$((y + h))" "$((height - 3))" "$height"
within "wide: circle at the left edge" "$x" 0 3
within "wide: circle stretched as the client area" \
    "$(ratio "$(ratio "$(ratio "$w" "$h")" "$(ratio "$width" "$height")")" "$plain_aspect")" 0.95 1.05
for size in "300 500" "500 300" "640 480"; do
    resize $size
    shoot "$work/size.png" $size
done
read -r n w h x y < <(colour_box "$work/size.png" "$olive" 12%)
within "text still shown after repaints" "$n" 50 1000000
close "without K.EMF"
check "K2.EMF left on disk" yes "$([ -s "$run/K2.EMF" ] && echo yes || echo no)"
read_back "K2.EMF without K.EMF" "$run/K2.EMF" "$work/plain.txt"
records_in_order "K2.EMF: header, circle and text" "$work/plain.txt" '^HEADER ' "${drawn[@]}"
check "K2.EMF without K.EMF: nothing replayed" 0 "$(grep -c '^RECTANGLE' "$work/plain.txt")"
check "handles without K.EMF" "paints=5+ recorded=1..1 source=0..0 left=0" "$(handle_counts "$work/demo.err")"
cp "$run/K2.EMF" "$work/plain.emf"

# --- an unreadable K.EMF is no picture ------------------------------------
run="$work/garbage"
mkdir -p "$run"
echo "not a metafile" >"$run/K.EMF"
start "$run"
shoot "$work/garbage.png"
close "unreadable K.EMF"
read_back "K2.EMF with an unreadable K.EMF" "$run/K2.EMF" "$work/garbage.txt"
records_in_order "unreadable K.EMF: circle and text" "$work/garbage.txt" '^HEADER ' "${drawn[@]}"
check "unreadable K.EMF: nothing replayed" 0 "$(grep -c '^RECTANGLE' "$work/garbage.txt")"

# --- with K.EMF -----------------------------------------------------------
run="$work/layered"
mkdir -p "$run"
cp "$work/source/K.EMF" "$run/"
cp "$work/plain.emf" "$run/K2.EMF"   # an earlier K2.EMF is replaced
start "$run" relay
shoot "$work/layered.png"
# K.EMF fills the recording's square 0..1000; the text reaches a little
# further right, so the picture's frame is a little wider than the square.
read -r n w h x y < <(colour_box "$work/layered.png" "$blue" 5%)
within "K.EMF at the left edge" "$x" 0 1
within "K.EMF at the top edge" "$y" 0 1
within "K.EMF down to the bottom edge" "$((y + h))" "$((height - 1))" "$height"
within "K.EMF nearly as wide as the client area" "$(ratio "$w" "$width")" 0.95 1
read -r n w h x y < <(colour_box "$work/layered.png" "$red" 5%)
check "circle over K.EMF at the centre" "255,0,0" "$(pixel "$work/layered.png" $((x + w / 2)) $((y + h / 2)))"
within "circle left at a fifth" "$(ratio "$x" "$width")" 0.17 0.22
within "circle top at a fifth" "$(ratio "$y" "$height")" 0.18 0.22
within "circle right at four fifths" "$(ratio "$((x + w))" "$width")" 0.75 0.82
within "circle bottom at four fifths" "$(ratio "$((y + h))" "$height")" 0.78 0.82
read -r n w h x y < <(colour_box "$work/layered.png" "$olive" 12%)
within "text over K.EMF (pixels)" "$n" 50 100000
read_back "K2.EMF with K.EMF" "$run/K2.EMF" "$work/layered.txt"
records_in_order "K2.EMF: K.EMF replayed beneath the circle and text" "$work/layered.txt" '^HEADER ' \
    '^CREATEBRUSHINDIRECT .* colour=00FF0000$' '^RECTANGLE 24 box=10,10,(310|309),(110|109)$' "${drawn[@]}"

# Each paint reads K2.EMF as it is on disk at that moment.
cp "$work/source/K.EMF" "$run/K2.new" && mv "$run/K2.new" "$run/K2.EMF"
resize 500 300
shoot "$work/replaced.png" 500 300
check "paint shows the replaced K2.EMF: no circle" 0 "$(colour_box "$work/replaced.png" "$red" 5% | cut -d' ' -f1)"
check "paint shows the replaced K2.EMF: blue" "0,0,255" "$(pixel "$work/replaced.png" 250 150)"
for size in "300 300" "700 200" "400 400"; do
    resize $size
    shoot "$work/size.png" $size
done
close "with K.EMF"
check "handles with K.EMF" "paints=5+ recorded=1..1 source=1..1 left=0" "$(handle_counts "$work/demo.err")"

# --- K2.EMF cannot be written ---------------------------------------------
run="$work/unwritable"
mkdir -p "$run/K2.EMF"
start "$run"
shoot "$work/unwritable.png"
check "no recording: the window stays white" \
    "$((width * height))" "$(colour_box "$work/unwritable.png" "rgb(255,255,255)" 0 | cut -d' ' -f1)"
close "K2.EMF cannot be written"

# --- an independent reader ------------------------------------------------
cp "$work/plain.emf" "$work/ink_plain.emf"
if timeout 60 env -u DISPLAY inkscape "$work/ink_plain.emf" --export-type=png \
        --export-filename="$work/ink_plain.png" --export-background=white \
        --export-background-opacity=1 >"$work/inkscape.log" 2>&1; then
    read -r n w h x y < <(colour_box "$work/ink_plain.png" "$red" 5%)
    within "Inkscape: red circle (pixels)" "$n" 1000 10000000
    within "Inkscape: circle as high as wide" "$(ratio "$w" "$h")" 0.95 1.05
    circle_middle=$((x + w / 2))
    read -r n w h x y < <(colour_box "$work/ink_plain.png" "$olive" 12%)
    within "Inkscape: olive-green text (pixels)" "$n" 50 10000000
    within "Inkscape: text right of the circle's centre" "$((x - circle_middle))" -10 100
else
    fail "Inkscape could not convert K2.EMF: $(tail -n3 "$work/inkscape.log")"
fi

if [ "$failures" -gt 0 ]; then echo "$failures failure(s)"; exit 1; fi
echo "all passed"
