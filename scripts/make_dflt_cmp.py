#!/usr/bin/env python3
"""Writes resources/dflt.cmp, Celwright's own default colour map.

Layout of the map: index 0 is black (the game draws it transparent); 1..15 a grey ramp;
then fifteen hue families of sixteen shades each, dark to light, so that every hue has a
usable range for shading. Deterministic: running it again gives the same bytes.
"""
import colorsys
import pathlib
import struct
import sys

HUES = [0, 18, 32, 45, 58, 85, 120, 150, 175, 195, 215, 240, 270, 300, 330]  # degrees
SATURATIONS = [0.78, 0.70, 0.55, 0.85, 0.60, 0.55, 0.65, 0.55, 0.60, 0.70, 0.75, 0.60, 0.55, 0.60, 0.65]


def colour_map():
    entries = [(0, 0, 0)]
    for i in range(1, 16):
        v = round(i * 255 / 15)
        entries.append((v, v, v))
    for hue, saturation in zip(HUES, SATURATIONS):
        for shade in range(16):
            lightness = 0.08 + shade * (0.84 / 15)
            r, g, b = colorsys.hls_to_rgb(hue / 360.0, lightness, saturation)
            entries.append(tuple(max(0, min(255, round(c * 255))) for c in (r, g, b)))
    assert len(entries) == 256
    return entries


def main():
    target = pathlib.Path(sys.argv[1]) if len(sys.argv) > 1 else (
        pathlib.Path(__file__).resolve().parent.parent / "resources" / "dflt.cmp")
    header = b"CMP " + struct.pack("<i", 30) + bytes(56)
    body = bytes(channel for entry in colour_map() for channel in entry)
    target.write_bytes(header + body)


if __name__ == "__main__":
    main()
