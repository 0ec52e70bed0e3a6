#!/usr/bin/env bash
# Batch conversion throughput of celwright-cli convert, beside copying its output with cp -r:
#   1,000 and 10,000 BMPs of 64 x 64 into MATs of 4 levels, and 200 MATs (one 256 x 256 cel,
#   4 levels) into scripts with their BMPs; -j set to every core;
#   once on tmpfs (/dev/shm) and once on the disk (a folder made in BENCH_DISK, default the
#   current folder).
# Both commands are timed up to the moment their output is on disk: each is followed by
# `sync -f` of the destination (one sync of its file system), so cp -r pays for the flush that
# the conversion does at its end. Reports the best of BENCH_RUNS runs (default 3), files per
# second, the peak memory, and the ratio to cp -r (goal: 1.5 on tmpfs, 2 on the disk), with the
# median of the ratios of the runs, each beside the copy that followed it. Not a
# test: run it by hand and note the load average it prints; the machine's other work shows.
# Usage: bench/convert_bench.sh [build/bin [other/bin]]   (a Release or RelWithDebInfo build;
# needs bc, python3, sync from coreutils 8.24+ and /usr/bin/time). Given a second build, each turn
# runs both conversions (taking turns at going first) before the copy, so that two versions meet
# the same moods of the machine: a line for each, the second's place shown as "other".
# BENCH_SETS picks what runs, default "bmp1000 bmp10000 mat200"; BENCH_PLACES "tmpfs disk".
set -euo pipefail

bin=$(realpath "${1:-build/bin}")
cli="$bin/celwright-cli"
other=${2:+$(realpath "$2")/celwright-cli}
cmp_file="$bin/dflt.cmp"
runs=${BENCH_RUNS:-3}
sets=${BENCH_SETS:-bmp1000 bmp10000 mat200}
places=${BENCH_PLACES:-tmpfs disk}
cores=$(nproc)
export XDG_CONFIG_HOME
XDG_CONFIG_HOME=$(mktemp -d)
folders=("$XDG_CONFIG_HOME")
trap 'rm -rf "${folders[@]}"' EXIT

