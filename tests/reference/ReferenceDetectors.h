#pragma once
// The straightforward detectors: pair searches that look at every cell of
// every box, and list passes that scan the whole list for every entry. The
// detectors must give exactly their results.
#include "shapetrace/AnalysisContext.h"

namespace shapetrace::reference {

void PairEndPointsIntoLines(TAnalysisContext& ctx, RegionMask& mask);
void PairCornersIntoEdges(TAnalysisContext& ctx, RegionMask& mask);
void RemoveDuplicateEdges(TAnalysisContext& ctx);
void AssembleQuads(TAnalysisContext& ctx);
// The whole detection stage with the straightforward steps above.
void DetectLinesAndQuads(TAnalysisContext& ctx, RegionMask& mask);

}  // namespace shapetrace::reference
