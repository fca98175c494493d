#!/usr/bin/python3
"""Puts crops of several editor pictures side by side, each with a caption under it (a helper for the
manual's pictures only).

usage: compose.py OUT.png FILE:X,Y,W,H:CAPTION ...

X, Y, W, H is the crop in the picture's own pixels. The crops are laid out left to right on the editor's
dark background (#191b20) with 16 px between them and the caption centred below each one; a column
is as wide as its crop or its caption, whichever is wider. Needs Python 3
with PIL (Debian's python3-pil).
"""
import sys

from PIL import Image, ImageDraw, ImageFont

FONT = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"
BACKGROUND = (25, 27, 32, 255)
CAPTION = (177, 184, 194, 255)
GAP, CAPTION_HEIGHT = 16, 30


def main(argv):
    if len(argv) < 2:
        sys.exit(__doc__)
    out, items = argv[0], []
    for spec in argv[1:]:
        path, box, caption = spec.split(":", 2)
        x, y, w, h = (int(v) for v in box.split(","))
        items.append((Image.open(path).convert("RGBA").crop((x, y, x + w, y + h)), caption))
    font = ImageFont.truetype(FONT, 14)
    # Each column is as wide as its crop or its caption, whichever is wider; the crop sits in its middle.
    columns = [max(crop.width, int(font.getlength(caption)) + 8) for crop, caption in items]
    width = GAP + sum(c + GAP for c in columns)
    height = GAP + max(crop.height for crop, _ in items) + CAPTION_HEIGHT
    canvas = Image.new("RGBA", (width, height), BACKGROUND)
    draw = ImageDraw.Draw(canvas)
    x = GAP
    for (crop, caption), column in zip(items, columns):
        canvas.alpha_composite(crop, (x + (column - crop.width) // 2, GAP))
        draw.text((x + column / 2, GAP + crop.height + CAPTION_HEIGHT / 2), caption, fill=CAPTION,
                  font=font, anchor="mm")
        x += column + GAP
    canvas.convert("RGB").save(out, optimize=True)


if __name__ == "__main__":
    main(sys.argv[1:])
