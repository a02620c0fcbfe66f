"""SVG drawings made of primitives, rendered by rsvg-convert, with their truth.

    python3 svgs.py OUTDIR COUNT

Each seed lays out, on a page of 400-1200 px, rectangles (upright or
rotated), circles and convex polygons of 3 or 4 corners, outlined (1-8 px,
some dashed) or filled, kept apart from each other, then lines and
polylines (1-8 px, butt, round or square caps, some dashed) that may cross
anything, and a few words of text. The SVG's user units are pixels
(width, height and viewBox agree), so a point (x, y) of the SVG lies at
(x - 0.5, y - 0.5) pixels. Truth: every rectangle and polygon a quad or
triangle (corners on the outline's centre line, or on a filled shape's
edge), every circle a circle, every line and every straight piece of a
polyline a line; text is a future kind.
"""
import math
import os
import random
import subprocess

import truth

INKS = ["#000000", "#000000", "#202020", "#1f3a93", "#8b0000", "#006400", "#4b0082", "#b03060", "#2f6f9f",
        "#d2691e", "#808080", "#ff1493", "#e6b800", "#00a0a0", "#9a9aff"]


def rotated(points, centre, degrees):
    a = math.radians(degrees)
    c, s = math.cos(a), math.sin(a)
    return [(centre[0] + (x - centre[0]) * c - (y - centre[1]) * s,
             centre[1] + (x - centre[0]) * s + (y - centre[1]) * c) for x, y in points]


def well_shaped(points, min_side):
    n = len(points)
    for i in range(n):
        a, b, c = points[i - 1], points[i], points[(i + 1) % n]
        if math.dist(b, c) < min_side:
            return False
        u, v = (a[0] - b[0], a[1] - b[1]), (c[0] - b[0], c[1] - b[1])
        angle = math.degrees(math.acos(max(-1, min(1, (u[0] * v[0] + u[1] * v[1]) / (math.hypot(*u) * math.hypot(*v))))))
        if angle < 35 or angle > 150:
            return False
    return truth.convex(points)


def bounds_of(points, grow):
    xs, ys = [p[0] for p in points], [p[1] for p in points]
    return (min(xs) - grow, min(ys) - grow, max(xs) + grow, max(ys) + grow)


def apart(box, boxes):
    return all(box[2] < b[0] or b[2] < box[0] or box[3] < b[1] or b[3] < box[1] for b in boxes)


def stroke_attributes(rng, colour, width, dashed):
    text = 'stroke="%s" stroke-width="%g"' % (colour, width)
    if dashed:
        text += ' stroke-dasharray="%g %g"' % (rng.choice([3, 5, 8]) * max(1, width / 2), rng.choice([3, 4, 6]) * max(1, width / 2))
    return text


