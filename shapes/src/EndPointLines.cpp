// End-point lines: the free ends of thin strokes, joined in pairs by a
// straight line where the region's pixels run straight between them.
#include "BandCounter.h"
#include "MaskScans.h"
#include "PairGeometry.h"
#include "PairSearch.h"
#include "shapetrace/AnalysisConstants.h"
#include "shapetrace/Detectors.h"

namespace shapetrace {

namespace {

using constants::kEndPointBoxMargin;
using constants::kEndPointLowerRatio;
using constants::kEraseHalfWidth;
using detail::Verdict;

// The box of a pair: from a margin left of and above the two points to the
// rightmost and the lowest of them.
detail::Box PairBox(const detail::PairExtent& e) {
    return {int64_t{e.MinX} - kEndPointBoxMargin, e.MaxX, int64_t{e.MinY} - kEndPointBoxMargin, e.MaxY};
}

// The rules of the search for lines between end points (PairSearch.h).
class EndPointLineRules {
public:
    // The first partner that passes is taken, and the pair is used up.
    static constexpr detail::PassTakes kTakes = detail::PassTakes::FirstPartner;
    static constexpr detail::BoxReach kReach{kEndPointBoxMargin, 0, kEndPointBoxMargin, 0};
    static constexpr double kLowerRatio = kEndPointLowerRatio;

    explicit EndPointLineRules(TList<TSegment>& lines) : lines_(lines) {}

    // A partner in p's column is tested one column right, and stays there:
    // the slope never divides by zero.
    static TFeaturePoint Partner(const TFeaturePoint& p, TFeaturePoint c) {
        if (c.X == p.X) c.X = p.X + 1;
        return c;
    }

    // Straight-run test: about as many region pixels along the path as the
    // path is long.
    static Verdict Test(const TFeaturePoint& p, const TFeaturePoint& c, detail::BandCounter& counter) {
        const detail::PairExtent extent = detail::ExtentOf(p.X, p.Y, c.X, c.Y);
        return counter.BandTest(PairBox(extent), p, c, extent.Length, kLowerRatio);
    }

    // A line erases the band around it in the pair's box, and is recorded.
    void Pass(const TFeaturePoint& p, const TFeaturePoint& c, detail::CountedMask& cells) {
        const detail::LineParams line = detail::LineThrough(p.X, p.Y, c.X - p.X, c.Y - p.Y);
        detail::ForEachBandCell(PairBox(detail::ExtentOf(p.X, p.Y, c.X, c.Y)), line, kEraseHalfWidth,
                                [&](int64_t x, int64_t y) { cells.Erase(x, y); });
        lines_.Add(TSegment{p.X, p.Y, c.X, c.Y});
    }

private:
    TList<TSegment>& lines_;
};

}  // namespace

void FindEndPoints(TAnalysisContext& ctx, const RegionMask& mask) {
    detail::RequireMaskCells(mask, ctx.ImgWidth, ctx.ImgHeight);
    const int32_t w = ctx.ImgWidth;
    const auto region = [&](int32_t x, int32_t y) {
        return mask[static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)] == 0;
    };
    // Every neighbour of a cell at least one cell from the edges is on the picture.
    detail::ForEachInnerRegionCell(ctx, mask, 1, [&](int32_t x, int32_t y) {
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
    EndPointLineRules rules(ctx.Lines);
    detail::PairSearch(ctx, mask, ctx.EndPoints, EndPointLineRules::kReach, EndPointLineRules::kLowerRatio).Run(rules);
}

}  // namespace shapetrace
