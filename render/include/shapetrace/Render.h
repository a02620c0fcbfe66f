#pragma once
// The renderer: draws shape records onto a result drawing, each in its
// kind's colour (ShapeKinds.h), in the order given. It only draws; which
// records there are, and in what order, is up to the caller (a run's
// collector puts each region's records in drawing order).
#include <array>
#include <cstdint>
#include <vector>

#include "shapetrace/Bitmap.h"
#include "shapetrace/Canvas.h"
#include "shapetrace/List.h"
#include "shapetrace/Records.h"

namespace shapetrace {

// One record: segments and lines as a line from the first point to the
// second (which stays unpainted), triangles and quadrilaterals side by side,
// circles as the ellipse in their bounds (truncated toward zero). The
// sub-pixel records (ellipses, arcs, rounded boxes, curves, polylines) are
// drawn as lines through their points rounded to the nearest pixel, curved
// parts split into steps of about a pixel; they are not filled.
void DrawShape(TCanvas& canvas, const TDrawnShape& shape);
// The same in the pen colour given instead of the kind's.
void DrawShape(TCanvas& canvas, const TDrawnShape& shape, TColor pen);

// Draws shapes[first] .. the last record onto the drawing, one-pixel pens,
// white brush. Shapes reaching outside the drawing are clipped.
void DrawRecords(TBitmap& drawing, const TList<TDrawnShape>& shapes, int32_t first = 0);
// The same with each shape in the pen of its region, regionPens[shape.Region];
// a shape whose region has no pen there keeps its kind's colour.
void DrawRecords(TBitmap& drawing, const TList<TDrawnShape>& shapes, const std::vector<TColor>& regionPens);

// Points along a curve record, its pieces split into steps of at most
// `step` pixels (at least one per piece); the first and last points are the
// curve's own. A chain of the wrong length gives its points as they are.
std::vector<TPointF> SampleCurve(const TCurve& curve, double step = 1.0);

// The points a sub-pixel record (ellipse, arc, rounded box, curve, polyline)
// is drawn through, in picture coordinates, a closed outline ending where it
// began; none for the records of whole pixels (segments, lines, triangles,
// quads, circles, text boxes) and for records that cannot be drawn.
std::vector<TPointF> OutlinePoints(const TDrawnShape& shape);

// One rounded corner of a rounded box: the arc from In (where the side
// arriving at the corner stops) to Out (where the side leaving it starts),
// turning by Turn degrees (positive toward +y from +x, the way picture
// angles grow) about Centre with radius Radius. The radius is the box's,
// made smaller where two corners would not fit on one side.
struct TRoundedCorner {
    TPointF In, Out, Centre;
    double Turn = 0;
    double Radius = 0;
};
std::array<TRoundedCorner, 4> RoundedCorners(const TRoundedQuad& box);

}  // namespace shapetrace
