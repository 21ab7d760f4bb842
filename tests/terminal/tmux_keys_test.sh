#!/bin/bash
# The terminal backend in a real terminal (tmux): glyphs of all 256 bytes,
# PC colours, and every named key decoded to its PC bytes, under several
# terminal types.  Usage: tmux_keys_test.sh BUILD_DIR SOURCE_DIR
set -u
BUILD=${1:?build directory}
PROBE=$BUILD/bin/term_probe
[ -x "$PROBE" ] || { echo "no $PROBE"; exit 1; }
command -v tmux >/dev/null || { echo "tmux is missing"; exit 1; }

WORK=$(mktemp -d)
T=:
cleanup() { $T kill-server 2>/dev/null; rm -rf "$WORK"; }
trap cleanup EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
source "$2/tests/support/poll.sh"

# Waits until FILE has at least N lines (up to 3 s).
has_lines() { [ -f "$1" ] && [ "$(wc -l <"$1")" -ge "$2" ]; }
wait_lines() { poll_until 3000 has_lines "$1" "$2"; }

start_probe() {  # TERM
    LOG=$WORK/keys-$1.log
    rm -f "$LOG"
    $T kill-server 2>/dev/null
    T="tmux -L term-keys-$$-$1 -f /dev/null"
    $T new-session -d -x 80 -y 25 -s probe \; set -g escape-time 0 \; set -g status off \
        \; set -g default-terminal "$1" 2>/dev/null
    # Under screen the locale is C: the terminal is sent ASCII and its
    # line-drawing set only.  The bytes sent are kept.
    local locale="LC_ALL=C.UTF-8"
    [ "$1" = screen ] && locale="LC_ALL=C LANG="
    BYTES=$WORK/bytes-$1.bin
    $T pipe-pane -t probe -o "cat >$BYTES"
    $T respawn-pane -k -t probe "$locale TERM=$1 $PROBE --log $LOG; sleep 60"
    wait_lines "$LOG" 1 || fail "$1: the probe did not start"
}

