#!/usr/bin/env bash
# Installs what is missing, builds, and starts the Celwright editor. Arguments (a MAT, script or
# BMP file to open) go to it.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j "$(nproc)"

# The launcher starts the editor in its library; a file name may follow.
exec build/bin/celwright "$@"
