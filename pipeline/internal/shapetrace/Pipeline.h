#pragma once
// The run over one picture on an analysis context, and one region's
// collection and drawing on it: the level below Analyse (Shapetrace.h) for
// the code that holds a context, such as the reference run and the tests
// that compare with it. Internal: not installed.
#include <utility>
#include <vector>

#include "shapetrace/AnalysisContext.h"
#include "shapetrace/Regions.h"
#include "shapetrace/Shapetrace.h"

namespace shapetrace {

struct TRunResult {
    std::vector<TRegionInfo> Regions;  // every region handed out, in order
};

// Analyse on a context: afterwards the context holds the picture's size,
// pairing and mode, its Shapes and its drawing (ResultBitmap); the
// per-region lists are empty. Exceptions propagate and leave the context as
// it was. A stopped run raises ECancelled.
TRunResult RunPicture(TAnalysisContext& ctx, const TBitmap& picture, const TParams& params = {},
                      TProgress* progress = nullptr, TStopToken stop = {});

// Records the context's per-region lists on ctx.Shapes in drawing order
// (WorkSegments, Lines, Triangles, Quads, Circles), stamped with
// ctx.CurrentRegion, and draws them on ctx.ResultBitmap: what a run does
// with each analysed region.
void DrawShapes(TAnalysisContext& ctx);

// The picture-wide results of a context (size, pairing, mode, shapes,
// drawing), moved out of it, with the regions of its run.
inline TAnalysis TakeAnalysis(TAnalysisContext& ctx, std::vector<TRegionInfo> regions) {
    TAnalysis analysis;
    analysis.Width = ctx.ImgWidth;
    analysis.Height = ctx.ImgHeight;
    analysis.Pairing = ctx.Pairing;
    analysis.Mode = ctx.Mode;
    analysis.Regions = std::move(regions);
    analysis.Shapes = std::move(ctx.Shapes);
    analysis.Drawing = std::move(ctx.ResultBitmap);
    return analysis;
}

}  // namespace shapetrace
