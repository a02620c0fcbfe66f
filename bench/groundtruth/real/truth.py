"""Truth files for pictures drawn by real renderers.

One JSON file per picture, beside its PNG (NAME.png, NAME.json):

  {"source": "graphs", "seed": 7, "width": 640, "height": 480,
   "shapes": [{"kind": "line", "points": [[x, y], [x, y]], "width": 2, "filled": 0, "tag": "edge"},
              {"kind": "quad", "points": [[x, y] x 4], ...},
              {"kind": "triangle", "points": [[x, y] x 3], ...},
              {"kind": "circle", "center": [x, y], "radius": r, ...},
              {"kind": "ellipse", "center": [x, y], "axes": [a, b], "angle": degrees, ...},
              {"kind": "rounded", "points": [[x, y] x 4], "radius": r, ...},
              {"kind": "arc", "center": [x, y], "radius": r, "start": degrees, "end": degrees, ...},
              {"kind": "curve", "points": [[x, y], ...]} or {"kind": "curve", "bezier": [[x, y] x 3n + 1]},
              {"kind": "text", "points": [[x, y] x 4], "words": ["..."]}],
   "future": [{"kind": "polygon", "tag": ...}]}

An ellipse's semi-axis a lies along "angle" (degrees from +x towards +y),
b across it; an arc runs from "start" to "end" degrees (growing, at most
360 apart); a rounded box has the corners of the sharp box its sides lie
on; a curve is its centre line, as points or as cubic Bezier control
points; a text's box is where the renderer lays it out (the scorer fits it
to the glyphs' ink inside it) and its words.

Coordinates are picture pixels with the centre of the top-left pixel at
(0, 0), y pointing down: a renderer's coordinate whose pixel edges lie on
whole numbers is moved by half a pixel. Lines are the centre lines of
strokes, end to end; quads, triangles and circles lie on the centre line of
their outline (filled ones on their edge). "width" is the stroke width in
pixels (at least 1). "future" lists what is drawn but of a kind the scorer
does not score (polygons of more corners): it is counted, never matched. The seed decides the picture; seeds that are even
and above 1000 are the held-out half (see HeldOut in Truth.h).
"""
import json
import math
import os
import struct
import sys

HELD_OUT_FROM = 1000


def seeds(count):
    """The tuning half's seeds (odd, from 1) and the held-out half's (even, from 1002)."""
    tuning = [1 + 2 * k for k in range(count)]
    held_out = [HELD_OUT_FROM + 2 + 2 * k for k in range(count)]
    return tuning, held_out


def _point(p):
    return [round(p[0], 3), round(p[1], 3)]


def line(a, b, width, tag, dashed=False):
    shape = {"kind": "line", "points": [_point(a), _point(b)], "width": max(1, int(round(width))), "filled": 0,
             "tag": tag}
    if dashed:
        shape["dashed"] = 1
    return shape


def polygon(points, width, filled, tag):
    kind = {3: "triangle", 4: "quad"}.get(len(points))
    if kind is None or not convex(points):
        return None
    return {"kind": kind, "points": [_point(p) for p in points], "width": max(1, int(round(width))),
            "filled": int(bool(filled)), "tag": tag}


def circle(centre, radius, width, filled, tag):
    return {"kind": "circle", "center": _point(centre), "radius": round(radius, 3),
            "width": max(1, int(round(width))), "filled": int(bool(filled)), "tag": tag}


def future(kind, tag):
    return {"kind": kind, "tag": tag}


def ellipse(centre, axes, angle, width, filled, tag, dashed=False):
    """Semi-axis axes[0] along `angle` (degrees from +x towards +y, y down), axes[1] across."""
    shape = {"kind": "ellipse", "center": _point(centre), "axes": [round(axes[0], 3), round(axes[1], 3)],
             "angle": round(angle, 3), "width": max(1, int(round(width))), "filled": int(bool(filled)), "tag": tag}
    if dashed:
        shape["dashed"] = 1
    return shape


def rounded(corners, radius, width, filled, tag):
    """A rounded box: the corners of the sharp box its sides lie on, and the corners' radius."""
    return {"kind": "rounded", "points": [_point(p) for p in corners], "radius": round(radius, 3),
            "width": max(1, int(round(width))), "filled": int(bool(filled)), "tag": tag}


def curve(points, width, tag, dashed=False, bezier=False):
    """A curve's centre line: a polyline, or (bezier) cubic Bezier control points, 3n + 1 of them."""
    shape = {"kind": "curve", "bezier" if bezier else "points": [_point(p) for p in points],
             "width": max(1, int(round(width))), "filled": 0, "tag": tag}
    if dashed:
        shape["dashed"] = 1
    return shape


def text(box, words, tag):
    """A text: its box (x0, y0, x1, y1 in pixels, y down) as the renderer lays it out, and its words. The
    scorer fits the box to the glyphs' ink inside it."""
    x0, y0, x1, y1 = box
    return {"kind": "text", "points": [_point(p) for p in [(x0, y0), (x1, y0), (x1, y1), (x0, y1)]],
            "words": [w.replace("\u2212", "-") for w in words.split()], "width": 1, "filled": 0, "tag": tag}


def convex(points):
    n = len(points)
    sign = 0
    for i in range(n):
        o, a, b = points[i], points[(i + 1) % n], points[(i + 2) % n]
        cross = (a[0] - o[0]) * (b[1] - o[1]) - (a[1] - o[1]) * (b[0] - o[0])
        if abs(cross) < 1e-9:
            return False
        s = 1 if cross > 0 else -1
        if sign and s != sign:
            return False
        sign = s
    return True


def straight_runs(points, tolerance, min_length):
    """Splits a polyline into its straight runs: consecutive pieces in the
    same direction (within `tolerance` of the run's chord) are one run; runs
    shorter than `min_length` are dropped. Returns (start, end) pairs."""
    pts = [p for i, p in enumerate(points) if i == 0 or math.dist(p, points[i - 1]) > 1e-6]
    runs = []
    i = 0
    while i + 1 < len(pts):
        j = i + 1
        while j + 1 < len(pts) and all(_distance_to_line(pts[k], pts[i], pts[j + 1]) <= tolerance
                                       for k in range(i + 1, j + 1)):
            j += 1
        runs.append((pts[i], pts[j]))
        i = j
    return [r for r in runs if math.dist(r[0], r[1]) >= min_length]


def _distance_to_line(p, a, b):
    length = math.dist(a, b)
    if length < 1e-9:
        return math.dist(p, a)
    return abs((b[0] - a[0]) * (a[1] - p[1]) - (a[0] - p[0]) * (b[1] - a[1])) / length


def png_size(path):
    """The width and height a PNG file's header gives."""
    with open(path, "rb") as f:
        head = f.read(24)
    if head[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError("%s is not a PNG file" % path)
    return struct.unpack(">II", head[16:24])


def write(path, source, seed, width, height, shapes, futures):
    with open(path, "w") as out:
        json.dump({"source": source, "seed": seed, "width": width, "height": height,
                   "shapes": [s for s in shapes if s is not None], "future": futures}, out, indent=0)
        out.write("\n")


def main(*renders):
    """Renders COUNT pictures of each half with each render: python3 SOURCE.py OUTDIR COUNT."""
    if len(sys.argv) != 3:
        sys.exit("usage: %s OUTDIR COUNT" % sys.argv[0])
    outdir, count = sys.argv[1], int(sys.argv[2])
    os.makedirs(outdir, exist_ok=True)
    tuning, held_out = seeds(count)
    for render in renders:
        for seed in tuning + held_out:
            render(outdir, seed)
