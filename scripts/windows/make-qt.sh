#!/usr/bin/env bash
# Makes Qt 6.4.2 for Windows (x86_64 or i686) from Debian 12's own qt6-base source package, with
# Debian's mingw-w64 cross compilers and Debian's Qt as the host Qt. About 4,300 CPU-seconds, so
# the result is kept in a cache folder outside the checkout and reused.
#   scripts/windows/make-qt.sh x86_64|i686 [CACHE]
# CACHE defaults to $CELWRIGHT_WINDOWS_CACHE or ~/.cache/celwright-windows; the Qt lands in
# CACHE/qt6-mingw64 (x86_64) or CACHE/qt6-mingw32 (i686).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
arch=${1:?usage: make-qt.sh x86_64|i686 [CACHE]}
cache=${2:-${CELWRIGHT_WINDOWS_CACHE:-$HOME/.cache/celwright-windows}}
case "$arch" in
    x86_64) prefix="$cache/qt6-mingw64" ;;
    i686) prefix="$cache/qt6-mingw32" ;;
    *) echo "make-qt.sh: unknown architecture $arch" >&2; exit 2 ;;
esac
if [ -f "$prefix/lib/cmake/Qt6/qt.toolchain.cmake" ]; then
    echo "Qt for $arch is ready in $prefix"
    exit 0
fi

"$here/deps.sh"
mkdir -p "$cache"

# The source: Debian's qt6-base, the same version as the host Qt.
src="$cache/src"
if ! ls -d "$src"/qt6-base-*/ >/dev/null 2>&1; then
    sudo=""
    [ "$(id -u)" -eq 0 ] || sudo="sudo"
    if ! apt-get source --print-uris qt6-base >/dev/null 2>&1; then
        # A deb-src entry for the suites the machine already takes its packages from.
        list=/etc/apt/sources.list.d/celwright-deb-src.sources
        if [ -f /etc/apt/sources.list.d/debian.sources ]; then
            sed 's/^Types: deb$/Types: deb-src/' /etc/apt/sources.list.d/debian.sources |
                $sudo tee "$list" >/dev/null
        else
            grep '^deb ' /etc/apt/sources.list | sed 's/^deb /deb-src /' |
                $sudo tee /etc/apt/sources.list.d/celwright-deb-src.list >/dev/null
        fi
        $sudo apt-get update -qq
    fi
    mkdir -p "$src"
    (cd "$src" && apt-get source -qq qt6-base)
    patch -d "$(ls -d "$src"/qt6-base-*/ | head -n1)" -p1 < "$here/qt6-mingw-no-opengl.patch"
fi
qtbase=$(ls -d "$src"/qt6-base-*/ | head -n1)

build="$cache/build-qt-$arch"
mkdir -p "$build"
cd "$build"
[ -f build.ninja ] || "$here/configure-qt6-mingw.sh" "$arch" "$prefix" "$qtbase"
cmake --build . -j "$(nproc)"
cmake --install .
echo "Qt for $arch is ready in $prefix"
