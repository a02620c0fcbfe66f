#pragma once
#include "shapetrace/AnalysisContext.h"

namespace shapetrace {

// Draws the region's WorkSegments (black), Lines (blue), Triangles (green),
// Quads (red) and Circles (yellow) onto ctx.ResultBitmap, appending each
// record to ctx.Shapes, stamped with ctx.CurrentRegion, before drawing it.
void DrawShapes(TAnalysisContext& ctx);

// One region's whole analysis: AnalyseRegionShapes (Detectors.h), then
// DrawShapes.
void AnalyseRegion(TAnalysisContext& ctx, RegionMask& mask);

}  // namespace shapetrace
