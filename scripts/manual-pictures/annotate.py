#!/usr/bin/python3
"""Draws numbered callouts onto a copy of an editor picture (a helper for the manual's pictures only).

usage: annotate.py IN.png OUT.png SCALE N:X,Y[:TX,TY] ...

Each callout is a numbered disc centred on (X, Y); with TX,TY a thin leader line runs from the disc to
that point, ending in a small dot. Coordinates are in the editor's base space (1068 x 600) and are
multiplied by SCALE, the --scale the picture was rendered with. Needs Python 3 with PIL (Debian's
python3-pil).
"""
import sys

from PIL import Image, ImageDraw, ImageFont

FONT = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"
DISC = (236, 64, 122, 255)      # magenta: distinct from the editor's blue, orange and greys
RING = (255, 255, 255, 255)
TEXT = (255, 255, 255, 255)


def main(argv):
    if len(argv) < 4:
        sys.exit(__doc__)
    src, dst, scale = argv[0], argv[1], float(argv[2])
    image = Image.open(src).convert("RGBA")
    overlay = Image.new("RGBA", image.size, (0, 0, 0, 0))
    draw = ImageDraw.Draw(overlay)
    radius = 11 * scale
    font = ImageFont.truetype(FONT, int(round(13 * scale)))
    callouts = []
    for spec in argv[3:]:
        parts = spec.split(":")
        number = parts[0]
        x, y = (float(v) * scale for v in parts[1].split(","))
        target = tuple(float(v) * scale for v in parts[2].split(",")) if len(parts) > 2 else None
        callouts.append((number, x, y, target))
    # Leaders first, so that every disc lies on top of every line.
    for number, x, y, target in callouts:
        if target:
            draw.line([(x, y), target], fill=DISC, width=max(1, int(round(2 * scale))))
            d = 2.5 * scale
            draw.ellipse([target[0] - d, target[1] - d, target[0] + d, target[1] + d], fill=DISC)
    for number, x, y, target in callouts:
        draw.ellipse([x - radius - 1.5, y - radius - 1.5, x + radius + 1.5, y + radius + 1.5], fill=RING)
        draw.ellipse([x - radius, y - radius, x + radius, y + radius], fill=DISC)
        draw.text((x, y + 0.5), number, fill=TEXT, font=font, anchor="mm")
    Image.alpha_composite(image, overlay).save(dst, optimize=True)


if __name__ == "__main__":
    main(sys.argv[1:])
