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
polyline a line, every text a text (a box about where DejaVu Sans lays it
out, which the scorer fits to the glyphs, and its words).

A second source, svg-curves, draws ellipses (upright or turned), rounded
rectangles (rx), circular arcs (paths with A) and cubic Bezier curves
(paths with C), outlined or filled, kept apart, with labels in some of the
upright ellipses and boxes; truth: ellipses, rounded boxes, arcs, curves
(their control points) and texts.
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
        x, y, size = int(rng.uniform(10, w - 150)), int(rng.uniform(30, h - 10)), rng.choice([12, 16, 22])
        colour, words = rng.choice(INKS), rng.choice(["Label", "A4 draft", "node 12", "Total: 8"])
        elements.append('<text x="%d" y="%d" font-family="DejaVu Sans" font-size="%d" fill="%s">%s</text>' % (
            x, y, size, colour, words))
        shapes.append(text_truth(x, y, size, words))
    return elements, shapes, futures


def text_truth(x, y, size, words):
    """A text's box as DejaVu Sans lays it out about (x, y), generously wide (the scorer fits it to the glyphs)."""
    return truth.text((x - 0.5, y - 0.8 * size - 0.5, x + 0.7 * size * len(words) - 0.5, y + 0.25 * size - 0.5),
                      words, "text")


def _turn(a, b, c):
    u, v = (b[0] - a[0], b[1] - a[1]), (c[0] - b[0], c[1] - b[1])
    cosine = (u[0] * v[0] + u[1] * v[1]) / (math.hypot(*u) * math.hypot(*v))
    return 180 - math.degrees(math.acos(max(-1, min(1, cosine))))


