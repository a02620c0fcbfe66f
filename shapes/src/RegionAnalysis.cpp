#include "shapetrace/AnalysisConstants.h"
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
    using namespace constants;
    CheckStop(ctx);
    ctx.WorkSegments = ChainSegmentsByAngle(ctx.Segments, kFirstChainTolerance, kFirstChainMaxAngle);
    MergePass(ctx, kFirstPassChainTolerance, kFirstPassMaxAngle, kFirstPassFuseTolerance);
    RemoveShortSegments(ctx.WorkSegments, kFirstShortLimit);
    CheckStop(ctx);
    ctx.WorkSegments = FuseCollinearSegments(ctx.WorkSegments, kMiddleFuseTolerance);
    MergePass(ctx, kSecondPassChainTolerance, kSecondPassMaxAngle, kSecondPassFuseTolerance);
    MergePass(ctx, kThirdPassChainTolerance, kThirdPassMaxAngle, kThirdPassFuseTolerance);
    RemoveShortSegments(ctx.WorkSegments, kFinalShortLimit);
}

}  // namespace shapetrace
