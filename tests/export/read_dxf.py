"""Reads a DXF file with ezdxf, audits it and lists its entities as a CAD
program sees them, numbers rounded to 4 decimals.

Output, one item per line:
  audit ERRORS FIXES
  LAYER NAME COLOR
  LTYPE NAME (line types other than ByBlock, ByLayer and Continuous)
  ELLIPSE LAYER CX CY MAJOR_X MAJOR_Y RATIO
  ARC LAYER CX CY R START END
  SPLINE LAYER DEGREE closed=0|1 knots K K ... points X Y X Y ...
  LWPOLYLINE LAYER CLOSED X Y BULGE X Y BULGE ...
  MTEXT LAYER X Y HEIGHT WIDTH TEXT
  TYPE LAYER (other entities)
Entities in a line type of their own name it ("ltype=NAME"); those with a
true colour end with "#rrggbb".
"""
import sys

import ezdxf


def n(value):
    text = "%.4f" % value
    return "0.0000" if text == "-0.0000" else text


def main(path):
    doc = ezdxf.readfile(path)
    auditor = doc.audit()
    print("audit", len(auditor.errors), len(auditor.fixes))
    for error in auditor.errors:
        print("error", error.message, file=sys.stderr)
    for layer in doc.layers:
        print("LAYER", layer.dxf.name, layer.dxf.color)
    for linetype in doc.linetypes:
        if linetype.dxf.name.lower() not in ("byblock", "bylayer", "continuous"):
            print("LTYPE", linetype.dxf.name)
    for e in doc.modelspace():
        kind = e.dxftype()
        words = [kind, e.dxf.layer]
        if kind == "ELLIPSE":
            c, m = e.dxf.center, e.dxf.major_axis
            words += [n(c.x), n(c.y), n(m.x), n(m.y), n(e.dxf.ratio)]
        elif kind == "ARC":
            c = e.dxf.center
            words += [n(c.x), n(c.y), n(e.dxf.radius), n(e.dxf.start_angle), n(e.dxf.end_angle)]
        elif kind == "SPLINE":
            words += [str(e.dxf.degree), "closed=%d" % int(e.closed), "knots"]
            words += [n(k) for k in e.knots]
            words += ["points"] + [n(v) for p in e.control_points for v in (p[0], p[1])]
        elif kind == "LWPOLYLINE":
            words.append(str(int(e.closed)))
            for x, y, b in e.get_points("xyb"):
                words += [n(x), n(y), n(b)]
        elif kind == "MTEXT":
            words += [n(e.dxf.insert[0]), n(e.dxf.insert[1]), n(e.dxf.char_height), n(e.dxf.width), e.text]
        if e.dxf.hasattr("linetype"):
            words.append("ltype=" + e.dxf.linetype)
        if e.dxf.hasattr("true_color"):
            words.append("#%06x" % e.dxf.true_color)
        print(*words)


if __name__ == "__main__":
    main(sys.argv[1])