def curved_drawing(rng, w, h):
    """Ellipses, rounded rectangles, circular arcs and Bezier curves, kept apart, some labelled."""
    elements, shapes, boxes = [], [], []
    for _ in range(rng.randint(4, 14) * 4):
        if len(boxes) >= rng.randint(4, 14):
            break
        kind = rng.choice(["ellipse", "rounded", "arc", "arc", "curve", "curve"])
        filled = kind in ("ellipse", "rounded") and rng.random() < 0.3
        width = 0 if filled else rng.choice([1, 1, 2, 2, 3, 4, 6])
        colour = rng.choice(INKS)
        cx, cy = round(rng.uniform(40, w - 40)), round(rng.uniform(40, h - 40))
        reach = rng.uniform(25, min(150, min(w, h) / 4))
        degrees = 0 if rng.random() < 0.6 else round(rng.uniform(10, 170))
        paint = ('fill="%s" stroke="none"' % colour if filled else
                 'fill="none" stroke="%s" stroke-width="%g"' % (colour, width))
        turn = ' transform="rotate(%d %d %d)"' % (degrees, cx, cy) if degrees else ""
        label = None
        if kind == "ellipse":
            rx = round(rng.uniform(20, reach))
            ry = round(rx * rng.uniform(0.35, 0.8))
            outline = truth_points = [(cx + rx * math.cos(a) * math.cos(math.radians(degrees)) - ry * math.sin(a) * math.sin(math.radians(degrees)),
                                       cy + rx * math.cos(a) * math.sin(math.radians(degrees)) + ry * math.sin(a) * math.cos(math.radians(degrees)))
                                      for a in [k * math.pi / 16 for k in range(32)]]
            element = '<ellipse cx="%d" cy="%d" rx="%d" ry="%d"%s %s/>' % (cx, cy, rx, ry, turn, paint)
            shape = truth.ellipse((cx - 0.5, cy - 0.5), (rx, ry), degrees, width, filled, "ellipse")
            inner = (1.3 * rx, 1.3 * ry)
        elif kind == "rounded":
            rw, rh = round(rng.uniform(40, 2 * reach)), round(rng.uniform(30, 2 * reach))
            r = round(rng.uniform(5, min(rw, rh) / 3))
            x, y = cx - rw // 2, cy - rh // 2
            outline = rotated([(x, y), (x + rw, y), (x + rw, y + rh), (x, y + rh)], (cx, cy), degrees)
            element = '<rect x="%d" y="%d" width="%d" height="%d" rx="%d" ry="%d"%s %s/>' % (x, y, rw, rh, r, r, turn, paint)
            shape = truth.rounded([(p[0] - 0.5, p[1] - 0.5) for p in outline], r, width, filled, "rounded")
            inner = (rw - 2 * r, rh - r)
        elif kind == "arc":
            r = round(rng.uniform(15, reach))
            start = rng.randint(0, 359)
            end = start + rng.randint(60, 300)
            a, b = [(cx + r * math.cos(math.radians(t)), cy + r * math.sin(math.radians(t))) for t in (start, end)]
            # sweep 1: growing angle (clockwise as seen, y pointing down)
            element = '<path d="M %.3f %.3f A %d %d 0 %d 1 %.3f %.3f" %s/>' % (
                a[0], a[1], r, r, 1 if end - start > 180 else 0, b[0], b[1], paint)
            shape = {"kind": "arc", "center": [cx - 0.5, cy - 0.5], "radius": r, "start": start, "end": end,
                     "width": width, "filled": 0, "tag": "arc"}
            outline = [(cx + r * math.cos(math.radians(t)), cy + r * math.sin(math.radians(t)))
                       for t in range(start, end + 1, 5)]
            inner = None
        else:
            controls = [(cx, cy)]
            heading = rng.uniform(0, 2 * math.pi)
            for _ in range(rng.randint(1, 2)):
                length = rng.uniform(0.1, 0.3) * min(w, h)
                bend = rng.uniform(-1.6, 1.6)
                p0 = controls[-1]
                end = (p0[0] + length * math.cos(heading + bend / 2), p0[1] + length * math.sin(heading + bend / 2))
                heading += bend
                controls += [(p0[0] + length / 3 * math.cos(heading - bend), p0[1] + length / 3 * math.sin(heading - bend)),
                             (end[0] - length / 3 * math.cos(heading), end[1] - length / 3 * math.sin(heading)), end]
            controls = [(round(p[0], 2), round(p[1], 2)) for p in controls]
            element = '<path d="M %g %g %s" stroke-linecap="round" %s/>' % (
                controls[0][0], controls[0][1],
                " ".join("C %g %g %g %g %g %g" % (*controls[i], *controls[i + 1], *controls[i + 2])
                         for i in range(1, len(controls), 3)), paint)
            shape = truth.curve([(p[0] - 0.5, p[1] - 0.5) for p in controls], width, "curve", bezier=True)
            outline = [graphs_bezier(controls[i:i + 4], k / 16) for i in range(0, len(controls) - 3, 3) for k in range(17)]
            inner = None
        box = bounds_of(outline, width / 2 + 10)
        if not (0 < box[0] and 0 < box[1] and box[2] < w and box[3] < h and apart(box, boxes)):
            continue
        elements.append(element)
        shapes.append(shape)
        boxes.append(box)
        if inner and not degrees and rng.random() < 0.6:
            words = rng.choice(["Start", "Done", "node 7", "A", "Check x", "Load"])
            size = rng.choice([12, 14, 18])
            if 0.7 * size * len(words) + 2 * width + 8 < inner[0] and size * 1.2 + 2 * width + 8 < inner[1]:
                x, y = round(cx - 0.3 * size * len(words)), round(cy + 0.35 * size)
                elements.append('<text x="%d" y="%d" font-family="DejaVu Sans" font-size="%d" fill="%s">%s</text>' % (
                    x, y, size, "#000000" if filled else colour, words))
                shapes.append(text_truth(x, y, size, words))
    return elements, shapes, []


def graphs_bezier(p, t):
    u = 1 - t
    return tuple(u * u * u * p[0][k] + 3 * u * u * t * p[1][k] + 3 * u * t * t * p[2][k] + t * t * t * p[3][k]
                 for k in range(2))


def render(outdir, seed, source="svg", make=drawing, salt=(104729, 3)):
    rng = random.Random(seed * salt[0] + salt[1])
    w, h = rng.randint(400, 1200), rng.randint(400, 1200)
    elements, shapes, futures = make(rng, w, h)
    base = os.path.join(outdir, "%s-%d" % (source, seed))
    with open(base + ".svg", "w") as out:
        out.write('<svg xmlns="http://www.w3.org/2000/svg" width="%d" height="%d" viewBox="0 0 %d %d">\n'
                  '<rect x="0" y="0" width="%d" height="%d" fill="#ffffff"/>\n%s\n</svg>\n'
                  % (w, h, w, h, w, h, "\n".join(elements)))
    subprocess.run(["rsvg-convert", "-b", "white", "-o", base + ".png", base + ".svg"], check=True)
    truth.write(base + ".json", source, seed, w, h, shapes, futures)


def render_curves(outdir, seed):
    render(outdir, seed, "svg-curves", curved_drawing, (7907, 11))


if __name__ == "__main__":
    truth.main(render, render_curves)
