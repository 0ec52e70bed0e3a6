#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (in build-fuzz) and runs each for a given time, at
# most two at once and at the lowest priority, so that other work on the machine goes first.
#
#   scripts/fuzz.sh [SECONDS] [TARGET...]
#
# SECONDS defaults to 600; the targets are mat, host_mat, cmp, bmp, script, script_images, png,
# truecolor, commands, shell and gob (all by default).
# CELWRIGHT_FUZZ_JOBS sets how many run at once. Each run starts from the committed corpus in
# tests/fuzz/corpus/TARGET and keeps what it finds new in build-fuzz/corpus/TARGET; a crash, leak
# or timeout is written to build-fuzz/findings/TARGET and the run's log to build-fuzz/logs.
# See docs/fuzzing.md.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-600}
[ $# -gt 0 ] && shift
targets=("$@")
[ ${#targets[@]} -gt 0 ] \
    || targets=(mat host_mat cmp bmp script script_images png truecolor commands shell gob)
jobs=${CELWRIGHT_FUZZ_JOBS:-2}
# The targets write every input to a temporary file (and some write it back through QSaveFile,
# which syncs to disk); in memory that costs a tenth of what it costs on a disk.
if [ -z "${TMPDIR:-}" ] && [ -d /dev/shm ] && [ -w /dev/shm ]; then
    export TMPDIR=/dev/shm
fi

CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCELWRIGHT_FUZZ=ON -DCELWRIGHT_GUI=OFF -DCELWRIGHT_BENCH=OFF
nice -n 19 cmake --build build-fuzz -j "$jobs" --target "${targets[@]/#/fuzz_}"

run() {
    local target=$1
    mkdir -p "build-fuzz/corpus/$target" "build-fuzz/findings/$target" build-fuzz/logs
    ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1} UBSAN_OPTIONS=print_stacktrace=1 \
        nice -n 19 "build-fuzz/bin/fuzz_$target" -max_total_time="$seconds" -max_len=16384 \
        -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
        -artifact_prefix="build-fuzz/findings/$target/" \
        "build-fuzz/corpus/$target" "tests/fuzz/corpus/$target" \
        >"build-fuzz/logs/$target.log" 2>&1
}

failed=0
running=0
for target in "${targets[@]}"; do
    if [ "$running" -ge "$jobs" ]; then
        wait -n || failed=1
        running=$((running - 1))
    fi
    echo "fuzzing $target for ${seconds}s"
    run "$target" &
    running=$((running + 1))
done
while [ "$running" -gt 0 ]; do
    wait -n || failed=1
    running=$((running - 1))
done

# One line per target: executions, the last coverage figures, and whether it found anything.
for target in "${targets[@]}"; do
    log="build-fuzz/logs/$target.log"
    runs=$(grep -o 'stat::number_of_executed_units: [0-9]*' "$log" | grep -o '[0-9]*$' || echo '?')
    cov=$(grep -o 'cov: [0-9]* ft: [0-9]*' "$log" | tail -n 1 || true)
    findings=$(find "build-fuzz/findings/$target" -type f | wc -l)
    echo "$target: ${runs} runs, ${cov:-no coverage line}, ${findings} finding(s)"
done
exit "$failed"
