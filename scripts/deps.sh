#!/usr/bin/env bash
# Installs the Debian packages that building and testing Celwright needs, when any is missing.
set -euo pipefail

# desktop-file-utils: the desktop entry's validator, which the file-type tests run. zlib1g-dev:
# the PNG check inflates image data itself. The package test needs the rest: dpkg-dev and file
# (CPack's dependencies of the binaries), lintian, appstream, shared-mime-info and man-db
# (validating what the package installs).
packages=(cmake ninja-build g++ python3 qt6-base-dev qt6-base-dev-tools libgl-dev
          libgtest-dev googletest libbenchmark-dev desktop-file-utils zlib1g-dev
          dpkg-dev file lintian appstream shared-mime-info man-db)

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
