#!/usr/bin/env python3
"""Draws the editor's decorative mark: a 286 x 106 white-on-transparent PNG.

A row of rounded bars whose heights follow a voice-like envelope, ragged at the
edges and calm in the middle: noise settling into a clean voice. Standard
library only, so the build needs nothing beyond python3.
"""
import math
import struct
import sys
import zlib

WIDTH, HEIGHT = 286, 106
SUPERSAMPLE = 4


def bars():
    """(centre x, half height, half width) of each bar in pixels."""
    count = 27
    pitch = WIDTH / count
    half_width = pitch * 0.3
    result = []
    for i in range(count):
        t = (i + 0.5) / count
        envelope = math.exp(-((t - 0.5) / 0.21) ** 2)
        # A fixed, deterministic ripple so the mark looks spoken rather than synthetic.
        ripple = 0.5 + 0.5 * math.sin(i * 2.3 + 0.7) * math.cos(i * 0.9)
        height = 6.0 + (HEIGHT * 0.5 - 6.0) * (0.18 + 0.82 * envelope) * (0.55 + 0.45 * ripple)
        result.append(((i + 0.5) * pitch, min(height, HEIGHT * 0.5 - 1.0), half_width))
    return result


def coverage(px, py, shapes):
    """Fraction of the pixel (px, py) covered by any bar, by supersampling."""
    hits = 0
    cy = HEIGHT / 2.0
    for sy in range(SUPERSAMPLE):
        y = py + (sy + 0.5) / SUPERSAMPLE
        for sx in range(SUPERSAMPLE):
            x = px + (sx + 0.5) / SUPERSAMPLE
            for (bx, bh, bw) in shapes:
                if abs(x - bx) > bw:
                    continue
                # Rounded caps: distance to the bar's centre segment.
                dy = max(abs(y - cy) - (bh - bw), 0.0)
                if dy * dy + (x - bx) ** 2 <= bw * bw:
                    hits += 1
                    break
    return hits / (SUPERSAMPLE * SUPERSAMPLE)


def png(width, height, rows):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    raw = b"".join(b"\x00" + bytes(row) for row in rows)
    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)  # 8-bit RGBA
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9))
            + chunk(b"IEND", b""))


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: make_mark.py OUT.png")
    shapes = bars()
    rows = []
    for y in range(HEIGHT):
        row = []
        for x in range(WIDTH):
            alpha = round(255 * coverage(x, y, shapes))
            row += [255, 255, 255, alpha]
        rows.append(row)
    with open(sys.argv[1], "wb") as f:
        f.write(png(WIDTH, HEIGHT, rows))


if __name__ == "__main__":
    main()
