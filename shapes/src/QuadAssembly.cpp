// Quadrilaterals from corner edges, and the detection stage that runs the
// end-point lines and both corner passes on one region.
#include <optional>

#include "shapetrace/Detectors.h"

namespace shapetrace {

namespace {

struct Point {
    int32_t X, Y;
    friend bool operator==(const Point&, const Point&) = default;
};

Point First(const TSegment& s) { return {s.X1, s.Y1}; }
Point Second(const TSegment& s) { return {s.X2, s.Y2}; }

// The far point of the first edge that can be the quad's third side at P:
// one leaving P whose far point is off Q's column and P's row, or one
// arriving at P whose far point is off P's column and row. The edge is
// removed from the list.
std::optional<Point> TakeThirdEdge(TList<TSegment>& edges, Point p, Point q) {
    for (int32_t k = 0; k < edges.Count(); ++k) {
        const TSegment f = edges[k];
        if (First(f) == p && f.X2 != q.X && f.Y2 != p.Y) {
            edges.Delete(k);
            return Second(f);
        }
        if (Second(f) == p && f.X1 != p.X && f.Y1 != p.Y) {
            edges.Delete(k);
            return First(f);
        }
    }
    return std::nullopt;
}

// Removes the first edge that touches q, whatever its other end.
void TakeFourthEdge(TList<TSegment>& edges, Point q) {
    for (int32_t k = 0; k < edges.Count(); ++k) {
        if (First(edges[k]) == q || Second(edges[k]) == q) {
            edges.Delete(k);
            return;
        }
    }
}

}  // namespace

void AssembleQuads(TAnalysisContext& ctx) {
    TList<TSegment>& edges = ctx.Edges;
    int32_t i = 0;
    while (i < edges.Count()) {
        bool started = false;
        for (int32_t j = 0; j < edges.Count(); ++j) {
            if (j == i) continue;
            const TSegment d = edges[i];
            const TSegment e = edges[j];
            Point s{}, p{}, q{};
            if (First(d) == First(e)) {
                s = First(d), p = Second(d), q = Second(e);
            } else if (Second(d) == Second(e)) {
                s = Second(d), p = First(d), q = First(e);
            } else {
                continue;
            }

            edges.Delete(std::max(i, j));
            edges.Delete(std::min(i, j));
            // Without a third side, corner 3 completes the parallelogram S, P, Q.
            const Point corner3 = TakeThirdEdge(edges, p, q).value_or(Point{p.X + q.X - s.X, p.Y + q.Y - s.Y});
            ctx.Quads.Add(TQuad{s.X, s.Y, p.X, p.Y, corner3.X, corner3.Y, q.X, q.Y});
            TakeFourthEdge(edges, q);
            started = true;
            break;
        }
        if (!started) ++i;
    }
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
