#!/bin/bash
# DRINKS.OUT is written safely, and wherever mode "w" would write it:
#  - a symbolic link at DRINKS.OUT (to a private file, or dangling) is
#    refused with "Could not open DRINKS.OUT for writing!", its target
#    untouched and nothing created;
#  - a writable DRINKS.OUT in a directory the user may not write to is
#    written in place;
#  - a pipe at DRINKS.OUT with no reader is refused at once, not waited on;
#  - a DRINKS.OUT with a second name is written in place: both names show
#    the export;
#  - a DRINKS.OUT of another owner (run as root) is written in place and
#    keeps its owner;
#  - a DRINKS.OUT of the user's own, alone, in a writable directory is
#    replaced whole and keeps its permissions;
#  - after the run quamo says on standard error where the export went, or
#    that it could not be written;
#  - SIGTERM, SIGINT or SIGHUP to quamo while the export writes its new
#    file leaves the earlier DRINKS.OUT and no new file beside it; after
#    SIGKILL to the module quamo says that the export did not finish.
# Usage: export_file_test.sh BUILD_DIR SOURCE_DIR
set -u
source "$(dirname "$0")/lib.sh"
cd "$WORK"

catalogue export.txt 5 " EXPORT=1"
chmod 644 export.txt
mkdir screens && chmod 1777 screens  # the last screen, written by whoever runs
complete() { grep -qF "[DrinkID(5)][Drink]" "$1" 2>/dev/null; }

# export_in DIR KEYS [USER]: runs the export in DIR (as USER when given);
# the status lands in $status, the last screen in $WORK/screen.
export_in() {
    local dir=$1 keys=$2 user=${3:-}
    local run=("$QUAMO" --keys "$keys" --screen "$WORK/screens/last" "$WORK/export.txt")
    rm -f "$WORK/screens/last"
    [ -n "$user" ] && run=(setpriv --reuid="$user" --regid="$(id -g "$user")" --clear-groups "${run[@]}")
    (cd "$dir" && bounded 30 "${run[@]}") >out 2>err </dev/null
    status=$?
}
refused_message() { grep -qF "Could not open DRINKS.OUT for writing!" "$WORK/screens/last" 2>/dev/null; }

# --- Symbolic links are never followed ---
mkdir shared
echo "private" >private.txt
ln -s "$WORK/private.txt" shared/DRINKS.OUT
export_in shared ""
[ "$status" = 3 ] && refused_message || fail "link to a file: status $status, not refused: $(cat "$WORK/screens/last" err 2>/dev/null)"
[ "$(cat private.txt)" = private ] || fail "link to a file: the private file was written"
grep -qF "quamo: the export could not open $WORK/shared/DRINKS.OUT for writing" err ||
    fail "link to a file: no note that the export was not written: $(cat err)"
[ -L shared/DRINKS.OUT ] || fail "link to a file: the link is gone"
rm shared/DRINKS.OUT
ln -s "$WORK/planted.txt" shared/DRINKS.OUT
export_in shared ""
[ "$status" = 3 ] && refused_message || fail "dangling link: status $status, not refused"
[ -e planted.txt ] && fail "dangling link: its target was created"
rm shared/DRINKS.OUT

# --- A pipe with no reader is refused at once; one with a reader is written ---
mkdir piped
mkfifo piped/DRINKS.OUT
export_in piped ""
[ "$status" = 3 ] && refused_message || fail "pipe with no reader: status $status, not refused"
# The test holds the pipe open for reading (and writing, so that opening it
# waits for nobody); the small export fits the pipe's buffer.
exec {pipe}<>piped/DRINKS.OUT
export_in piped "<Esc>"
[ "$status" = 1 ] || fail "pipe with a reader: status $status"
timeout 30 grep -qF "[DrinkID(5)][Drink]" <&$pipe || fail "pipe with a reader: export not read"
exec {pipe}<&-

# --- A file of the user's own, alone, in a writable directory: replaced ---
mkdir own
echo "earlier export" >own/DRINKS.OUT
chmod 600 own/DRINKS.OUT
export_in own "<Esc>"
[ "$status" = 1 ] && complete own/DRINKS.OUT || fail "own file: status $status, export incomplete"
[ "$(stat -c %a own/DRINKS.OUT)" = 600 ] || fail "own file: permissions $(stat -c %a own/DRINKS.OUT), expected 600"
[ "$(ls own)" = DRINKS.OUT ] || fail "own file: left over: $(ls own)"
[ "$(grep -c "quamo: the export" err)" = 1 ] && grep -qF "quamo: the export wrote every drink to $WORK/own/DRINKS.OUT" err ||
    fail "own file: no note naming the written file: $(cat err)"

