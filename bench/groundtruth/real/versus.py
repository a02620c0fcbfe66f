"""Sums up shapetrace_groundtruth's table: one method against the best of the others.

    shapetrace_groundtruth ... | python3 versus.py [METHOD]

For every family, METHOD's (default clean) F1 for lines / quads / triangles
/ circles beside the best other method's for each kind (and which method
that is), its share of lines off ink and its pixel precision and recall.
"""
import sys

KINDS = ["line F1", "quad F1", "triangle F1", "circle F1"]


def rows(lines):
    header = None
    for line in lines:
        cells = [c.strip() for c in line.strip().strip("|").split("|")]
        if line.startswith("| family | scenes | method |"):
            header = cells
        elif header and line.startswith("|") and not line.startswith("|---") and len(cells) == len(header):
            yield dict(zip(header, cells))
        elif not line.startswith("|"):
            header = None if line.strip() else header


def main():
    method = sys.argv[1] if len(sys.argv) > 1 else "clean"
    families = {}
    for row in rows(sys.stdin):
        families.setdefault(row["family"], []).append(row)
    print("| family | %s: lines / quads / triangles / circles | best other (method) | %s lines off ink | "
          "pixel precision / recall | s / MP |" % (method, method))
    print("|---|---|---|---|---|---|")
    for family, found in families.items():
        mine = next((r for r in found if r["method"] == method), None)
        if mine is None:
            continue
        best = []
        for kind in KINDS:
            others = [(float(r[kind]), r["method"]) for r in found if r["method"] != method and r[kind] != "-"]
            if mine[kind] == "-" or not others:
                best.append("-")
                continue
            value, who = max(others)
            best.append("%.2f (%s)" % (value, who))
        print("| %s | %s | %s | %s | %s / %s | %s |" % (
            family, " / ".join(mine[k] for k in KINDS), " / ".join(best), mine["lines off ink"],
            mine["pixel precision"], mine["pixel recall"], mine["s / MP"]))


if __name__ == "__main__":
    main()
