"""Graph drawings laid out and rendered by graphviz, with their truth.

    python3 graphs.py OUTDIR COUNT

Each seed makes one graph (a family from gvgen, or a random graph), gives
its nodes one shape (box, square, diamond, triangle, circle, double circle,
ellipse, record; some filled), its edges one routing (straight lines,
orthogonal, polyline, curved or splines; some dashed or dotted, some with
edge labels) and renders it once with dot, writing the drawing both as PNG
(at a dpi chosen so that the picture stays under about 1600 px) and as JSON
drawing operations, so the picture and the truth come from one layout and
one transform: a point (x, y) of the layout (points, y up, bounding box bb)
lies at ((x - bb.x0 + pad) * s - 0.5, (bb.y1 - y + pad) * s - 0.5) pixels,
s = dpi / 72, pad = 4 points (dot's margin around bitmaps).

Truth: polygons of 3 or 4 corners (node outlines, arrowheads) are triangles
and quads, circles are circles, ellipses ellipses, rounded box nodes
rounded boxes, each straight run of an edge or a record's divider is a line
(an edge's line ends where its arrowhead begins, as dot draws it), each run
of curved edge pieces a curve (its Bezier control points), each text line
a text (the box dot lays it out in, and its words); other polygons are
future kinds.

A second source, flowcharts, draws the same kinds of graph with rounded
boxes, ellipses, boxes or diamonds for nodes (python3 graphs.py writes
both).
"""
import json
import math
import os
import random
import subprocess

import truth

PAD = 4.0
SHAPES = ["box", "square", "diamond", "triangle", "invtriangle", "circle", "doublecircle", "ellipse", "record"]
FLOWCHART_SHAPES = ["rounded", "rounded", "rounded", "ellipse", "ellipse", "box", "diamond"]
ROUTINGS = ["line", "ortho", "polyline", "curved", "spline"]
ARROWS = ["normal", "normal", "normal", "empty", "dot", "odot", "box", "inv"]
COLOURS = ["#000000", "#000000", "#1f3a93", "#8b0000", "#006400", "#4b0082", "#5a5a5a", "#b03060", "#2f6f9f"]
FILLS = ["#ffd700", "#ff69b4", "#87ceeb", "#90ee90", "#ffa07a", "#d8bfd8", "#f0e68c", "#c0c0c0"]


def gvgen_graph(rng):
    """A graph from one of gvgen's families, as DOT text."""
    family = rng.choice(["-t", "-g", "-c", "-s", "-w", "-p", "-b", "-k", "-m"])
    arg = {"-t": str(rng.randint(2, 4)), "-g": "%d,%d" % (rng.randint(2, 4), rng.randint(2, 4)),
           "-c": str(rng.randint(3, 8)), "-s": str(rng.randint(3, 8)), "-w": str(rng.randint(4, 8)),
           "-p": str(rng.randint(3, 7)), "-b": "%d,%d" % (rng.randint(1, 3), rng.randint(2, 4)),
           "-k": str(rng.randint(3, 5)), "-m": str(rng.randint(2, 3))}[family]
    flags = [family + arg] + (["-d"] if rng.random() < 0.7 else [])
    return subprocess.run(["gvgen"] + flags, check=True, capture_output=True, text=True).stdout


