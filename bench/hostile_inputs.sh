#!/usr/bin/env bash
# CPU time and peak memory of celwright-cli on hostile inputs that it makes itself:
#   shared.mat   22 MB: 30 cel records that all show one 4096 x 4096 texture of 4 levels;
#   sparse.mat   670 MB, sparse on disk: 30 textures of 4096 x 4096 and 4 levels, all zeros;
#   deep.png     130 KB: 4096 x 4096 RGBA of 16 bits per channel, all zeros;
#   evil.png     about 100 bytes: a header of 2147483647 x 2147483647 RGB and 20 KiB of zeros;
#   three.cws    a script naming three 8-bit PNGs that each declare 2147483647 x 2147483647;
#   many.cws     a script naming 64 palette PNGs of 4096 x 4096 zeros, 16 KB each (1 GB of
#                pixels in 1 MB of files).
# Each command runs once under /usr/bin/time; one line per command: user + system seconds,
# the peak resident memory and the exit code (a command may refuse the input: that is its
# answer, with its reason on the line below). The goal for every input of at most 64 MB: under
# 2 s and 512 MB, or a refusal with a reason.
# Usage: bench/hostile_inputs.sh [build/bin]   (needs python3 and /usr/bin/time)
set -euo pipefail

bin=$(realpath "${1:-build/bin}")
cli="$bin/celwright-cli"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export XDG_CONFIG_HOME="$work/config"

python3 - "$work" <<'PY'
import os, random, struct, sys, zlib
work = sys.argv[1]
side, levels = 4096, 4
def level_bytes():
    return sum((side >> k) * (side >> k) for k in range(levels))
def header(records, textures):
    return b"MAT " + struct.pack("<iiiiii", 50, 2, records, textures, 0, 8) + bytes(48)
def record(texture):
    return struct.pack("<ii4Iiiii", 8, 0, *([0x3F800000] * 4), 0, 0xBFF78482 - (1 << 32), 0,
                       texture)
def texture_header():
    return struct.pack("<iiiiii", side, side, 0, 0, 0, levels)

# Every record shows texture 0, whose pixels are noise (so that images of it do not compress).
with open(f"{work}/shared.mat", "wb") as out:
    out.write(header(30, 1) + b"".join(record(0) for _ in range(30)) + texture_header())
    out.write(random.Random(1).randbytes(level_bytes()))

# Thirty textures whose pixels are holes in the file.
with open(f"{work}/sparse.mat", "wb") as out:
    out.write(header(30, 30) + b"".join(record(t) for t in range(30)))
    for t in range(30):
        out.write(texture_header())
        out.seek(level_bytes(), os.SEEK_CUR)
    out.truncate()

def chunk(kind, data):
    return (struct.pack(">I", len(data)) + kind + data
            + struct.pack(">I", zlib.crc32(kind + data)))
def png(width, height, depth, colour, data, palette=b""):
    ihdr = struct.pack(">IIBBBBB", width, height, depth, colour, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", ihdr)
            + (chunk(b"PLTE", palette) if palette else b"") + chunk(b"IDAT", data)
            + chunk(b"IEND", b""))

rows = bytes(4096 * (1 + 4096 * 8))
open(f"{work}/deep.png", "wb").write(png(4096, 4096, 16, 6, zlib.compress(rows, 9)))
huge = 2147483647
open(f"{work}/evil.png", "wb").write(png(huge, huge, 8, 2, zlib.compress(bytes(20 * 1024), 9)))
for name in "pqr":
    open(f"{work}/{name}.png", "wb").write(
        png(huge, huge, 8, 3, zlib.compress(bytes(20 * 1024), 9), bytes(3)))
open(f"{work}/three.cws", "wb").write(
    b"CLWT\r\nFILENAME: three.mat\r\n\r\nTEXTURES: 3\r\np.png\r\nq.png\r\nr.png\r\n")
zeros = png(4096, 4096, 8, 3, zlib.compress(bytes(4096 * 4097), 9), bytes(3))
names = [f"z{i}.png" for i in range(64)]
for name in names:
    open(f"{work}/{name}", "wb").write(zeros)
cels = ["|".join(names[i:i + 4]) for i in range(0, 64, 4)]
open(f"{work}/many.cws", "wb").write(
    ("CLWT\r\nFILENAME: many.mat\r\n\r\nTEXTURES: 16\r\n" + "\r\n".join(cels) + "\r\n")
    .encode())
PY

printf '%-52s %8s %8s %5s\n' command "cpu s" "max MB" exit
run() { # label, arguments...
    local label=$1 status=0
    shift
    rm -rf "$work/out" && mkdir -p "$work/out/cels"
    /usr/bin/time -o "$work/time" -f '%U %S %M' "$cli" "$@" > /dev/null 2> "$work/err" \
        || status=$?
    read -r user system peak < <(tail -n 1 "$work/time")
    printf '%-52s %8.2f %8d %5s\n' "$label" "$(echo "$user + $system" | bc -l)" \
        $((peak / 1024)) "$status"
    grep -v '^Command' "$work/err" | grep -v '^[0-9]* converted' | head -n 1 | cut -c1-150 \
        | sed 's/^/    /' || true
}

cd "$work"
run "render --sheet shared.mat (22 MB)" render shared.mat --sheet -o out/sheet.png
run "render --all-cels shared.mat" render shared.mat --all-cels -o out/cels/cel.png
run "convert shared.mat (to a script)" convert -q --dest out shared.mat
run "check sparse.mat (670 MB, sparse)" check sparse.mat
run "info --pixels sparse.mat" info --pixels sparse.mat
run "convert --quantize --resize deep.png (130 KB)" convert -q --quantize --resize --dest out \
    deep.png
run "convert evil.png (100 bytes)" convert -q --dest out evil.png
run "convert three.cws (3 PNGs of 2147483647^2)" convert -q --dest out three.cws
run "convert many.cws (64 PNGs of 4096^2, 1 MB)" convert -q --dest out many.cws
