# Shared helpers of the hardening checks (sourced, not run by itself).
# Sets BUILD, SOURCE, QUAMO and WORK (a fresh directory removed at exit).
BUILD=$(cd "$1" && pwd)
SOURCE=$(cd "$2" && pwd)
QUAMO=$BUILD/bin/quamo
[ -x "$QUAMO" ] && [ -x "$BUILD/bin/_ZANTOIN" ] || { echo "FAIL: quamo or _ZANTOIN is not built"; exit 1; }
WORK=$(mktemp -d /tmp/zt_harden.XXXXXX)
chmod 755 "$WORK"
cleanups=()
cleanup() {
    local c
    for c in "${cleanups[@]}"; do eval "$c"; done
    rm -rf "$WORK"
}
trap cleanup EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
finish() {
    [ "$failures" -eq 0 ] || { echo "$failures failure(s)"; exit 1; }
    echo "all $1 checks passed"
}

# catalogue FILE COUNT [FIRST_LINE]: a field of COUNT drinks, FIRST_LINE
# (a specification line, say) above them.
catalogue() {
    local file=$1 count=$2 k
    {
        [ -n "${3:-}" ] && printf '%s\n' "$3"
        for k in $(seq "$count"); do
            printf '#%d\n/Drink number %d\n=A2 B1 C2 D2 E3\n+gin %d cl\n+dry vermouth\n-olive\n' "$k" "$k" "$k"
        done
    } >"$file"
}

# sum FILE: a checksum of the file, or "none" when it is missing.
sum() { if [ -f "$1" ]; then sha256sum "$1" | cut -d' ' -f1; else echo none; fi; }

# has_control FILE: true when the file holds an escape or another C0 control
# byte other than line feed and tab.
has_control() { LC_ALL=C grep -q $'[\x01-\x08\x0b-\x1f\x7f]' "$1"; }