# The sources: BMPs and MATs made here, in the folder given.
make_sources() { # folder
    python3 - "$1" <<'PY'
import os, struct, sys
work = sys.argv[1]
os.makedirs(f"{work}/bmp"); os.makedirs(f"{work}/mat")
palette = b"".join(bytes((i // 2, 255 - i, i, 0)) for i in range(256))
rows64 = [bytes(((x * 7 + c) & 255) for x in range(64)) for c in range(256)]
def bmp(seed):
    rows = b"".join(rows64[(y * 13 + seed) & 255] for y in reversed(range(64)))
    head = b"BM" + struct.pack("<IHHI", 54 + 1024 + len(rows), 0, 0, 54 + 1024)
    info = struct.pack("<IiiHHIIiiII", 40, 64, 64, 1, 8, 0, len(rows), 2835, 2835, 256, 0)
    return head + info + palette + rows
for i in range(10000):
    open(f"{work}/bmp/b{i:05}.bmp", "wb").write(bmp(i))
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
}

# One run of a command followed by `sync -f` of the folder it writes, in seconds, after removing
# that folder and syncing what the removal left; its peak memory (KiB) goes to $work/peak.
timed() { # folder, command...
    local folder=$1 start end
    shift
    rm -rf "$folder"
    sync -f "$(dirname "$folder")"
    start=$(date +%s.%N)
    /usr/bin/time -o "$work/peak" -f '%M' "$@" > /dev/null
    mkdir -p "$folder" # cp -r of nothing made nothing
    sync -f "$folder"
    end=$(date +%s.%N)
    echo "$end - $start" | bc -l
}

smaller() { # a, b
    if (( $(echo "$1 < $2" | bc -l) )); then echo "$1"; else echo "$2"; fi
}

# The conversion and `cp -r` of its output take turns, so that both meet the same moods of a
# shared machine; the best run of each is kept, and the median of the ratios of the turns shows
# how steady that best ratio is.
measure() { # place, label, file count, output folder, convert arguments...
    local place=$1 label=$2 count=$3 out=$4 secs="" cps="" peak="" bytes r one copy ratios=()
    local one_other other_secs="" other_peak="" other_ratios=()
    shift 4
    for ((r = 0; r < runs; ++r)); do
        # With a second build the two take turns at going first.
        if [[ -n $other ]] && ((r % 2 == 1)); then
            one_other=$(timed "$out" "$other" convert "$@")
            other_peak=$(cat "$work/peak")
        fi
        one=$(timed "$out" "$cli" convert "$@")
        peak=$(cat "$work/peak")
        if [[ -n $other ]] && ((r % 2 == 0)); then
            one_other=$(timed "$out" "$other" convert "$@")
            other_peak=$(cat "$work/peak")
        fi
        # The same output bytes copied: what any conversion writing them has to spend at least.
        copy=$(timed "$out.copy" cp -r "$out" "$out.copy")
        secs=$(smaller "$one" "${secs:-99999}")
        cps=$(smaller "$copy" "${cps:-99999}")
        ratios+=("$(echo "$one / $copy" | bc -l)")
        if [[ -n $other ]]; then
            other_secs=$(smaller "$one_other" "${other_secs:-99999}")
            other_ratios+=("$(echo "$one_other / $copy" | bc -l)")
        fi
    done
    bytes=$(du -sb "$out" | cut -f1)
    report "$place" "$label" "$count" "$secs" "$peak" "$bytes" "$cps" "${ratios[@]}"
    if [[ -n $other ]]; then
        report "other" "$label" "$count" "$other_secs" "$other_peak" "$bytes" "$cps" \
            "${other_ratios[@]}"
    fi
    rm -rf "$out" "$out.copy"
}

report() { # place, label, file count, seconds, peak, bytes, cp -r seconds, ratios of the turns...
    local place=$1 label=$2 count=$3 secs=$4 peak=$5 bytes=$6 cps=$7
    shift 7
    printf '%-5s %-10s %5d files %7.3f s %6.0f files/s  peak %7d KiB  %9d bytes  cp -r %6.3f s  ratio %5.2f  (median of turns %5.2f)\n' \
        "$place" "$label" "$count" "$secs" "$(echo "$count / $secs" | bc -l)" "$peak" "$bytes" \
        "$cps" "$(echo "$secs / $cps" | bc -l)" \
        "$(printf '%s\n' "$@" | python3 -c 'import statistics, sys; print(statistics.median(float(x) for x in sys.stdin))')"
}

echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg); cores: $cores; runs: $runs"
for place in $places; do
    case $place in
    tmpfs) work=$(mktemp -d /dev/shm/convert_bench.XXXXXX) ;;
    disk) work=$(mktemp -d "${BENCH_DISK:-$PWD}/convert_bench.XXXXXX") ;;
    *) echo "unknown place $place" >&2; exit 2 ;;
    esac
    folders+=("$work")
    echo "$place: $work on $(df -T "$work" | awk 'NR == 2 { print $2 }')"
    make_sources "$work"
    # Exactly the first N BMPs.
    mapfile -t bmps < <(printf '%s\n' "$work"/bmp/*.bmp)
    for set in $sets; do
        case $set in
        bmp1000 | bmp10000)
            n=${set#bmp}
            measure "$place" "BMP -> MAT" "$n" "$work/out-mat" -j "$cores" \
                --palette "$cmp_file" --automip 4 --dest "$work/out-mat" "${bmps[@]:0:n}" ;;
        mat200)
            measure "$place" "MAT -> CWS" 200 "$work/out-cws" -j "$cores" \
                --palette "$cmp_file" --dest "$work/out-cws" "$work"/mat/*.mat ;;
        *) echo "unknown set $set" >&2; exit 2 ;;
        esac
    done
    rm -rf "$work"
done
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
