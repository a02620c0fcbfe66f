#include "shapetrace/Detectors.h"

namespace shapetrace {

namespace {

// A chaining pass followed at once by a fusion pass, both on WorkSegments.
void MergePass(TAnalysisContext& ctx, int32_t tolerance, double maxAngle, int32_t fuseTolerance) {
    CheckStop(ctx);
    ctx.WorkSegments = ChainSegmentsByAngle(ctx.WorkSegments, tolerance, maxAngle);
    ctx.WorkSegments = FuseCollinearSegments(ctx.WorkSegments, fuseTolerance);
}

}  // namespace

void AnalyseRegionShapes(TAnalysisContext& ctx, RegionMask& mask) {
    ctx.ResetRegionLists();

    // A stop request is honoured between the stages (and within the pair
    // searches, at each turn).
    CheckStop(ctx);
    DetectLinesAndQuads(ctx, mask);
    CheckStop(ctx);
    TraceSegments(ctx, mask);

    // The fixed merge sequence: each pass's result becomes WorkSegments.
    CheckStop(ctx);
    ctx.WorkSegments = ChainSegmentsByAngle(ctx.Segments, 3, 50.0);
    MergePass(ctx, 5, 10.0, 10);
    RemoveShortSegments(ctx.WorkSegments, 16);
    CheckStop(ctx);
    ctx.WorkSegments = FuseCollinearSegments(ctx.WorkSegments, 10);
    MergePass(ctx, 7, 10.0, 20);
    MergePass(ctx, 7, 5.0, 20);
    RemoveShortSegments(ctx.WorkSegments, 49);
}

}  // namespace shapetrace
