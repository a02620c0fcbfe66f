#pragma once
// Plain pair searches: every cell of every box is looked at, with nothing
// skipped. The detectors must give exactly their results.
#include "shapetrace/AnalysisContext.h"

namespace shapetrace::reference {

void PairEndPointsIntoLines(TAnalysisContext& ctx, RegionMask& mask);
void PairCornersIntoEdges(TAnalysisContext& ctx, RegionMask& mask);
// The whole detection stage with the two plain pair searches above.
void DetectLinesAndQuads(TAnalysisContext& ctx, RegionMask& mask);

}  // namespace shapetrace::reference
