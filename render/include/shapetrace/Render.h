#pragma once
#include "shapetrace/AnalysisContext.h"

namespace shapetrace {

// Draws the region's WorkSegments, Lines, Triangles, Quads and Circles, in
// this order and each in its kind's colour (ShapeColors.h), onto
// ctx.ResultBitmap, appending each record to ctx.Shapes, stamped with
// ctx.CurrentRegion, before drawing it.
void DrawShapes(TAnalysisContext& ctx);

}  // namespace shapetrace
