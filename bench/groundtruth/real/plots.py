"""Plots drawn by matplotlib (Agg), with their truth.

    python3 plots.py OUTDIR COUNT

Each seed draws one plot at a fixed dpi and figure size: a scatter plot
(square, triangle, diamond or circle markers; filled, edged or hollow), a
bar chart (upright or sideways; some bars edged), a line plot (curves, some
with markers) or a step plot, with or without grid lines (some light, some
dashed), minor ticks, ticks pointing out, in or both ways, a full frame or
only the left and bottom spines. The truth comes from matplotlib's own
transforms after drawing: a display point (x, y) (pixels, y up, pixel edges
on whole numbers) lies at (x - 0.5, height - y - 0.5) pixels. Matplotlib
snaps upright strokes to whole pixels, so those may lie up to half a pixel
from the truth.

Truth: a full frame is a quad, a lone spine a line; every tick mark and
grid line a line (grid lines that fall on the frame are left out, dashed
ones are tagged); bars are quads (an edged bar one quad on its edge's
centre line); square and diamond markers quads, triangle markers triangles,
circle markers circles; each piece of a step plot a line; each curve of a
line plot a curve (the polyline of its data points); every text (tick
labels, title) a text, its box from matplotlib's window extent, with its
words.
"""
import math
import os
import random

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402
import numpy as np  # noqa: E402

import truth  # noqa: E402

COLOURS = ["#1f77b4", "#ff7f0e", "#2ca02c", "#d62728", "#9467bd", "#8c564b", "#e377c2", "#17becf", "#000000",
           "#bcbd22", "#ffd700", "#ff69b4"]
GRID_COLOURS = ["#b0b0b0", "#cccccc", "#dddddd", "#9ecae1", "#808080"]
MARKERS = {"s": "quad", "D": "quad", "^": "triangle", "v": "triangle", "<": "triangle", ">": "triangle",
           "o": "circle"}
MIN_LINE = 4
MIN_LINE = 4  # px: shorter pieces are left out of the truth


class Picture:
    """Display coordinates to picture pixels, and the truth collected."""

    def __init__(self, height, scale):
        self.height, self.scale = height, scale
        self.shapes, self.futures = [], []
        self.curves = []  # the lines of line plots, read once the plot is drawn

    def at(self, p):
        return (float(p[0]) - 0.5, self.height - float(p[1]) - 0.5)

    def line(self, a, b, width_points, tag, dashed=False):
        a, b = self.at(a), self.at(b)
        if math.dist(a, b) >= MIN_LINE:
            self.shapes.append(truth.line(a, b, width_points * self.scale, tag, dashed))


def frame_and_ticks(rng, ax, pic, full_frame, minor, direction, grid, grid_style):
    box = ax.get_window_extent()
    x0, y0, x1, y1 = box.x0, box.y0, box.x1, box.y1
    spine = ax.spines["left"].get_linewidth()
    if full_frame:
        pic.shapes.append(truth.polygon([pic.at(p) for p in [(x0, y0), (x1, y0), (x1, y1), (x0, y1)]],
                                        spine * pic.scale, False, "frame"))
    else:
        pic.line((x0, y0), (x0, y1), spine, "spine")
        pic.line((x0, y0), (x1, y0), spine, "spine")
    for axis, which in ((ax.xaxis, 0), (ax.yaxis, 1)):
        low, high = sorted(ax.get_xlim() if which == 0 else ax.get_ylim())
        for minor_ticks in ([False, True] if minor else [False]):
            locs = axis.get_minorticklocs() if minor_ticks else axis.get_majorticklocs()
            ticks = axis.get_minor_ticks(len(locs)) if minor_ticks else axis.get_major_ticks(len(locs))
            for loc, tick in zip(locs, ticks):
                if not low <= loc <= high:
                    continue
                p = ax.transData.transform((loc, 0) if which == 0 else (0, loc))
                at = p[which]
                length = tick.tick1line.get_markersize() * pic.scale
                width = tick.tick1line.get_markeredgewidth()
                reach = {"out": (-length, 0), "in": (0, length), "inout": (-length / 2, length / 2)}[direction]
                sides = [(y0 if which == 0 else x0, 1)]
                if tick.tick2line.get_visible():
                    sides.append((y1 if which == 0 else x1, -1))
                for base, sign in sides:
                    a, b = base + sign * reach[0], base + sign * reach[1]
                    if which == 0:
                        pic.line((at, a), (at, b), width, "minor tick" if minor_ticks else "tick")
                    else:
                        pic.line((a, at), (b, at), width, "minor tick" if minor_ticks else "tick")
                if grid and not minor_ticks and tick.gridline.get_visible():
                    edge_distance = min(at - (x0 if which == 0 else y0), (x1 if which == 0 else y1) - at)
                    if edge_distance < 3:
                        continue
                    ends = ((at, y0), (at, y1)) if which == 0 else ((x0, at), (x1, at))
                    pic.line(ends[0], ends[1], tick.gridline.get_linewidth(), "grid", grid_style != "-")


