#pragma once
// The run over one picture on an analysis context: the level below Analyse
// (Shapetrace.h) for callers that need the context itself, such as the
// tests that compare it with the reference run.
#include <string>
#include <vector>

#include "shapetrace/AnalysisContext.h"
#include "shapetrace/Regions.h"
#include "shapetrace/Shapetrace.h"

namespace shapetrace {

struct TRunResult {
    std::vector<TRegionInfo> Regions;  // every region handed out, in order
};

// Sets the context up for the picture (new Shapes, white ResultBitmap of
// its size), extracts its regions, analyses every region after the first
// and draws them in region order; afterwards the per-region lists hold the
// last region's results. Exceptions propagate; the regions before the
// failing one stay drawn. A stopped run raises ECancelled.
TRunResult RunPicture(TAnalysisContext& ctx, const TBitmap& picture, const Params& params = {},
                      Progress* progress = nullptr, StopToken stop = {});

}  // namespace shapetrace
