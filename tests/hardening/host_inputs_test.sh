#!/bin/bash
# Every file quamo is given is bounded and cannot hold it up: a FIFO (or
# another file that is not a regular file) as the field file, the key
# script, the colour table, a screen dump or a tutor file is refused at
# once with a message naming it, status 4; a key script from standard input
# stops at 64 MiB; a tutor recording, playback or screen dump that is the
# field file itself is refused and the field file stays as it was.
# Usage: host_inputs_test.sh BUILD_DIR SOURCE_DIR
set -u
source "$(dirname "$0")/lib.sh"
cd "$WORK"

catalogue drinks.txt 3
field_sum=$(sum drinks.txt)
mkfifo fifo
ln -s drinks.txt link.txt
printf '<Esc>' >keys.txt

# refused NAME TEXT ARGS...: quamo ends at once with status 4 and TEXT on
# standard error; no file of the directory changed.
refused() {
    local name=$1 text=$2 status
    shift 2
    bounded 20 "$QUAMO" "$@" >out 2>err </dev/null
    status=$?
    [ "$status" = 4 ] || fail "$name: status $status, expected 4: $(cat err)"
    grep -qF -- "$text" err || fail "$name: no [$text] in the message: $(cat err)"
    [ "$(sum drinks.txt)" = "$field_sum" ] || fail "$name: the field file changed"
    [ -p fifo ] || fail "$name: the FIFO is gone"
}

not_regular="fifo: is not a regular file (a FIFO)"
refused "FIFO field file" "$not_regular" --keys "<Esc>" fifo
refused "FIFO key script" "$not_regular" --keys-file fifo drinks.txt
refused "FIFO colour table" "$not_regular" --keys "<Esc>" --colours fifo drinks.txt
refused "FIFO screen dump" "$not_regular" --keys "<Esc>" --screen fifo drinks.txt
refused "FIFO attribute dump" "$not_regular" --keys "<Esc>" --attributes fifo drinks.txt
refused "FIFO tutor playback" "$not_regular" --keys "<Esc>" --tutor-play fifo drinks.txt
refused "FIFO tutor recording" "$not_regular" --keys "<Esc>" --tutor-record fifo drinks.txt
refused "device key script" "/dev/zero: is not a regular file (a character device)" --keys-file /dev/zero drinks.txt
refused "directory screen dump" "$WORK: is a directory" --keys "<Esc>" --screen "$WORK" drinks.txt
is_field="is the field file drinks.txt, which is only read"
refused "recording into the field file" "drinks.txt: $is_field" --keys "<Esc>" --tutor-record drinks.txt drinks.txt
refused "recording into a link to it" "link.txt: $is_field" --keys "<Esc>" --tutor-record link.txt drinks.txt
refused "playing the field file" "drinks.txt: $is_field" --keys "<Esc>" --tutor-play drinks.txt drinks.txt
refused "screen dump over the field file" "link.txt: $is_field" --keys "<Esc>" --screen link.txt drinks.txt

# An endless key script on standard input stops at the limit.
bounded 60 "$QUAMO" --keys-file - drinks.txt </dev/zero >out 2>err
status=$?
[ "$status" = 4 ] || fail "endless key script: status $status: $(cat err)"
grep -qF -- "-: is too large for a key script (more than 64 MiB)" err || fail "endless key script: $(cat err)"

# What is allowed still works: a key script from a file and from standard
# input, dumps made when missing, a recording made when missing.
bounded 20 "$QUAMO" --keys-file keys.txt --screen new-screen.txt drinks.txt >out 2>err </dev/null
[ $? = 1 ] && grep -qF "Short help: F1" new-screen.txt || fail "key script file: $(cat err)"
bounded 20 "$QUAMO" --keys-file - drinks.txt <keys.txt >out 2>err
[ $? = 1 ] || fail "key script on standard input: $(cat err)"
bounded 20 "$QUAMO" --keys "<Esc>" --tutor-record new.tut drinks.txt >out 2>err </dev/null
[ $? = 1 ] && [ -f new.tut ] || fail "new recording: $(cat err)"
[ "$(sum drinks.txt)" = "$field_sum" ] || fail "the field file changed"

finish "quamo input"