# Sends one key (tmux notation, or -l TEXT / -H HEX) and checks the lines it
# adds to the log.
expect_key() {  # label expected-lines... -- tmux-send-keys-arguments
    local label=$1; shift
    local expected=()
    while [ "$1" != "--" ]; do expected+=("$1"); shift; done
    shift
    local before
    before=$(wc -l <"$LOG")
    $T send-keys -t probe "$@"
    local want=$((before + ${#expected[@]}))
    wait_lines "$LOG" "$want"
    sleep 0.08  # anything more than expected would show up by now
    local got
    got=$(tail -n +"$((before + 1))" "$LOG" | paste -sd'|')
    local exp
    exp=$(printf '%s\n' "${expected[@]}" | paste -sd'|')
    [ "$got" = "$exp" ] || fail "$TERM_NAME: $label: expected [$exp], got [$got]"
}

# The named keys: tmux name, PC bytes.
KEYS=(
  "F1:0 59" "F2:0 60" "F3:0 61" "F4:0 62" "F5:0 63" "F6:0 64" "F7:0 65" "F8:0 66"
  "F9:0 67" "F10:0 68" "F11:0 133" "F12:0 134"
  "S-F1:0 84" "S-F2:0 85" "S-F3:0 86" "S-F4:0 87" "S-F5:0 88" "S-F6:0 89" "S-F7:0 90"
  "S-F8:0 91" "S-F9:0 92" "S-F10:0 93" "S-F11:0 135" "S-F12:0 136"
  "C-F1:0 94" "C-F2:0 95" "C-F3:0 96" "C-F4:0 97" "C-F5:0 98" "C-F6:0 99" "C-F7:0 100"
  "C-F8:0 101" "C-F9:0 102" "C-F10:0 103" "C-F11:0 137" "C-F12:0 138"
  "M-F1:0 104" "M-F2:0 105" "M-F3:0 106" "M-F4:0 107" "M-F5:0 108" "M-F6:0 109" "M-F7:0 110"
  "M-F8:0 111" "M-F9:0 112" "M-F10:0 113" "M-F11:0 139" "M-F12:0 140"
  "Home:0 71" "End:0 79" "PPage:0 73" "NPage:0 81" "IC:0 82" "DC:0 83"
  "Up:0 72" "Down:0 80" "Left:0 75" "Right:0 77"
  "M-Up:0 152" "M-Down:0 160" "M-Left:0 155" "M-Right:0 157"
  "C-End:0 117" "BTab:0 15" "Tab:9" "Enter:13" "BSpace:8" "M-x:0 45" "M-a:0 30"
)

GLYPHS=(
'     ☺☻♥♦♣♠•◘○◙♂♀♪♫☼'
'    ►◄↕‼¶§▬↨↑↓→←∟↔▲▼'
'     !"#$%&'"'"'()*+,-./'
'    0123456789:;<=>?'
'    @ABCDEFGHIJKLMNO'
'    PQRSTUVWXYZ[\]^_'
'    `abcdefghijklmno'
'    pqrstuvwxyz{|}~⌂'
'    ÇüéâäàåçêëèïîìÄÅ'
'    ÉæÆôöòûùÿÖÜ¢£¥₧ƒ'
'    áíóúñÑªº¿⌐¬½¼¡«»'
'    ░▒▓│┤╡╢╖╕╣║╗╝╜╛┐'
'    └┴┬├─┼╞╟╚╔╩╦╠═╬╧'
'    ╨╤╥╙╘╒╓╫╪┘┌█▄▌▐▀'
'    αßΓπΣσµτΦΘΩδ∞φε∩'
$'    ≡±≥≤⌠⌡÷≈°∙·√ⁿ²■\u00a0'
)

# The same bytes in a locale without UTF-8: ASCII stand-ins, and the
# line-drawing set's letters (tmux shows a cell of that set by its letter:
# q is a horizontal line, l a top left corner, x a vertical line ...).
GLYPHS_C=(
'     oov`**~oooo****'
'    +,|!PS_|-.+,L--.'
'     !"#$%&'"'"'()*+,-./'
'    0123456789:;<=>?'
'    @ABCDEFGHIJKLMNO'
'    PQRSTUVWXYZ[\]^_'
'    `abcdefghijklmno'
'    pqrstuvwxyz{|}~^'
'    CueaaaaceeeiiiAA'
'    EaAooouuyOUc}YPf'
'    aiounNao?--??!<>'
'    aaaxuuukkuxkjjjk'
'    mvwtqnttmlvwtqnv'
'    vwwmmllnnjl00000'
'    aBG{SsutFOOd8fen'
'    =gzy()/~f~~vn2# '
)

for TERM_NAME in screen tmux-256color xterm-256color; do
    start_probe "$TERM_NAME"

    # Glyphs: rows 3..18 of the pane hold bytes 0..255 at columns 5..20.
    mapfile -t pane < <($T capture-pane -p -t probe)
    for r in $(seq 0 15); do
        line=${pane[$((r + 2))]:-}
        expected=${GLYPHS[$r]}
        [ "$TERM_NAME" = screen ] && expected=${GLYPHS_C[$r]}
        [ "${line:0:20}" = "$expected" ] || fail "$TERM_NAME: glyph row $r: [${line:0:20}]"
    done
    if [ "$TERM_NAME" = screen ]; then
        # Not one byte above 127 was sent; the line-drawing set was used
        # (screen switches to it with SO).
        LC_ALL=C grep -q $'[\x80-\xff]' "$BYTES" && fail "screen in the C locale: bytes above 127 sent"
        LC_ALL=C grep -q $'\x0e' "$BYTES" || fail "screen in the C locale: the line-drawing set was not used"
    else
        grep -q '═' "$BYTES" || fail "$TERM_NAME: box drawing not sent as UTF-8"
    fi

    # Colours: the 'X' cells at columns 25..40 carry attribute 16 * row + column.
    colours=$($T capture-pane -p -e -t probe)
    row() { sed -n "$1p" <<<"$colours"; }
    grep -q $'\e\\[4[0-7]m\\|\e\\[[0-9;]*4[0-7]m' <<<"$(row 4)" || fail "$TERM_NAME: no background colour on the blue row"
    grep -q '44' <<<"$(row 4)" || fail "$TERM_NAME: blue background (attribute 1x) missing"
    grep -q '41' <<<"$(row 7)" || fail "$TERM_NAME: red background (attribute 4x) missing"
    grep -q '33\|93' <<<"$(row 3)" || fail "$TERM_NAME: brown/yellow foreground missing"
    grep -q '\[5m\|;5m\|;5;' <<<"$(row 11)" || fail "$TERM_NAME: blink (attribute 8x) missing"
    # No raw control byte reached the pane: every row is printable text.
    if $T capture-pane -p -t probe | LC_ALL=C grep -q $'[\x01-\x08\x0b-\x1f\x7f]'; then
        fail "$TERM_NAME: a control byte is on the screen"
    fi

    for entry in "${KEYS[@]}"; do
        expect_key "${entry%%:*}" "${entry#*:}" -- "${entry%%:*}"
    done
    for c in a b c d e f g h i j k l m n o p q r s t u v w x y z; do
        n=$(( $(printf '%d' "'$c") - 96 ))
        expect_key "C-$c" "$n" -- "C-$c"
    done
    expect_key "UTF-8 letters" 132 134 142 148 130 -- -l 'äåÄöé'
    expect_key "lone Esc" 27 -- Escape
    expect_key "Esc Esc" 27 27 -- Escape Escape
    expect_key "unknown sequence swallowed" 97 -- -H 1b 5b 39 39 3b 39 39 7e 61
    expect_key "unknown SS3 swallowed" 98 -- -H 1b 4f 7a 62
    expect_key "euro sign has no byte" 99 -- -l '€c'
    # The probe put the cursor after the last key's text on row 21 ("key: 99").
    cursor=$($T display -p -t probe '#{cursor_x},#{cursor_y} #{cursor_flag}')
    [ "$cursor" = "7,20 1" ] || fail "$TERM_NAME: cursor at [$cursor], expected [7,20 1]"
    # The probe ends on QQQ.
    $T send-keys -t probe Q Q Q
done

[ "$failures" -eq 0 ] && echo "tmux keys: all passed"
[ "$failures" -eq 0 ]
