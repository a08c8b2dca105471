#!/usr/bin/env python3
"""Writes the capture cursor: a monochrome 32 x 32 Windows cursor with its hot spot at (0, 0).

Its two top rows and two left columns are opaque black (AND 0, XOR 0); every other pixel inverts
the screen under it (AND 1, XOR 1). Run: make_cursor.py capture.cur
"""
import struct
import sys

SIZE = 32


def mask_rows(black_bit, other_bit):
    """Rows of a 1-bit mask, bottom row first, four bytes each."""
    rows = []
    for y in reversed(range(SIZE)):
        bits = 0
        for x in range(SIZE):
            bit = black_bit if (x < 2 or y < 2) else other_bit
            bits |= bit << (SIZE - 1 - x)
        rows.append(struct.pack(">I", bits))
    return b"".join(rows)


def main(path):
    xor = mask_rows(0, 1)
    and_mask = mask_rows(0, 1)
    palette = struct.pack("<II", 0x000000, 0xFFFFFF)
    header = struct.pack("<IiiHHIIiiII", 40, SIZE, SIZE * 2, 1, 1, 0, len(xor) + len(and_mask),
                         0, 0, 2, 0)
    image = header + palette + xor + and_mask
    directory = struct.pack("<HHH", 0, 2, 1)
    entry = struct.pack("<BBBBHHII", SIZE, SIZE, 2, 0, 0, 0, len(image), 6 + 16)
    with open(path, "wb") as out:
        out.write(directory + entry + image)


if __name__ == "__main__":
    main(sys.argv[1])
