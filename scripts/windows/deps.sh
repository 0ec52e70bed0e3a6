#!/usr/bin/env bash
# Installs the Debian packages the Windows build needs, when any is missing: the mingw-w64 cross
# compilers (posix threads, which Qt needs) and their zlib, Wine to run what they build, NSIS for
# the installer, zip for the portable archive, and what making Qt from source needs.
set -euo pipefail

packages=(g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix libz-mingw-w64-dev wine64 nsis
          zip zstd dpkg-dev cmake ninja-build python3 qt6-base-dev qt6-base-dev-tools perl
          binutils-mingw-w64-i686 binutils-mingw-w64-x86-64 googletest)

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
echo "Installing: ${missing[*]}"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}"
