#pragma once
#include "shapetrace/AnalysisContext.h"

namespace shapetrace {

// Draws the region's WorkSegments, Lines, Triangles, Quads and Circles, in
// this order and each in its kind's colour (ShapeColors.h), onto
// ctx.ResultBitmap, appending each record to ctx.Shapes, stamped with
// ctx.CurrentRegion, before drawing it.
void DrawShapes(TAnalysisContext& ctx);

// One region's whole analysis: AnalyseRegionShapes (Detectors.h), then
// DrawShapes.
void AnalyseRegion(TAnalysisContext& ctx, RegionMask& mask);

}  // namespace shapetrace
