#!/usr/bin/env python3
"""Draws the program icon: a quill over three lines of text, drawn at 32 x 32.

Writes an ICO file of the sizes Windows asks for: first the drawing itself at 32 x 32, 8 bits with
a palette, in the classic layout (directory, BITMAPINFOHEADER with doubled height, palette, colour
rows bottom-up, 1-bit AND mask) that every icon decoder reads; then 16, 24, 48, 64 and 128 pixels
as 32-bit images with alpha in the same layout, and 256 pixels as PNG, the form Windows keeps its
largest size in. The scaled sizes average the drawing over each pixel's area.
Run: make_icon.py quillorn.ico [ICON_DIR]; with ICON_DIR it also writes the desktop's icon theme
files there, the same image: hicolor/<N>x<N>/apps/quillorn.png for N from 16 to 256 (each pixel
the average of the drawing over its area, so small sizes stay smooth and large ones sharp) and
hicolor/scalable/apps/quillorn.svg (the drawing's pixels as squares).
"""
import os
import struct
import sys
import zlib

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


def palette_image():
    """The 32 x 32 drawing as an 8-bit image with its palette and AND mask."""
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
    return header + palette + b"".join(colour_rows) + b"".join(mask_rows)


def alpha_image(size):
    """The drawing at size x size as a 32-bit image (blue, green, red, alpha) with an AND mask
    that is set where the image is fully transparent, for decoders that ignore alpha."""
    pixels = scaled(size)
    colour = bytearray()
    mask = bytearray()
    mask_stride = (size + 31) // 32 * 4
    for y in range(size - 1, -1, -1):  # bottom-up
        bits = bytearray(mask_stride)
        for x, (r, g, b, a) in enumerate(pixels[y]):
            colour += bytes((b, g, r, a))
            if a == 0:
                bits[x // 8] |= 0x80 >> (x % 8)
        mask += bits
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    return header + bytes(colour) + bytes(mask)


def main(path):
    # (size, bits per pixel in the directory, image bytes); the drawing's own size first.
    images = [(SIZE, 0, palette_image())]
    images += [(size, 32, alpha_image(size)) for size in (16, 24, 48, 64, 128)]
    images.append((256, 32, png_bytes(256)))
    directory = struct.pack("<HHH", 0, 1, len(images))
    offset = len(directory) + 16 * len(images)
    entries = b""
    for size, depth, image in images:
        planes = 1 if depth else 0
        side = size % 256  # 0 means 256
        entries += struct.pack("<BBBBHHII", side, side, 0, 0, planes, depth, len(image), offset)
        offset += len(image)
    with open(path, "wb") as f:
        f.write(directory + entries + b"".join(image for _, _, image in images))


def rgba(p):
    if p is None:
        return (0, 0, 0, 0)
    b, g, r = PALETTE[p]
    return (r, g, b, 255)


def scaled(size):
    """The drawing at size x size, rows top-down of (red, green, blue, alpha): each pixel
    averages a grid of samples of the 32 x 32 art."""
    samples = max(1, -(-64 // size))
    image = []
    for y in range(size):
        row = []
        for x in range(size):
            total = [0, 0, 0, 0]
            for sy in range(samples):
                for sx in range(samples):
                    ax = int((x + (sx + 0.5) / samples) * SIZE / size)
                    ay = int((y + (sy + 0.5) / samples) * SIZE / size)
                    r, g, b, a = rgba(pixel(ax, ay))
                    total[0] += r * a
                    total[1] += g * a
                    total[2] += b * a
                    total[3] += a
            alpha = total[3]
            count = samples * samples
            if alpha == 0:
                row.append((0, 0, 0, 0))
            else:
                row.append((total[0] // alpha, total[1] // alpha, total[2] // alpha,
                            alpha // count))
        image.append(row)
    return image


def png_bytes(size):
    """The drawing at size x size as a PNG file."""
    rows = bytearray()
    for row in scaled(size):
        rows.append(0)  # no filter
        for r, g, b, a in row:
            rows += bytes((r, g, b, a))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(
            ">I", zlib.crc32(kind + data) & 0xFFFFFFFF)
    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + \
        chunk(b"IDAT", zlib.compress(bytes(rows), 9)) + chunk(b"IEND", b"")


def svg_text():
    rects = []
    for y in range(SIZE):
        x = 0
        while x < SIZE:
            p = pixel(x, y)
            end = x + 1
            while end < SIZE and pixel(end, y) == p:
                end += 1
            if p is not None:
                r, g, b, _ = rgba(p)
                rects.append('<rect x="%d" y="%d" width="%d" height="1" fill="#%02x%02x%02x"/>'
                             % (x, y, end - x, r, g, b))
            x = end
    return ('<svg xmlns="http://www.w3.org/2000/svg" width="%d" height="%d" viewBox="0 0 %d %d"'
            ' shape-rendering="crispEdges">\n%s\n</svg>\n'
            % (SIZE, SIZE, SIZE, SIZE, "\n".join(rects)))


def write_theme(folder):
    for size in (16, 22, 24, 32, 48, 64, 128, 256):
        apps = os.path.join(folder, "hicolor", "%dx%d" % (size, size), "apps")
        os.makedirs(apps, exist_ok=True)
        with open(os.path.join(apps, "quillorn.png"), "wb") as f:
            f.write(png_bytes(size))
    apps = os.path.join(folder, "hicolor", "scalable", "apps")
    os.makedirs(apps, exist_ok=True)
    with open(os.path.join(apps, "quillorn.svg"), "w") as f:
        f.write(svg_text())


if __name__ == "__main__":
    main(sys.argv[1])
    if len(sys.argv) > 2:
        write_theme(sys.argv[2])
