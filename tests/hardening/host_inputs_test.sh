#!/bin/bash
# Every file quamo is given is bounded and cannot hold it up: a FIFO (or
# another file that is not a regular file) as the field file, the key
# script, the colour table, a screen dump or a tutor file is refused at
# once with a message naming it, status 4; a key script from standard input
# stops at 64 MiB; an output (a screen dump, the recording of the keys, a
# tutor recording) that is any input of the run or another output, or that
# lies in a missing folder, is refused before the run; an output replaced
# by a link during the run is not written, and no input changes.
# Usage: host_inputs_test.sh BUILD_DIR SOURCE_DIR
set -u
source "$(dirname "$0")/lib.sh"
cd "$WORK"

catalogue drinks.txt 3
field_sum=$(sum drinks.txt)
mkfifo fifo
ln -s drinks.txt link.txt
printf '<Esc>' >keys.txt

# files_sum: a checksum of the directory's regular files (names and contents).
files_sum() { find . -maxdepth 1 -type f ! -name out ! -name err -exec sha256sum {} + | sort | sha256sum; }

# refused NAME TEXT ARGS...: quamo ends at once with status 4 and TEXT on
# standard error; no file of the directory changed.
refused() {
    local name=$1 text=$2 status before
    shift 2
    before=$(files_sum)
    bounded 20 "$QUAMO" "$@" >out 2>err </dev/null
    status=$?
    [ "$status" = 4 ] || fail "$name: status $status, expected 4: $(cat err)"
    grep -qF -- "$text" err || fail "$name: no [$text] in the message: $(cat err)"
    [ "$(sum drinks.txt)" = "$field_sum" ] || fail "$name: the field file changed"
    [ "$(files_sum)" = "$before" ] || fail "$name: a file of the directory changed"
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

# Every output is refused when it is any input of the run, or another
# output, or when its folder is missing (before the run, not at its end).
cp keys.txt play.tut
printf '%02x\n' $(seq 0 255) >colours.txt
cp "$BUILD/bin/_ZANTOIN" module
ln -s missing-target dangling
while IFS='|' read -r name text args; do
    # shellcheck disable=SC2086
    refused "$name" "$text" $args drinks.txt
done <<'EOF'
key script as the screen dump|keys.txt: is the key script keys.txt, which is only read|--keys-file keys.txt --screen keys.txt
colour table as the video dump|colours.txt: is the colour table colours.txt, which is only read|--keys <Esc> --colours colours.txt --video colours.txt
tutor file as the video dump|play.tut: is the tutor file play.tut, which is only read|--keys <Esc> --tutor-play play.tut --video play.tut
tutor recording as the screen dump|play.tut: is also the file of --screen play.tut|--keys <Esc> --tutor-record play.tut --screen play.tut
module as the attribute dump|module: is the module module, which is only read|--keys <Esc> --module module --attributes module
two dumps on one new file|same.txt: is also the file of --screen same.txt|--keys <Esc> --screen same.txt --attributes same.txt
screen dump in a missing folder|no-dir/s.txt: cannot write into the folder no-dir: No such file or directory|--keys <Esc> --screen no-dir/s.txt
video dump in a missing folder|no-dir/v.bin: cannot write into the folder no-dir|--keys <Esc> --video no-dir/v.bin
key recording in a missing folder|no-dir/r.keys: cannot write into the folder no-dir|--record-keys no-dir/r.keys
screen dump through a dangling link|dangling: is a symbolic link to a missing file|--keys <Esc> --screen dangling
EOF
[ -e missing-target ] && fail "the dangling link's target was created"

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

# An output whose path is replaced during the run, by a symbolic link to
# the field file (or to a missing file) or by a second name of the field
# file, is not written: the catalogue stays as it was, and quamo says why.
# A dump given as a link before the run is written through it.
mkdir late
catalogue late/drinks.txt 3
late_sum=$(sum late/drinks.txt)
echo "kept" >late/target.txt
ln -s target.txt late/given-link.txt
start_pane "$WORK/late" --record-keys r.keys --screen s.txt --attributes a.txt --video v.bin drinks.txt
wait_for "Short help: F1" || fail "late links: no browser screen: $(pane)"
$T send-keys -t zt g i n
wait_for "gin" || fail "late links: the keys did not arrive"
(cd late && ln -s drinks.txt r.keys && ln -s drinks.txt s.txt && ln drinks.txt a.txt && ln -s planted v.bin)
$T send-keys -t zt Escape
wait_file "$WORK/late/status" || fail "late links: the run did not end"
[ "$(cat late/status)" = 4 ] || fail "late links: status $(cat late/status), expected 4"
[ "$(sum late/drinks.txt)" = "$late_sum" ] || fail "late links: the field file changed"
[ -e late/planted ] && fail "late links: the missing target was created"
shown=$(pane)
for text in "r.keys: is now a symbolic link; not written" "s.txt: is now a symbolic link; not written" \
    "a.txt: is now the field file drinks.txt" "v.bin: is now a symbolic link; not written"; do
    grep -qF -- "$text" <<<"$shown" || fail "late links: no [$text]: $shown"
done
(cd late && rm -f r.keys s.txt a.txt v.bin status)
start_pane "$WORK/late" --record-keys r.keys --screen given-link.txt drinks.txt
wait_for "Short help: F1" || fail "link given: no browser screen"
$T send-keys -t zt Escape
wait_file "$WORK/late/status" || fail "link given: the run did not end"
[ "$(cat late/status)" = 1 ] || fail "link given: status $(cat late/status): $(pane)"
grep -qF "<Esc>" late/r.keys && grep -qF "Short help: F1" late/target.txt && [ -L late/given-link.txt ] ||
    fail "link given: the outputs were not written"

finish "quamo input"
