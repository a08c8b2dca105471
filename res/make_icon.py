#!/usr/bin/env python3
"""Draws the program icon: a quill over three lines of text, 32 x 32, 8 bits with a palette.

Writes the classic ICO layout (directory, BITMAPINFOHEADER with doubled height, palette, colour
rows bottom-up, 1-bit AND mask) so that every icon decoder reads it.
Run: make_icon.py quillorn.ico; the PNG for the desktop's icon theme is the same image
(convert quillorn.ico PNG32:quillorn.png).
"""
import struct
import sys

SIZE = 32
# Entries are (blue, green, red), the order of an ICO palette.
PALETTE = [
    (0, 0, 0),        # 0 under the mask (transparent)
    (176, 93, 42),    # 1 background blue
    (255, 255, 255),  # 2 text lines
    (40, 190, 240),   # 3 quill gold
    (20, 110, 170),   # 4 quill shaft, darker
    (120, 50, 20),    # 5 border, dark blue
]


def inside_rounded_square(x, y):
    r = 6
    cx = min(max(x, r), SIZE - 1 - r)
    cy = min(max(y, r), SIZE - 1 - r)
    return (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def pixel(x, y):
    if not inside_rounded_square(x, y):
        return None
    if not inside_rounded_square(x - 1, y) or not inside_rounded_square(x + 1, y) \
            or not inside_rounded_square(x, y - 1) or not inside_rounded_square(x, y + 1):
        return 5
    # The quill: a feather along the diagonal from the top right down to the pen tip at (9, 24);
    # its first three pixels are the bare shaft.
    across = (x - 9) + (y - 24)
    along = x - 9
    if 0 <= along <= 18 and 0 <= 24 - y <= 18:
        if along < 3 and across == 0:
            return 4
        if along >= 3 and abs(across) <= min(4, (along - 1) // 3):
            return 3
    # Three lines of text at the bottom left.
    for row, length in ((19, 10), (23, 14), (27, 20)):
        if row <= y <= row + 1 and 5 <= x < 5 + length and not (abs(across) <= 4 and x > 9):
            return 2
    return 1


def main(path):
    colour_rows = []
    mask_rows = []
    for y in range(SIZE - 1, -1, -1):  # bottom-up
        row = bytearray()
        mask = 0
        for x in range(SIZE):
            p = pixel(x, y)
            row.append(0 if p is None else p)
            mask = (mask << 1) | (1 if p is None else 0)
        colour_rows.append(bytes(row))
        mask_rows.append(struct.pack(">I", mask))
    palette = bytearray()
    for i in range(256):
        b, g, r = PALETTE[i] if i < len(PALETTE) else (0, 0, 0)
        palette += bytes((b, g, r, 0))
    header = struct.pack("<IiiHHIIiiII", 40, SIZE, SIZE * 2, 1, 8, 0, 0, 0, 0, 0, 0)
    image = header + palette + b"".join(colour_rows) + b"".join(mask_rows)
    directory = struct.pack("<HHH", 0, 1, 1)
    entry = struct.pack("<BBBBHHII", SIZE, SIZE, 0, 0, 0, 0, len(image), 22)
    with open(path, "wb") as f:
        f.write(directory + entry + image)


if __name__ == "__main__":
    main(sys.argv[1])
