# What the shell tests share (sourced with the test's own arguments,
# BUILD_DIR SOURCE_DIR; not run by itself): BUILD, SOURCE and QUAMO, the
# bounded waits of poll.sh, a count of failed checks and checks that say
# what they compared.
BUILD=$(cd "$1" && pwd)
SOURCE=$(cd "$2" && pwd)
QUAMO=$BUILD/bin/quamo
source "$SOURCE/tests/support/poll.sh"

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
expect_eq() { [ "$1" == "$2" ] || fail "$3: expected [$2], got [$1]"; }
expect_in() { grep -qF -- "$2" <<<"$1" || fail "$3: [$2] not in [$1]"; }

# need_built PROGRAM...: ends the test at once unless every PROGRAM of
# BUILD/bin is built.
need_built() {
    local program
    for program; do
        [ -x "$BUILD/bin/$program" ] || { echo "FAIL: $BUILD/bin/$program is not built"; exit 1; }
    done
}

# finish WHAT: ends the test, with status 1 and the count of failed checks
# if any failed, else with "all WHAT checks passed".
finish() {
    [ "$failures" -eq 0 ] || { echo "$failures check(s) failed"; exit 1; }
    echo "all $1 checks passed"
    exit 0
}
