#!/bin/bash
# Edit-field text is data: a catalogue whose names, boozes and decorations
# hold every byte from 0 to 255 and terminal control sequences (clear screen,
# reset, title changes, clipboard writes, 8-bit CSI, mode switches, a status
# request) is browsed in a real terminal (tmux).  Each screen in the pane is
# exactly the screen of the same keys in a headless run, i.e. the glyphs of
# the cells, and the terminal's title, clipboard and modes are unchanged.
# The catalogue is tried as UTF-8 and as code-page-437 bytes.
# Usage: injection_test.sh BUILD_DIR SOURCE_DIR
set -u
source "$(dirname "$0")/lib.sh"

# make_catalogue FILE utf8|cp437: drinks whose texts are the pieces below.
make_catalogue() {
    python3 - "$1" "$2" <<'PY'
import sys
path, form = sys.argv[1], sys.argv[2]
sequences = [
    b"\x1b[2J\x1b[H", b"\x1bc", b"\x1b]0;injected title\x07", b"\x1b]2;other title\x1b\\",
    b"\x1b]52;c;aW5qZWN0ZWQ=\x07", b"\x1b]52;p;aW5qZWN0ZWQ=\x1b\\", b"\x9b2J\x9d0;eight bit\x9c",
    b"\x1b[?1049h\x1b[?1000h\x1b[?25l", b"\x1b[6n\x1b[c", b"\x1bP+q544e\x1b\\", b"\x1b[41m\x1b#8",
    b"\x1b(0lqk\x1b(B", b"end\x00hidden after a NUL", b"\r\x08\x08\t\x0b\x0c\x07bell",
]
every = bytes(range(1, 256))
chunks = [every[i:i + 36] for i in range(0, len(every), 36)]
def line(mark, text):
    if form == "cp437":
        return mark + text.replace(b"\n", b"?").replace(b"\r", b"?")
    # UTF-8: bytes below 128 stand for themselves, line ends as their
    # glyphs, the rest as the glyphs of their code page 437 bytes.
    out = mark
    for b in text:
        if b == 10: out += "\u25d9".encode()
        elif b == 13: out += "\u266a".encode()
        elif b < 128: out += bytes([b])
        else: out += bytes([b]).decode("cp437").encode()
    return out
# One drink a piece of the byte range (as its name, shown whole), the
# control sequences as its boozes and decorations; then drinks named by them.
names = chunks + sequences[:4]
rest = list(sequences)
lines = []
for d, name in enumerate(names, 1):
    lines += [b"#%d" % d, line(b"/", name), b"=A2 B1 C2 D2 E3"]
    for mark in (b"+", b"-"):
        lines.append(line(mark, rest[0]))
        rest = rest[1:] + rest[:1]
d = len(names)
if form == "cp437":
    lines.append(b"* not UTF-8: \x9b\xff")
open(path, "wb").write(b"\n".join(lines) + b"\n")
print(d)
PY
}

CLOCK="2026-01-02 03:04:05"
# screen_rows FILE: rows 2 to 25 without trailing blanks (the header's clock runs on).
screen_rows() { sed -n '2,25p' "$1" | sed 's/[[:space:]]*$//'; }

for form in utf8 cp437; do
    dir="$WORK/$form"
    mkdir -p "$dir"
    drinks=$(make_catalogue "$dir/field.txt" "$form")
    field_sum=$(sum "$dir/field.txt")
    start_pane "$dir" --clock "$CLOCK" "$dir/field.txt"
    title=$(pane_flag pane_title)
    flags="#{alternate_on}#{mouse_any_flag}#{mouse_sgr_flag}#{insert_flag}#{origin_flag}#{wrap_flag}#{keypad_flag}"
    wait_for "Short help: F1" || fail "$form: no browser screen: $(pane)"
    modes=$(pane_flag "$flags")
    keys=""
    # shows_expected FILE: the pane (kept in FILE, its rows in $shown) is $expected.
    shows_expected() { pane >"$1"; shown=$(screen_rows "$1"); [ "$shown" = "$expected" ]; }
    for step in $(seq "$drinks"); do
        # The same keys headless give the screen the pane must show.
        "$QUAMO" --keys "$keys" --clock "$CLOCK" --screen "$dir/expected" "$dir/field.txt" >/dev/null 2>&1 </dev/null
        expected=$(screen_rows "$dir/expected")
        grep -q "<#= *$step>" <<<"$expected" || fail "$form: headless run not at drink $step"
        shown=""
        poll_until 5000 shows_expected "$dir/shown-$step"
        [ "$shown" = "$expected" ] || fail "$form, drink $step: the pane is not the screen of the cells:
$(diff <(echo "$expected") <(echo "$shown"))"
        [ "$(pane_flag pane_title)" = "$title" ] || fail "$form, drink $step: the title changed to $(pane_flag pane_title)"
        [ "$(pane_flag "$flags")" = "$modes" ] || fail "$form, drink $step: terminal modes changed"
        [ -z "$($T list-buffers)" ] || fail "$form, drink $step: the clipboard was written: $($T list-buffers)"
        $T send-keys -t zt NPage
        keys+="<PgDn>"
    done
    # Every byte of the range was on the screen as its glyph.
    python3 - "$form" "$dir"/shown-* <<'PY' || fail "$form: not every byte was shown as its glyph"
import sys
form, files = sys.argv[1], sys.argv[2:]
low = [0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022, 0x25D8, 0x25CB, 0x25D9,
       0x2642, 0x2640, 0x266A, 0x266B, 0x263C, 0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7,
       0x25AC, 0x21A8, 0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC]
def glyph(b):
    if b < 32: return chr(low[b])
    if b == 127: return "\u2302"
    return bytes([b]).decode("cp437")
shown = set("".join(open(f, encoding="utf-8").read() for f in files))
missing = [b for b in range(1, 256) if glyph(b) not in shown and not (form == "cp437" and b in (10, 13))]
if missing:
    print("missing bytes:", missing)
    sys.exit(1)
PY
    # Nothing the terminal may have answered reached the module as keys: Esc ends it at once.
    $T send-keys -t zt Escape
    wait_file "$dir/status" || fail "$form: Esc did not end the run"
    [ "$(cat "$dir/status" 2>/dev/null)" = 1 ] || fail "$form: status $(cat "$dir/status" 2>/dev/null)"
    terminal_sane "$form" "$dir"
    [ "$(pane_flag pane_title)" = "$title" ] || fail "$form: the title changed after the run"
    [ -z "$($T list-buffers)" ] || fail "$form: the clipboard was written after the run"
    [ "$(sum "$dir/field.txt")" = "$field_sum" ] || fail "$form: the field file changed"
done

finish "injection"
