/*
 * Runs the whole analysis of a picture region by region, collecting region records and context in
 * one outcome. Each region after the first is copied into the mask, searched for lines and quads,
 * traced into segments, which are then chained, fused and filtered, and finally drawn.
 */
#include "ReferenceRun.h"

#include "PlainExtractor.h"
#include "PlainPasses.h"
#include "ReferenceDetectors.h"
#include "shapetrace/Detectors.h"
#include "shapetrace/Pipeline.h"
#include "shapetrace/Shapetrace.h"

namespace shapetrace::reference {

// The reference run over one picture: the mask bitmap read back pixel by
// pixel (x outer, y inner), full-picture scans, plain passes, a full refill.
ReferenceOutcome RunReference(const TBitmap& picture, TPairingMode pairing) {
    ReferenceOutcome out;
    TAnalysisContext& ctx = out.Ctx;
    const int32_t w = picture.Width(), h = picture.Height();
    ctx.ResetPicture(w, h);
    RegionMask mask(static_cast<size_t>(w) * static_cast<size_t>(h));
    FillMask(mask);
    testing::PlainExtractor extractor(picture, ColorDistance);
    const TParams run;  // the default run's thresholds
    // The first region is recorded but not analysed; without one, the outcome has no regions.
    if (!extractor.Next(run.LimitPercent, run.MinDropPercent)) return out;
    out.Regions.push_back(extractor.Info());
    while (extractor.Next(run.LimitPercent, run.MinDropPercent)) {
        out.Regions.push_back(extractor.Info());
        // Writes region cells only, so the mask must have been refilled beforehand.
        for (int32_t x = 0; x < w; ++x)
            for (int32_t y = 0; y < h; ++y)
                if (static_cast<int32_t>(extractor.Mask().Pixel(x, y)) > 16000000)
                    mask[static_cast<size_t>(y * w + x)] = 0;
        // Index into Regions, so the first analysed region has number 1.
        ctx.CurrentRegion = static_cast<int32_t>(out.Regions.size()) - 1;
        ctx.ResetRegionLists();
        ctx.Pairing = pairing;
        reference::DetectLinesAndQuads(ctx, mask);
        TraceSegments(ctx, mask);
        // Each pass works on the previous one's result, so their order matters; the first reads
        // Segments and the rest WorkSegments.
        ctx.WorkSegments = plain::ChainSegmentsByAngle(ctx.Segments, 3, 50.0);
        ctx.WorkSegments = plain::ChainSegmentsByAngle(ctx.WorkSegments, 5, 10.0);
        ctx.WorkSegments = plain::FuseCollinearSegments(ctx.WorkSegments, 10);
        plain::RemoveShortSegments(ctx.WorkSegments, 16);
        ctx.WorkSegments = plain::FuseCollinearSegments(ctx.WorkSegments, 10);
        ctx.WorkSegments = plain::ChainSegmentsByAngle(ctx.WorkSegments, 7, 10.0);
        ctx.WorkSegments = plain::FuseCollinearSegments(ctx.WorkSegments, 20);
        ctx.WorkSegments = plain::ChainSegmentsByAngle(ctx.WorkSegments, 7, 5.0);
        ctx.WorkSegments = plain::FuseCollinearSegments(ctx.WorkSegments, 20);
        plain::RemoveShortSegments(ctx.WorkSegments, 49);
        DrawShapes(ctx);
        // Clears this region's cells before the next region is copied in.
        FillMask(mask);
    }
    return out;
}

}  // namespace shapetrace::reference
