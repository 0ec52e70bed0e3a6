#!/usr/bin/env bash
# Builds the Debian package from a build folder and checks it: its contents, lintian (errors
# fail, warnings are listed), the desktop entry, the MIME package and the metainfo, and an
# unpacked installation from which the programs find the library, the colour map and the manual.
#
#   tests/package/package_test.sh BUILD_DIR SOURCE_DIR
set -euo pipefail

build=$(realpath "$1")
source=$(realpath "$2")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() {
    echo "FAIL: $*" >&2
    exit 1
}

# The package, made in a folder of its own so that a package of an earlier run is not taken.
(cd "$build" && cpack -G DEB -B "$work/out" >"$work/cpack.log" 2>&1) || {
    cat "$work/cpack.log"
    fail "cpack could not make the package"
}
debs=("$work"/out/celwright_*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || fail "no single celwright_*.deb in ${debs[*]}"
deb=${debs[0]}
echo "package: $(basename "$deb")"

# Every file in its standard place.
dpkg-deb -c "$deb" | awk '{ print $6 ($7 == "->" ? " -> " $8 : "") }' | sed 's|^\./|/|' \
    >"$work/contents"
# The programs' folder: /usr/lib/ARCH/celwright (the architecture's own, which ldconfig leaves
# alone).
arch=$(dpkg-architecture -qDEB_HOST_MULTIARCH)
programs=/usr/lib/$arch/celwright
expected=(
    "/usr/bin/celwright -> ../lib/$arch/celwright/celwright"
    "/usr/bin/celwright-cli -> ../lib/$arch/celwright/celwright-cli"
    "$programs/celwright"
    "$programs/celwright-cli"
    "$programs/libcelwrght.so"
    "$programs/dflt.cmp -> ../../../share/celwright/dflt.cmp"
    "$programs/help -> ../../../share/celwright/help"
    /usr/share/celwright/dflt.cmp
    /usr/share/celwright/help/index.html
    /usr/share/applications/celwright.desktop
    /usr/share/mime/packages/celwright.xml
    /usr/share/icons/hicolor/48x48/apps/celwright.png
    /usr/share/icons/hicolor/256x256/mimetypes/application-x-celwright-texture.png
    /usr/share/icons/hicolor/256x256/mimetypes/application-x-celwright-script.png
    /usr/share/thumbnailers/celwright.thumbnailer
    /usr/share/metainfo/io.github.lanternfield.Celwright.metainfo.xml
    /usr/share/man/man1/celwright.1.gz
    /usr/share/man/man1/celwright-cli.1.gz
    /usr/share/bash-completion/completions/celwright-cli
    /usr/share/doc/celwright/copyright
    /usr/share/doc/celwright/changelog.gz
)
for entry in "${expected[@]}"; do
    grep -qxF "$entry" "$work/contents" || fail "the package lacks $entry"
done
# Nothing of the build's own: no tests, benchmarks or tools.
if grep -E 'tests|bench|demo-host|desktop-files|/usr/local' "$work/contents"; then
    fail "the package holds files that are not to be installed"
fi
dpkg-deb -f "$deb" Depends | grep -q 'libqt6widgets6' \
    || fail "the dependencies were not worked out from the binaries: $(dpkg-deb -f "$deb" Depends)"
# The caches are the triggers' business: no maintainer scripts of ours.
dpkg-deb -e "$deb" "$work/control"
for script in postinst postrm preinst prerm; do
    [ ! -e "$work/control/$script" ] || fail "the package has a $script script"
done

# lintian: an error fails, warnings are listed (its notes are read for the hardening below).
lintian --display-info --no-tag-display-limit "$deb" >"$work/lintian.log" 2>&1 || {
    cat "$work/lintian.log"
    fail "lintian found errors"
}
echo "lintian: $(grep -c '^W:' "$work/lintian.log" || true) warning(s)"
grep '^W:' "$work/lintian.log" || true
# The programs and the library are hardened (the top CMakeLists.txt): lintian finds no
# hardening missing, of any kind.
if grep -E '\bhardening-no-' "$work/lintian.log"; then
    fail "lintian finds the binaries not hardened"
fi

# The unpacked installation.
root=$work/root
dpkg -x "$deb" "$root"
share=$root/usr/share
desktop-file-validate "$share/applications/celwright.desktop" || fail "the desktop entry is invalid"
grep -qx 'Exec="celwright" %f' "$share/applications/celwright.desktop" \
    || fail "the desktop entry does not run celwright from PATH"
# The thumbnailer runs the command on the texture type (desktop-file-validate knows no such file).
thumbnailer=$share/thumbnailers/celwright.thumbnailer
[ "$(head -n 1 "$thumbnailer")" = "[Thumbnailer Entry]" ] || fail "the thumbnailer has no entry"
grep -qx 'Exec=celwright-cli thumbnail -s %s %i %o' "$thumbnailer" \
    || fail "the thumbnailer does not run celwright-cli thumbnail"
grep -qx 'MimeType=application/x-celwright-texture;' "$thumbnailer" \
    || fail "the thumbnailer is not for the texture type"
mkdir -p "$work/mime/packages"
cp "$share/mime/packages/celwright.xml" "$work/mime/packages/"
XDG_DATA_HOME=$work update-mime-database "$work/mime" >"$work/mime.log" 2>&1 || {
    cat "$work/mime.log"
    fail "update-mime-database refused the MIME package"
}
[ ! -s "$work/mime.log" ] || {
    cat "$work/mime.log"
    fail "update-mime-database warned about the MIME package"
}
grep -q 'application/x-celwright-texture:\*\.mat' "$work/mime/globs2" \
    || fail "the MIME package gives *.mat no type"
appstreamcli validate --no-net "$share/metainfo/io.github.lanternfield.Celwright.metainfo.xml" \
    || fail "the metainfo is invalid"
for page in celwright celwright-cli; do
    LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$share/man/man1/$page.1.gz" >"$work/$page.txt" \
        2>"$work/man.log" || fail "man cannot show $page.1"
    [ ! -s "$work/man.log" ] || {
        cat "$work/man.log"
        fail "the man page $page.1 has faults"
    }
done
for command in info render convert check thumbnail; do
    grep -q "celwright-cli $command \[options\]" "$work/celwright-cli.txt" \
        || fail "the man page does not describe $command"
done
bash -n "$share/bash-completion/completions/celwright-cli" || fail "the completion is no bash"

# From the installed places: the links lead to the programs, the library, the colour map and
# the manual.
[ "$(readlink -f "$root/usr/bin/celwright")" = "$root$programs/celwright" ] \
    || fail "/usr/bin/celwright does not lead to the launcher"
[ -f "$root$programs/help/index.html" ] || fail "the manual is not beside the library"
cmp -s "$root$programs/dflt.cmp" "$source/resources/dflt.cmp" \
    || fail "the colour map is not beside the programs"

# The programs run from there, in a home of their own.
export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config XDG_DATA_HOME=$work/home/.local/share
export XDG_RUNTIME_DIR=$work/runtime QT_QPA_PLATFORM=offscreen
mkdir -p "$HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
# A 2 x 2 texture of indices 1 to 4: the header, one texture record, the cel's header, its pixels.
python3 - "$work/wall.mat" <<'PY'
import struct, sys
header = b"MAT " + struct.pack("<iiiiii", 50, 2, 1, 1, 0, 8) + bytes(48)
record = struct.pack("<i", 8) + bytes(36)
cel = struct.pack("<iiiiii", 2, 2, 0, 0, 0, 1) + bytes([1, 2, 3, 4])
open(sys.argv[1], "wb").write(header + record + cel)
PY
"$root/usr/bin/celwright-cli" thumbnail -s 4 "$work/wall.mat" "$work/wall.png" \
    || fail "the installed celwright-cli cannot make a thumbnail with its default colour map"
"$root/usr/bin/celwright-cli" thumbnail -s 4 --palette "$source/resources/dflt.cmp" \
    "$work/wall.mat" "$work/expected.png"
cmp -s "$work/wall.png" "$work/expected.png" \
    || fail "the installed celwright-cli did not use the installed colour map"
# The launcher loads the library from its own folder (the editor then runs until it is ended).
LD_DEBUG=libs timeout 5 "$root/usr/bin/celwright" >"$work/launcher.log" 2>&1 || true
grep -q "calling init: $root$programs/libcelwrght.so" "$work/launcher.log" \
    || fail "the installed launcher did not load the installed library"
echo "package test passed"
