#pragma once
#include "shapetrace/AnalysisContext.h"

namespace shapetrace {

// Draws the region's WorkSegments (black), Lines (blue), Triangles (green),
// Quads (red) and Circles (yellow) onto ctx.ResultBitmap, appending each
// record to ctx.Shapes, stamped with ctx.CurrentRegion, before drawing it.
void DrawShapes(TAnalysisContext& ctx);

}  // namespace shapetrace
