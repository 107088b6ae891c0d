#!/usr/bin/env python3
"""make_icon.py: draws the program icon, an open crate with a file rising out of it, as a
32 x 32 image at 24 bits per pixel, and writes it as an .ico file (the one argument)."""
import struct
import sys

SIZE = 32
TRANSPARENT = None

# Colours (red, green, blue).
OUTLINE = (58, 36, 16)
WOOD = (196, 134, 62)
WOOD_DARK = (150, 96, 40)
WOOD_LIGHT = (226, 172, 98)
INSIDE = (90, 56, 24)
PAPER = (250, 250, 246)
PAPER_EDGE = (120, 120, 130)
TEXT_LINE = (70, 110, 200)
ARROW = (40, 160, 60)
ARROW_DARK = (20, 100, 36)


def blank():
    return [[TRANSPARENT] * SIZE for _ in range(SIZE)]


def rect(img, x0, y0, x1, y1, colour):
    """Fills the pixels x0..x1, y0..y1 (inclusive); y counts from the top."""
    for y in range(max(0, y0), min(SIZE - 1, y1) + 1):
        for x in range(max(0, x0), min(SIZE - 1, x1) + 1):
            img[y][x] = colour


def frame(img, x0, y0, x1, y1, colour):
    rect(img, x0, y0, x1, y0, colour)
    rect(img, x0, y1, x1, y1, colour)
    rect(img, x0, y0, x0, y1, colour)
    rect(img, x1, y0, x1, y1, colour)


def polygon(img, points, colour):
    """Fills a polygon by the even-odd rule, sampling each pixel at its centre."""
    n = len(points)
    for y in range(SIZE):
        for x in range(SIZE):
            px, py = x + 0.5, y + 0.5
            inside = False
            for i in range(n):
                (ax, ay), (bx, by) = points[i], points[(i + 1) % n]
                if (ay > py) != (by > py) and px < ax + (py - ay) * (bx - ax) / (by - ay):
                    inside = not inside
            if inside:
                img[y][x] = colour


def draw():
    img = blank()
    # The crate's open top, seen from above, then the file standing in it.
    polygon(img, [(3, 15), (29, 15), (26, 11), (6, 11)], INSIDE)
    rect(img, 9, 2, 22, 16, PAPER)
    frame(img, 9, 2, 22, 16, PAPER_EDGE)
    for y in (5, 8, 11):
        rect(img, 11, y, 20, y, TEXT_LINE)
    # The crate's front: planks with a darker strap and an outline.
    rect(img, 3, 15, 28, 29, WOOD)
    for y in (19, 24):
        rect(img, 4, y, 27, y, WOOD_DARK)
    rect(img, 4, 16, 27, 16, WOOD_LIGHT)
    rect(img, 13, 15, 18, 29, WOOD_DARK)
    rect(img, 14, 16, 17, 28, WOOD_LIGHT)
    frame(img, 3, 15, 28, 29, OUTLINE)
    # An arrow out of the crate: what is packed comes out.
    polygon(img, [(24, 1), (31, 8), (27, 8), (27, 13), (21, 13), (21, 8), (17, 8)], ARROW)
    polygon(img, [(27, 8), (27, 13), (26, 13), (26, 8)], ARROW_DARK)
    return img


def ico_bytes(img):
    rows = []
    mask_rows = []
    for y in reversed(range(SIZE)):  # bitmaps are stored bottom row first
        row = bytearray()
        mask = 0
        for x in range(SIZE):
            colour = img[y][x]
            if colour is TRANSPARENT:
                row += b"\0\0\0"
                mask |= 1 << (SIZE - 1 - x)
            else:
                r, g, b = colour
                row += bytes((b, g, r))
        rows.append(bytes(row))
        mask_rows.append(struct.pack(">I", mask))
    pixels = b"".join(rows) + b"".join(mask_rows)
    header = struct.pack("<IiiHHIIiiII", 40, SIZE, SIZE * 2, 1, 24, 0, len(pixels), 0, 0, 0, 0)
    image = header + pixels
    directory = struct.pack("<HHH", 0, 1, 1)
    entry = struct.pack("<BBBBHHII", SIZE, SIZE, 0, 0, 1, 24, len(image), 6 + 16)
    return directory + entry + image


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: make_icon.py OUTPUT.ico")
    with open(sys.argv[1], "wb") as out:
        out.write(ico_bytes(draw()))


if __name__ == "__main__":
    main()
