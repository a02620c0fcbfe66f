"""Reads a DXF file with ezdxf, audits it and lists what a CAD program sees.

Output, one item per line:
  audit ERRORS FIXES
  LAYER NAME COLOR
  LINE LAYER X1 Y1 X2 Y2
  LWPOLYLINE LAYER CLOSED X Y X Y ...
  CIRCLE LAYER X Y R
  OTHER TYPE
"""
import sys

import ezdxf


def main(path):
    doc = ezdxf.readfile(path)
    auditor = doc.audit()
    print("audit", len(auditor.errors), len(auditor.fixes))
    for error in auditor.errors:
        print("error", error.message, file=sys.stderr)
    for layer in doc.layers:
        print("LAYER", layer.dxf.name, layer.dxf.color)
    for e in doc.modelspace():
        kind = e.dxftype()
        if kind == "LINE":
            s, t = e.dxf.start, e.dxf.end
            print("LINE", e.dxf.layer, repr(s.x), repr(s.y), repr(t.x), repr(t.y))
        elif kind == "LWPOLYLINE":
            coords = [repr(v) for p in e.get_points("xy") for v in p]
            print("LWPOLYLINE", e.dxf.layer, int(e.closed), *coords)
        elif kind == "CIRCLE":
            c = e.dxf.center
            print("CIRCLE", e.dxf.layer, repr(c.x), repr(c.y), repr(e.dxf.radius))
        else:
            print("OTHER", kind)


if __name__ == "__main__":
    main(sys.argv[1])