# --- A second name: written in place, both names show it ---
mkdir linked
echo "earlier export" >linked/DRINKS.OUT
ln linked/DRINKS.OUT linked/other-name.txt
export_in linked "<Esc>"
[ "$status" = 1 ] && complete linked/other-name.txt || fail "hard link: the other name does not show the export"
[ "$(stat -c %h linked/DRINKS.OUT)" = 2 ] || fail "hard link: the file lost its other name"

# --- A directory the user may not write to, and another owner's file ---
if [ "$(id -u)" = 0 ]; then
    if command -v setpriv >/dev/null && id nobody >/dev/null 2>&1; then
        chmod 755 "$WORK"
        mkdir closed
        echo "earlier export" >closed/DRINKS.OUT
        chown nobody closed/DRINKS.OUT
        chmod 755 closed
        export_in closed "<Esc>" nobody
        [ "$status" = 1 ] && complete closed/DRINKS.OUT ||
            fail "closed directory: status $status, export not written: $(cat "$WORK/screens/last" err 2>/dev/null)"

        mkdir foreign
        echo "earlier export" >foreign/DRINKS.OUT
        chown nobody foreign/DRINKS.OUT
        chmod 664 foreign/DRINKS.OUT
        export_in foreign "<Esc>"
        [ "$status" = 1 ] && complete foreign/DRINKS.OUT || fail "another owner's file: export not written"
        [ "$(stat -c %U foreign/DRINKS.OUT)" = nobody ] || fail "another owner's file: owner now $(stat -c %U foreign/DRINKS.OUT)"
    else
        echo "closed directory and another owner's file: skipped (no setpriv or no user nobody)"
    fi
else
    mkdir closed
    echo "earlier export" >closed/DRINKS.OUT
    chmod 555 closed
    cleanups+=("chmod 755 '$WORK/closed'")
    export_in closed "<Esc>"
    [ "$status" = 1 ] && complete closed/DRINKS.OUT || fail "closed directory: status $status, export not written"
fi

# --- An end signal to quamo while the new file is written: no file left ---
# A catalogue with long drinks, so that the export takes a while; the module
# is stopped as soon as its new file is there, then quamo gets the signal
# (which it passes on, with a continue).  The earlier DRINKS.OUT stands and
# nothing else is left, whichever signal it is.
{
    echo " EXPORT=1"
    for k in $(seq 300); do
        printf '#%d\n/Drink number %d\n=A2 B1 C2 D2 E3\n' "$k" "$k"
        printf '+booze line %d\n' $(seq 300)
        printf -- '-olive\n'
    done
} >long.txt
for sig in TERM INT HUP KILL; do
    dir="$WORK/signal-$sig"
    mkdir "$dir"
    caught=""
    for attempt in $(seq 20); do
        echo "earlier export" >"$dir/DRINKS.OUT"
        (cd "$dir" && exec "$QUAMO" --keys "" "$WORK/long.txt") >out 2>err </dev/null &
        quamo=$!
        # Looked for without a fork, so that no step takes longer than the export.
        module=""
        for ((i = 0; i < 200000; i++)); do
            [ -z "$module" ] && read -r module _ <"/proc/$quamo/task/$quamo/children" 2>/dev/null
            [ -n "$module" ] && compgen -G "$dir/DRINKS.OUT.??????" >/dev/null && break
            kill -0 "$quamo" 2>/dev/null || break
        done
        if [ -n "$module" ] && kill -STOP "$module" 2>/dev/null && compgen -G "$dir/DRINKS.OUT.??????" >/dev/null; then
            caught=yes
            # SIGKILL, which no program can handle, goes to the module itself.
            if [ "$sig" = KILL ]; then kill -KILL "$module"; else kill -s "$sig" "$quamo"; fi
        fi
        timeout 30 tail --pid="$quamo" -f /dev/null
        wait "$quamo"
        status=$?
        if [ -n "$caught" ]; then
            [ "$status" = 2 ] || fail "SIG$sig during the export: status $status, expected 2: $(cat err)"
            [ "$(cat "$dir/DRINKS.OUT")" = "earlier export" ] || fail "SIG$sig during the export: DRINKS.OUT changed"
            if [ "$sig" = KILL ]; then
                grep -qF "quamo: the export to $dir/DRINKS.OUT did not finish" err ||
                    fail "SIGKILL during the export: no note that it did not finish: $(cat err)"
            else
                [ "$(ls "$dir")" = DRINKS.OUT ] || fail "SIG$sig during the export: left behind: $(ls "$dir")"
                grep -qF "quamo: the export to $dir/DRINKS.OUT was stopped" err ||
                    fail "SIG$sig during the export: no note that it was stopped: $(cat err)"
            fi
            break
        fi
        rm -f "$dir"/DRINKS.OUT.??????
    done
    [ -n "$caught" ] || fail "SIG$sig during the export: the export was never caught while it wrote"
done

finish "DRINKS.OUT"
