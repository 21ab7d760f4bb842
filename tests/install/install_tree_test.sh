#!/bin/bash
# `cmake --install` into a fresh prefix: every file where it belongs, and
# the installed quamo starts the installed module on the installed
# catalogue without --module, from an empty directory, also after the whole
# tree has been moved; the build tree's quamo does the same from any
# directory.  Usage: install_tree_test.sh BUILD_DIR SOURCE_DIR
set -u
source "$2/tests/support/checks.sh"
T=$(mktemp -d /tmp/zt_install.XXXXXX)
trap 'rm -rf "$T"' EXIT

cmake --install "$BUILD" --prefix "$T/prefix" >"$T/install.log" 2>&1 || { cat "$T/install.log"; fail "cmake --install"; }

# Where each file goes, and its mode: programs 755, everything else 644.
expected="755 bin/quamo
755 lib/zanto-in/_ZANTOIN
644 share/doc/zanto-in/README.md
644 share/doc/zanto-in/changelog.gz
644 share/doc/zanto-in/copyright
644 share/man/man1/quamo.1.gz
644 share/man/man1/winpick.1.gz
644 share/man/man7/zanto-in.7.gz
644 share/zanto-in/drinks.txt"
[ -x "$BUILD/bin/winpick" ] && expected+=$'\n'"755 bin/winpick"
[ -f "$BUILD/bin/emfdemo.exe" ] && expected+=$'\n'"644 share/zanto-in/emfdemo.exe"
expected=$(sort <<<"$expected")
got=$(cd "$T/prefix" && find . -type f -printf '%m %P\n' | sort)
expect_eq "$got" "$expected" "installed files"
cmp -s "$T/prefix/share/zanto-in/drinks.txt" "$SOURCE/examples/drinks.txt" || fail "the catalogue is not the bundled one"
bad_dirs=$(cd "$T/prefix" && find . -type d ! -perm 755)
expect_eq "$bad_dirs" "" "directories not 755"
zcat "$T/prefix/share/man/man1/quamo.1.gz" | cmp -s - "$SOURCE/docs/man/quamo.1" || fail "quamo.1.gz is not the page"

# quamo PREFIX: browse the bundled catalogue from an empty directory and leave.
browse() {
    mkdir -p "$T/empty" && rm -rf "${T:?}/empty/"*
    (cd "$T/empty" && "$1/bin/quamo" --keys '<Esc>' --clock "1999-03-03 09:05:07" --screen screen.txt \
        "$1/share/zanto-in/drinks.txt" 2>"$T/err")
    status=$?
    screen=$(cat "$T/empty/screen.txt" 2>/dev/null)
}
browse "$T/prefix"
expect_eq "$status" 1 "installed quamo, Esc"
expect_in "$screen" "Zanto In bar system" "installed quamo shows the browser"
expect_in "$screen" "<N= 137>" "installed quamo, the whole catalogue"

mv "$T/prefix" "$T/moved"
browse "$T/moved"
expect_eq "$status" 1 "moved tree, Esc"
expect_in "$screen" "<N= 137>" "moved tree, the whole catalogue"

# Without FIELD quamo names the catalogue it ships with (status 4).
err=$(cd "$T/empty" && "$T/moved/bin/quamo" 2>&1); status=$?
expect_eq "$status" 4 "no FIELD, status"
expect_in "$err" "to browse the bundled catalogue: quamo $T/moved/share/zanto-in/drinks.txt" "no FIELD, installed"
err=$(cd "$T/empty" && "$BUILD/bin/quamo" 2>&1)
expect_in "$err" "quamo $BUILD/share/zanto-in/drinks.txt" "no FIELD, build tree"

# The build tree's quamo, started from elsewhere, finds the module beside it.
(cd "$T/empty" && "$BUILD/bin/quamo" --keys '<Esc>' "$SOURCE/examples/drinks.txt" >/dev/null 2>"$T/err")
expect_eq "$?" 1 "build-tree quamo from another directory"

# A module that is missing is looked for, and named, where it is installed.
rm "$T/moved/lib/zanto-in/_ZANTOIN"
err=$(cd "$T/empty" && "$T/moved/bin/quamo" --keys '<Esc>' "$T/moved/share/zanto-in/drinks.txt" 2>&1); status=$?
expect_eq "$status" 4 "missing module, status"
expect_in "$err" "cannot run the module $T/moved/lib/zanto-in/_ZANTOIN" "missing module, message"

finish "install tree"
