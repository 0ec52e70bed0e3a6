#!/usr/bin/env bash
# Installs what is missing, builds, and starts Celwright. Arguments go to the program.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j "$(nproc)"

# The editor window is not built yet: the command-line tool is the program for now.
if [ $# -eq 0 ]; then
    exec build/bin/celwright-cli --help
fi
exec build/bin/celwright-cli "$@"