def marker_shapes(pic, collection, kind, edge_points, filled, tag):
    """The scatter markers of a collection (drawn already) as truth."""
    path = collection.get_paths()[0]
    transforms = collection.get_transforms()
    offsets = collection.get_offset_transform().transform(collection.get_offsets())
    corners = np.array([v for v, code in zip(path.vertices, path.codes if path.codes is not None
                                             else [1] * len(path.vertices)) if code != 79])
    for i, offset in enumerate(offsets):
        m = transforms[i % len(transforms)]
        points = corners @ m[:2, :2].T + m[:2, 2] + offset
        if kind == "circle":
            radius = float(np.max(np.linalg.norm(points - offset, axis=1)))
            pic.shapes.append(truth.circle(pic.at(offset), radius, edge_points * pic.scale, filled, tag))
        else:
            unique = []
            for p in points:
                if all(math.dist(p, q) > 1e-6 for q in unique):
                    unique.append(p)
            pic.shapes.append(truth.polygon([pic.at(p) for p in unique], edge_points * pic.scale, filled, tag))


def spread_points(rng, ax, count, gap):
    """Data points whose markers stay `gap` display pixels apart."""
    chosen, shown = [], []
    xl, yl = ax.get_xlim(), ax.get_ylim()
    for _ in range(count * 20):
        if len(chosen) == count:
            break
        p = (rng.uniform(xl[0] + 0.06 * (xl[1] - xl[0]), xl[1] - 0.06 * (xl[1] - xl[0])),
             rng.uniform(yl[0] + 0.06 * (yl[1] - yl[0]), yl[1] - 0.06 * (yl[1] - yl[0])))
        d = ax.transData.transform(p)
        if all(math.dist(d, q) > gap for q in shown):
            chosen.append(p)
            shown.append(d)
    return np.array(chosen)


