// Quadrilaterals from corner edges, and the detection stage that runs the
// end-point lines and both corner passes on one region.
#include <algorithm>
#include <optional>
#include <vector>

#include "EdgeIndex.h"

#include "shapetrace/Detectors.h"

namespace shapetrace {

namespace {

using detail::EdgePoint;
using detail::FirstOf;
using detail::SecondOf;

}  // namespace

// The edges are looked up by their end points instead of scanned: the slot
// order of the index is the list order, and "the entry at index i" is the
// live slot of rank i, so every choice (the first edge sharing a start or an
// end, the first qualifying third edge, the first edge touching Q, where the
// outer scan goes on) is the one a scan of the list makes.
void AssembleQuads(TAnalysisContext& ctx) {
    const std::vector<TSegment> edges = ctx.Edges.Items();
    const auto count = static_cast<int32_t>(edges.size());
    detail::LiveSlots live(count);
    detail::EndPointGroups starts(edges, FirstOf), ends(edges, SecondOf);
    const auto remove = [&](int32_t slot) {
        live.Remove(slot);
        starts.Remove(slot);
        ends.Remove(slot);
    };
    // The first live slot of the two groups that satisfies each group's test.
    const auto firstOfEither = [&](EdgePoint p, auto startTest, auto endTest) -> std::optional<int32_t> {
        const auto a = starts.FirstWhere(p, startTest);
        const auto b = ends.FirstWhere(p, endTest);
        if (a && b) return std::min(*a, *b);
        return a ? a : b;
    };

    int32_t i = 0;
    while (i < live.Count()) {
        const int32_t dSlot = live.SlotAt(i);
        const TSegment d = edges[static_cast<size_t>(dSlot)];
        const auto notD = [&](int32_t slot) { return slot != dSlot; };
        // The first other edge with the same first point or the same second
        // point; a shared start is tested first.
        const auto a = starts.FirstWhere(FirstOf(d), notD);
        const auto b = ends.FirstWhere(SecondOf(d), notD);
        if (!a && !b) {
            ++i;
            continue;
        }
        const int32_t eSlot = a && b ? std::min(*a, *b) : a ? *a : *b;
        const TSegment e = edges[static_cast<size_t>(eSlot)];
        EdgePoint s{}, p{}, q{};
        if (FirstOf(d) == FirstOf(e)) {
            s = FirstOf(d), p = SecondOf(d), q = SecondOf(e);
        } else {
            s = SecondOf(d), p = FirstOf(d), q = FirstOf(e);
        }
        remove(dSlot);
        remove(eSlot);

        // Third side at P: one leaving P whose far point is off Q's column
        // and P's row, or one arriving at P whose far point is off P's
        // column and row. Without one, corner 3 completes the parallelogram
        // S, P, Q.
        EdgePoint corner3{p.X + q.X - s.X, p.Y + q.Y - s.Y};
        const auto leaving = [&](int32_t slot) {
            const TSegment& f = edges[static_cast<size_t>(slot)];
            return f.X2 != q.X && f.Y2 != p.Y;
        };
        const auto arriving = [&](int32_t slot) {
            const TSegment& f = edges[static_cast<size_t>(slot)];
            return f.X1 != p.X && f.Y1 != p.Y;
        };
        if (const auto third = firstOfEither(p, leaving, arriving)) {
            const TSegment& f = edges[static_cast<size_t>(*third)];
            corner3 = FirstOf(f) == p && leaving(*third) ? SecondOf(f) : FirstOf(f);
            remove(*third);
        }
        ctx.Quads.Add(TQuad{s.X, s.Y, p.X, p.Y, corner3.X, corner3.Y, q.X, q.Y});

        // Fourth side: the first edge that touches Q, whatever its other end.
        const auto any = [](int32_t) { return true; };
        if (const auto fourth = firstOfEither(q, any, any)) remove(*fourth);
        // The outer scan goes on at the same index.
    }

    std::vector<TSegment>& items = ctx.Edges.Items();
    items.clear();
    for (int32_t rank = 0; rank < live.Count(); ++rank) items.push_back(edges[static_cast<size_t>(live.SlotAt(rank))]);
}

void RunCornerPass(TAnalysisContext& ctx, RegionMask& mask, CornerPattern pattern) {
    FindCornerPoints(ctx, mask, pattern);
    PairCornersIntoEdges(ctx, mask);
    RemoveDuplicateEdges(ctx);
    AssembleQuads(ctx);
    ctx.Edges.Clear();
    ctx.CornerPoints.Clear();
}

void DetectLinesAndQuads(TAnalysisContext& ctx, RegionMask& mask) {
    FindEndPoints(ctx, mask);
    PairEndPointsIntoLines(ctx, mask);
    RunCornerPass(ctx, mask, CornerPattern::Side);
    RunCornerPass(ctx, mask, CornerPattern::Diagonal);
}

}  // namespace shapetrace
