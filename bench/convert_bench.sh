#!/usr/bin/env bash
# Batch conversion throughput of celwright-cli convert:
#   1,000 BMPs of 64 x 64 into MATs, and 200 MATs (one 256 x 256 cel, 4 levels) into scripts.
# Reports files per second, and the ratio to copying the same output bytes with cp.
# Usage: bench/convert_bench.sh [build/bin]   (a Release or RelWithDebInfo build; needs bc)
set -euo pipefail

bin=$(realpath "${1:-build/bin}")
cli="$bin/celwright-cli"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export XDG_CONFIG_HOME="$work/config"

python3 - "$work" <<'PY'
import os, struct, sys
work = sys.argv[1]
os.makedirs(f"{work}/bmp"); os.makedirs(f"{work}/mat")
palette = b"".join(bytes((i // 2, 255 - i, i, 0)) for i in range(256))
def bmp(w, h, seed):
    rows = b"".join(bytes(((x * 7 + y * 13 + seed) & 255) for x in range(w)) for y in reversed(range(h)))
    head = b"BM" + struct.pack("<IHHI", 54 + 1024 + len(rows), 0, 0, 54 + 1024)
    info = struct.pack("<IiiHHIIiiII", 40, w, h, 1, 8, 0, len(rows), 2835, 2835, 256, 0)
    return head + info + palette + rows
for i in range(1000):
    open(f"{work}/bmp/b{i:04}.bmp", "wb").write(bmp(64, 64, i))
def mat(seed):
    out = b"MAT " + struct.pack("<iiiiii", 50, 2, 1, 1, 0, 8) + bytes(48)
    out += struct.pack("<ii4Iiiii", 8, 3, *([0x3F800000] * 4), 0, 0xBFF78482 - (1 << 32), 0, 0)
    out += struct.pack("<iiiiii", 256, 256, 0, 0, 0, 4)
    for k in range(4):
        s = 256 >> k
        out += bytes(((x + y * 3 + seed) & 255) for y in range(s) for x in range(s))
    return out
for i in range(200):
    open(f"{work}/mat/m{i:03}.mat", "wb").write(mat(i))
PY

measure() { # label, count, output dir, command...
    local label=$1 count=$2 out=$3; shift 3
    mkdir -p "$out"
    local start end secs cps bytes
    start=$(date +%s.%N)
    "$@" > /dev/null
    end=$(date +%s.%N)
    secs=$(echo "$end - $start" | bc -l)
    bytes=$(du -sb "$out" | cut -f1)
    start=$(date +%s.%N)
    cp -r "$out" "$out.copy"
    end=$(date +%s.%N)
    cps=$(echo "$end - $start" | bc -l)
    printf '%s: %d files in %.2f s = %.0f files/s; %d output bytes; cp of the output %.3f s; ratio %.1fx\n' \
        "$label" "$count" "$secs" "$(echo "$count / $secs" | bc -l)" "$bytes" "$cps" \
        "$(echo "$secs / $cps" | bc -l)"
}

cmp_file="$bin/dflt.cmp"
measure "BMP -> MAT" 1000 "$work/out-mat" \
    "$cli" convert --palette "$cmp_file" --automip 4 --dest "$work/out-mat" "$work"/bmp/*.bmp
measure "MAT -> CWS" 200 "$work/out-cws" \
    "$cli" convert --palette "$cmp_file" --dest "$work/out-cws" "$work"/mat/*.mat
/usr/bin/time -o "$work/time" -f '%M' \
    "$cli" convert --palette "$cmp_file" --dest "$work/out-mat" "$work"/bmp/*.bmp > /dev/null
echo "peak memory of a 1,000-file run: $(cat "$work/time") KiB"
