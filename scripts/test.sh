#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: once in a normal build, then the core,
# batch and CLI tests in a build without the GUI (which keeps the layers honest), then everything
# again in a build with the address and undefined-behaviour sanitizers. Set
# CELWRIGHT_NO_SANITIZE=1 to skip the last pass.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/deps.sh

jobs=$(nproc)
export QT_QPA_PLATFORM=offscreen

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j "$jobs"
ctest --test-dir build --output-on-failure -j "$jobs"

cmake -S . -B build-nogui -G Ninja -DCMAKE_BUILD_TYPE=Release -DCELWRIGHT_GUI=OFF \
    -DCELWRIGHT_BENCH=OFF
cmake --build build-nogui -j "$jobs"
ctest --test-dir build-nogui --output-on-failure -j "$jobs"

if [ "${CELWRIGHT_NO_SANITIZE:-0}" != "1" ]; then
    cmake -S . -B build-sanitize -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCELWRIGHT_SANITIZE=ON \
        -DCELWRIGHT_BENCH=OFF
    cmake --build build-sanitize -j "$jobs"
    ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
        ctest --test-dir build-sanitize --output-on-failure -j "$jobs"
fi