def random_graph(rng):
    n = rng.randint(4, 12)
    edges = [(rng.randrange(k), k) for k in range(1, n)]
    for _ in range(rng.randint(0, n // 2)):
        a, b = rng.sample(range(n), 2)
        edges.append((a, b))
    directed = rng.random() < 0.8
    arrow = "->" if directed else "--"
    body = "".join("  n%d %s n%d;\n" % (a, arrow, b) for a, b in edges)
    return ("digraph" if directed else "graph") + " {\n" + body + "}\n"


def dot_source(rng, shapes):
    text = gvgen_graph(rng) if rng.random() < 0.5 else random_graph(rng)
    shape = rng.choice(shapes)
    routing = rng.choice(ROUTINGS)
    colour = rng.choice(COLOURS)
    node = ["shape=%s" % ("box" if shape == "rounded" else shape), "color=\"%s\"" % colour,
            "fontcolor=\"%s\"" % colour,
            "penwidth=%g" % rng.choice([1, 1, 1.5, 2, 3])]
    if shape == "record":
        node.append("label=\"{\\N|%s}\"" % rng.choice(["x", "f()", "a|b"]))
    if shape in ("square", "circle", "doublecircle") and rng.random() < 0.5:
        node.append("fixedsize=true,width=%g" % rng.choice([0.5, 0.6, 0.8]))
    if rng.random() < 0.35 and shape != "record":
        node.append("style=\"%sfilled\",fillcolor=\"%s\"" % ("rounded," if shape == "rounded" else "",
                                                              rng.choice(FILLS)))
    elif shape == "rounded":
        node.append("style=rounded")
    edge = ["color=\"%s\"" % colour, "penwidth=%g" % rng.choice([1, 1, 1.5, 2, 3]),
            "arrowhead=%s" % rng.choice(ARROWS)]
    style = rng.choice(["solid", "solid", "solid", "dashed", "dotted"])
    if style != "solid":
        edge.append("style=%s" % style)
    graph = ["splines=%s" % routing, "rankdir=%s" % rng.choice(["TB", "TB", "LR"]),
             "nodesep=%g" % rng.choice([0.3, 0.5, 0.8]), "ranksep=%g" % rng.choice([0.4, 0.6, 1.0])]
    head = "  graph [%s];\n  node [%s];\n  edge [%s];\n" % (", ".join(graph), ", ".join(node), ", ".join(edge))
    brace = text.index("{") + 1
    return text[:brace] + "\n" + head + text[brace:]


class Transform:
    def __init__(self, bb, dpi):
        self.x0, self.y1 = bb[0], bb[3]
        self.s = dpi / 72.0

    def __call__(self, p):
        return ((p[0] - self.x0 + PAD) * self.s - 0.5, (self.y1 - p[1] + PAD) * self.s - 0.5)


def colour_visible(colour):
    """False for transparent colours and white (the paper)."""
    if colour is None or not colour.startswith("#"):
        return colour not in (None, "none", "transparent", "white")
    if len(colour) == 9 and colour[7:9] == "00":
        return False
    return colour[1:7].lower() != "ffffff"


def bezier(p, t):
    u = 1 - t
    return tuple(u * u * u * p[0][k] + 3 * u * u * t * p[1][k] + 3 * u * t * t * p[2][k] + t * t * t * p[3][k]
                 for k in range(2))


def spline_pieces(points, tolerance):
    """The cubic pieces of a b-spline, each as (straight, [start, ..., end])."""
    pieces = []
    for i in range(0, len(points) - 3, 3):
        p = points[i:i + 4]
        chord = math.dist(p[0], p[3])
        straight = all(truth._distance_to_line(q, p[0], p[3]) <= tolerance for q in p[1:3])
        if straight and chord > 1e-9:
            # Control points beyond the ends would make the curve overshoot.
            d = ((p[3][0] - p[0][0]) / chord, (p[3][1] - p[0][1]) / chord)
            along = [(q[0] - p[0][0]) * d[0] + (q[1] - p[0][1]) * d[1] for q in p[1:3]]
            straight = all(-tolerance <= a <= chord + tolerance for a in along)
        pieces.append((straight, [p[0], p[3]] if straight else [bezier(p, k / 8) for k in range(9)], p))
    return pieces


def rounded_box(points, tr, width, filled, tag):
    """A rounded box node's closed outline (upright): the sharp box and the corners' radius."""
    xs, ys = [p[0] for p in points], [p[1] for p in points]
    x0, x1, y0, y1 = min(xs), max(xs), min(ys), max(ys)
    # The ends of the pieces on the top side (control points may lie on it too).
    top = [p[0] for p in points[::3] if abs(p[1] - y1) < 1e-6]
    radius = ((x1 - x0) - (max(top) - min(top))) / 2
    return truth.rounded([tr(p) for p in [(x0, y1), (x1, y1), (x1, y0), (x0, y0)]], radius * tr.s, width, filled, tag)


def text_box(op, size, tr):
    """The box dot lays a text line out in: `width` wide about its point, from the descent below the base
    line to the ascent above it, in pixels."""
    x, y = op["pt"]
    w = op["width"]
    left = {"l": x, "r": x - w}.get(op.get("align"), x - w / 2)
    top_left, bottom_right = tr((left, y + 0.8 * size)), tr((left + w, y - 0.25 * size))
    return (top_left[0], top_left[1], bottom_right[0], bottom_right[1])


def element_truth(ops, tr, tag, shapes, futures, rounded=False):
    """Reads one element's drawing operations into truth shapes; `rounded`: a node drawn as a rounded box."""
    pen, fill, width, style, size = "#000000", None, 1.0, "solid", 14.0
    for op in ops:
        kind = op["op"]
        if kind == "c":
            pen = op.get("color")
        elif kind == "C":
            fill = op.get("color")
        elif kind == "S":
            s = op["style"]
            if s.startswith("setlinewidth("):
                width = float(s[len("setlinewidth("):-1])
            elif s in ("solid", "dashed", "dotted", "invis", "invisible"):
                style = s
        elif kind == "F":
            size = float(op.get("size", size))
        elif kind == "T":
            if op.get("text", "").strip():
                shapes.append(truth.text(text_box(op, size, tr), op["text"], tag))
        elif style in ("invis", "invisible"):
            continue
        elif kind in ("P", "p", "L", "b", "B", "E", "e"):
            filled = kind in ("P", "E") and colour_visible(fill)
            if not filled and not colour_visible(pen):
                continue
            w = width * tr.s
            dashed = style in ("dashed", "dotted")
            if kind in ("P", "p"):
                corners = [tr(p) for p in op["points"]]
                shape = truth.polygon(corners, w, filled, tag) if not dashed else None
                if shape is None:
                    futures.append(truth.future("polygon", tag))
                else:
                    shapes.append(shape)
            elif kind == "L":
                for a, b in truth.straight_runs([tr(p) for p in op["points"]], 0.5, 4):
                    shapes.append(truth.line(a, b, w, tag, dashed))
            elif kind in ("b", "B") and rounded and op["points"][0] == op["points"][-1]:
                shapes.append(rounded_box(op["points"], tr, w, colour_visible(fill), tag))
            elif kind in ("b", "B"):
                run = []  # the straight pieces in a row, merged at the end
                bend = []  # the control points of the curved pieces in a row
                for straight, piece, controls in spline_pieces(op["points"], 0.5) + [(False, None, None)]:
                    if straight or piece is None:
                        if bend:
                            shapes.append(truth.curve([tr(p) for p in bend], w, tag, dashed, bezier=True))
                        bend = []
                    if straight:
                        run.extend(piece if not run else piece[1:])
                        continue
                    for a, b in truth.straight_runs([tr(p) for p in run], 0.5 * tr.s, 4):
                        shapes.append(truth.line(a, b, w, tag, dashed))
                    run = []
                    if piece is not None:
                        bend.extend(controls if not bend else controls[1:])
            else:
                x, y, rx, ry = op["rect"]
                if abs(rx - ry) < 1e-6 and not dashed:
                    shapes.append(truth.circle(tr((x, y)), rx * tr.s, w, filled, tag))
                else:
                    # Graphviz's ellipses are upright: rx across, ry up.
                    shapes.append(truth.ellipse(tr((x, y)), (rx * tr.s, ry * tr.s), 0, w, filled, tag, dashed))


def render(outdir, seed, source_name="graphs", shapes_of=SHAPES, salt=(7919, 17)):
    rng = random.Random(seed * salt[0] + salt[1])
    source = dot_source(rng, shapes_of)
    name = "%s-%d" % (source_name, seed)
    base = os.path.join(outdir, name)
    with open(base + ".gv", "w") as out:
        out.write(source)
    # The layout at 72 dpi decides the dpi; the render repeats the same layout.
    layout = json.loads(subprocess.run(["dot", "-Tjson"], input=source, check=True, capture_output=True,
                                       text=True).stdout)
    bb = [float(v) for v in layout["bb"].split(",")]
    largest = max(bb[2] - bb[0], bb[3] - bb[1]) + 2 * PAD
    dpi = min(rng.choice([72, 96, 110, 150]), 1600 * 72.0 / largest)
    dpi = math.floor(dpi * 100) / 100
    subprocess.run(["dot", "-Gdpi=%g" % dpi, "-Tjson", "-o", base + ".gvjson", "-Tpng", "-o", base + ".png",
                    base + ".gv"], check=True)
    with open(base + ".gvjson") as f:
        graph = json.load(f)
    os.remove(base + ".gvjson")
    bb = [float(v) for v in graph["bb"].split(",")]
    tr = Transform(bb, dpi)
    width, height = truth.png_size(base + ".png")  # dot rounds the page's size either way
    shapes, futures = [], []
    element_truth(graph.get("_draw_", []), tr, "graph", shapes, futures)
    for obj in graph.get("objects", []):
        for key in ("_draw_", "_ldraw_"):
            element_truth(obj.get(key, []), tr, "node", shapes, futures, "rounded" in obj.get("style", ""))
    for edge in graph.get("edges", []):
        for key, tag in (("_draw_", "edge"), ("_hdraw_", "arrowhead"), ("_tdraw_", "arrowhead"),
                         ("_ldraw_", "label"), ("_hldraw_", "label"), ("_tldraw_", "label")):
            element_truth(edge.get(key, []), tr, tag, shapes, futures)
    truth.write(base + ".json", source_name, seed, width, height, shapes, futures)


def render_flowchart(outdir, seed):
    """A flowchart: the same graphs with rounded boxes, ellipses and boxes for nodes."""
    render(outdir, seed, "flowcharts", FLOWCHART_SHAPES, (6151, 29))


if __name__ == "__main__":
    truth.main(render, render_flowchart)
