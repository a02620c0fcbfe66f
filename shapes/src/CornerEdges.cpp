// Corner edges: corner points found by a neighbour pattern, joined by an edge
// where the region's pixels run straight between two of them.
#include <algorithm>
#include <vector>

#include "BandCounter.h"
#include "MaskScans.h"
#include "PairGeometry.h"
#include "PairSearch.h"
#include "shapetrace/AnalysisConstants.h"
#include "shapetrace/Detectors.h"

namespace shapetrace {

namespace {

using detail::Box;
using detail::Verdict;
using constants::kCornerBoxAbove;
using constants::kCornerBoxBelow;
using constants::kCornerBoxLeft;
using constants::kCornerBoxRight;
using constants::kCornerLowerRatio;
using constants::kEdgeEraseMargin;
using constants::kVerticalCornerBoxAbove;
using constants::kVerticalCornerBoxBelow;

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

// The rules of the search for edges between corners (PairSearch.h).
class CornerEdgeRules {
public:
    // Every partner that passes makes an edge; a corner that made several
    // edges is done with.
    static constexpr detail::PassTakes kTakes = detail::PassTakes::EveryPartner;
    static constexpr detail::BoxReach kReach{kCornerBoxLeft, kCornerBoxRight, kCornerBoxAbove, kCornerBoxBelow};
    static constexpr double kLowerRatio = kCornerLowerRatio;

    explicit CornerEdgeRules(TList<TSegment>& edges) : edges_(edges) {}

    // Edge test of (p, c). Vertical pairs count all region cells of the
    // columns around them; other pairs count a band in a box around the
    // corners (the margins are in AnalysisConstants.h).
    static Verdict Test(const TFeaturePoint& p, const TFeaturePoint& c, detail::BandCounter& counter) {
        const detail::PairExtent extent = detail::ExtentOf(p.X, p.Y, c.X, c.Y);
        if (c.X != p.X) {
            const Box box{int64_t{extent.MinX} - kCornerBoxLeft, int64_t{extent.MaxX} + kCornerBoxRight,
                          int64_t{extent.MinY} - kCornerBoxAbove, int64_t{extent.MaxY} + kCornerBoxBelow};
            return counter.BandTest(box, p, c, extent.Length, kLowerRatio);
        }
        // Vertical: the count itself is compared, unscaled. The box is the
        // same either way round.
        const Box box{int64_t{p.X} - kCornerBoxLeft, int64_t{p.X} + kCornerBoxRight,
                      int64_t{extent.MinY} - kVerticalCornerBoxAbove, int64_t{extent.MaxY} + kVerticalCornerBoxBelow};
        int64_t n = 0;
        if (const auto count = counter.Count(box)) {
            n = *count;
        } else {
            const detail::CountedMask& cells = counter.Cells();
            for (int64_t y = box.Y0; y <= box.Y1; ++y)
                for (int64_t x = box.X0; x <= box.X1; ++x) n += cells.IsRegion(x, y);
        }
        const float count = detail::AsFloatCount(n);
        if (!detail::LowerLimitHolds(count, extent.Length, kLowerRatio)) return Verdict::TooFew;
        return detail::UpperLimitHolds(count, extent.Length) ? Verdict::Passes : Verdict::Fails;
    }

    // An edge erases the whole bounding rectangle of its corners, widened
    // left and up, and is recorded.
    void Pass(const TFeaturePoint& p, const TFeaturePoint& c, detail::CountedMask& cells) {
        cells.EraseRect(int64_t{std::min(p.X, c.X)} - kEdgeEraseMargin, std::max(p.X, c.X),
                        int64_t{std::min(p.Y, c.Y)} - kEdgeEraseMargin, std::max(p.Y, c.Y));
        edges_.Add(TSegment{p.X, p.Y, c.X, c.Y});
    }

    // A corner that made several edges leaves the list after its turn.
    static bool Leaves(int32_t edges) { return edges > 1; }

private:
    TList<TSegment>& edges_;
};

}  // namespace

void FindCornerPoints(TAnalysisContext& ctx, const RegionMask& mask, CornerPattern pattern) {
    detail::RequireMaskCells(mask, ctx.ImgWidth, ctx.ImgHeight);
    const int32_t w = ctx.ImgWidth;
    const auto region = [&](int32_t x, int32_t y) {
        return mask[static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)] == 0;
    };
    const NeighbourPair* pairs = pattern == CornerPattern::Side ? kSidePairs : kDiagonalPairs;
    // Every neighbour of a cell at least one cell from the edges is on the picture.
    detail::ForEachInnerRegionCell(ctx, mask, 1, [&](int32_t x, int32_t y) {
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
    CornerEdgeRules rules(ctx.Edges);
    detail::PairSearch(ctx, mask, ctx.CornerPoints, CornerEdgeRules::kReach, CornerEdgeRules::kLowerRatio).Run(rules);
}

// Two edges are duplicates when they join the same two points, either way
// round. Removing each edge that has a duplicate anywhere in the list, one
// at a time from the front, leaves exactly the edges with no duplicate after
// them: the last of each group, in list order. That is found by grouping the
// edges by their unordered pair of points instead of comparing every pair.
void RemoveDuplicateEdges(TAnalysisContext& ctx) {
    std::vector<TSegment>& items = ctx.Edges.Items();
    struct Keyed {
        int64_t Low, High;  // the two end points, the smaller first
        int32_t Position;
    };
    const auto pack = [](int32_t x, int32_t y) {
        return static_cast<int64_t>((static_cast<uint64_t>(static_cast<uint32_t>(x)) << 32) |
                                    static_cast<uint32_t>(y));
    };
    std::vector<Keyed> keyed;
    keyed.reserve(items.size());
    for (size_t k = 0; k < items.size(); ++k) {
        const int64_t a = pack(items[k].X1, items[k].Y1), b = pack(items[k].X2, items[k].Y2);
        keyed.push_back({std::min(a, b), std::max(a, b), static_cast<int32_t>(k)});
    }
    std::sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
        if (a.Low != b.Low) return a.Low < b.Low;
        if (a.High != b.High) return a.High < b.High;
        return a.Position < b.Position;
    });
    std::vector<char> keep(items.size(), 0);
    for (size_t k = 0; k < keyed.size(); ++k) {
        const bool lastOfGroup = k + 1 == keyed.size() || keyed[k + 1].Low != keyed[k].Low ||
                                 keyed[k + 1].High != keyed[k].High;
        if (lastOfGroup) keep[static_cast<size_t>(keyed[k].Position)] = 1;
    }
    size_t kept = 0;
    for (size_t k = 0; k < items.size(); ++k)
        if (keep[k]) items[kept++] = items[k];
    items.resize(kept);
}

}  // namespace shapetrace