def draw(rng, fig, ax, pic, kind):
    scale = pic.scale
    if kind == "scatter":
        ax.set_xlim(0, 10)
        ax.set_ylim(0, 10)
        for _ in range(rng.randint(1, 3)):
            marker = rng.choice(list(MARKERS))
            size = rng.choice([60, 90, 140, 220])  # points squared
            style = rng.choice(["filled", "filled", "edged", "hollow"])
            colour = rng.choice(COLOURS)
            edge = 0 if style == "filled" else rng.choice([1.0, 1.5, 2.0])
            points = spread_points(rng, ax, rng.randint(5, 25), math.sqrt(size) * scale * 1.6 + 6)
            if len(points) == 0:
                continue
            collection = ax.scatter(points[:, 0], points[:, 1], s=size, marker=marker, linewidths=edge,
                                    facecolors="none" if style == "hollow" else colour,
                                    edgecolors=colour if style != "edged" else "#000000", zorder=3)
            fig.canvas.draw()
            marker_shapes(pic, collection, MARKERS[marker], max(edge, 1), style != "hollow", "marker")
    elif kind in ("bar", "barh"):
        n = rng.randint(3, 12)
        values = [rng.uniform(1, 10) for _ in range(n)]
        width = rng.choice([0.5, 0.6, 0.8])
        edge = rng.choice([0, 0, 1, 1.5, 2])
        colour = rng.choice(COLOURS)
        common = dict(color=colour, edgecolor="#000000" if edge else colour, linewidth=edge)
        bars = (ax.bar(range(n), values, width, **common) if kind == "bar"
                else ax.barh(range(n), values, width, **common))
        lo, hi = -0.5 - rng.uniform(0.1, 0.5), n - 0.5 + rng.uniform(0.1, 0.5)
        (ax.set_xlim if kind == "bar" else ax.set_ylim)(lo, hi)
        (ax.set_ylim if kind == "bar" else ax.set_xlim)(0, 11)
        fig.canvas.draw()
        for bar in bars:
            corners = bar.get_transform().transform(bar.get_path().vertices[:4])
            pic.shapes.append(truth.polygon([pic.at(p) for p in corners], max(edge, 1) * scale, True, "bar"))
    elif kind == "step":
        ax.set_xlim(0, 20)
        ax.set_ylim(0, 10)
        for _ in range(rng.randint(1, 2)):
            xs = sorted(set(rng.randint(1, 19) for _ in range(rng.randint(4, 9))))
            levels = [rng.randint(1, 9) for _ in xs]
            points = [(0.5, levels[0])]
            for x, y, previous in zip(xs[1:], levels[1:], levels):
                points += [(x, previous), (x, y)]
            points.append((19.5, levels[-1]))
            lw = rng.choice([1, 1.5, 2, 3])
            line, = ax.plot([p[0] for p in points], [p[1] for p in points], color=rng.choice(COLOURS), lw=lw,
                            solid_joinstyle="miter")
            fig.canvas.draw()
            shown = [tuple(p) for p in ax.transData.transform(points)]
            for a, b in truth.straight_runs(shown, 0.01, 0):
                pic.line(a, b, lw, "step")
    else:  # line plot: curves, some with markers
        ax.set_xlim(0, 10)
        ax.set_ylim(-1.5, 1.5)
        for _ in range(rng.randint(1, 3)):
            x = np.linspace(0.3, 9.7, rng.randint(8, 40))
            phase, freq = rng.uniform(0, 6), rng.uniform(0.3, 1.5)
            y = np.sin(freq * x + phase) * rng.uniform(0.4, 1.2)
            marker = rng.choice([None, None, "o", "s"])
            size = rng.choice([6, 8])
            line, = ax.plot(x, y, color=rng.choice(COLOURS), lw=rng.choice([1, 1.5, 2]), marker=marker,
                            markersize=size, markevery=max(1, len(x) // 8) if marker else None)
            pic.curves.append(line)
            if marker:
                fig.canvas.draw()
                shown = ax.transData.transform(np.column_stack([x, y])[line.get_markevery() and
                                                                        slice(None, None, line.get_markevery())])
                edge = line.get_markeredgewidth()
                for p in shown:
                    r = size / 2 * scale
                    if marker == "o":
                        pic.shapes.append(truth.circle(pic.at(p), r, edge * scale, True, "marker"))
                    else:
                        pic.shapes.append(truth.polygon(
                            [pic.at((p[0] + dx * r, p[1] + dy * r)) for dx, dy in ((-1, -1), (1, -1), (1, 1), (-1, 1))],
                            edge * scale, True, "marker"))


def render(outdir, seed):
    rng = random.Random(seed * 7727 + 5)
    plt.rcdefaults()
    dpi = rng.choice([72, 100, 120, 150])
    # Half inches, which every dpi here makes whole pixels (and binary
    # fractions keep exact).
    inches = (rng.randint(int(2 * 480 / dpi) + 1, int(2 * 1300 / dpi)) / 2,
              rng.randint(int(2 * 360 / dpi) + 1, int(2 * 1000 / dpi)) / 2)
    width, height = int(inches[0] * dpi), int(inches[1] * dpi)
    fig = plt.figure(figsize=inches, dpi=dpi)
    ax = fig.add_axes([rng.uniform(0.1, 0.15), rng.uniform(0.1, 0.15), rng.uniform(0.75, 0.82), rng.uniform(0.72, 0.8)])
    kind = rng.choice(["scatter", "bar", "barh", "line", "step"])
    full_frame = rng.random() < 0.6
    if not full_frame:
        ax.spines["top"].set_visible(False)
        ax.spines["right"].set_visible(False)
    direction = rng.choice(["out", "out", "in", "inout"])
    ax.tick_params(which="major", direction=direction, length=rng.choice([4, 6, 8]), width=rng.choice([0.8, 1, 1.5]),
                   top=full_frame and rng.random() < 0.3, right=full_frame and rng.random() < 0.3)
    minor = rng.random() < 0.3
    grid = rng.random() < 0.7
    grid_style = rng.choice(["-", "-", "--", ":"])
    pic = Picture(height, dpi / 72.0)
    draw(rng, fig, ax, pic, kind)
    if minor:
        ax.minorticks_on()
        ax.tick_params(which="minor", direction=direction, length=rng.choice([2.5, 4]))
    if grid:
        ax.grid(True, color=rng.choice(GRID_COLOURS), linestyle=grid_style, linewidth=rng.choice([0.8, 1, 1.5]))
    if rng.random() < 0.5:
        ax.set_title(rng.choice(["Results", "Load by hour", "Scores"]))
    fig.canvas.draw()
    frame_and_ticks(rng, ax, pic, full_frame, minor, direction, grid, grid_style)
    for line in pic.curves:
        shown = ax.transData.transform(line.get_xydata())
        pic.shapes.append(truth.curve([pic.at(p) for p in shown], line.get_linewidth() * pic.scale, "plot line"))
    renderer = fig.canvas.get_renderer()
    for text in fig.findobj(matplotlib.text.Text):
        if text.get_visible() and text.get_text().strip():
            box = text.get_window_extent(renderer)
            (x0, y1), (x1, y0) = pic.at((box.x0, box.y0)), pic.at((box.x1, box.y1))
            pic.shapes.append(truth.text((x0, y0, x1, y1), text.get_text(), "title" if text is ax.title else "label"))
    base = os.path.join(outdir, "plots-%d" % seed)
    fig.savefig(base + ".png", dpi=dpi, facecolor="white")
    plt.close(fig)
    w, h = truth.png_size(base + ".png")
    if (w, h) != (width, height):
        raise RuntimeError("%s.png is %d x %d, not %d x %d" % (base, w, h, width, height))
    truth.write(base + ".json", "plots", seed, width, height, pic.shapes, pic.futures)


if __name__ == "__main__":
    truth.main(render)
