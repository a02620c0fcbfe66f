"""Sums up shapetrace_groundtruth's tables: one method against the best of the others.

    shapetrace_groundtruth ... | python3 versus.py [METHOD]

For every family, METHOD's (default clean) F1 for lines / quads / triangles
/ circles beside the best other method's for each kind (and which method
that is), its share of lines off ink and its pixel precision and recall;
then the same for ellipses / rounded boxes / arcs / curves / text boxes,
with its words read and its objects per picture against the truth's.
"""
import sys

KINDS = ["line F1", "quad F1", "triangle F1", "circle F1"]
NEW_KINDS = ["ellipse F1", "rounded F1", "arc F1", "curve F1", "text F1"]


def rows(lines):
    """The rows of every table whose header starts with family, scenes, method, as dicts."""
    header = None
    for line in lines:
        cells = [c.strip() for c in line.strip().strip("|").split("|")]
        if line.startswith("| family | scenes | method |"):
            header = cells
        elif header and line.startswith("|") and not line.startswith("|---") and len(cells) == len(header):
            yield dict(zip(header, cells))
        elif not line.startswith("|"):
            header = None if line.strip() else header


def best_others(found, method, kinds):
    mine = next((r for r in found if r["method"] == method), None)
    best = []
    for kind in kinds:
        others = [(float(r[kind]), r["method"]) for r in found if r["method"] != method and r[kind] != "-"]
        if mine[kind] == "-" or not others:
            best.append("-")
            continue
        value, who = max(others)
        best.append("%.2f (%s)" % (value, who))
    return mine, best


def summary(tables, method, kinds, heading, cells):
    """One table: METHOD's F1 per kind beside the best other's, then `cells` of METHOD's row."""
    if not tables:
        return
    print(heading)
    print("|---|---|---|" + "---|" * len(cells))
    for family, found in tables.items():
        if not any(r["method"] == method for r in found):
            continue
        mine, best = best_others(found, method, kinds)
        print("| %s | %s | %s | %s |" % (family, " / ".join(mine[k] for k in kinds), " / ".join(best),
                                      " | ".join(cell(mine) for cell in cells)))


def main():
    method = sys.argv[1] if len(sys.argv) > 1 else "clean"
    first, second = {}, {}
    for row in rows(sys.stdin):
        (first if "line F1" in row else second).setdefault(row["family"], []).append(row)
    summary(first, method, KINDS,
            "| family | %s: lines / quads / triangles / circles | best other (method) | %s lines off ink | "
            "pixel precision / recall | s / MP |" % (method, method),
            [lambda r: r["lines off ink"], lambda r: "%s / %s" % (r["pixel precision"], r["pixel recall"]),
             lambda r: r["s / MP"]])
    if second:
        print()
    summary(second, method, NEW_KINDS,
            "| family | %s: ellipses / rounded / arcs / curves / text | best other (method) | words read | "
            "objects per picture (found / true) | pictures within 1.5x |" % method,
            [lambda r: r["words read"], lambda r: r["objects per picture (found / true)"],
             lambda r: r["pictures within 1.5x"]])


if __name__ == "__main__":
    main()
