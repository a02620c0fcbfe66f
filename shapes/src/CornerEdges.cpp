// Corner edges: corner points found by a neighbour pattern, joined by an edge
// where the region's pixels run straight between two of them.
#include "StraightRun.h"
#include "shapetrace/Detectors.h"

namespace shapetrace {

namespace {

using detail::Box;

constexpr double kLowerRatio = 0.9;

struct Offset {
    int32_t Dx, Dy;
};
struct NeighbourPair {
    Offset A, B;
};

constexpr Offset kRight{1, 0}, kAbove{0, -1}, kBelow{0, 1}, kLeft{-1, 0};
constexpr Offset kUpperRight{1, -1}, kLowerRight{1, 1}, kUpperLeft{-1, -1}, kLowerLeft{-1, 1};

// Side pattern: the four L-shaped pairs of side neighbours.
constexpr NeighbourPair kSidePairs[4] = {{kRight, kAbove}, {kRight, kBelow}, {kBelow, kLeft}, {kAbove, kLeft}};
// Diagonal pattern: the diagonal neighbours along each side of the 3 x 3 square.
constexpr NeighbourPair kDiagonalPairs[4] = {
    {kUpperRight, kLowerRight}, {kUpperRight, kUpperLeft}, {kUpperLeft, kLowerLeft}, {kLowerLeft, kLowerRight}};

// Edge test of (p, c). Vertical pairs count all region cells of six columns;
// other pairs count a band in a box three columns left, two right, two rows
// above and one below the corners.
bool EdgePasses(const TFeaturePoint& p, const TFeaturePoint& c, detail::BandCounter& counter) {
    const detail::PairExtent extent = detail::ExtentOf(p.X, p.Y, c.X, c.Y);
    if (c.X != p.X) {
        const Box box{int64_t{extent.MinX} - 3, int64_t{extent.MaxX} + 2, int64_t{extent.MinY} - 2,
                      int64_t{extent.MaxY} + 1};
        const int64_t capacity = counter.BoxCapacity(box);
        if (capacity < detail::LeastMinimum(extent.Length, kLowerRatio)) return false;
        const auto limits = detail::CountLimits::For(extent.Length, kLowerRatio);
        if (capacity < limits.Min) return false;
        const detail::LineParams line = detail::LineThrough(p.X, p.Y, c.X - p.X, c.Y - p.Y);
        return counter.BandPasses(box, line, limits);
    }
    // Vertical: the count itself is compared, unscaled.
    const Box box{int64_t{p.X} - 3, int64_t{p.X} + 2, int64_t{extent.MinY} - 1, int64_t{extent.MaxY} + 1};
    detail::CountedMask& cells = counter.Cells();
    int64_t n = 0;
    if (const auto count = cells.Count(box)) {
        n = *count;
    } else {
        for (int64_t y = box.Y0; y <= box.Y1; ++y)
            for (int64_t x = box.X0; x <= box.X1; ++x) n += cells.IsRegion(x, y);
    }
    const float count = detail::AsFloatCount(n);
    return detail::LowerLimitHolds(count, extent.Length, kLowerRatio) && detail::UpperLimitHolds(count, extent.Length);
}

}  // namespace

void FindCornerPoints(TAnalysisContext& ctx, const RegionMask& mask, CornerPattern pattern) {
    detail::RequireMaskCells(mask, ctx.ImgWidth, ctx.ImgHeight);
    const int32_t w = ctx.ImgWidth;
    const auto region = [&](int32_t x, int32_t y) {
        return mask[static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)] == 0;
    };
    const NeighbourPair* pairs = pattern == CornerPattern::Side ? kSidePairs : kDiagonalPairs;
    detail::ForEachInnerRegionCell(ctx, mask, [&](int32_t x, int32_t y) {
        int holding = 0;
        for (int k = 0; k < 4; ++k) {
            const NeighbourPair& pair = pairs[k];
            if (region(x + pair.A.Dx, y + pair.A.Dy) && region(x + pair.B.Dx, y + pair.B.Dy)) ++holding;
        }
        if (holding == 1) ctx.CornerPoints.Add(TFeaturePoint{x, y});
    });
}

void PairCornersIntoEdges(TAnalysisContext& ctx, RegionMask& mask) {
    detail::RequireMaskCells(mask, ctx.ImgWidth, ctx.ImgHeight);
    if (ctx.CornerPoints.Count() < 2) return;
    detail::BandCounter counter(mask, ctx.ImgWidth, ctx.ImgHeight, ctx.RegionPixels);

    int32_t i = 0;
    while (i < ctx.CornerPoints.Count()) {
        int edges = 0;
        for (int32_t j = 0; j < ctx.CornerPoints.Count(); ++j) {
            if (j == i) continue;
            const TFeaturePoint p = ctx.CornerPoints[i];
            const TFeaturePoint c = ctx.CornerPoints[j];
            if (!EdgePasses(p, c, counter)) continue;

            // The whole bounding rectangle, widened one column left and one row up.
            for (int64_t y = int64_t{std::min(p.Y, c.Y)} - 1; y <= std::max(p.Y, c.Y); ++y)
                for (int64_t x = int64_t{std::min(p.X, c.X)} - 1; x <= std::max(p.X, c.X); ++x)
                    counter.Cells().Erase(x, y);
            ctx.Edges.Add(TSegment{p.X, p.Y, c.X, c.Y});
            ++edges;
        }
        // A corner that made several edges is done with; the next entry moves up.
        if (edges > 1)
            ctx.CornerPoints.Delete(i);
        else
            ++i;
    }
}

void RemoveDuplicateEdges(TAnalysisContext& ctx) {
    const auto duplicates = [](const TSegment& a, const TSegment& b) {
        return a == b || (a.X1 == b.X2 && a.Y1 == b.Y2 && a.X2 == b.X1 && a.Y2 == b.Y1);
    };
    int32_t i = 0;
    while (i < ctx.Edges.Count()) {
        const TSegment d = ctx.Edges[i];
        bool removed = false;
        for (int32_t j = 0; j < ctx.Edges.Count(); ++j) {
            if (j == i || !duplicates(d, ctx.Edges[j])) continue;
            ctx.Edges.Delete(i);
            removed = true;
            break;
        }
        if (!removed) ++i;
    }
}

}  // namespace shapetrace
