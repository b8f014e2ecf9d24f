#!/usr/bin/env python3
"""Draws the window's icon: a 32 x 32 picture in 24-bit colour, written as
brindleck.png beside this script. Run it again after changing the drawing."""

import os
import struct
import zlib

SIZE = 32


def blend(base, colour, alpha):
    return tuple(round(b + (c - b) * alpha) for b, c in zip(base, colour))


def draw_line(pixels, x0, y0, x1, y1, colour, width):
    """A line with soft edges: every pixel within `width` / 2 of the segment
    takes the colour, fading over the last pixel."""
    for y in range(SIZE):
        for x in range(SIZE):
            px, py = x + 0.5, y + 0.5
            dx, dy = x1 - x0, y1 - y0
            length2 = dx * dx + dy * dy
            t = 0.0 if length2 == 0 else max(0.0, min(1.0, ((px - x0) * dx + (py - y0) * dy) / length2))
            cx, cy = x0 + t * dx, y0 + t * dy
            distance = ((px - cx) ** 2 + (py - cy) ** 2) ** 0.5
            alpha = max(0.0, min(1.0, width / 2 + 0.5 - distance))
            if alpha > 0:
                pixels[y][x] = blend(pixels[y][x], colour, alpha)


def draw():
    # A dark blue tile, lighter towards the top, with a darker rim.
    pixels = []
    for y in range(SIZE):
        row = []
        for x in range(SIZE):
            rim = x in (0, SIZE - 1) or y in (0, SIZE - 1)
            shade = 1.0 - y / (SIZE * 1.6)
            row.append((12, 24, 64) if rim else (round(28 * shade), round(60 * shade), round(140 * shade)))
        pixels.append(row)

    # A wireframe box standing for a 3D model.
    wire = (225, 232, 245)
    front = [(5, 12), (17, 12), (17, 24), (5, 24)]
    back = [(x + 7, y - 6) for x, y in front]
    for corners in (front, back):
        for i in range(4):
            (xa, ya), (xb, yb) = corners[i], corners[(i + 1) % 4]
            draw_line(pixels, xa, ya, xb, yb, wire, 1.2)
    for (xa, ya), (xb, yb) in zip(front, back):
        draw_line(pixels, xa, ya, xb, yb, wire, 1.2)

    # A green tick over its lower right corner: every bitmap found.
    tick = (43, 213, 68)
    draw_line(pixels, 16, 22, 21, 27, (8, 40, 16), 4.6)
    draw_line(pixels, 21, 27, 29, 15, (8, 40, 16), 4.6)
    draw_line(pixels, 16, 22, 21, 27, tick, 3.0)
    draw_line(pixels, 21, 27, 29, 15, tick, 3.0)
    return pixels


def png_chunk(kind, data):
    chunk = kind + data
    return struct.pack(">I", len(data)) + chunk + struct.pack(">I", zlib.crc32(chunk) & 0xFFFFFFFF)


def encode_png(pixels):
    header = struct.pack(">IIBBBBB", SIZE, SIZE, 8, 2, 0, 0, 0)  # 8 bits a channel, RGB
    rows = b"".join(b"\x00" + bytes(channel for pixel in row for channel in pixel) for row in pixels)
    return (b"\x89PNG\r\n\x1a\n" + png_chunk(b"IHDR", header) +
            png_chunk(b"IDAT", zlib.compress(rows, 9)) + png_chunk(b"IEND", b""))


if __name__ == "__main__":
    target = os.path.join(os.path.dirname(os.path.abspath(__file__)), "brindleck.png")
    with open(target, "wb") as out:
        out.write(encode_png(draw()))
