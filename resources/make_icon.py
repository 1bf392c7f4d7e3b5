#!/usr/bin/env python3
"""Draws the program's icon: a box with a downward arrow, 32x32 in 16 colours, as setup.ico."""
import struct
import sys

# The standard 16-colour palette, as BGR0 quads.
PALETTE = [
    (0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0), (0, 0, 128), (128, 0, 128),
    (0, 128, 128), (192, 192, 192), (128, 128, 128), (255, 0, 0), (0, 255, 0),
    (255, 255, 0), (0, 0, 255), (255, 0, 255), (0, 255, 255), (255, 255, 255),
]
BLACK, DARK_YELLOW, GREY, DARK_GREY, BLUE, WHITE, YELLOW = 0, 3, 7, 8, 12, 15, 11
SIZE = 32


def draw():
    """Returns rows top to bottom of colour indexes, None for transparent."""
    image = [[None] * SIZE for _ in range(SIZE)]
    # A box, lid open, in the lower part.
    for y in range(14, 30):
        for x in range(4, 28):
            edge = y in (14, 29) or x in (4, 27)
            image[y][x] = BLACK if edge else (YELLOW if y < 20 else DARK_YELLOW)
    for x in range(4, 28):
        image[20][x] = BLACK
    # An arrow into the box.
    for y in range(2, 14):
        for x in range(13, 19):
            image[y][x] = BLUE
    for row, y in enumerate(range(12, 20)):
        for x in range(8 + row, 24 - row):
            image[y][x] = BLUE
    for y in range(2, 20):
        for x in range(SIZE):
            if image[y][x] == BLUE:
                for nx, ny in ((x - 1, y), (x + 1, y), (x, y - 1)):
                    if 0 <= nx < SIZE and image[ny][nx] is None:
                        image[ny][nx] = WHITE
    return image


def encode(image):
    header = struct.pack("<IiiHHIIiiII", 40, SIZE, SIZE * 2, 1, 4, 0, 0, 0, 0, 16, 0)
    palette = b"".join(struct.pack("BBBB", b, g, r, 0) for (r, g, b) in PALETTE)
    xor_rows, and_rows = [], []
    for row in reversed(image):  # bottom-up
        pixels = [0 if c is None else c for c in row]
        xor_rows.append(bytes((pixels[i] << 4) | pixels[i + 1] for i in range(0, SIZE, 2)))
        bits = 0
        for c in row:
            bits = (bits << 1) | (1 if c is None else 0)
        and_rows.append(bits.to_bytes(4, "big"))
    body = header + palette + b"".join(xor_rows) + b"".join(and_rows)
    icon_dir = struct.pack("<HHH", 0, 1, 1)
    entry = struct.pack("<BBBBHHII", SIZE, SIZE, 16, 0, 1, 4, len(body), 6 + 16)
    return icon_dir + entry + body


if __name__ == "__main__":
    out = sys.argv[1] if len(sys.argv) > 1 else "setup.ico"
    with open(out, "wb") as f:
        f.write(encode(draw()))
