#!/usr/bin/env bash
# The editor's time to a mapped window beside an empty Qt main window of the same size, both
# started N times in turn on one Xvfb display (no window manager), each timed by window_timer
# from its start to the map of its first top-level window. Prints the median and the spread
# (min..max) of each, the ratio of the medians (the goal: no more than 1.3), and the median
# user + system CPU up to the map. A third window, the empty one with one label, shows what any
# window with text costs before its map. Not a test: run it by hand and note the load it prints.
# Without a session bus (DBUS_SESSION_BUS_ADDRESS unset, as under a bare Xvfb) Qt's
# accessibility bridge, started by the first text, has libdbus try to launch one (a fork and a
# search of PATH); BENCH_SESSION_BUS=1 starts a session bus for the run, as a desktop has.
# Usage: bench/start_bench.sh [build/bin [N]]   (a Release or RelWithDebInfo build; installs
# xvfb with apt-get when Xvfb is missing)
# EDITOR_BIN=other/bin times the editor of another build beside the helpers of this one.
set -euo pipefail

bin=$(realpath "${1:-build/bin}")
runs=${2:-20}
editor_bin=$(realpath "${EDITOR_BIN:-$bin}")
for tool in window_timer empty_window; do
    [[ -x $bin/$tool ]] || { echo "missing $bin/$tool (build the bench targets)" >&2; exit 2; }
done
[[ -x $editor_bin/celwright ]] || { echo "missing $editor_bin/celwright" >&2; exit 2; }

if ! command -v Xvfb > /dev/null; then
    sudo=""
    [[ $(id -u) -eq 0 ]] || sudo=sudo
    $sudo apt-get install -y xvfb > /dev/null
fi

work=$(mktemp -d)
xvfb_pid=""
bus_pid=""
cleanup() {
    [[ -n $xvfb_pid ]] && kill "$xvfb_pid" 2> /dev/null
    [[ -n $bus_pid ]] && kill "$bus_pid" 2> /dev/null
    rm -rf "$work"
}
trap cleanup EXIT

# A display number that is free.
display=99
while [[ -e /tmp/.X11-unix/X$display || -e /tmp/.X$display-lock ]]; do display=$((display + 1)); done
Xvfb ":$display" -screen 0 1280x1024x24 -nolisten tcp > "$work/xvfb.log" 2>&1 &
xvfb_pid=$!
export DISPLAY=":$display"
for _ in $(seq 50); do
    [[ -e /tmp/.X11-unix/X$display ]] && break
    sleep 0.1
done

# Settings and sockets of this run only; the first start writes the settings, as a user's has.
export XDG_CONFIG_HOME="$work/config" XDG_RUNTIME_DIR="$work/runtime"
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
export QT_QPA_PLATFORM=xcb
if [[ ${BENCH_SESSION_BUS:-0} == 1 ]]; then
    command -v dbus-daemon > /dev/null || { echo "BENCH_SESSION_BUS needs dbus-daemon" >&2; exit 2; }
    bus=$(dbus-daemon --session --fork --print-address=1 --print-pid=1)
    export DBUS_SESSION_BUS_ADDRESS=${bus%%$'\n'*}
    bus_pid=${bus##*$'\n'}
fi

timer=$bin/window_timer
# The timer kills the editor once its window is mapped, which leaves its shell socket behind; a
# user's editor closes and removes it, so each start here begins without one too.
start_editor() {
    "$timer" "$editor_bin/celwright" "$@"
    rm -f "$XDG_RUNTIME_DIR"/celwright-*
}

# One warm-up start of each; the editor's tells the other windows its size.
size=$(start_editor | awk '{print $3}')
width=${size%x*}
height=${size#*x}
"$timer" "$bin/empty_window" "$width" "$height" > /dev/null
"$timer" "$bin/empty_window" "$width" "$height" label > /dev/null

: > "$work/editor"
: > "$work/empty"
: > "$work/label"
for _ in $(seq "$runs"); do
    start_editor >> "$work/editor"
    "$timer" "$bin/empty_window" "$width" "$height" >> "$work/empty"
    "$timer" "$bin/empty_window" "$width" "$height" label >> "$work/label"
done

python3 - "$work/editor" "$work/empty" "$work/label" "$size" "$runs" <<'PY'
import statistics, sys
def load(name):
    rows = [line.split() for line in open(name) if line.strip()]
    return [float(r[0]) for r in rows], [float(r[1]) for r in rows]
editor_ms, editor_cpu = load(sys.argv[1])
empty_ms, empty_cpu = load(sys.argv[2])
label_ms, label_cpu = load(sys.argv[3])
print(f"window {sys.argv[4]}, {sys.argv[5]} starts of each, in turn")
for label, ms, cpu in (("editor", editor_ms, editor_cpu), ("empty window", empty_ms, empty_cpu),
                       ("one label", label_ms, label_cpu)):
    print(f"{label:13s} mapped after {statistics.median(ms):7.1f} ms (min {min(ms):.1f}, "
          f"max {max(ms):.1f}), CPU {statistics.median(cpu):6.1f} ms")
for label, ms, cpu in (("empty window", empty_ms, empty_cpu), ("one label", label_ms, label_cpu)):
    ratio = statistics.median(editor_ms) / statistics.median(ms)
    goal = " (goal 1.3)" if label == "empty window" else ""
    print(f"editor / {label}: ratio of medians {ratio:.2f}{goal}, "
          f"+{statistics.median(editor_ms) - statistics.median(ms):.1f} ms, "
          f"CPU +{statistics.median(editor_cpu) - statistics.median(cpu):.1f} ms")
PY
echo "load: $(uptime | sed 's/.*load average: //')"
