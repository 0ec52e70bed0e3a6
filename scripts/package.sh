#!/usr/bin/env bash
# Installs what is missing, builds, and makes the Debian package celwright_VERSION_ARCH.deb in the
# build folder (default: build). Install it with: sudo apt install ./build/celwright_*.deb
#
#   scripts/package.sh [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/deps.sh
build=${1:-build}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$build" -j "$(nproc)"
(cd "$build" && cpack -G DEB)
ls "$build"/celwright_*.deb
