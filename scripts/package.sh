#!/usr/bin/env bash
# Installs what is missing, builds with the distribution's hardening flags, and makes the Debian
# package celwright_VERSION_ARCH.deb in the build folder (default: build-package, so that those
# flags do not change the everyday build). Install it with:
#   sudo apt install ./build-package/celwright_*.deb
#
#   scripts/package.sh [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/deps.sh
build=${1:-build-package}
# What Debian builds its packages with, every hardening feature on (lintian checks for them).
flags() { DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get "$1"; }
cxxflags="$(flags CXXFLAGS) $(flags CPPFLAGS)"
ldflags=$(flags LDFLAGS)
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    "-DCMAKE_CXX_FLAGS=$cxxflags" "-DCMAKE_EXE_LINKER_FLAGS=$ldflags" \
    "-DCMAKE_SHARED_LINKER_FLAGS=$ldflags" "-DCMAKE_MODULE_LINKER_FLAGS=$ldflags"
cmake --build "$build" -j "$(nproc)"
(cd "$build" && cpack -G DEB)
ls "$build"/celwright_*.deb
