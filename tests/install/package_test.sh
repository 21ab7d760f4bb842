#!/bin/bash
# The Debian package as a user meets it: cpack builds it from this build
# tree, lintian finds no error in it, `apt-get install ./zanto-in_*.deb`
# installs it into this machine, the programs and the manual pages work
# from there, the kiosk service is installed off and passes systemd's
# checks, and `apt-get purge` removes it again, leaving nothing behind (an
# enabled service's link included).
# Needs root (CI runs as root); otherwise it reports itself skipped (77).
# Usage: package_test.sh BUILD_DIR SOURCE_DIR
set -u
BUILD=$(cd "$1" && pwd)
if [ "$(id -u)" -ne 0 ]; then
    echo "SKIP: installing a package needs root"
    exit 77
fi
T=$(mktemp -d /tmp/zt_package.XXXXXX)
installed=""
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
expect_eq() { [ "$1" == "$2" ] || fail "$3: expected [$2], got [$1]"; }
expect_in() { grep -qF -- "$2" <<<"$1" || fail "$3: [$2] not in [$1]"; }
apt() {
    DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 -y -q "$@"
}
purge() { [ -n "$installed" ] && apt purge $installed >"$T/purge.log" 2>&1; }
trap 'purge; rm -rf "$T"' EXIT

# --- Build and check the package ---
cpack -G DEB --config "$BUILD/CPackConfig.cmake" -B "$T/pkg" >"$T/cpack.log" 2>&1 ||
    { cat "$T/cpack.log"; fail "cpack"; exit 1; }
version=$("$BUILD/bin/quamo" --version | sed -n 's/^quamo //p')
deb_name="zanto-in_${version}_$(dpkg --print-architecture).deb"
[ -f "$T/pkg/$deb_name" ] || { ls "$T/pkg"; fail "no $deb_name"; exit 1; }
expect_eq "$(dpkg-deb -f "$T/pkg/$deb_name" Version)" "$version" "package version"
depends=$(dpkg-deb -f "$T/pkg/$deb_name" Depends)
for lib in libc6 libncursesw6 libstdc++6; do expect_in "$depends" "$lib" "Depends found by dpkg-shlibdeps"; done
lintian_out=$(lintian "$T/pkg/$deb_name" 2>&1)
echo "$lintian_out" | grep -v 'running with root privileges' | sed 's/^/lintian: /'
grep -q '^E: ' <<<"$lintian_out" && fail "lintian reports errors"

# --- Install, use, purge; one run at a time on this machine ---
lock_dir=/run/lock
[ -d "$lock_dir" ] || lock_dir=/tmp
exec 9>"$lock_dir/zanto-in-package-test.lock"
flock -w 900 9 || { fail "another package test held the lock for 15 minutes"; exit 1; }

