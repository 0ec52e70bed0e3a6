#!/usr/bin/env python3
"""Makes the worked example of mapping true-colour art onto a colour map (README, manual).

Paints a small true-colour PNG (a shaded ball on a sky over a brick wall: smooth gradients
that show banding), converts it to MATs through resources/dflt.cmp with celwright-cli, once per
dither mode, and renders each MAT back to a PNG with the CLI. Writes docs/help/example/.
Deterministic: running it again gives the same art.
Usage: scripts/make_quantize_example.py [build/bin]
"""
import math
import pathlib
import struct
import subprocess
import sys
import tempfile
import zlib

ROOT = pathlib.Path(__file__).resolve().parent.parent
OUT = ROOT / "docs" / "help" / "example"
SIZE = 128


def paint():
    rows = []
    light = (-0.5, -0.6, 0.62)
    norm = math.sqrt(sum(c * c for c in light))
    light = tuple(c / norm for c in light)
    for y in range(SIZE):
        row = []
        for x in range(SIZE):
            if y < 84:  # sky, light blue to orange towards the horizon
                t = y / 84
                r, g, b = 70 + 170 * t, 120 + 80 * t, 210 - 90 * t
            else:  # bricks with mortar lines
                by, bx = (y - 84) // 11, (x + ((y - 84) // 11) * 9) // 22
                mortar = (y - 84) % 11 == 0 or (x + ((y - 84) // 11) * 9) % 22 == 0
                shade = 0.85 + 0.15 * math.sin(bx * 2.1 + by * 1.3)
                r, g, b = (150, 145, 135) if mortar else (165 * shade, 70 * shade, 50 * shade)
            dx, dy = (x - 60) / 40, (y - 58) / 40
            if dx * dx + dy * dy < 1:  # the ball, lit from the top left
                dz = math.sqrt(1 - dx * dx - dy * dy)
                d = max(0.0, dx * light[0] + dy * light[1] + dz * light[2])
                shine = d ** 24
                r = 40 + 150 * d + 120 * shine
                g = 110 + 120 * d + 120 * shine
                b = 60 + 40 * d + 120 * shine
            row.append(tuple(max(0, min(255, round(c))) for c in (r, g, b)))
        rows.append(row)
    return rows


def png(rows):
    def chunk(kind, data):
        return (struct.pack(">I", len(data)) + kind + data
                + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))
    raw = b"".join(b"\0" + bytes(c for p in row for c in p) for row in rows)
    header = struct.pack(">IIBBBBB", len(rows[0]), len(rows), 8, 2, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header)
            + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def main():
    bin_dir = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else ROOT / "build" / "bin")
    cli = str(bin_dir / "celwright-cli")
    palette = str(ROOT / "resources" / "dflt.cmp")
    OUT.mkdir(parents=True, exist_ok=True)
    art = OUT / "ball.png"
    art.write_bytes(png(paint()))
    with tempfile.TemporaryDirectory() as work:
        for dither in ("none", "fs", "ordered"):
            dest = pathlib.Path(work) / dither
            subprocess.run([cli, "convert", "-q", "--quantize", "--dither", dither,
                            "--palette", palette, "--dest", str(dest), str(art)], check=True)
            subprocess.run([cli, "render", str(dest / "ball.mat"), "--palette", palette,
                            "-o", str(OUT / f"ball-{dither}.png")], check=True)


if __name__ == "__main__":
    main()
