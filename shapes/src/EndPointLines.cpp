// End-point lines: the free ends of thin strokes, joined in pairs by a
// straight line where the region's pixels run straight between them.
#include "StraightRun.h"
#include "shapetrace/Detectors.h"

namespace shapetrace {

namespace {

constexpr float kEraseHalfWidth = 10.0f;
constexpr double kLowerRatio = 0.8;

// The box of a pair: one column left of and one row above the two points.
detail::Box PairBox(const detail::PairExtent& e) {
    return {int64_t{e.MinX} - 1, e.MaxX, int64_t{e.MinY} - 1, e.MaxY};
}

}  // namespace

void FindEndPoints(TAnalysisContext& ctx, const RegionMask& mask) {
    detail::RequireMaskCells(mask, ctx.ImgWidth, ctx.ImgHeight);
    const int32_t w = ctx.ImgWidth;
    const auto region = [&](int32_t x, int32_t y) {
        return mask[static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)] == 0;
    };
    detail::ForEachInnerRegionCell(ctx, mask, [&](int32_t x, int32_t y) {
        int neighbours = 0;
        for (int32_t dy = -1; dy <= 1; ++dy)
            for (int32_t dx = -1; dx <= 1; ++dx)
                if ((dx != 0 || dy != 0) && region(x + dx, y + dy)) ++neighbours;
        if (neighbours == 1) ctx.EndPoints.Add(TFeaturePoint{x, y});
    });
}

void PairEndPointsIntoLines(TAnalysisContext& ctx, RegionMask& mask) {
    detail::RequireMaskCells(mask, ctx.ImgWidth, ctx.ImgHeight);
    if (ctx.EndPoints.Count() < 2) return;
    detail::BandCounter counter(mask, ctx.ImgWidth, ctx.ImgHeight, ctx.RegionPixels);

    int32_t i = 0;
    while (i < ctx.EndPoints.Count()) {
        bool paired = false;
        for (int32_t j = 0; j < ctx.EndPoints.Count(); ++j) {
            if (j == i) continue;
            const TFeaturePoint p = ctx.EndPoints[i];
            TFeaturePoint& c = ctx.EndPoints[j];
            // A partner in p's column is moved one column right, for good:
            // the slope never divides by zero, and the move stays.
            if (c.X == p.X) c.X = p.X + 1;

            // Straight-run test: about as many region pixels along the path
            // as the path is long.
            const detail::PairExtent extent = detail::ExtentOf(p.X, p.Y, c.X, c.Y);
            const detail::Box box = PairBox(extent);
            const int64_t capacity = counter.BoxCapacity(box);
            if (capacity < detail::LeastMinimum(extent.Length, kLowerRatio)) continue;
            const auto limits = detail::CountLimits::For(extent.Length, kLowerRatio);
            if (capacity < limits.Min) continue;
            const detail::LineParams line = detail::LineThrough(p.X, p.Y, c.X - p.X, c.Y - p.Y);
            if (!counter.BandPasses(box, line, limits)) continue;

            detail::ForEachBandCell(box, line, kEraseHalfWidth,
                                    [&](int64_t x, int64_t y) { counter.Cells().Erase(x, y); });
            const TSegment segment{p.X, p.Y, c.X, c.Y};
            // Remove the later entry first so the earlier index stays valid.
            ctx.EndPoints.Delete(std::max(i, j));
            ctx.EndPoints.Delete(std::min(i, j));
            ctx.Lines.Add(segment);
            paired = true;
            break;
        }
        if (!paired) ++i;
    }
}

}  // namespace shapetrace