# What apt would install: the package, and any dependency it lacks (purged
# with it at the end, so the machine is left as it was).
(cd "$T/pkg" && apt install -s "./$deb_name") >"$T/simulate.log" 2>&1 || { cat "$T/simulate.log"; fail "apt-get -s"; exit 1; }
installed=$(awk '$1 == "Inst" { print $2 }' "$T/simulate.log" | xargs)
expect_in " $installed " " zanto-in " "apt would install the package"
# Manual pages and documentation are installed even where dpkg is set to
# leave them out (as in slim container images).
(cd "$T/pkg" && apt -o Dpkg::Options::=--path-include=/usr/share/man/* \
    -o Dpkg::Options::=--path-include=/usr/share/doc/zanto-in/* install "./$deb_name") >"$T/install.log" 2>&1 ||
    { cat "$T/install.log"; fail "apt-get install ./$deb_name"; exit 1; }
expect_eq "$(dpkg-query -W -f '${Status} ${Version}' zanto-in 2>&1)" "install ok installed $version" "dpkg status"
files=$(dpkg -L zanto-in | while read -r f; do [ -d "$f" ] || echo "$f"; done)
[ -n "$files" ] || fail "dpkg -L lists no files"

mkdir "$T/empty"
(cd "$T/empty" && quamo --keys '<Esc>' --screen "$T/screen" /usr/share/zanto-in/drinks.txt >"$T/out" 2>"$T/err")
expect_eq "$?" 1 "quamo --keys '<Esc>' /usr/share/zanto-in/drinks.txt: status ($(cat "$T/err"))"
expect_eq "$(command -v quamo)" /usr/bin/quamo "quamo on the path"
expect_in "$(cat "$T/screen" 2>/dev/null)" "<N= 137>" "the installed browser on the installed catalogue"
expect_eq "$(ls -A "$T/empty")" "" "nothing written into the current directory"
expect_in "$(cd "$T/empty" && quamo 2>&1)" "to browse the bundled catalogue: quamo /usr/share/zanto-in/drinks.txt" \
    "quamo without FIELD names the installed catalogue"
expect_eq "$(man -w quamo 2>&1)" /usr/share/man/man1/quamo.1.gz "man -w quamo"
expect_eq "$(man -w winpick 2>&1)" /usr/share/man/man1/winpick.1.gz "man -w winpick"
expect_eq "$(man -w 7 zanto-in 2>&1)" /usr/share/man/man7/zanto-in.7.gz "man -w 7 zanto-in"
expect_in "$(MANPAGER=cat MANWIDTH=80 man quamo 2>&1)" "substitute host" "man quamo shows the page"
out=$(env -u DISPLAY winpick --version 2>&1); status=$?
expect_eq "$status" 0 "winpick --version: status"
expect_eq "$out" "winpick $version" "winpick --version"

# --- The kiosk service: installed off, sound to systemd, its settings a conffile ---
unit=/lib/systemd/system/zanto-in-kiosk.service
[ -f "$unit" ] || fail "no $unit"
[ -f /etc/default/zanto-in-kiosk ] || fail "no /etc/default/zanto-in-kiosk"
expect_in "$(dpkg-query -W -f '${Conffiles}' zanto-in)" "/etc/default/zanto-in-kiosk" "the settings are a conffile"
out=$(systemd-analyze verify "$unit" 2>&1); status=$?
expect_eq "$status/$out" "0/" "systemd-analyze verify"
security=$(systemd-analyze security --offline=true "$unit" 2>&1)
exposure=$(sed -n 's/.*Overall exposure level for zanto-in-kiosk.service: \([0-9.]*\).*/\1/p' <<<"$security")
awk -v e="${exposure:-99}" 'BEGIN { exit !(e < 2.0) }' ||
    fail "systemd-analyze security: exposure [$exposure], not below 2.0: $(tail -3 <<<"$security")"
links() { find /etc/systemd/system -name zanto-in-kiosk.service 2>/dev/null; }
expect_eq "$(links)" "" "the service is not enabled on install"
# Enabled as the README says (--now starts it where systemd runs); the
# purge below removes the link again.
systemctl enable zanto-in-kiosk >"$T/enable.log" 2>&1 || fail "systemctl enable: $(cat "$T/enable.log")"
[ -n "$(links)" ] || fail "systemctl enable made no link: $(cat "$T/enable.log")"

# --- Purge: nothing of it stays ---
apt purge $installed >"$T/purge.log" 2>&1 || { cat "$T/purge.log"; fail "apt-get purge"; }
status=$(dpkg-query -W -f '${Status}' zanto-in 2>/dev/null)
[ -z "$status" ] || [ "$status" == "unknown ok not-installed" ] || fail "dpkg status after purge: $status"
installed=""
while read -r f; do
    [ -e "$f" ] && fail "left behind: $f"
done <<<"$files"
for d in /usr/lib/zanto-in /usr/share/zanto-in /usr/share/doc/zanto-in; do
    [ -e "$d" ] && fail "left behind: $d"
done
man -w quamo >/dev/null 2>&1 && fail "man -w quamo still finds a page"
[ -e /etc/default/zanto-in-kiosk ] && fail "left behind: /etc/default/zanto-in-kiosk"
[ -z "$(links)" ] || fail "left behind: $(links)"

[ "$failures" -eq 0 ] && echo "package: all checks passed"
exit $((failures > 0))
