#!/usr/bin/env python3
"""Draws the bundled sample pictures as 24-bit BMP files (no dependencies)."""
import math
import random
import struct
import sys


def save_bmp(path, w, h, px):
    """px[y][x] = (r, g, b); writes a bottom-up 24-bit BMP."""
    row = (w * 3 + 3) & ~3
    data = bytearray()
    for y in range(h - 1, -1, -1):
        line = bytearray()
        for x in range(w):
            r, g, b = px[y][x]
            line += bytes((b, g, r))
        line += bytes(row - len(line))
        data += line
    header = struct.pack('<2sIHHI', b'BM', 54 + len(data), 0, 0, 54)
    info = struct.pack('<IiiHHIIiiII', 40, w, h, 1, 24, 0, len(data), 2835, 2835, 0, 0)
    with open(path, 'wb') as f:
        f.write(header + info + data)


class Canvas:
    def __init__(self, w, h, bg=(255, 255, 255)):
        self.w, self.h = w, h
        self.px = [[bg] * w for _ in range(h)]

    def put(self, x, y, c):
        if 0 <= x < self.w and 0 <= y < self.h:
            self.px[y][x] = c

    def line(self, x0, y0, x1, y1, c, width=1):
        n = max(abs(x1 - x0), abs(y1 - y0), 1)
        for i in range(n + 1):
            x = round(x0 + (x1 - x0) * i / n)
            y = round(y0 + (y1 - y0) * i / n)
            for dx in range(width):
                for dy in range(width):
                    self.put(x + dx, y + dy, c)

    def rect(self, x0, y0, x1, y1, c):
        self.line(x0, y0, x1, y0, c)
        self.line(x1, y0, x1, y1, c)
        self.line(x1, y1, x0, y1, c)
        self.line(x0, y1, x0, y0, c)

    def fill(self, x0, y0, x1, y1, c):
        for y in range(y0, y1 + 1):
            for x in range(x0, x1 + 1):
                self.put(x, y, c)

    def circle(self, cx, cy, r, c, width=1):
        steps = int(2 * math.pi * r * 2)
        for i in range(steps):
            a = 2 * math.pi * i / steps
            for k in range(width):
                self.put(round(cx + (r - k) * math.cos(a)), round(cy + (r - k) * math.sin(a)), c)


def shapes_sample():
    """A small diagram: outlines, strokes, a filled block and a few colours."""
    cv = Canvas(320, 240)
    black, red, blue, green = (0, 0, 0), (200, 30, 30), (30, 60, 200), (20, 140, 40)
    cv.rect(20, 20, 120, 90, black)             # a one-pixel rectangle outline
    cv.rect(150, 30, 290, 110, blue)            # a second outline in another colour
    cv.line(30, 150, 200, 150, black)           # a long horizontal stroke
    cv.line(30, 170, 140, 225, black)           # a shallow diagonal stroke
    cv.line(220, 140, 300, 220, red, width=2)   # a thick 45-degree stroke
    cv.fill(240, 160, 260, 180, green)          # a filled block
    cv.circle(70, 190, 25, green, width=2)      # a ring
    for i in range(5):                          # strokes like hand-written marks
        cv.line(160 + i * 12, 180, 166 + i * 12, 215, black)
    pencil_marks(cv, random.Random(7))
    return cv


def pencil_marks(cv, rng):
    """Handwriting-like pencil marks: dark cores with an uneven grey fringe."""
    for i in range(9):
        x0 = 24 + i * 13
        pts = [(x0 + rng.randint(0, 8), 100 + rng.randint(0, 6)) for _ in range(3)]
        pts.append((x0 + rng.randint(0, 8), 128 + rng.randint(0, 6)))
        for (ax, ay), (bx, by) in zip(pts, pts[1:]):
            n = max(abs(bx - ax), abs(by - ay), 1)
            for k in range(n + 1):
                x = round(ax + (bx - ax) * k / n)
                y = round(ay + (by - ay) * k / n)
                cv.put(x, y, (35, 35, 40))
                if rng.random() < 0.6:
                    grey = 110 + rng.randint(0, 40)
                    cv.put(x + 1, y, (grey, grey, grey))


if __name__ == '__main__':
    out = sys.argv[1] if len(sys.argv) > 1 else 'shapes.bmp'
    cv = shapes_sample()
    save_bmp(out, cv.w, cv.h, cv.px)
