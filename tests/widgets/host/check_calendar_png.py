#!/usr/bin/python3
"""Checks a large calendar widget rendered at scale 2 by the widget host.

Usage: check_calendar_png.py FILE.png

The widget is 364 x 382 points; the calendar picture sits 16 points in on
every side. The weekday row must be at the top of the picture (bright text in
its first 24 points, next to none in its last 24), and the care bar of the
second week's Wednesday must carry the caregiver's blue.
"""
import sys

from PIL import Image


def main(path):
    image = Image.open(path).convert("RGB")
    if image.size != (728, 764):
        print(f"size {image.size}, expected (728, 764)")
        return 1
    scale, inset = 2, 16
    left, top = inset * scale, inset * scale
    width, height = 332 * scale, 350 * scale

    def bright(y0, y1):
        count = 0
        for y in range(y0, y1):
            for x in range(left, left + width):
                r, g, b = image.getpixel((x, y))
                count += min(r, g, b) > 200
        return count

    head = bright(top, top + 24 * scale)
    foot = bright(top + height - 24 * scale, top + height)
    if head < 100 or foot * 4 > head:
        print(f"weekday row not at the top: {head} bright pixels at the top, {foot} at the bottom")
        return 1

    # Wednesday of the second week, in the bar row (16 points below the top
    # of the cell, at most 14 high).
    column = 332 / 7
    row = (350 - 24) / 4
    x = int((inset + 2.5 * column) * scale)
    y = int((inset + 24 + row + 16 + 5) * scale)
    r, g, b = image.getpixel((x, y))
    if not (b > r + 60 and b > 150):
        print(f"bar colour at ({x}, {y}) is {(r, g, b)}, expected the caregiver's blue")
        return 1
    print(f"calendar PNG checked: {path}")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