def drawing(rng, w, h):
    elements, shapes, futures, boxes = [], [], [], []
    for _ in range(rng.randint(4, 14) * 4):
        if len(boxes) >= rng.randint(4, 14):
            break
        kind = rng.choice(["rect", "rect", "circle", "triangle", "quad"])
        filled = rng.random() < 0.35
        width = 0 if filled else rng.choice([1, 1, 2, 2, 3, 4, 6, 8])
        dashed = not filled and width <= 4 and rng.random() < 0.15
        colour = rng.choice(INKS)
        cx, cy = rng.uniform(40, w - 40), rng.uniform(40, h - 40)
        reach = rng.uniform(25, min(150, min(w, h) / 4))
        paint = ('fill="%s" stroke="none"' % colour if filled else
                 'fill="none" ' + stroke_attributes(rng, colour, width, dashed))
        if kind == "circle":
            r = round(rng.uniform(12, reach))
            box = bounds_of([(cx - r, cy - r), (cx + r, cy + r)], width / 2 + 10)
            if not (0 < box[0] and 0 < box[1] and box[2] < w and box[3] < h and apart(box, boxes)):
                continue
            elements.append('<circle cx="%g" cy="%g" r="%g" %s/>' % (round(cx), round(cy), r, paint))
            shape = truth.circle((round(cx) - 0.5, round(cy) - 0.5), r, width, filled, "circle")
        else:
            if kind == "rect":
                rw, rh = round(rng.uniform(30, 2 * reach)), round(rng.uniform(30, 2 * reach))
                x, y = round(cx - rw / 2), round(cy - rh / 2)
                degrees = 0 if rng.random() < 0.6 else round(rng.uniform(10, 80))
                corners = rotated([(x, y), (x + rw, y), (x + rw, y + rh), (x, y + rh)], (x + rw / 2, y + rh / 2), degrees)
                element = '<rect x="%d" y="%d" width="%d" height="%d"%s %s/>' % (
                    x, y, rw, rh, ' transform="rotate(%d %g %g)"' % (degrees, x + rw / 2, y + rh / 2) if degrees else "",
                    paint)
            else:
                n = 3 if kind == "triangle" else 4
                start = rng.uniform(0, 360)
                corners = []
                for k in range(n):
                    a = math.radians(start + 360 * k / n + rng.uniform(-25, 25))
                    r = reach * rng.uniform(0.7, 1)
                    corners.append((round(cx + r * math.cos(a)), round(cy + r * math.sin(a))))
                if not well_shaped(corners, max(20, 3 * width)):
                    continue
                element = '<polygon points="%s" stroke-linejoin="miter" %s/>' % (
                    " ".join("%g,%g" % p for p in corners), paint)
            box = bounds_of(corners, width / 2 + 10 + width)
            if not (0 < box[0] and 0 < box[1] and box[2] < w and box[3] < h and apart(box, boxes)):
                continue
            elements.append(element)
            shape = truth.polygon([(p[0] - 0.5, p[1] - 0.5) for p in corners], width, filled, kind)
        boxes.append(box)
        shape = dict(shape, dashed=1) if dashed else shape
        shapes.append(shape)
    for _ in range(rng.randint(2, 10)):
        width = rng.choice([1, 1, 2, 2, 3, 4, 6, 8])
        dashed = rng.random() < 0.2
        colour = rng.choice(INKS)
        cap = rng.choice(["butt", "round", "square"])
        pieces = 1 if rng.random() < 0.6 else rng.randint(2, 4)
        points = [(rng.uniform(20, w - 20), rng.uniform(20, h - 20))]
        for _ in range(pieces):
            for _ in range(20):
                length = rng.uniform(40, min(w, h) * 0.6)
                a = rng.choice([0, 90, 180, 270]) if rng.random() < 0.4 else rng.uniform(0, 360)
                q = (points[-1][0] + length * math.cos(math.radians(a)), points[-1][1] + length * math.sin(math.radians(a)))
                turn_ok = len(points) < 2 or 40 < _turn(points[-2], points[-1], q) < 160
                if 15 < q[0] < w - 15 and 15 < q[1] < h - 15 and turn_ok:
                    points.append((round(q[0]), round(q[1])))
                    break
        points = [(round(p[0]), round(p[1])) for p in points]
        if len(points) < 2:
            continue
        attributes = 'fill="none" stroke-linecap="%s" stroke-linejoin="miter" %s' % (
            cap, stroke_attributes(rng, colour, width, dashed))
        if len(points) == 2:
            elements.append('<line x1="%g" y1="%g" x2="%g" y2="%g" %s/>' % (*points[0], *points[1], attributes))
        else:
            elements.append('<polyline points="%s" %s/>' % (" ".join("%g,%g" % p for p in points), attributes))
        for a, b in zip(points, points[1:]):
            shapes.append(truth.line((a[0] - 0.5, a[1] - 0.5), (b[0] - 0.5, b[1] - 0.5), width, "line", dashed))
    for _ in range(rng.randint(0, 3)):
        elements.append('<text x="%d" y="%d" font-family="DejaVu Sans" font-size="%d" fill="%s">%s</text>' % (
            rng.uniform(10, w - 150), rng.uniform(30, h - 10), rng.choice([12, 16, 22]), rng.choice(INKS),
            rng.choice(["Label", "A4 draft", "node 12", "Total: 8"])))
        futures.append(truth.future("text", "text"))
    return elements, shapes, futures


def _turn(a, b, c):
    u, v = (b[0] - a[0], b[1] - a[1]), (c[0] - b[0], c[1] - b[1])
    cosine = (u[0] * v[0] + u[1] * v[1]) / (math.hypot(*u) * math.hypot(*v))
    return 180 - math.degrees(math.acos(max(-1, min(1, cosine))))


def render(outdir, seed):
    rng = random.Random(seed * 104729 + 3)
    w, h = rng.randint(400, 1200), rng.randint(400, 1200)
    elements, shapes, futures = drawing(rng, w, h)
    base = os.path.join(outdir, "svg-%d" % seed)
    with open(base + ".svg", "w") as out:
        out.write('<svg xmlns="http://www.w3.org/2000/svg" width="%d" height="%d" viewBox="0 0 %d %d">\n'
                  '<rect x="0" y="0" width="%d" height="%d" fill="#ffffff"/>\n%s\n</svg>\n'
                  % (w, h, w, h, w, h, "\n".join(elements)))
    subprocess.run(["rsvg-convert", "-b", "white", "-o", base + ".png", base + ".svg"], check=True)
    truth.write(base + ".json", "svg", seed, w, h, shapes, futures)


if __name__ == "__main__":
    truth.main(render)
