#pragma once
// The renderer: draws shape records onto a result drawing, each in its
// kind's colour (ShapeKinds.h), in the order given. It only draws; which
// records there are, and in what order, is up to the caller (a run's
// collector puts each region's records in drawing order).
#include <cstdint>

#include "shapetrace/Bitmap.h"
#include "shapetrace/Canvas.h"
#include "shapetrace/List.h"
#include "shapetrace/Records.h"

namespace shapetrace {

// One record: segments and lines as a line from the first point to the
// second (which stays unpainted), triangles and quadrilaterals side by side,
// circles as the ellipse in their bounds (truncated toward zero).
void DrawShape(TCanvas& canvas, const TDrawnShape& shape);

// Draws shapes[first] .. the last record onto the drawing, one-pixel pens,
// white brush. Shapes reaching outside the drawing are clipped.
void DrawRecords(TBitmap& drawing, const TList<TDrawnShape>& shapes, int32_t first = 0);

}  // namespace shapetrace
