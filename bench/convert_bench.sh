#!/usr/bin/env bash
# Batch conversion throughput of celwright-cli convert:
#   1,000 BMPs of 64 x 64 into MATs of 4 levels, and 200 MATs (one 256 x 256 cel, 4 levels) into
#   scripts with their BMPs; each with -j 1 and with -j set to every core.
# Reports the best of three runs, files per second, the peak memory, and the ratio to copying the
# same output bytes with cp -r (the goal: no more than 2). Not a test: run it by hand on an idle
# machine and note the load average it prints.
# Usage: bench/convert_bench.sh [build/bin]   (a Release or RelWithDebInfo build; needs bc and
# /usr/bin/time)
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

# Best of three runs of a command, in seconds, each after removing the folder it writes; the
# peak memory (KiB) of the last run goes to $work/peak.
best_of_three() { # folder, command...
    local folder=$1 best="" secs start end
    shift
    for _ in 1 2 3; do
        rm -rf "$folder"
        start=$(date +%s.%N)
        /usr/bin/time -o "$work/peak" -f '%M' "$@" > /dev/null
        end=$(date +%s.%N)
        secs=$(echo "$end - $start" | bc -l)
        if [[ -z $best ]] || (( $(echo "$secs < $best" | bc -l) )); then best=$secs; fi
    done
    echo "$best"
}

measure() { # label, file count, output folder, jobs, command...
    local label=$1 count=$2 out=$3 jobs=$4 secs peak bytes cps
    shift 4
    secs=$(best_of_three "$out" "$@")
    peak=$(cat "$work/peak")
    bytes=$(du -sb "$out" | cut -f1)
    # The same output bytes copied: what any conversion writing them has to spend at least.
    cps=$(best_of_three "$out.copy" cp -r "$out" "$out.copy")
    printf '%-10s -j %-2s %5d files %7.3f s %6.0f files/s  peak %7d KiB  %9d bytes  cp -r %6.3f s  ratio %5.2f\n' \
        "$label" "$jobs" "$count" "$secs" "$(echo "$count / $secs" | bc -l)" "$peak" "$bytes" \
        "$cps" "$(echo "$secs / $cps" | bc -l)"
    rm -rf "$out" "$out.copy"
}

cmp_file="$bin/dflt.cmp"
cores=$(nproc)
echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg); cores: $cores"
for jobs in 1 "$cores"; do
    measure "BMP -> MAT" 1000 "$work/out-mat" "$jobs" "$cli" convert -j "$jobs" \
        --palette "$cmp_file" --automip 4 --dest "$work/out-mat" "$work"/bmp/*.bmp
    measure "MAT -> CWS" 200 "$work/out-cws" "$jobs" "$cli" convert -j "$jobs" \
        --palette "$cmp_file" --dest "$work/out-cws" "$work"/mat/*.mat
done
# Where the time goes: every written file is synced to disk before it replaces its target (the
# core writes through QSaveFile). With syncing made a no-op this shows the rest; a diagnostic
# only, never a way to run the tool.
if command -v cc > /dev/null; then
    printf 'int fsync(int f) { (void)f; return 0; }\nint fdatasync(int f) { (void)f; return 0; }\n' \
        > "$work/nosync.c"
    cc -shared -fPIC -O2 "$work/nosync.c" -o "$work/nosync.so"
    for jobs in 1 "$cores"; do
        measure "BMP -> MAT" 1000 "$work/out-mat" "$jobs" env LD_PRELOAD="$work/nosync.so" \
            "$cli" convert -j "$jobs" --palette "$cmp_file" --automip 4 --dest "$work/out-mat" \
            "$work"/bmp/*.bmp
        measure "MAT -> CWS" 200 "$work/out-cws" "$jobs" env LD_PRELOAD="$work/nosync.so" \
            "$cli" convert -j "$jobs" --palette "$cmp_file" --dest "$work/out-cws" \
            "$work"/mat/*.mat
    done | sed 's/$/  (no sync: diagnostic)/'
fi
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
